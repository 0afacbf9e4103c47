#pragma once

// The interpreter's operations under the names the rest of the probe server
// uses for them; each forwards to the session's ScriptInterpreter.

#include <cstdarg>
#include <cstdio>
#include <string_view>

#include "probeserver/script/interpreter.h"

namespace quiver::script {

inline int script_execute_line(ScriptInterpreter &interpreter, std::string_view text)
{
    return interpreter.execute_line(text);
}

inline int script_execute_statement(ScriptInterpreter &interpreter, std::string_view text)
{
    return interpreter.execute_statement(text);
}

inline Token script_start_line(ScriptInterpreter &interpreter, std::string_view text)
{
    return interpreter.tokens().start_line(text);
}

inline Token script_next_token(ScriptInterpreter &interpreter)
{
    return interpreter.tokens().next_token();
}

inline std::uint32_t script_eval_expression(ScriptInterpreter &interpreter)
{
    return interpreter.eval_expression();
}

inline void script_print(ScriptInterpreter &interpreter, const char *format, ...) __attribute__((format(printf, 2, 3)));
inline void script_print(ScriptInterpreter &interpreter, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    interpreter.output().vprint(format, args);
    va_end(args);
}

inline void script_set_output_stream(ScriptInterpreter &interpreter, std::FILE *stream)
{
    interpreter.output().set_stream(stream);
}

// Buffer mode on a buffer of `capacity` with an optional socket-like sink;
// a capacity of 0 (no buffer) selects stream mode on standard output.
inline void script_set_output_buffer(ScriptInterpreter &interpreter, std::size_t capacity, ScriptOutput::Sink sink = {})
{
    if (capacity == 0) {
        interpreter.use_standard_output();
    } else {
        interpreter.output().set_buffer(capacity, std::move(sink));
    }
}

inline int script_run_file(ScriptInterpreter &interpreter, const RunFileRequest &request)
{
    return interpreter.run_file(request);
}

} // namespace quiver::script
