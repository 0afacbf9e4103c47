/*
 * Adapts the ways a server receives script text to the interpreter: console lines, telnet lines
 * and RPC requests. Each runner chooses the output before executing, and the telnet runner returns
 * it to standard output afterwards. An RPC payload is first split into two names, then run as a
 * file whose values and text are collected in the reply.
 */
#include "probeserver/script/session_entry.h"

#include <algorithm>
#include <cctype>

namespace quiver::script {
namespace {

bool starts_with_word(std::string_view line, std::string_view word)
{
    // Four characters decide, so "clos" and "closet" both match "close". `word` must be lower case
    // and at least this long.
    constexpr std::size_t kCompared = 4;
    if (line.size() < kCompared)
        return false;
    for (std::size_t i = 0; i < kCompared; ++i) {
        if (std::tolower(static_cast<unsigned char>(line[i])) != word[i])
            return false;
    }
    return true;
}

} // namespace

SessionWord telnet_session_word(std::string_view line)
{
    if (starts_with_word(line, "close"))
        return SessionWord::Close;
    if (starts_with_word(line, "quit"))
        return SessionWord::Quit;
    if (starts_with_word(line, "exit"))
        return SessionWord::Exit;
    return SessionWord::None;
}

int run_console_line(ScriptInterpreter &interpreter, std::string_view line)
{
    interpreter.use_standard_output();
    return interpreter.execute_line(line);
}

TelnetLineResult run_telnet_line(ScriptInterpreter &interpreter, std::string_view line, const ScriptOutput::Sink &send)
{
    TelnetLineResult result;
    interpreter.output().set_buffer(kTelnetOutputCapacity, send);
    result.result = interpreter.execute_line(line);
    // The rest of the text has to go out before sink_failed() is read, since this last send can
    // fail too, and before the switch to standard output, which clears the buffer.
    interpreter.output().flush();
    result.sent = !interpreter.output().sink_failed();
    interpreter.use_standard_output();
    return result;
}

bool parse_rpc_script_payload(std::span<const std::uint8_t> payload, RpcScriptRequest &request)
{
    auto first_end = std::find(payload.begin(), payload.end(), std::uint8_t{0});
    if (first_end == payload.end())
        return false;
    // For "in", NUL, "s.txt", NUL the names are "in" and "s.txt"; bytes after the second NUL are
    // ignored. `request` is unchanged on failure.
    auto second_end = std::find(first_end + 1, payload.end(), std::uint8_t{0});
    if (second_end == payload.end())
        return false;
    request.input_file.assign(payload.begin(), first_end);
    request.script_file.assign(first_end + 1, second_end);
    return true;
}

RpcScriptReply run_rpc_script(ScriptInterpreter &interpreter, const RpcScriptRequest &request)
{
    RpcScriptReply reply;
    // run_file reads and writes the values in place, so the reply starts as a copy; if a file
    // cannot be opened, the client gets its own values back.
    std::copy(std::begin(request.values), std::end(request.values), std::begin(reply.values));
    RunFileRequest run;
    run.this_probe = request.probe;
    run.this_core = request.core;
    run.input_file = request.input_file;
    run.script_file = request.script_file;
    run.output_capacity = kRpcOutputCapacity;
    run.output = &reply.output;
    for (int i = 0; i < 4; ++i)
        run.values[i] = &reply.values[i];
    reply.status = static_cast<std::uint8_t>(interpreter.run_file(run));
    return reply;
}

} // namespace quiver::script
