#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

namespace quiver::script {

// Where interpreter text goes: a stream, or a fixed-capacity buffer that is
// handed to a socket-like sink whenever the next message would not fit.
// The buffer never grows; a message longer than the whole buffer is cut.
class ScriptOutput
{
public:
    using Writer = std::function<void(std::string_view)>;
    // Sends buffered text; returns false when the peer is gone.
    using Sink = std::function<bool(std::string_view)>;

    ScriptOutput();

    // Stream mode on a writer, or on a C stream (standard output by default).
    void set_stream(Writer writer);
    void set_stream(std::FILE *stream);
    // Buffer mode with the given capacity (terminator included) and an
    // optional sink; the buffer starts empty.
    void set_buffer(std::size_t capacity, Sink sink = {});

    void write(std::string_view text);
    void print(const char *format, ...) __attribute__((format(printf, 2, 3)));
    // Formats a whole message first, so it is written out in one piece.
    void vprint(const char *format, va_list args) __attribute__((format(printf, 2, 0)));

    bool buffer_mode() const { return buffer_mode_; }
    std::size_t capacity() const { return capacity_; }
    std::string_view buffered() const { return buffer_; }
    // Sends the buffered text on the sink (or drops it without one) and empties
    // the buffer. Returns false when the sink failed.
    bool flush();
    // True once a sink send has failed since buffer mode was set.
    bool sink_failed() const { return sink_failed_; }

private:
    bool buffer_mode_ = false;
    Writer writer_;
    std::size_t capacity_ = 0;
    Sink sink_;
    std::string buffer_;
    bool sink_failed_ = false;
};

} // namespace quiver::script
