/*
 * Connects server sessions to their interpreters. Each call picks the session's state, puts the
 * session's control, variables and output in place, runs the line or file, and lets scope objects
 * undo control and output on return. While a script runs, the interpreter calls back into Host,
 * which answers from the attached server and the current control, or with stand-alone defaults
 * when either is absent.
 */
#include "probeserver/script/server_seam/script_language.h"

#include <cstdio>

#include "probeserver/common/probe_status.h"

namespace quiver::server {
namespace {

constexpr std::size_t kConnectionReportCapacity = 256;

// Routes the interpreter's standard output into `output` while in scope.
class OutputRoute
{
public:
    OutputRoute(script::ScriptInterpreter &interpreter, OutputSink &output) : interpreter_(interpreter)
    {
        interpreter_.set_standard_output([&output](std::string_view text) { output.write(text); });
        interpreter_.use_standard_output();
    }
    ~OutputRoute()
    {
        // The writer set above holds a reference to an output that belongs to the call, so it must
        // be replaced before the call returns.
        interpreter_.set_standard_output(stdout);
        interpreter_.use_standard_output();
    }

private:
    script::ScriptInterpreter &interpreter_;
};

// Sets the control of the call in progress and clears it again.
class ControlScope
{
public:
    ControlScope(SessionControl *&slot, SessionControl *control) : slot_(slot) { slot_ = control; }
    ~ControlScope() { slot_ = nullptr; }

private:
    SessionControl *&slot_;
};

} // namespace

std::string ScriptLanguage::Host::status_text(std::uint8_t status)
{
    return probe::statusText(status);
}

bool ScriptLanguage::Host::connection_report(std::string &text)
{
    return language.server_ != nullptr && language.server_->connectionsReport(text, kConnectionReportCapacity);
}

std::string ScriptLanguage::Host::version_line()
{
    return language.server_ != nullptr ? language.server_->versionLine() : script::default_version_line();
}

std::filesystem::path ScriptLanguage::Host::script_folder()
{
    return language.server_ != nullptr ? language.server_->scriptFolder() : std::filesystem::path();
}

bool ScriptLanguage::Host::wait(std::uint32_t ms)
{
    return control != nullptr ? control->pause(ms) : script::ScriptHost::wait(ms);
}

bool ScriptLanguage::Host::keep_running()
{
    // Asked between program lines, this is where a session's control can act during a long program
    // or end it by returning false.
    return control == nullptr || control->betweenStatements();
}

std::unique_ptr<InterpreterSessionState> ScriptLanguage::createSessionState()
{
    return std::make_unique<State>(*this);
}

ScriptLanguage::State &ScriptLanguage::stateFor(InterpreterSessionState *state)
{
    auto *own = dynamic_cast<State *>(state);
    // A null or foreign state falls back to the shared one. The commands are set on every call, so
    // a later setProbeCommands also reaches sessions that already exist.
    State &chosen = own != nullptr ? *own : shared_;
    chosen.interpreter.set_probe_commands(commands_);
    return chosen;
}

int ScriptLanguage::executeLine(std::string_view line, ScriptSession &session, OutputSink &output)
{
    State &state = stateFor(session.state);
    script::ScriptInterpreter &interpreter = state.interpreter;
    ControlScope scope(state.host.control, session.control);
    interpreter.bind_variables(&session.variables);
    interpreter.set_this(session.probeIndex, session.coreIndex);
    OutputRoute route(interpreter, output);
    int result = interpreter.execute_line(line);
    // A command in the line may have selected another probe or core; storing it makes the
    // session's next line start from there.
    session.probeIndex = interpreter.this_probe();
    session.coreIndex = interpreter.this_core();
    return result;
}

probe::Status ScriptLanguage::runFile(ScriptFileRun &run, OutputSink &output)
{
    State &state = stateFor(run.state);
    script::ScriptInterpreter &interpreter = state.interpreter;
    ControlScope scope(state.host.control, run.control);
    interpreter.bind_variables(run.variables);
    OutputRoute route(interpreter, output);
    script::RunFileRequest request;
    // run_file selects the probe and core from the request itself, so there is no set_this call
    // here as in executeLine.
    request.this_probe = run.probeIndex;
    request.this_core = run.coreIndex;
    request.input_file = run.inputFile;
    request.script_file = run.scriptFile;
    request.names_in_folder = run.namesInFolder;
    if (run.values != nullptr) {
        // The pointers lead into the caller's array: run_file loads the first four variables from
        // it and writes their final values back to the same places.
        for (std::size_t i = 0; i < 4; ++i)
            request.values[i] = &(*run.values)[i];
    }
    return static_cast<probe::Status>(interpreter.run_file(request));
}

} // namespace quiver::server
