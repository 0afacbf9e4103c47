#include "probeserver/server/output_sinks.h"

namespace quiver::server {

void StreamOutput::write(std::string_view text)
{
    std::fwrite(text.data(), 1, text.size(), stream_);
    std::fflush(stream_);
}

BufferedOutput::BufferedOutput(std::size_t capacity, Overflow overflow) : capacity_(capacity), overflow_(overflow)
{
    text_.reserve(capacity_);
}

void BufferedOutput::write(std::string_view text)
{
    if (text_.size() + text.size() >= capacity_)
        flush();
    if (text.size() >= capacity_) {
        // A message larger than the whole buffer: queue it as it is, or keep
        // only its end when it cannot be sent.
        if (overflow_ == Overflow::Queue) {
            queueOrDrop(text);
            return;
        }
        text.remove_prefix(text.size() - (capacity_ - 1));
    }
    text_.append(text);
}

void BufferedOutput::flush()
{
    queueOrDrop(text_);
    text_.clear();
}

std::string BufferedOutput::takeOutgoing()
{
    std::string taken;
    taken.swap(outgoing_);
    return taken;
}

void BufferedOutput::queueOrDrop(std::string_view text)
{
    if (overflow_ == Overflow::Queue)
        outgoing_.append(text);
}

} // namespace quiver::server
