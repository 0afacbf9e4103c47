/*
 * Takes a line of text and either stores it as a program line or runs it at once, and provides the
 * error, variable and output services that statements share. Immediate text goes through the
 * tokenizer to dispatch_statement, while dispatch_branch handles the smaller set allowed after
 * THEN or ELSE and most value commands in expressions. Errors found during evaluation wait in
 * pending_error_ until report_pending prints them and stores them as the last error. Variables and
 * the last error live in a block bound from outside; with none bound, reads give 0 and writes are
 * dropped.
 */
#include "probeserver/script/interpreter.h"

#include <cctype>
#include <cstdarg>
#include <new>

namespace quiver::script {

// A null argument selects unavailable_commands_, so commands_ is never null and the dispatchers
// call it without a check. Only the address of that member is taken here, as it is constructed
// after commands_.
ScriptInterpreter::ScriptInterpreter(ScriptHost &host, ProbeCommands *commands)
    : host_(host), commands_(commands != nullptr ? commands : &unavailable_commands_)
{
}

// Passing null detaches the current commands while keeping commands_ usable. The object passed in
// is not owned and must outlive its use here.
void ScriptInterpreter::set_probe_commands(ProbeCommands *commands)
{
    commands_ = commands != nullptr ? commands : &unavailable_commands_;
}

void ScriptInterpreter::set_standard_output(std::FILE *stream)
{
    // The writer keeps just the pointer, so the stream has to stay open while the writer is in
    // use. Flushing after each write makes the text appear without waiting for a full buffer.
    standard_output_ = [stream](std::string_view text) {
        std::fwrite(text.data(), 1, text.size(), stream);
        std::fflush(stream);
    };
}

void ScriptInterpreter::use_standard_output()
{
    if (standard_output_) {
        output_.set_stream(standard_output_);
    } else {
        output_.set_stream(stdout);
    }
}

int ScriptInterpreter::execute_line(std::string_view text)
{
    // The empty test must come first, since front() on an empty view is undefined. The cast is
    // needed because isdigit does not accept negative char values.
    if (text.empty() || !std::isdigit(static_cast<unsigned char>(text.front()))) {
        return execute_statement(text);
    }
    std::uint32_t number = 0;
    std::size_t pos = 0;
    while (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos]))) {
        number = number * 10u + static_cast<std::uint32_t>(text[pos] - '0');
        ++pos;
    }
    // For "10 PRINT a%" the number is 10 and the stored text is " PRINT a%", with its leading
    // blank. A line holding only digits passes an empty text.
    insert_line(static_cast<std::uint16_t>(number), text.substr(pos));
    return 0;
}

void ScriptInterpreter::insert_line(std::uint16_t number, std::string_view text)
{
    ProgramStore::InsertResult result;
    try {
        result = program_.insert(number, text);
    } catch (const std::bad_alloc &) {
        return; // out of memory: the line is not stored
    }
    switch (result) {
    case ProgramStore::InsertResult::Duplicate:
        print("Error: Line number %d already exists\n", number);
        set_last_error(kCliDuplicateLine);
        break;
    case ProgramStore::InsertResult::InsertedFirst:
        current_ = program_.first();
        break;
    case ProgramStore::InsertResult::Inserted:
        break;
    }
}

int ScriptInterpreter::execute_statement(std::string_view text)
{
    // Dispatch reads the current token, so the tokenizer must be loaded first. Clearing the
    // pending error keeps a leftover from an earlier statement from being blamed on this one.
    tokens_.start_line(text);
    pending_error_ = 0;
    return dispatch_statement();
}

