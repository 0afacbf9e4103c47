#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "probeserver/script/interpreter.h"
#include "probeserver/common/line_interpreter.h"
#include "probeserver/common/script_host.h"

namespace quiver::server {

// The script language behind the server's line-interpreter seam: one
// interpreter per session, output into the session's sink.
class ScriptLanguage final : public LineInterpreter {
 public:
  ScriptLanguage() = default;

  void attachHost(ScriptHost& host) override { host_.server = &host; }
  std::unique_ptr<InterpreterSessionState> createSessionState() override;
  int executeLine(std::string_view line, ScriptSession& session, OutputSink& output) override;
  [[nodiscard]] probe::Status runFile(ScriptFileRun& run, OutputSink& output) override;

  // Plugs in the probe, wire, core and memory commands (null: unavailable).
  void setProbeCommands(script::ProbeCommands* commands) { commands_ = commands; }

  // How WAIT lets time pass: the server releases its lock, sleeps up to the
  // given milliseconds and takes the lock again; false stops the wait. Unset,
  // WAIT sleeps with the lock held.
  void setWaitHook(std::function<bool(std::uint32_t)> hook) { host_.wait_hook = std::move(hook); }
  // Polled between program lines; false ends a running program.
  void setRunningCheck(std::function<bool()> check) { host_.running_check = std::move(check); }

 private:
  // What the interpreter asks of the server, answered by the server's host.
  struct Host final : script::ScriptHost {
    std::string status_text(std::uint8_t status) override;
    bool connection_report(std::string& text) override;
    std::string version_line() override;
    bool wait(std::uint32_t ms) override;
    bool keep_running() override;
    ::quiver::server::ScriptHost* server = nullptr;  // not the base class
    std::function<bool(std::uint32_t)> wait_hook;
    std::function<bool()> running_check;
  };
  struct State final : InterpreterSessionState {
    explicit State(Host& host) : interpreter(host) {}
    script::ScriptInterpreter interpreter;
  };

  script::ScriptInterpreter& interpreterFor(InterpreterSessionState* state);

  Host host_;
  State shared_{host_};  // for sessions without state of their own
  script::ProbeCommands* commands_ = nullptr;
};

}  // namespace quiver::server
