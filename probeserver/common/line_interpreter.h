#pragma once

#include "probeserver/common/probe_status.h"
#include "probeserver/common/variable_block.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace quiver::server {

class ScriptHost;

// Where interpreter output goes for one line or script run.
class OutputSink
{
public:
    virtual ~OutputSink() = default;
    virtual void write(std::string_view text) = 0;
};

// Whatever an interpreter keeps per session; owned by the session slot.
class InterpreterSessionState
{
public:
    virtual ~InterpreterSessionState() = default;
};

// What a session lets a running script do: give other sessions their turn
// and learn that it has to stop. Called under the server lock.
class SessionControl
{
public:
    virtual ~SessionControl() = default;
    // Between two statements of a running program: other sessions may be
    // served here. False ends the program (the server stops, or the
    // session's client has gone).
    virtual bool betweenStatements() = 0;
    // WAIT: lets up to `ms` milliseconds pass while other sessions are
    // served. False ends the wait early.
    virtual bool pause(std::uint32_t ms) = 0;
};

// The session a console or telnet line runs for.
struct ScriptSession {
    VariableBlock &variables;
    InterpreterSessionState *state; // from LineInterpreter::createSessionState, may be null
    std::uint32_t probeIndex;       // the session's selected pair (THIS)
    std::uint32_t coreIndex;
    SessionControl *control = nullptr; // null: the program runs to its end, WAIT sleeps
};

// A script file run for RPC code 32 or the start-up script.
struct ScriptFileRun {
    std::uint32_t probeIndex = 0; // THIS pair for the run
    std::uint32_t coreIndex = 0;
    std::string inputFile; // empty: standard input
    std::string scriptFile;
    bool namesInFolder = true;                     // false: the start-up script, named by the operator
    std::array<std::int32_t, 4> *values = nullptr; // a% to d% in and out; null = none
    VariableBlock *variables = nullptr;            // the block the run uses
    InterpreterSessionState *state = nullptr;
    SessionControl *control = nullptr;
};

// The seam between the server's sessions and the script language. All calls
// are made under the server lock, so an implementation need not lock.
class LineInterpreter
{
public:
    virtual ~LineInterpreter() = default;

    // Called once by the server before any session starts.
    virtual void attachHost(ScriptHost &) {}

    virtual std::unique_ptr<InterpreterSessionState> createSessionState() { return nullptr; }

    // One console or telnet line (with its terminator when it had one).
    // A non-zero result asks the server to stop.
    virtual int executeLine(std::string_view line, ScriptSession &session, OutputSink &output) = 0;

    // Runs a whole script file; the status is 0 or 144 when a file cannot be opened.
    [[nodiscard]] virtual probe::Status runFile(ScriptFileRun &run, OutputSink &output) = 0;
};

// Stand-in until the script language is plugged in: every statement is
// answered as a token that names no command; blank lines do nothing and a
// line that reads EXIT stops the server as the real EXIT statement does.
class UnknownCommandInterpreter final : public LineInterpreter
{
public:
    int executeLine(std::string_view line, ScriptSession &session, OutputSink &output) override;
    [[nodiscard]] probe::Status runFile(ScriptFileRun &run, OutputSink &output) override;
};

} // namespace quiver::server
