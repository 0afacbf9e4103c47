#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "probeserver/script/interpreter.h"
#include "probeserver/common/line_interpreter.h"
#include "probeserver/common/script_host.h"

namespace quiver::server {

// The script language behind the server's line-interpreter seam: one
// interpreter per session, output into the session's sink. Sessions take
// turns between statements, so each interpreter has a host of its own that
// knows which session's control to ask.
class ScriptLanguage final : public LineInterpreter
{
public:
    ScriptLanguage() = default;

    void attachHost(ScriptHost &host) override { server_ = &host; }
    std::unique_ptr<InterpreterSessionState> createSessionState() override;
    int executeLine(std::string_view line, ScriptSession &session, OutputSink &output) override;
    probe::Status runFile(ScriptFileRun &run, OutputSink &output) override;

    // Plugs in the probe, wire, core and memory commands (null: unavailable).
    void setProbeCommands(script::ProbeCommands *commands) { commands_ = commands; }

private:
    // What the interpreter asks of the server, answered by the server's host
    // and the control of the session the interpreter is running for.
    struct Host final : script::ScriptHost {
        explicit Host(ScriptLanguage &language) : language(language) {}
        std::string status_text(std::uint8_t status) override;
        bool connection_report(std::string &text) override;
        std::string version_line() override;
        bool wait(std::uint32_t ms) override;
        bool keep_running() override;
        std::filesystem::path script_folder() override;
        ScriptLanguage &language;
        SessionControl *control = nullptr; // of the call in progress
    };
    struct State final : InterpreterSessionState {
        explicit State(ScriptLanguage &language) : host(language), interpreter(host) {}
        Host host;
        script::ScriptInterpreter interpreter;
    };

    State &stateFor(InterpreterSessionState *state);

    ::quiver::server::ScriptHost *server_ = nullptr; // not the interpreter's host
    State shared_{*this};                            // for runs without state of their own
    script::ProbeCommands *commands_ = nullptr;
};

} // namespace quiver::server
