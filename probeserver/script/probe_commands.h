#pragma once

#include <cstdint>
#include <string>

#include "probeserver/api/probe_api.h"
#include "probeserver/common/script_host.h"
#include "probeserver/script/interpreter.h"

namespace quiver::script {

// The probe, wire, core and memory statements over the probe API. One
// instance serves every interpreter of a server; all calls are made under
// the server lock.
class ScriptProbeCommands final : public ProbeCommands
{
public:
    explicit ScriptProbeCommands(probes::ProbeApi &api) : api_(api) {}

    // Where a session's probe selection is recorded (null: nowhere).
    void set_session_host(server::ScriptHost *host) { session_host_ = host; }
    // Whether the hot-plug monitor delivers device notices; without them
    // PROBELIST enumerates every time.
    void set_hotplug_notices(bool on) { hotplug_notices_ = on; }

    void run(ScriptInterpreter &in, Token command) override;

private:
    // ---- Arguments and the common shape ----
    // P: the token after the keyword, then one expression.
    std::uint32_t read_probe(ScriptInterpreter &in);
    // P where THIS is also taken as a keyword.
    std::uint32_t read_probe_or_this(ScriptInterpreter &in);
    // PC: THIS (probe and core) or two expressions.
    void read_probe_core(ScriptInterpreter &in, std::uint32_t &probe, std::uint32_t &core);
    // The probe API's index check; a failure is reported. True when it passed.
    bool index_ok(ScriptInterpreter &in, std::uint32_t probe);
    // Reports a non-zero status; true when the operation succeeded.
    bool succeeded(ScriptInterpreter &in, const probe::ProbeResult &result);
    static bool at_end(ScriptInterpreter &in);
    static bool idle(ScriptInterpreter &in) { return !in.program_running(); }
    static const char *truth(bool value) { return value ? "TRUE" : "FALSE"; }
    void print_truth(ScriptInterpreter &in, bool value);
    void select_session(ScriptInterpreter &in, std::uint32_t probe, std::uint32_t core);

    // ---- Probe commands ----
    void probe_list(ScriptInterpreter &in);
    void probe_num(ScriptInterpreter &in);
    void probe_open_by_index(ScriptInterpreter &in);
    void probe_open_by_serial(ScriptInterpreter &in);
    void probe_close(ScriptInterpreter &in, bool by_serial);
    void probe_first_found(ScriptInterpreter &in);
    void probe_time(ScriptInterpreter &in);
    void probe_status(ScriptInterpreter &in);
    void probe_version(ScriptInterpreter &in);
    void probe_is_open(ScriptInterpreter &in);
    void probe_has(ScriptInterpreter &in, Token command);
    // The file argument and the open of PROBEOPENBY*.
    void open_probe(ScriptInterpreter &in, std::uint32_t probe);
    void print_listing(ScriptInterpreter &in, const probes::ProbeRecord &record);
    void print_record_status(ScriptInterpreter &in, const probes::ProbeRecord &record);

    // ---- Access-port and core commands ----
    void ap_limit(ScriptInterpreter &in);
    void core_listing(ScriptInterpreter &in, bool ap_detail);
    void core_config(ScriptInterpreter &in);
    void cores_configured(ScriptInterpreter &in);
    void core_read_id(ScriptInterpreter &in);
    void select_probe_core(ScriptInterpreter &in);
    void this_report(ScriptInterpreter &in);

    // ---- Wire commands ----
    void wire_command(ScriptInterpreter &in, Token command);
    void wire_boot_config_set(ScriptInterpreter &in);
    void wire_boot_config_show(ScriptInterpreter &in, Token command);

    // ---- Core control (CM*, Q*) ----
    // The TAP the raw DP/AP operations take: 0 under SWD, else the core.
    std::uint32_t dp_core(std::uint32_t probe, std::uint32_t core);
    // Raw DP/AP access with the retry rule: up to 3 attempts, giving up when
    // clearing the errors leaves a sticky bit set.
    probe::ProbeResult raw_read(std::uint32_t probe, std::uint32_t core, std::uint8_t request, std::uint32_t &value);
    probe::ProbeResult raw_write(std::uint32_t probe, std::uint32_t core, std::uint8_t request, std::uint32_t value);
    probe::ProbeResult read32(std::uint32_t probe, std::uint32_t core, std::uint32_t address, std::uint32_t &value);
    probe::ProbeResult write32(std::uint32_t probe, std::uint32_t core, std::uint32_t address, std::uint32_t value);
    // Polls DHCSR until S_REGRDY, a bounded number of times; reports a time-out.
    bool wait_register_ready(ScriptInterpreter &in, std::uint32_t probe, std::uint32_t core);
    // PC arguments with the early index test; false when the statement ends.
    bool read_pc(ScriptInterpreter &in, std::uint32_t &probe, std::uint32_t &core);
    void core_command(ScriptInterpreter &in, Token command);
    void cm_raw_access(ScriptInterpreter &in, Token command);
    void cm_halt(ScriptInterpreter &in, std::uint32_t probe, std::uint32_t core);
    void cm_step(ScriptInterpreter &in, std::uint32_t probe, std::uint32_t core);
    void cm_register(ScriptInterpreter &in, Token command, std::uint32_t probe, std::uint32_t core);
    void cm_regs(ScriptInterpreter &in, std::uint32_t probe, std::uint32_t core);
    void cm_debug_status(ScriptInterpreter &in, std::uint32_t probe, std::uint32_t core);
    void cm_watch(ScriptInterpreter &in, Token command, std::uint32_t probe, std::uint32_t core);
    void cm_sys_reset(ScriptInterpreter &in, std::uint32_t probe, std::uint32_t core);

    // ---- Memory, SWO capture and the debug mailbox ----
    void peek(ScriptInterpreter &in, Token command);
    void poke(ScriptInterpreter &in, Token command);
    void mem_dump(ScriptInterpreter &in);
    void mem_load(ScriptInterpreter &in);
    void mem_save(ScriptInterpreter &in);
    void debug_mailbox(ScriptInterpreter &in);
    void swo_capture(ScriptInterpreter &in);
    void swo_report_capabilities(ScriptInterpreter &in, std::uint32_t probe);

    probes::ProbeApi &api_;
    server::ScriptHost *session_host_ = nullptr;
    bool hotplug_notices_ = false;
    bool listed_ = false;
};

// The boot-pin byte of a WIREBOOTCONFIGSET string: its last character is
// pin 0; '0' drives low, '1' high, 'x' or 'X' leaves the pin undriven.
// False for any other character and for an empty or over-long string.
bool boot_pins_from_text(const std::string &text, std::uint8_t &config);
// Pins 3 to 0 as the level digit of a driven pin or 'x'.
std::string boot_pins_text(std::uint8_t config);

// The SWO baud rate and TPIU prescaler for a core clock: the first rate the
// probe offers (9 MHz / i) that clock / prescaler meets within 3 % and at most
// 3 MHz, passing over rates that divide the clock exactly. Without one the
// baud is the clock itself and the prescaler 1.
struct SwoPrescale {
    std::int32_t baud = 0;
    std::int32_t prescaler = 1;
};
SwoPrescale swo_prescaler_search(std::int32_t core_clock);

} // namespace quiver::script
