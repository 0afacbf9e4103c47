// APLIMIT, APLIST, CORELIST, CORECONFIG, CORESCONFIGURED, COREREADID,
// SELECTPROBECORE and THIS.
#include "probeserver/common/probe_status.h"
#include "probeserver/script/probe_commands.h"

namespace quiver::script {
namespace {

// Both coreListing calls in core_listing and core_config pass this value, so changing it alters
// CORELIST, APLIST and CORECONFIG together.
constexpr std::uint32_t kListTaps = 8;

} // namespace

void ScriptProbeCommands::ap_limit(ScriptInterpreter &in)
{
    const std::uint32_t probe = read_probe(in);
    if (!index_ok(in, probe))
        return;
    const std::uint32_t limit = in.eval_expression();
    if (in.report_pending("Usage: APLIMIT {[THIS] | [<ProbeIndex>]}:  <APIndex>\n"))
        return;
    const probe::ProbeResult status = api_.setApLimit(probe, limit);
    // A refused limit is the one status that gets a message here; another failure of setApLimit
    // ends the statement without output from this method.
    if (status == probe::status::kInvalidApLimit)
        in.print("%s\n", probe::statusText(status.status()));
}

// Serves both APLIST and CORELIST: ap_detail picks the usage text and the detail of the listing.
// The limit is not an argument of coreListing, so it has to be stored with setApLimit before the
// listing is made.
void ScriptProbeCommands::core_listing(ScriptInterpreter &in, bool ap_detail)
{
    const std::uint32_t probe = read_probe(in);
    if (!index_ok(in, probe))
        return;
    // The test for an operand must come before eval_expression, which consumes tokens. When the
    // limit is omitted, the 0 is a placeholder and setApLimit is skipped, so the limit already in
    // force is kept.
    const bool has_limit = !at_end(in);
    const std::uint32_t limit = has_limit ? in.eval_expression() : 0;
    if (in.report_pending(ap_detail ? "Usage: APLIST <ProbeIndex> [<APLimit>]\n"
                                    : "Usage: CORELIST <ProbeIndex> [<APLimit>]\n")) {
        return;
    }
    if (has_limit) {
        const probe::ProbeResult status = api_.setApLimit(probe, limit);
        // A refused limit is printed but does not return, so the listing still follows.
        if (status == probe::status::kInvalidApLimit)
            in.print("%s\n", probe::statusText(status.status()));
    }
    std::uint32_t taps = 0;
    std::string text;
    if (!succeeded(in, api_.coreListing(probe, kListTaps, ap_detail, taps, text)))
        return;
    in.print("%s\n", text.c_str());
}

// Runs the same listing as core_listing but keeps just the count: the text is built and dropped.
// The detail level comes from the settings because the statement has no operand for it.
void ScriptProbeCommands::core_config(ScriptInterpreter &in)
{
    const std::uint32_t probe = read_probe(in);
    if (in.report_pending("Usage: CORECONFIG[THIS] [<ProbeIndex>]\n"))
        return;
    std::uint32_t taps = 0;
    std::string text;
    if (!succeeded(in, api_.coreListing(probe, kListTaps, api_.settings().apListDisplay, taps, text)))
        return;
    in.print("Number of CORES/TAPs = %d, Fully recognized: %s\n", static_cast<int>(taps), "True");
}

void ScriptProbeCommands::cores_configured(ScriptInterpreter &in)
{
    const std::uint32_t probe = read_probe(in);
    if (in.report_pending("Usage: CORESCONFIGURED <ProbeIndex>\n"))
        return;
    if (!index_ok(in, probe))
        return;
    // The result of find is dereferenced without a null test, so this line depends on index_ok
    // having passed first.
    print_truth(in, api_.manager().find(probe)->coresConfigured != 0);
}

void ScriptProbeCommands::core_read_id(ScriptInterpreter &in)
{
    const std::uint32_t probe = read_probe(in);
    // Both operands are evaluated before the error check, so one usage message covers a mistake in
    // either.
    const std::uint32_t core = in.eval_expression();
    if (in.report_pending("Usage: COREREADID <ProbeIndex> <CoreIndex>\n"))
        return;
    std::uint32_t id = 0;
    if (!succeeded(in, api_.readIdCode(probe, core, id)))
        return;
    in.print("DpID = %8.8X\n", id);
    in.set_last_value(id);
}

void ScriptProbeCommands::select_probe_core(ScriptInterpreter &in)
{
    // THIS is cleared before the operands are read, so a failure further down leaves 0/0 selected
    // and not the previous session.
    in.set_this(0, 0);
    const std::uint32_t probe = read_probe(in);
    // The low byte alone is kept when the session is selected below: 0x102 selects core 2.
    const std::uint32_t core = in.eval_expression();
    if (in.report_pending("Usage: SELECTPROBECORE <ProbeIndex> <CoreIndex>\n"))
        return;
    // Two different answers: an index above kMaxProbes is invalid, while 0, or an index in range
    // with no probes present, is reported as not connected.
    if (probe > probes::kMaxProbes) {
        in.report_status(probe::status::kInvalidProbeIndex);
        return;
    }
    if (probe == 0 || api_.manager().probes().empty()) {
        in.report_status(probe::status::kProbeNotConnected);
        return;
    }
    // A core beyond the records is kept as given: the commands that use it
    // check it and answer 178.
    select_session(in, probe, core & 0xFF);
    api_.ensureQueue(probe);
}

// The session stores one core number, and the wire protocol decides which line shows it. With a
// stored 2, SWD prints TAP 0 and core 2, while another protocol prints TAP 2 and core 0.
void ScriptProbeCommands::this_report(ScriptInterpreter &in)
{
    in.tokens().next_token();
    const std::uint32_t probe = in.this_probe();
    if (!index_ok(in, probe))
        return;
    std::uint32_t protocol = 0;
    // The status is tested with ok() and not passed to succeeded, so a failure here ends the
    // statement without a report from this method.
    if (!api_.wireProtocol(probe, protocol).ok())
        return;
    const bool swd = protocol == static_cast<std::uint32_t>(probes::WireProtocol::Swd);
    in.print("This probe = %d\n", static_cast<int>(probe));
    in.print("This TAP = %d\n", swd ? 0 : static_cast<int>(in.this_core()));
    in.print("This core = %d\n", swd ? static_cast<int>(in.this_core()) : 0);
}

} // namespace quiver::script
