/*
 * Routes a script statement to the method that carries it out, and supplies helpers for arguments,
 * results and session selection. run() tries single tokens first and then two ranges of token
 * codes; a command that fits none gets the unsupported status. The argument helpers expect the
 * command keyword to be current and step past it themselves. Values and failures go back through
 * the interpreter, which also holds the probe and core that THIS stands for.
 */
#include "probeserver/script/probe_commands.h"

#include <thread>

namespace quiver::script {

void ScriptProbeCommands::run(ScriptInterpreter &in, Token command)
{
    switch (command) {
    case Token::ProbeList:
        probe_list(in);
        return;
    case Token::ProbeNum:
        probe_num(in);
        return;
    case Token::ProbeOpenByIndex:
        probe_open_by_index(in);
        return;
    case Token::ProbeOpenBySerial:
        probe_open_by_serial(in);
        return;
    case Token::ProbeCloseByIndex:
        probe_close(in, false);
        return;
    case Token::ProbeCloseBySerial:
        probe_close(in, true);
        return;
    case Token::ProbeFirstFound:
        probe_first_found(in);
        return;
    case Token::ProbeTime:
        probe_time(in);
        return;
    case Token::ProbeStatus:
        probe_status(in);
        return;
    case Token::ProbeVersion:
        probe_version(in);
        return;
    case Token::ProbeIsOpen:
        probe_is_open(in);
        return;
    case Token::ProbeHasJtag:
    case Token::ProbeHasSwd:
    case Token::ProbeHasSwv:
    case Token::ProbeHasEtm:
        probe_has(in, command);
        return;
    case Token::ApLimit:
        ap_limit(in);
        return;
    case Token::ApList:
        // Both listings share one method; the flag asks for the access-port detail.
        core_listing(in, true);
        return;
    case Token::CoreList:
        core_listing(in, false);
        return;
    case Token::CoreConfig:
        core_config(in);
        return;
    case Token::CoresConfigured:
        cores_configured(in);
        return;
    case Token::CoreReadId:
        core_read_id(in);
        return;
    case Token::SelectProbeCore:
        select_probe_core(in);
        return;
    case Token::This:
        this_report(in);
        return;
    case Token::WireBootConfigSet:
        wire_boot_config_set(in);
        return;
    case Token::WireBootConfigGet:
    case Token::WireBootConfigRead:
    case Token::WireBootConfigApply:
        wire_boot_config_show(in, command);
        return;
    default:
        break;
    }
    switch (command) {
    case Token::Peek32:
    case Token::Peek16:
    case Token::Peek8:
        peek(in, command);
        return;
    case Token::Poke32:
    case Token::Poke16:
    case Token::Poke8:
        poke(in, command);
        return;
    case Token::MemDump:
        mem_dump(in);
        return;
    case Token::MemLoad:
        mem_load(in);
        return;
    case Token::MemSave:
        mem_save(in);
        return;
    case Token::DebugMailboxReq:
        debug_mailbox(in);
        return;
    case Token::SwoCapture:
        swo_capture(in);
        return;
    default:
        break;
    }
    // Both ranges include their end tokens and rest on the numeric order of the Token codes, so
    // moving a token in the enumeration can change where it is sent. The switches above come
    // first, which lets a token have its own method even if its code lies inside a range.
    const int code = token_code(command);
    if (code >= token_code(Token::WireSwdConnect) && code <= token_code(Token::WireGetIdleCycles)) {
        wire_command(in, command);
        return;
    }
    if (code >= token_code(Token::CmInitApDp) && code <= token_code(Token::QGetNumWrites)) {
        core_command(in, command);
        return;
    }
    in.report_status(kStatusUnsupported);
}

std::uint32_t ScriptProbeCommands::read_probe(ScriptInterpreter &in)
{
    in.tokens().next_token();
    return in.eval_expression();
}

std::uint32_t ScriptProbeCommands::read_probe_or_this(ScriptInterpreter &in)
{
    Tokenizer &tokens = in.tokens();
    // The first step passes the command keyword. THIS needs a second one, since no expression is
    // evaluated that would move beyond it.
    if (tokens.next_token() == Token::This) {
        tokens.next_token();
        return in.this_probe();
    }
    return in.eval_expression();
}

// THIS fills both values at once, so no core expression is read after it. Otherwise the probe is
// evaluated before the core, in statement order.
void ScriptProbeCommands::read_probe_core(ScriptInterpreter &in, std::uint32_t &probe, std::uint32_t &core)
{
    Tokenizer &tokens = in.tokens();
    if (tokens.next_token() == Token::This) {
        probe = in.this_probe();
        core = in.this_core();
        tokens.next_token();
        return;
    }
    probe = in.eval_expression();
    core = in.eval_expression();
}

bool ScriptProbeCommands::index_ok(ScriptInterpreter &in, std::uint32_t probe)
{
    return succeeded(in, api_.manager().checkIndex(probe));
}

// On false the status has already gone to the interpreter, so a caller has nothing more to report.
bool ScriptProbeCommands::succeeded(ScriptInterpreter &in, const probe::ProbeResult &result)
{
    if (result.ok())
        return true;
    in.report_status(result.status());
    return false;
}

// ELSE counts as an end too, so a command in front of it is not taken to have further arguments.
bool ScriptProbeCommands::at_end(ScriptInterpreter &in)
{
    const Token token = in.tokens().current();
    return token == Token::Eol || token == Token::Else;
}

// The value is stored as 1 or 0 even while a program runs; the text is printed only when none
// does.
void ScriptProbeCommands::print_truth(ScriptInterpreter &in, bool value)
{
    in.set_last_value(value ? 1 : 0);
    if (idle(in))
        in.print("%s\n", truth(value));
}

// The host entry is recorded for the calling thread, so the call belongs on the thread whose
// session is meant. The interpreter's selection changes even without a host.
void ScriptProbeCommands::select_session(ScriptInterpreter &in, std::uint32_t probe, std::uint32_t core)
{
    in.set_this(probe, core);
    if (session_host_ != nullptr)
        session_host_->bindSession(std::this_thread::get_id(), probe, core);
}

} // namespace quiver::script
