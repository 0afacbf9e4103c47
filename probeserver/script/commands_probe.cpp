// PROBELIST, PROBEOPENBY*, PROBECLOSEBY*, PROBESTATUS and the other probe
// statements.
#include <cstdio>

#include "probeserver/common/probe_status.h"
#include "probeserver/script/probe_commands.h"
#include "probeserver/script/probe_config_file.h"
#include "probeserver/script/program_file.h"

namespace quiver::script {
namespace {

constexpr std::uint32_t kOpenOnly = 0xFFFFFFFF;
// Opening and closing by serial both cut the typed text to this length, so the same string looks
// up the same probe in both.
constexpr std::size_t kSerialCharacters = 128;

// Works on single UTF-16 units: those below 0x80 are kept and others become a question mark, so a
// surrogate pair gives two. The result is lossy and serves for printing; serial lookups use the
// 16-bit text.
std::string narrow(const std::u16string &text)
{
    std::string out;
    for (char16_t c : text)
        out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    return out;
}

const char *probe_type_name(probes::TransportType type)
{
    switch (type) {
    case probes::TransportType::Ftdi:
        return "FTDI";
    case probes::TransportType::Hid:
        return "HID";
    case probes::TransportType::WinUsb:
        return "WINUSB";
    case probes::TransportType::CmsisDap:
        return "CMSIS-DAP";
    case probes::TransportType::Quiver:
        return "QUIVER";
    default:
        return "UNKNOWN";
    }
}

} // namespace

// Shared by PROBELIST and PROBESTATUS, so a change of format shows in both. The blank line after
// the path separates one record from the next.
void ScriptProbeCommands::print_listing(ScriptInterpreter &in, const probes::ProbeRecord &record)
{
    in.print("Index = %d\n", static_cast<int>(record.index));
    // narrow returns a temporary string, and its c_str() is valid only until this print statement
    // ends, so the pointer must not be kept.
    in.print("Manufacturer = %s\n", narrow(record.manufacturer).c_str());
    in.print("Description = %s\n", narrow(record.description).c_str());
    in.print("Serial Number = %s\n", narrow(record.serialNumber).c_str());
    in.print("VID:PID = %4.4X:%4.4X\n", record.vendorId, record.productId);
    in.print("Path = %s\n\n", record.devicePath.empty() ? "Not Available" : record.devicePath.c_str());
}

void ScriptProbeCommands::probe_list(ScriptInterpreter &in)
{
    in.tokens().next_token();
    probes::ProbeManager &manager = api_.manager();
    // The first PROBELIST enumerates, and so does each later one while hotplug_notices_ is off.
    // With notices on, later calls print the manager's current records. The flag is set whatever
    // enumerate returns, so a failed first attempt also counts as listed.
    if (!listed_ || !hotplug_notices_) {
        (void)manager.enumerate();
        listed_ = true;
    }
    if (manager.probes().empty()) {
        in.report_status(kCliNoProbes);
        return;
    }
    for (const auto &record : manager.probes())
        print_listing(in, *record);
    in.print("\n");
}

void ScriptProbeCommands::probe_num(ScriptInterpreter &in)
{
    in.tokens().next_token();
    // Counts the records the manager holds at this moment; unlike probe_list, this statement does
    // not call enumerate first.
    const auto count = static_cast<std::uint32_t>(api_.manager().probes().size());
    in.print("%d\n", static_cast<int>(count));
    in.set_last_value(count);
}

// Common end of both open statements. It expects the probe to be resolved and the tokenizer to
// stand just after that operand, where an optional file name may follow. The file is applied
// before connecting, so that its settings can take effect on the connection.
void ScriptProbeCommands::open_probe(ScriptInterpreter &in, std::uint32_t probe)
{
    Tokenizer &tokens = in.tokens();
    if (tokens.current() == Token::String) {
        // A copy is taken before next_token moves the tokenizer off this string.
        const std::string file_name = tokens.string_value();
        tokens.next_token();
        if (!file_name.empty()) {
            std::FILE *file = open_regular_file(file_name);
            if (file == nullptr) {
                in.print("Error: Could not open key-value file '%s' for reading\n", file_name.c_str());
                // A file that cannot be opened is recorded as the last error but does not return;
                // the probe is still connected below.
                in.set_last_error(kCliBadProbeConfigFile);
            } else {
                const probe::ProbeResult status = probe_config_file_apply(
                    file, api_, probe, [&in](const std::string &text) { in.print("%s", text.c_str()); });
                // The handle belongs to this method and is closed before the status is examined,
                // so it is released when applying the file fails as well.
                std::fclose(file);
                // A failed configuration is reported without giving up: the connection is
                // attempted with whatever was applied up to then.
                if (!status.ok())
                    in.report_status(status.status());
            }
        }
    } else if (!at_end(in)) {
        // A leftover token that is not a string is reported as an error, but it does not prevent
        // the open either.
        in.print("Error: Expected a string (in quotes) containing a file name, not a %s token\n",
                 token_name(tokens.current()));
        in.set_last_error(kCliTrailingTokens);
    }
    // The session is selected only after this succeeds, so a failed connection leaves THIS as it
    // was. The core for the session is set separately, to 0.
    if (!succeeded(in, api_.connectProbeCore(probe, kOpenOnly, 0)))
        return;
    in.print("Probe Handle %d Open\n", static_cast<int>(probe));
    // Each session has its own variable block, so no block changes hands here.
    select_session(in, probe, 0);
    in.set_last_value(0);
}

void ScriptProbeCommands::probe_open_by_index(ScriptInterpreter &in)
{
    const std::uint32_t probe = read_probe(in);
    // The parse error is tested before the range, so a missing index gives the usage text and not
    // an invalid index message.
    if (in.report_pending("Usage: PROBEOPENBYINDEX <ProbeIndex> [<\"FILENAME\">]\n"))
        return;
    if (!index_ok(in, probe))
        return;
    open_probe(in, probe);
}

void ScriptProbeCommands::probe_open_by_serial(ScriptInterpreter &in)
{
    Tokenizer &tokens = in.tokens();
    // Moves from the keyword to its operand. A number is not accepted as a serial; it has to be
    // written in quotes.
    if (tokens.next_token() != Token::String)
        in.set_pending_error(kCliExpectedString);
    if (in.report_pending("Usage: PROBEOPENBYSERIAL <\"SerialNumber\">  [<\"FILENAME\">]\n"))
        return;
    // Taken from the token before the next call advances, which leaves an optional file name
    // current for open_probe.
    const std::string serial = tokens.string_value().substr(0, kSerialCharacters);
    tokens.next_token();
    // Characters are widened one to one without decoding, so a plain ASCII serial is compared as
    // typed.
    const std::uint32_t probe = api_.indexBySerial(std::u16string(serial.begin(), serial.end()));
    // Index 0 is the answer for no match, which is why it is caught here and not handed to
    // open_probe.
    if (probe == 0) {
        in.report_status(kCliNoProbes);
        return;
    }
    open_probe(in, probe);
}

// Finds the probe by serial or by index, then closes it on a common path. The serial branch has
// its own test for 0 so that an unknown serial is answered as no probes found and not as a bad
// index.
void ScriptProbeCommands::probe_close(ScriptInterpreter &in, bool by_serial)
{
    std::uint32_t probe = 0;
    if (by_serial) {
        Tokenizer &tokens = in.tokens();
        if (tokens.next_token() != Token::String)
            in.set_pending_error(kCliExpectedString);
        if (in.report_pending("Usage: PROBECLOSEBYSERIAL <\"SerialNumber\">\n"))
            return;
        const std::string serial = tokens.string_value().substr(0, kSerialCharacters);
        tokens.next_token();
        probe = api_.indexBySerial(std::u16string(serial.begin(), serial.end()));
        if (probe == 0) {
            in.report_status(kCliNoProbes);
            return;
        }
    } else {
        probe = read_probe(in);
        if (in.report_pending("Usage: PROBECLOSEBYINDEX <ProbeIndex>\n"))
            return;
    }
    // Checked for both branches, so close receives an index that has passed the same test
    // whichever way it was found.
    if (!index_ok(in, probe))
        return;
    if (!succeeded(in, api_.manager().close(probe)))
        return;
    in.print("Probe Handle %d Closed\n", static_cast<int>(probe));
    in.set_last_value(0);
}

void ScriptProbeCommands::probe_first_found(ScriptInterpreter &in)
{
    in.tokens().next_token();
    // The current session's probe is preferred, and the API is asked only when THIS holds 0.
    std::uint32_t probe = in.this_probe();
    if (probe == 0)
        (void)api_.firstProbeIndex(probe);
    // The status of firstProbeIndex is ignored because the index tells enough: still 0, or above
    // kMaxProbes, means none. It is then forced to 0, so a script can test the last value alone.
    if (probe == 0 || probe > probes::kMaxProbes) {
        in.print("No probes found\n");
        probe = 0;
    }
    in.set_last_value(probe);
}

void ScriptProbeCommands::probe_time(ScriptInterpreter &in)
{
    const std::uint32_t probe = read_probe(in);
    if (in.report_pending("Usage: PROBETIME <ProbeIndex>\n"))
        return;
    // The last value is set whatever status probeTime returns; starting from 0 means a call that
    // writes nothing yields 0.
    std::uint32_t time = 0;
    (void)api_.probeTime(probe, time);
    in.set_last_value(time);
}

void ScriptProbeCommands::print_record_status(ScriptInterpreter &in, const probes::ProbeRecord &record)
{
    print_listing(in, record);
    in.print("IsOpen = %s\n", truth(record.isOpen));
    in.print("WireInitialized = %s\n", truth(record.wireInitialized));
    in.print("WireProtocol = %s\n", record.swd() ? "SWD" : "JTAG");
    in.print("CoresConfigured = %s\n", truth(record.coresConfigured));
    in.print("PacketSize = %d\n", static_cast<int>(record.packetSize));
    in.print("Reference Count = %d\n", static_cast<int>(record.referenceCount));
    in.print("HasSWV = %s\n", truth(record.hasSwv));
    in.print("HasETM = %s\n", truth(record.hasEtm));
    in.print("HasJTAG = %s\n", truth(record.hasJtag));
    in.print("HasSWD = %s\n", truth(record.hasSwd));
    in.print("HasBOOTCTRL = %s\n", truth(record.hasBootCtrl));
    in.print("Probe Type = %s\n\n", probe_type_name(record.transportType));
    // A probe without references ends after its summary, so the core table appears only for probes
    // in use.
    if (record.referenceCount == 0)
        return;
    for (std::size_t tap = 0; tap < probes::kTaps; ++tap) {
        for (std::size_t core = 0; core < probes::kCoresPerTap; ++core) {
            // The cores lie in one flat array, tap after tap: tap 1, core 2 is entry kCoresPerTap
            // + 2. The loops must keep this order for the printed TAP and Core numbers to match
            // the record.
            const probes::CoreRecord &c = record.cores[tap * probes::kCoresPerTap + core];
            // Unused entries are skipped, so the output can have gaps in its core numbers.
            if (c.coreReferenceCount == 0)
                continue;
            // A part number without a known name gives null, which must not reach %s; the print
            // below substitutes a word for it.
            const char *name = probes::corePartName(c.corePartNo);
            in.print("\tTAP = %d\n", static_cast<int>(tap));
            in.print("\tCore = %d\n", static_cast<int>(core));
            in.print("\tCoreReferenceCount = %d\n", static_cast<int>(c.coreReferenceCount));
            in.print("\tHighestPriority = %d\n", static_cast<int>(c.highestPriority));
            in.print("\tAPID = %8.8x\n", c.apId);
            in.print("\tAPIndex = %2.2x\n", c.apIndex);
            in.print("\tDPID = %8.8x\n", c.dpId);
            in.print("\tCorePartNo = %s\n\n", name != nullptr ? name : "Unknown");
            in.print("\tAddrInc = %d\n\n", static_cast<int>(c.addrInc));
        }
    }
}

void ScriptProbeCommands::probe_status(ScriptInterpreter &in)
{
    in.tokens().next_token();
    std::uint32_t probe = 0;
    // Without an operand the statement covers all probes; with one it covers a single probe, and
    // the reference total below is narrowed in the same way.
    bool all = at_end(in);
    if (!all) {
        probe = in.eval_expression();
        // Unlike the other statements, this one does not turn a parse error into a usage message.
        // The error has to be cleared, or it would stay pending after the statement has dealt with
        // it.
        if (in.pending_error() != 0) {
            // A missing or broken index shows every probe.
            in.clear_pending_error();
            all = true;
        } else if (!index_ok(in, probe)) {
            return;
        }
    }
    probes::ProbeManager &manager = api_.manager();
    // With no probes at all the statement prints nothing; the "No Probe Status" line is kept for
    // an index that passed the check but matches no record.
    if (manager.probes().empty())
        return;
    bool shown = false;
    std::uint32_t references = 0;
    for (const auto &record : manager.probes()) {
        if (!all && record->index != probe)
            continue;
        print_record_status(in, *record);
        shown = true;
        // Closed probes are shown but not counted: open probes with 2 and 1 references and a
        // closed one with 1 give a total of 3.
        if (record->isOpen)
            references += record->referenceCount;
    }
    if (shown) {
        in.print("Probe Reference Count = %d\n\n", static_cast<int>(references));
    } else {
        in.print("No Probe Status\n\n");
    }
}

void ScriptProbeCommands::probe_version(ScriptInterpreter &in)
{
    const std::uint32_t probe = read_probe(in);
    if (in.report_pending("Usage: PROBEVERSION <ProbeIndex>\n"))
        return;
    std::string text;
    std::vector<std::uint32_t> numbers;
    std::string time;
    std::string date;
    if (!succeeded(in, api_.probeVersion(probe, text, numbers, time, date)))
        return;
    // The text form of the version is preferred. Without it the first number is shown in
    // hexadecimal, and the empty test keeps numbers[0] from being read when there is none,
    // printing 00000000.
    if (!text.empty()) {
        in.print("Version: %s\n", text.c_str());
    } else {
        in.print("Version: %8.8X\n", numbers.empty() ? 0u : numbers[0]);
    }
    // Printed only when both parts are known, so half a time stamp does not appear.
    if (!time.empty() && !date.empty())
        in.print("Time: %s  Date: %s\n", time.c_str(), date.c_str());
}

void ScriptProbeCommands::probe_is_open(ScriptInterpreter &in)
{
    const std::uint32_t probe = read_probe(in);
    if (in.report_pending("Usage: PROBEISOPEN <ProbeIndex>\n"))
        return;
    if (!index_ok(in, probe))
        return;
    // Needs the index_ok check above, since the record is dereferenced without a null test.
    print_truth(in, api_.manager().find(probe)->isOpen != 0);
}

// One body for four capability queries. The token selects both the usage text and the flag, and
// both chains end in ETM as the fallback, so a new query must be added to each of them.
void ScriptProbeCommands::probe_has(ScriptInterpreter &in, Token command)
{
    const std::uint32_t probe = read_probe_or_this(in);
    if (!index_ok(in, probe))
        return;
    const char *usage = command == Token::ProbeHasJtag  ? "Usage: PROBEHASJTAG <ProbeIndex>\n"
                        : command == Token::ProbeHasSwd ? "Usage: PROBEHASSWD <ProbeIndex>\n"
                        : command == Token::ProbeHasSwv ? "Usage: PROBEHASSWV <ProbeIndex>\n"
                                                        : "Usage: PROBEHASETM <ProbeIndex>\n";
    if (in.report_pending(usage))
        return;
    // The reference is bound after index_ok, which this unguarded dereference relies on.
    const probes::ProbeRecord &record = *api_.manager().find(probe);
    const std::uint8_t flag = command == Token::ProbeHasJtag  ? record.hasJtag
                              : command == Token::ProbeHasSwd ? record.hasSwd
                              : command == Token::ProbeHasSwv ? record.hasSwv
                                                              : record.hasEtm;
    print_truth(in, flag != 0);
}

} // namespace quiver::script