// A zero result does not mean success: failures are printed and kept as the last error. Non-zero
// comes only from EXIT or from the branch that an IF ran.
int ScriptInterpreter::dispatch_statement()
{
    Token token = tokens_.current();
    switch (token) {
    case Token::Eol:
    case Token::Rem:
    case Token::Quit:
        return 0;
    case Token::End:
        // program_running() turns false as soon as this flag is set, even though current_ still
        // names a line.
        end_flag_ = true;
        return 0;
    case Token::Exit:
        // Probes are closed before the 1 travels up through execute_line, where it asks the server
        // to stop.
        host_.close_all_probes();
        return 1;
    case Token::Help:
        statement_help();
        return 0;
    case Token::List:
        statement_list();
        return 0;
    case Token::Run:
        run_program();
        return 0;
    case Token::New:
        statement_new();
        return 0;
    case Token::Load:
        statement_load();
        return 0;
    case Token::Save:
        statement_save();
        return 0;
    case Token::DeleteLine:
        statement_delete_line();
        return 0;
    case Token::Renumber:
        statement_renumber();
        return 0;
    case Token::VarName:
    case Token::Let:
        statement_assign();
        return 0;
    case Token::Print:
        statement_print();
        return 0;
    case Token::If:
        return statement_if();
    case Token::For:
        statement_for();
        return 0;
    case Token::Next:
        statement_next();
        return 0;
    case Token::Repeat:
        statement_repeat();
        return 0;
    case Token::Until:
        statement_until();
        return 0;
    case Token::Goto:
        statement_goto();
        return 0;
    case Token::Gosub:
        statement_gosub();
        return 0;
    case Token::Return:
        statement_return();
        return 0;
    case Token::BreakRepeatTo:
        statement_break_repeat_to();
        return 0;
    case Token::Wait:
        statement_wait();
        return 0;
    case Token::TimeHost:
    case Token::TimeHostMs:
        statement_time(token);
        return 0;
    case Token::Connections:
        statement_connections();
        return 0;
    case Token::Version:
        statement_version();
        return 0;
    case Token::LastError:
        statement_last_error();
        return 0;
    default:
        break;
    }
    // Probe keywords have no case above; whatever is neither a case nor a probe command is an
    // error.
    if (is_probe_command(token)) {
        commands_->run(*this, token);
    } else {
        report_unexpected_token();
    }
    return 0;
}

// The statement after THEN or ELSE, and value commands inside expressions.
int ScriptInterpreter::dispatch_branch()
{
    // Starts from the current token without loading a line, so the caller must already have moved
    // past THEN or ELSE. A result of 1 comes from END or QUIT, and only END also sets end_flag_.
    Token token = tokens_.current();
    switch (token) {
    case Token::End:
        end_flag_ = true;
        return 1;
    case Token::Quit:
        return 1;
    case Token::VarName:
    case Token::Let:
        statement_assign();
        return 0;
    case Token::Print:
        statement_print();
        return 0;
    case Token::TimeHost:
    case Token::TimeHostMs:
        statement_time(token);
        return 0;
    case Token::Wait:
        statement_wait();
        return 0;
    case Token::Goto:
        statement_goto();
        return 0;
    case Token::BreakRepeatTo:
        statement_break_repeat_to();
        return 0;
    case Token::LastError:
        statement_last_error();
        return 0;
    case Token::Peek16:
    case Token::Peek8:
        // Accepted as branch statements but without an action: no read, no
        // output, the last error stays as it was.
        return 0;
    case Token::Peek32:
    case Token::ProbeOpenByIndex:
    case Token::ProbeNum:
    case Token::ProbeTime:
    case Token::ProbeOpenBySerial:
    case Token::ProbeStatus:
    case Token::ProbeIsOpen:
    case Token::ProbeFirstFound:
    case Token::ProbeHasJtag:
    case Token::ProbeHasSwd:
    case Token::ProbeHasSwv:
    case Token::ProbeHasEtm:
    case Token::CoresConfigured:
    case Token::WireSwdConnect:
    case Token::WireJtagConnect:
    case Token::WireDisconnect:
    case Token::WireGetSpeed:
    case Token::WireIsConnected:
    case Token::CmInitApDp:
    case Token::CmUninitApDp:
    case Token::CmReadDp:
    case Token::CmReadAp:
    case Token::CmClearErrors:
    case Token::CmReadReg:
    case Token::QGetNumWrites:
    case Token::SwoCapture:
        commands_->run(*this, token);
        return 0;
    default:
        // Keywords that are valid at the start of a line, such as FOR, GOSUB or a nested IF, end
        // up here when used as a branch.
        print("Error: Unexpected statement token found - %s\n", token_name(token));
        set_last_error(kCliNotAStatement);
        return 0;
    }
}

