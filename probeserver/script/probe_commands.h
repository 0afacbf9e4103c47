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
class ScriptProbeCommands final : public ProbeCommands {
 public:
  explicit ScriptProbeCommands(probes::ProbeApi& api) : api_(api) {}

  // Where a session's probe selection is recorded (null: nowhere).
  void set_session_host(server::ScriptHost* host) { session_host_ = host; }
  // Whether the hot-plug monitor delivers device notices; without them
  // PROBELIST enumerates every time.
  void set_hotplug_notices(bool on) { hotplug_notices_ = on; }

  void run(ScriptInterpreter& in, Token command) override;

 private:
  // ---- Arguments and the common shape ----
  // P: the token after the keyword, then one expression.
  std::uint32_t read_probe(ScriptInterpreter& in);
  // P where THIS is also taken as a keyword.
  std::uint32_t read_probe_or_this(ScriptInterpreter& in);
  // PC: THIS (probe and core) or two expressions.
  void read_probe_core(ScriptInterpreter& in, std::uint32_t& probe, std::uint32_t& core);
  // The probe API's index check; a failure is reported. True when it passed.
  bool index_ok(ScriptInterpreter& in, std::uint32_t probe);
  // Reports a non-zero status; true when the operation succeeded.
  bool succeeded(ScriptInterpreter& in, const probe::ProbeResult& result);
  static bool at_end(ScriptInterpreter& in);
  static bool idle(ScriptInterpreter& in) { return !in.program_running(); }
  static const char* truth(bool value) { return value ? "TRUE" : "FALSE"; }
  void print_truth(ScriptInterpreter& in, bool value);
  void select_session(ScriptInterpreter& in, std::uint32_t probe, std::uint32_t core);

  // ---- Probe commands ----
  void probe_list(ScriptInterpreter& in);
  void probe_num(ScriptInterpreter& in);
  void probe_open_by_index(ScriptInterpreter& in);
  void probe_open_by_serial(ScriptInterpreter& in);
  void probe_close(ScriptInterpreter& in, bool by_serial);
  void probe_first_found(ScriptInterpreter& in);
  void probe_time(ScriptInterpreter& in);
  void probe_status(ScriptInterpreter& in);
  void probe_version(ScriptInterpreter& in);
  void probe_is_open(ScriptInterpreter& in);
  void probe_has(ScriptInterpreter& in, Token command);
  // The file argument and the open of PROBEOPENBY*.
  void open_probe(ScriptInterpreter& in, std::uint32_t probe);
  void print_listing(ScriptInterpreter& in, const probes::ProbeRecord& record);
  void print_record_status(ScriptInterpreter& in, const probes::ProbeRecord& record);

  // ---- Access-port and core commands ----
  void ap_limit(ScriptInterpreter& in);
  void core_listing(ScriptInterpreter& in, bool ap_detail);
  void core_config(ScriptInterpreter& in);
  void cores_configured(ScriptInterpreter& in);
  void core_read_id(ScriptInterpreter& in);
  void select_probe_core(ScriptInterpreter& in);
  void this_report(ScriptInterpreter& in);

  // ---- Wire commands ----
  void wire_command(ScriptInterpreter& in, Token command);
  void wire_boot_config_set(ScriptInterpreter& in);
  void wire_boot_config_show(ScriptInterpreter& in, Token command);

  probes::ProbeApi& api_;
  server::ScriptHost* session_host_ = nullptr;
  bool hotplug_notices_ = false;
  bool listed_ = false;
};

// The boot-pin byte of a WIREBOOTCONFIGSET string: its last character is
// pin 0; '0' drives low, '1' high, 'x' or 'X' leaves the pin undriven.
// False for any other character and for an empty or over-long string.
bool boot_pins_from_text(const std::string& text, std::uint8_t& config);
// Pins 3 to 0 as the level digit of a driven pin or 'x'.
std::string boot_pins_text(std::uint8_t config);

}  // namespace quiver::script
