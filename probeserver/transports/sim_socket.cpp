/*
 * Carries typed frames over a Unix stream socket and converts the texts inside them. A stream has
 * no message borders, so send() puts a length in front and receive() collects bytes in buffer_
 * until a whole frame is there. Frames of another type are either kept for a later call or
 * dropped, depending on earlier keep() calls. An I/O error or a bad length closes the connection,
 * after which sending fails until connect() is called again.
 */
#include "probeserver/transports/sim_socket.h"
#include "probeserver/transports/wide_text.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace quiver::transports {

namespace {
// Limit for the type byte and payload together, so a payload may have at most 65535 bytes. It
// applies in both directions.
constexpr std::uint32_t kMaxFrame = 65536;
}

SimSocket::~SimSocket()
{
    close();
}

void SimSocket::close()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    // Bytes of an unfinished frame must not be read as the start of a frame from the next
    // connection.
    buffer_.clear();
}

bool SimSocket::connect(const std::string &path)
{
    close();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path needs room for its terminating null, which the copy below includes; a path that
    // just fills sun_path is refused.
    if (path.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0)
        return false;
    if (::connect(fd_, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        close();
        return false;
    }
    return true;
}

bool SimSocket::send(std::uint8_t type, const std::vector<std::uint8_t> &payload)
{
    if (fd_ < 0 || payload.size() + 1 > kMaxFrame)
        return false;
    // The length counts the type byte but not its own four bytes: a payload of 3 bytes gives
    // length 4 and a frame of 8 bytes.
    const std::uint32_t length = static_cast<std::uint32_t>(payload.size() + 1);
    std::vector<std::uint8_t> frame = {static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(length >> 8),
                                       static_cast<std::uint8_t>(length >> 16), static_cast<std::uint8_t>(length >> 24),
                                       type};
    frame.insert(frame.end(), payload.begin(), payload.end());
    std::size_t sent = 0;
    while (sent < frame.size()) {
        // The call may accept only part of the frame, so the loop goes on from sent. MSG_NOSIGNAL
        // turns a closed peer into an error return instead of a SIGPIPE that would end the
        // process.
        const ssize_t n = ::send(fd_, frame.data() + sent, frame.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // Part of the frame may already be out, and a further frame would then be read as the
            // rest of this one, so the connection cannot be used again.
            close();
            return false;
        }
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

std::optional<std::vector<std::uint8_t>> SimSocket::receive(std::uint8_t type, int milliseconds)
{
    // The deadline is fixed once, so interrupted calls and frames of other types do not extend the
    // wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    // Kept frames came in before anything still in buffer_, so they are handed out first, oldest
    // first.
    const auto waiting = std::ranges::find(kept_, type, &std::pair<std::uint8_t, std::vector<std::uint8_t>>::first);
    if (waiting != kept_.end()) {
        std::vector<std::uint8_t> payload = std::move(waiting->second);
        kept_.erase(waiting);
        return payload;
    }
    for (;;) {
        // Takes all complete frames already received before waiting for more, as one read can
        // bring several. With length 4, eight bytes are needed: four of length, the type at index
        // 4 and the payload at 5 to 7.
        while (buffer_.size() >= 4) {
            const std::uint32_t length = buffer_[0] | buffer_[1] << 8 | buffer_[2] << 16 |
                                         static_cast<std::uint32_t>(buffer_[3]) << 24;
            if (length == 0 || length > kMaxFrame) {
                close();
                return std::nullopt;
            }
            if (buffer_.size() < 4 + length)
                break;
            const std::uint8_t frameType = buffer_[4];
            std::vector<std::uint8_t> payload(buffer_.begin() + 5, buffer_.begin() + 4 + length);
            buffer_.erase(buffer_.begin(), buffer_.begin() + 4 + length);
            if (frameType == type)
                return payload;
            if (std::ranges::find(keptTypes_, frameType) != keptTypes_.end())
                kept_.emplace_back(frameType, std::move(payload));
            // A late answer to an earlier request that timed out: skip it.
        }
        if (fd_ < 0)
            return std::nullopt;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                                std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return std::nullopt;
        pollfd poller{fd_, POLLIN, 0};
        const int ready = ::poll(&poller, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return std::nullopt;
        std::uint8_t chunk[4096];
        const ssize_t got = ::recv(fd_, chunk, sizeof chunk, 0);
        if (got < 0 && errno == EINTR)
            continue;
        // 0 means that the peer has closed the connection; negative values are errors.
        if (got <= 0) {
            close();
            return std::nullopt;
        }
        buffer_.insert(buffer_.end(), chunk, chunk + got);
    }
}

// Text beyond 65535 bytes is cut off to fit the 16-bit count. "AB" is written as 02 00 41 42.
void putText(std::vector<std::uint8_t> &out, const std::string &text)
{
    const std::size_t size = std::min<std::size_t>(text.size(), 0xFFFF);
    out.push_back(static_cast<std::uint8_t>(size));
    out.push_back(static_cast<std::uint8_t>(size >> 8));
    out.insert(out.end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(size));
}

// Reads one text at pos and moves pos behind it. On false, pos may already be past the length
// bytes, so the caller has to stop decoding there.
bool getText(const std::vector<std::uint8_t> &in, std::size_t &pos, std::string &text)
{
    if (pos + 2 > in.size())
        return false;
    const std::size_t size = in[pos] | in[pos + 1] << 8;
    pos += 2;
    if (pos + size > in.size())
        return false;
    text.assign(in.begin() + static_cast<std::ptrdiff_t>(pos), in.begin() + static_cast<std::ptrdiff_t>(pos + size));
    pos += size;
    return true;
}

// The lead byte gives the sequence length, and each following byte adds six bits: E2 82 AC starts
// with 2, becomes 0x82 and then 0x20AC. A byte that cannot lead a sequence becomes U+FFFD and is
// skipped alone.
std::u16string utf16FromUtf8(const std::string &text)
{
    std::u16string out;
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        char32_t code = 0xFFFD;
        std::size_t extra = 0;
        if (c < 0x80) {
            code = c;
        } else if ((c & 0xE0) == 0xC0) {
            code = c & 0x1F;
            extra = 1;
        } else if ((c & 0xF0) == 0xE0) {
            code = c & 0x0F;
            extra = 2;
        } else if ((c & 0xF8) == 0xF0) {
            code = c & 0x07;
            extra = 3;
        }
        // A sequence cut off by the end of the text gives one U+FFFD and ends the conversion,
        // which keeps the loop below inside the string.
        if (extra > 0 && i + extra >= text.size()) {
            out.push_back(0xFFFD);
            break;
        }
        for (std::size_t k = 1; k <= extra; ++k)
            code = code << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        i += extra + 1;
        appendUtf16(out, code);
    }
    return out;
}

} // namespace quiver::transports
