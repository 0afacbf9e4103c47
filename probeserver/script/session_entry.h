#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "probeserver/script/interpreter.h"

// How a server drives the interpreter (all under its lock):
//  - give each session one ScriptInterpreter built over the server's
//    ScriptHost (status texts, connection report, probe close on EXIT, a
//    WAIT that releases the lock while it sleeps, keep_running);
//  - before each line or request: bind_variables(session block) and
//    set_this(session probe, session core); read this_probe()/this_core()
//    back afterwards if a command changed the selection;
//  - console line: run_console_line(); non-zero stops the server;
//  - telnet line: telnet_session_word() first (Exit stops the server, any
//    word ends the session), else run_telnet_line() with the socket's send;
//  - RPC code 32: parse_rpc_script_payload(), fill probe, core and values
//    (probe word, param1 to param3), run_rpc_script(); status, result1 to
//    result4 and the output text with its terminator form the reply;
//  - start-up script: run_file() with no output buffer.
namespace quiver::script {

// Size of a telnet session's output buffer and of an RPC script's output.
constexpr std::size_t kTelnetOutputCapacity = 32'768;
constexpr std::size_t kRpcOutputCapacity = 16'384;

// The words that end a telnet session instead of reaching the interpreter.
enum class SessionWord { None, Close, Quit, Exit };

// Tests the first four characters of a telnet line against "close", "quit"
// and "exit", without regard to case.
SessionWord telnet_session_word(std::string_view line);

// Runs one console line with output on the interpreter's standard output.
// Non-zero asks the server to stop.
int run_console_line(ScriptInterpreter &interpreter, std::string_view line);

struct TelnetLineResult {
    int result = 0;   // the line's result (telnet sessions ignore it)
    bool sent = true; // false when a send to the client failed
};

// Runs one telnet line with output buffered and handed to `send` whenever
// the buffer fills and once at the end; output returns to standard output.
TelnetLineResult run_telnet_line(ScriptInterpreter &interpreter, std::string_view line, const ScriptOutput::Sink &send);

// RPC code 32: run a script file with a% to d% in and out.
struct RpcScriptRequest {
    std::uint32_t probe = 0; // the session's connected probe and core
    std::uint32_t core = 0;
    std::string input_file; // empty: standard input
    std::string script_file;
    std::int32_t values[4] = {};
};

struct RpcScriptReply {
    std::uint8_t status = 0;
    std::int32_t values[4] = {};
    std::string output; // at most kRpcOutputCapacity - 1 characters
};

// Splits the request payload: input file name, NUL, script file name, NUL.
// False when a terminator is missing.
bool parse_rpc_script_payload(std::span<const std::uint8_t> payload, RpcScriptRequest &request);

// Runs the script with the session's variable block bound to the interpreter.
RpcScriptReply run_rpc_script(ScriptInterpreter &interpreter, const RpcScriptRequest &request);

} // namespace quiver::script
