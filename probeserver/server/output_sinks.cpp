#include "probeserver/server/output_sinks.h"

#include "probeserver/server/socket_util.h"

namespace quiver::server {

void StreamOutput::write(std::string_view text)
{
    std::fwrite(text.data(), 1, text.size(), stream_);
    std::fflush(stream_);
}

BufferedOutput::BufferedOutput(std::size_t capacity, int socket) : capacity_(capacity), socket_(socket)
{
    text_.reserve(capacity_);
}

void BufferedOutput::write(std::string_view text)
{
    if (text_.size() + text.size() >= capacity_)
        flush();
    if (text.size() >= capacity_) {
        // A message larger than the whole buffer: send it as it is, or keep
        // only its end when there is nowhere to send it.
        if (socket_ != kNoSocket) {
            sendOrDrop(text);
            return;
        }
        text.remove_prefix(text.size() - (capacity_ - 1));
    }
    text_.append(text);
}

void BufferedOutput::flush()
{
    sendOrDrop(text_);
    text_.clear();
}

void BufferedOutput::sendOrDrop(std::string_view text)
{
    if (socket_ == kNoSocket || text.empty() || sendFailed_)
        return;
    if (!sendAll(socket_, text.data(), text.size()))
        sendFailed_ = true;
}

} // namespace quiver::server
