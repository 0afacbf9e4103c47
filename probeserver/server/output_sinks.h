#pragma once

#include "probeserver/common/line_interpreter.h"

#include <cstdio>
#include <string>

namespace quiver::server {

// Interpreter output straight to a stdio stream, flushed per message.
class StreamOutput final : public OutputSink
{
public:
    explicit StreamOutput(std::FILE *stream) : stream_(stream) {}
    void write(std::string_view text) override;

private:
    std::FILE *stream_;
};

// Interpreter output collected in a buffer of fixed capacity (the text plus
// its terminator never exceed it). When a message would fill the buffer, the
// text so far is dropped or, for a telnet client, queued as outgoing text.
// Nothing is sent from here: output is made under the server lock, and the
// session sends the outgoing text after giving the lock up, so a client that
// does not read holds up no one else.
class BufferedOutput final : public OutputSink
{
public:
    enum class Overflow { Drop, Queue };

    explicit BufferedOutput(std::size_t capacity, Overflow overflow = Overflow::Drop);
    void write(std::string_view text) override;

    // Queues (or drops) what is buffered and empties the buffer.
    void flush();
    const std::string &text() const { return text_; }
    void clear() { text_.clear(); }

    bool hasOutgoing() const { return !outgoing_.empty(); }
    // The queued text, in order, for the session to send.
    std::string takeOutgoing();

private:
    void queueOrDrop(std::string_view text);

    std::size_t capacity_;
    Overflow overflow_;
    std::string text_;
    std::string outgoing_;
};

} // namespace quiver::server