void ScriptInterpreter::run_value_command(Token command)
{
    // COREREADID is a value command but no branch statement, and the branch
    // form of PEEK16 and PEEK8 does nothing; inside an expression they read.
    if (command == Token::CoreReadId || command == Token::Peek16 || command == Token::Peek8) {
        commands_->run(*this, command);
        return;
    }
    // The result can be dropped because the tokens accepted by is_value_command all take cases
    // that return 0. The value itself is handed over in last_value_.
    dispatch_branch();
}

void ScriptInterpreter::report_unexpected_token()
{
    Token token = tokens_.current();
    // The lookup may find no line, in which case the message leaves out the line number.
    const ScriptLine *line = program_.find(current_);
    if (line != nullptr) {
        print("Error: Unexpected token '%s' (%d) in line: %d\n", token_name(token), token_code(token), line->number);
    } else {
        print("Error: Unexpected token '%s' (%d)\n", token_name(token), token_code(token));
    }
    set_last_error(kCliNotACommand);
}

void ScriptInterpreter::report_status(std::uint32_t code)
{
    print("Error: %s\n", error_text(code).c_str());
    set_last_error(code);
}

bool ScriptInterpreter::report_pending(const char *usage)
{
    if (pending_error_ == 0)
        return false;
    // The code is copied before pending_error_ is cleared, and the clearing keeps one error from
    // being reported twice.
    std::uint32_t code = pending_error_;
    print("Error: %s\n", error_text(code).c_str());
    set_last_error(code);
    pending_error_ = 0;
    // The usage text is passed as an argument, so a percent sign in it, as in a%, is printed
    // literally. No newline is added; the text has to bring its own.
    print("Error: Syntax Error - %s", usage);
    return true;
}

void ScriptInterpreter::print(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    output_.vprint(format, args);
    va_end(args);
}

std::string ScriptInterpreter::error_text(std::uint32_t code)
{
    // The lambda lets the error table ask the host for the wording of a status. It captures this
    // and is used within the call.
    return cli_error_text(code, [this](std::uint8_t status) { return host_.status_text(status); });
}

std::uint32_t ScriptInterpreter::last_error() const
{
    return variables_ == nullptr ? 0 : static_cast<std::uint32_t>((*variables_)[kLastErrorSlot]);
}

void ScriptInterpreter::set_last_error(std::uint32_t code)
{
    if (variables_ != nullptr)
        (*variables_)[kLastErrorSlot] = static_cast<std::int32_t>(code);
}

std::uint32_t ScriptInterpreter::variable(int index) const
{
    // The upper bound is the last error's slot, so indexes 0 to 25 are valid and 26 cannot be
    // reached as a variable.
    if (variables_ == nullptr || index < 0 || index >= static_cast<int>(kLastErrorSlot))
        return 0;
    // Slots are signed but expressions are unsigned; the cast keeps the bits, so a stored -1 reads
    // as 0xFFFFFFFF.
    return static_cast<std::uint32_t>((*variables_)[static_cast<std::size_t>(index)]);
}

void ScriptInterpreter::set_variable(int index, std::uint32_t value)
{
    // Writes outside 0 to 25 are ignored silently, which keeps an assignment from overwriting the
    // last error.
    if (variables_ == nullptr || index < 0 || index >= static_cast<int>(kLastErrorSlot))
        return;
    (*variables_)[static_cast<std::size_t>(index)] = static_cast<std::int32_t>(value);
}

} // namespace quiver::script
