#include "probeserver/script/server_seam/script_language.h"

#include <cstdio>

#include "probeserver/common/probe_status.h"

namespace quiver::server {
namespace {

constexpr std::size_t kConnectionReportCapacity = 256;

// Routes the interpreter's standard output into `output` while in scope.
class OutputRoute {
 public:
  OutputRoute(script::ScriptInterpreter& interpreter, OutputSink& output)
      : interpreter_(interpreter) {
    interpreter_.set_standard_output([&output](std::string_view text) { output.write(text); });
    interpreter_.use_standard_output();
  }
  ~OutputRoute() {
    interpreter_.set_standard_output(stdout);
    interpreter_.use_standard_output();
  }

 private:
  script::ScriptInterpreter& interpreter_;
};

}  // namespace

std::string ScriptLanguage::Host::status_text(std::uint8_t status) {
  return probe::statusText(status);
}

bool ScriptLanguage::Host::connection_report(std::string& text) {
  return server != nullptr && server->connectionsReport(text, kConnectionReportCapacity);
}

std::string ScriptLanguage::Host::version_line() {
  return server != nullptr ? server->versionLine() : script::default_version_line();
}

bool ScriptLanguage::Host::wait(std::uint32_t ms) {
  return wait_hook ? wait_hook(ms) : script::ScriptHost::wait(ms);
}

bool ScriptLanguage::Host::keep_running() { return !running_check || running_check(); }

std::unique_ptr<InterpreterSessionState> ScriptLanguage::createSessionState() {
  return std::make_unique<State>(host_);
}

script::ScriptInterpreter& ScriptLanguage::interpreterFor(InterpreterSessionState* state) {
  auto* own = dynamic_cast<State*>(state);
  script::ScriptInterpreter& interpreter = own != nullptr ? own->interpreter : shared_.interpreter;
  interpreter.set_probe_commands(commands_);
  return interpreter;
}

int ScriptLanguage::executeLine(std::string_view line, ScriptSession& session, OutputSink& output) {
  script::ScriptInterpreter& interpreter = interpreterFor(session.state);
  interpreter.bind_variables(&session.variables);
  interpreter.set_this(session.probeIndex, session.coreIndex);
  OutputRoute route(interpreter, output);
  int result = interpreter.execute_line(line);
  session.probeIndex = interpreter.this_probe();
  session.coreIndex = interpreter.this_core();
  return result;
}

probe::Status ScriptLanguage::runFile(ScriptFileRun& run, OutputSink& output) {
  script::ScriptInterpreter& interpreter = interpreterFor(run.state);
  interpreter.bind_variables(run.variables);
  OutputRoute route(interpreter, output);
  script::RunFileRequest request;
  request.this_probe = run.probeIndex;
  request.this_core = run.coreIndex;
  request.input_file = run.inputFile;
  request.script_file = run.scriptFile;
  if (run.values != nullptr) {
    for (std::size_t i = 0; i < 4; ++i) request.values[i] = &(*run.values)[i];
  }
  return static_cast<probe::Status>(interpreter.run_file(request));
}

}  // namespace quiver::server
