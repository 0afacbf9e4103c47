// The WIRE* statements: connection, speed, reset lines, idle cycles and the
// boot-configuration pins.
#include <algorithm>

#include "probeserver/common/probe_status.h"
#include "probeserver/script/probe_commands.h"

namespace quiver::script {
namespace {

// Four pins fit one byte: the high four bits say which pins are specified and the low four bits
// give their levels.
constexpr std::size_t kBootPins = 4;

// Also used by the boot configuration methods below. The default empty text matters because
// wire_command asks for the usage before its switch has rejected an unsupported token.
const char *wire_usage(Token command)
{
    switch (command) {
    case Token::WireSwdConnect:
        return "Usage: WIRESWDCONNECT[THIS] [<ProbeIndex>]\n";
    case Token::WireJtagConnect:
        return "Usage: WIREJTAGCONNECT[THIS] [<ProbeIndex>]\n";
    case Token::WireDisconnect:
        return "Usage: WIREDISCONNECT[THIS] [<ProbeIndex>]\n";
    case Token::WireIspReset:
        return "Usage: WIREISPRESET {[THIS] | [<ProbeIndex>]}\n";
    case Token::WireBootConfigSet:
        return "Usage: WIREBOOTCONFIGSET {[THIS] | [<ProbeIndex>]} <\"DATA\">\n";
    case Token::WireBootConfigGet:
        return "Usage: WIREBOOTCONFIGGET {[THIS] | [<ProbeIndex>]}\n";
    case Token::WireBootConfigRead:
        return "Usage: WIREBOOTCONFIGREAD {[THIS] | [<ProbeIndex>]}\n";
    case Token::WireBootConfigApply:
        return "Usage: WIREBOOTCONFIGAPPLY {[THIS] | [<ProbeIndex>]} <1(=On)/0(=Off)>\n";
    case Token::WireTimedReset:
        return "Usage: WIRETIMEDRESET <ProbeIndex> <TimeIn_ms>\n";
    case Token::WireHoldReset:
        return "Usage: WIREHOLDRESET <ProbeIndex> <State>\n";
    case Token::WireSetSpeed:
        return "Usage: WIRESETSPEED <ProbeIndex> <SpeedInHz>\n";
    case Token::WireGetSpeed:
        return "Usage: WIREGETSPEED <ProbeIndex>\n";
    case Token::WireIsConnected:
        return "Usage: WIREISCONNECTED <ProbeIndex>\n";
    case Token::WireGetProtocol:
        return "Usage: WIREGETPROTOCOL <ProbeIndex>\n";
    case Token::WireSetIdleCycles:
        return "Usage: WIRESETIDLECYCLES <ProbeIndex> <IdleCycles>\n";
    case Token::WireGetIdleCycles:
        return "Usage: WIREGETIDLECYCLES <ProbeIndex>\n";
    default:
        return "";
    }
}

// Lists the commands with an operand after the probe. One that is missing here would run with
// value 0 and leave its operand unread in the token stream.
bool takes_value(Token command)
{
    return command == Token::WireTimedReset || command == Token::WireHoldReset || command == Token::WireSetSpeed ||
           command == Token::WireSetIdleCycles;
}

} // namespace

// The rightmost character is pin 0. For "1x0", the 0 sets 0x10, the x sets nothing and the 1 sets
// 0x44, giving 0x54. Shorter text leaves the higher pins unspecified. Empty text, more than four
// characters or a foreign character returns false with config at 0.
bool boot_pins_from_text(const std::string &text, std::uint8_t &config)
{
    config = 0;
    if (text.empty() || text.size() > kBootPins)
        return false;
    for (std::size_t k = 0; k < text.size(); ++k) {
        const char c = text[text.size() - 1 - k];
        if (c == '0') {
            config |= static_cast<std::uint8_t>(0x10 << k);
        } else if (c == '1') {
            config |= static_cast<std::uint8_t>((0x10 << k) | (1 << k));
        } else if (c != 'x' && c != 'X') {
            // Bits from characters already handled are dropped, so a caller does not see half a
            // configuration.
            config = 0;
            return false;
        }
    }
    return true;
}

// Reverse of boot_pins_from_text, written from pin 3 down to pin 0 with four characters in every
// case: 0x54 gives "x1x0", so an omitted leading pin comes back as an x.
std::string boot_pins_text(std::uint8_t config)
{
    std::string text;
    for (int k = static_cast<int>(kBootPins) - 1; k >= 0; --k) {
        if (config & (0x10 << k)) {
            text.push_back((config & (1 << k)) ? '1' : '0');
        } else {
            text.push_back('x');
        }
    }
    return text;
}

void ScriptProbeCommands::wire_command(ScriptInterpreter &in, Token command)
{
    // JTAG connect alone reads its probe with read_probe_or_this and checks the index before
    // anything else; the other commands hand the index to the API and let its status answer.
    const bool early = command == Token::WireJtagConnect;
    const std::uint32_t probe = early ? read_probe_or_this(in) : read_probe(in);
    if (early && !index_ok(in, probe))
        return;
    // Evaluated before the error check, so one usage message covers both the probe and the value,
    // and nothing reaches the wire after a parse error.
    const std::uint32_t value = takes_value(command) ? in.eval_expression() : 0;
    if (in.report_pending(wire_usage(command)))
        return;
    std::uint32_t answer = 0;
    switch (command) {
    case Token::WireSwdConnect:
        if (!succeeded(in, api_.wireSwdConnect(probe, 0, 0, 0, answer)))
            return;
        in.print("DpID = %8.8X\n", answer);
        in.set_last_value(answer);
        return;
    case Token::WireJtagConnect:
        (void)succeeded(in, api_.wireJtagConnect(probe, 0));
        return;
    case Token::WireDisconnect:
        (void)succeeded(in, api_.wireDisconnect(probe));
        return;
    case Token::WireIspReset:
        // The probe's target reset brings the boot loader up with the pins driven.
        (void)succeeded(in, api_.resetTarget(probe));
        return;
    case Token::WireTimedReset:
        // The line is held low while other sessions are served, for at most
        // as long as WAIT waits, then released by index.
        if (api_.wireHoldReset(probe, 0, answer).ok()) {
            // The wait is capped at kMaxWaitMs and its result is discarded on purpose: the release
            // on the next line must follow however the wait ends, or the target would stay in
            // reset.
            static_cast<void>(in.host().wait(std::min(value, ScriptInterpreter::kMaxWaitMs)));
            static_cast<void>(api_.wireHoldReset(probe, 1, answer));
        }
        // After a completed pulse, answer comes from the releasing call, so the state shown is the
        // one after the line was let go.
        in.print("Reset pin state: %2.2X\n", answer);
        in.set_last_value(answer);
        return;
    case Token::WireHoldReset:
        // The low byte alone is passed on, so 0x100 acts like 0.
        if (!succeeded(in, api_.wireHoldReset(probe, value & 0xFF, answer)))
            return;
        in.print("Reset pin state: %2.2X\n", answer);
        in.set_last_value(answer);
        return;
    case Token::WireSetSpeed:
        (void)succeeded(in, api_.wireSetSpeed(probe, value));
        return;
    case Token::WireGetSpeed:
        if (!succeeded(in, api_.wireGetSpeed(probe, answer)))
            return;
        in.print("Wirespeed = %d Hz\n", static_cast<int>(answer));
        in.set_last_value(answer);
        return;
    case Token::WireIsConnected:
        if (!succeeded(in, api_.wireState(probe, answer)))
            return;
        print_truth(in, answer != 0);
        return;
    case Token::WireGetProtocol: {
        if (!succeeded(in, api_.wireProtocol(probe, answer)))
            return;
        // Indexed by the protocol number, so the order of the names matters. The bound of 3 in the
        // next line must follow the length of this table, or a higher number would read past its
        // end.
        static constexpr const char *kNames[] = {"NONE", "JTAG", "SWD"};
        in.print("%s\n", answer < 3 ? kNames[answer] : "<UNKNOWN>");
        return;
    }
    case Token::WireSetIdleCycles:
        (void)succeeded(in, api_.wireSetIdleCycles(probe, value));
        return;
    case Token::WireGetIdleCycles:
        if (!succeeded(in, api_.wireGetIdleCycles(probe, answer)))
            return;
        in.print("IdleCycles = %d\n", static_cast<int>(answer));
        in.set_last_value(answer);
        return;
    default:
        in.report_status(kStatusUnsupported);
        return;
    }
}

void ScriptProbeCommands::wire_boot_config_set(ScriptInterpreter &in)
{
    const std::uint32_t probe = read_probe(in);
    Tokenizer &tokens = in.tokens();
    std::uint8_t config = 0;
    // An error from read_probe is kept as the one to report, so the string is not examined after
    // it.
    if (in.pending_error() == 0) {
        // The token type is tested first, so string_value is used only for a string. Malformed pin
        // text is treated like a missing operand and leads to the usage message.
        if (tokens.current() != Token::String || !boot_pins_from_text(tokens.string_value(), config)) {
            in.set_pending_error(kCliSyntaxError);
        } else {
            tokens.next_token();
        }
    }
    if (in.report_pending(wire_usage(Token::WireBootConfigSet)))
        return;
    (void)succeeded(in, api_.bootConfigSet(probe, config));
}

void ScriptProbeCommands::wire_boot_config_show(ScriptInterpreter &in, Token command)
{
    const std::uint32_t probe = read_probe(in);
    // The short circuit matters: the on/off operand is evaluated for APPLY alone, so the other two
    // commands consume nothing after the probe. A nonzero value counts as on.
    const bool drive = command == Token::WireBootConfigApply && in.eval_expression() != 0;
    if (in.report_pending(wire_usage(command)))
        return;
    std::uint8_t pins = 0;
    probe::ProbeResult status = probe::status::kOk;
    if (command == Token::WireBootConfigGet) {
        status = api_.bootConfigGet(probe, pins);
    } else if (command == Token::WireBootConfigRead) {
        status = api_.bootConfigReadPins(probe, pins);
    } else {
        // Reached by whatever is neither GET nor READ, so a new command routed here would act on
        // the pins unless it gets its own branch.
        status = api_.bootConfigApply(probe, drive, pins);
    }
    if (!succeeded(in, status))
        return;
    // The three calls fill the same byte layout, which lets one print serve them; a failure has
    // returned before this, so the initial 0 is not shown as a result.
    in.print("%s\n", boot_pins_text(pins).c_str());
}

} // namespace quiver::script
