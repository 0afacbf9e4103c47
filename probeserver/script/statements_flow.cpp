// Program control: RUN, IF, jumps, subroutines and loops.
#include "probeserver/script/interpreter.h"

namespace quiver::script {

void ScriptInterpreter::run_program()
{
    if (run_depth_ > 0) {
        // RUN inside a running program restarts it rather than nesting a run.
        jump_to(program_.first());
        end_flag_ = false;
        return;
    }
    if (program_.empty()) {
        report_status(kStatusUnsupported);
        return;
    }
    current_ = program_.first();
    end_flag_ = false;
    ++run_depth_;
    for (;;) {
        if (!host_.keep_running()) {
            end_flag_ = true;
            break;
        }
        const ScriptLine *line = program_.find(current_);
        if (line == nullptr) {
            end_flag_ = true;
            break;
        }
        current_advanced_ = false;
        if (execute_statement(line->text) != 0) {
            end_flag_ = true;
            break;
        }
        if (jump_flag_) {
            jump_flag_ = false;
            current_ = jump_target_;
        } else if (!current_advanced_) {
            LineId following = program_.next(current_);
            if (following == kNoLine) {
                end_flag_ = true;
                break;
            }
            current_ = following;
        }
        if (current_ == kNoLine)
            end_flag_ = true;
        if (end_flag_)
            break;
    }
    --run_depth_;
}

void ScriptInterpreter::jump_to(LineId target)
{
    jump_flag_ = true;
    jump_target_ = target;
}

bool ScriptInterpreter::require_running()
{
    if (program_running())
        return true;
    report_status(kStatusUnsupported);
    return false;
}

// GOTO and its relatives take a line number literal, not an expression.
bool ScriptInterpreter::read_line_number_literal(const char *usage, std::uint16_t &number)
{
    if (tokens_.next_token() != Token::Number) {
        pending_error_ = kCliExpectedInteger;
        report_pending(usage);
        return false;
    }
    number = static_cast<std::uint16_t>(tokens_.number());
    return true;
}

int ScriptInterpreter::statement_if()
{
    tokens_.next_token();
    std::uint32_t condition = eval_expression();
    if (tokens_.current() == Token::Then) {
        tokens_.next_token();
    } else {
        // Not reported: a value command with arguments in the condition reads
        // the token after them, which is THEN, so THEN is often already passed.
        pending_error_ = kCliSyntaxError;
    }
    if (condition != 0) {
        if (tokens_.current() == Token::Else)
            return 0;
        pending_error_ = 0; // the branch is a statement of its own
        return dispatch_branch();
    }
    for (;;) {
        Token token = tokens_.current();
        if (token == Token::Else)
            break;
        if (token == Token::Error || token == Token::Eol)
            return 0;
        tokens_.next_token();
    }
    tokens_.next_token();
    pending_error_ = 0;
    return dispatch_branch();
}

void ScriptInterpreter::statement_goto()
{
    std::uint16_t number = 0;
    if (!read_line_number_literal("Usage: GOTO <LineNumber>\n", number))
        return;
    jump_to(program_.find_number(number));
}

void ScriptInterpreter::statement_gosub()
{
    if (!require_running())
        return;
    std::uint16_t number = 0;
    if (!read_line_number_literal("Usage: GOSUB <LineNumber>\n", number))
        return;
    if (gosub_depth_ == kGosubDepth) {
        print("Error: Exceeded %d nested GOSUB depth\n", static_cast<int>(kGosubDepth));
        stop_program();
        return;
    }
    gosub_stack_[gosub_depth_++] = program_.next(current_);
    jump_to(program_.find_number(number));
}

void ScriptInterpreter::statement_return()
{
    if (gosub_depth_ == 0) {
        print("Error: RETURN without preceding GOSUB\n");
        stop_program();
        return;
    }
    jump_to(gosub_stack_[--gosub_depth_]);
}

void ScriptInterpreter::statement_for()
{
    if (!require_running())
        return;
    if (tokens_.next_token() != Token::VarName)
        return;
    int index = tokens_.variable_index();
    if (tokens_.next_token() != Token::Assign)
        return;
    tokens_.next_token();
    std::uint32_t start = eval_expression();
    if (report_pending("Usage: FOR <var>=<integer expression> \n"))
        return;
    set_variable(index, start);
    if (tokens_.current() != Token::To || tokens_.next_token() != Token::Number)
        return;
    if (for_depth_ == kForDepth) {
        print("Error: Exceeded %d nested FOR depth\n", static_cast<int>(kForDepth));
        stop_program();
        return;
    }
    for_stack_[for_depth_++] = ForEntry{static_cast<std::uint8_t>(index), tokens_.number(), program_.next(current_)};
}

void ScriptInterpreter::statement_next()
{
    if (for_depth_ == 0) {
        print("Error: Syntax error - NEXT without preceding FOR\n");
        return;
    }
    if (tokens_.next_token() != Token::VarName)
        return;
    // The innermost loop's variable counts, whichever variable is named.
    const ForEntry &top = for_stack_[for_depth_ - 1];
    std::uint64_t following = std::uint64_t{variable(top.variable)} + 1;
    if (following > top.limit) {
        --for_depth_;
        return;
    }
    set_variable(top.variable, static_cast<std::uint32_t>(following));
    jump_to(top.body);
}

void ScriptInterpreter::statement_repeat()
{
    if (!require_running())
        return;
    if (repeat_depth_ == kRepeatDepth) {
        print("Error: Exceeded %d nested REPEAT depth\n", static_cast<int>(kRepeatDepth));
        stop_program();
        return;
    }
    repeat_stack_[repeat_depth_++] = program_.next(current_);
    if (repeat_depth_ == kRepeatDepth) {
        print("Error: Exceeded %d nested REPEAT depth\n", static_cast<int>(kRepeatDepth));
    }
}

void ScriptInterpreter::statement_until()
{
    if (repeat_depth_ == 0) {
        print("Error: UNTIL without preceeding REPEAT\n");
        return;
    }
    LineId loop_start = repeat_stack_[--repeat_depth_];
    tokens_.next_token();
    std::uint32_t condition = eval_expression();
    if (report_pending("Usage: UNTIL <integer expression>\n"))
        return;
    if (condition != 0)
        return;
    repeat_stack_[repeat_depth_++] = loop_start;
    jump_to(loop_start);
}

void ScriptInterpreter::statement_break_repeat_to()
{
    if (repeat_depth_ == 0) {
        print("Syntax error: BreakRepeatUntil without preceding REPEAT\n");
        return;
    }
    std::uint16_t number = 0;
    if (!read_line_number_literal("Usage: BREAKREPEATTO <LineNumber>\n", number))
        return;
    --repeat_depth_;
    jump_to(program_.find_number(number));
}

} // namespace quiver::script
