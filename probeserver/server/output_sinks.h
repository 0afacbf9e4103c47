#pragma once

#include "probeserver/common/line_interpreter.h"

#include <cstdio>
#include <string>

namespace quiver::server {

// Interpreter output straight to a stdio stream, flushed per message.
class StreamOutput final : public OutputSink
{
public:
    explicit StreamOutput(std::FILE* stream) : stream_(stream) {}
    void write(std::string_view text) override;

private:
    std::FILE* stream_;
};

// Interpreter output collected in a buffer of fixed capacity (the text plus
// its terminator never exceed it). When a message would fill the buffer, the
// text so far goes to the socket (telnet) or is dropped (no socket).
class BufferedOutput final : public OutputSink
{
public:
    static constexpr int kNoSocket = -1;

    BufferedOutput(std::size_t capacity, int socket = kNoSocket);
    void write(std::string_view text) override;

    // Sends what is buffered to the socket and empties the buffer.
    void flush();
    const std::string& text() const { return text_; }
    void clear() { text_.clear(); }
    bool sendFailed() const { return sendFailed_; }

private:
    void sendOrDrop(std::string_view text);

    std::size_t capacity_;
    int socket_;
    std::string text_;
    bool sendFailed_ = false;
};

} // namespace quiver::server
