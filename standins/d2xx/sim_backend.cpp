// Simulated devices: each opened channel has its own connection to the
// simulator socket (one device per connection); listing uses a short one.
#include "standins/d2xx/backend.h"

#include <cerrno>
#include <cstring>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace d2xx {
namespace {

enum FrameType : std::uint8_t {
    Open = 0x02,
    FtdiList = 0x05,
    FtdiWrite = 0x06,
    FtdiRead = 0x07,
    FtdiQueue = 0x08,
    FtdiBitMode = 0x09,
    FtdiPurge = 0x0A,
};
constexpr std::uint8_t kReply = 0x80;
constexpr std::uint8_t kFtdiTransport = 3;
constexpr std::uint32_t kMaxFrame = 65536;
constexpr int kAnswerMs = 5000;

using Bytes = std::vector<std::uint8_t>;

// The caller must have checked that four bytes exist at pos. The top byte is cast before its shift
// because shifting an int by 24 could reach the sign bit. Bytes 10 27 00 00 give 10000.
std::uint32_t le32(const Bytes &in, std::size_t pos)
{
    return in[pos] | in[pos + 1] << 8 | in[pos + 2] << 16 | static_cast<std::uint32_t>(in[pos + 3]) << 24;
}

void putLe32(Bytes &out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Reads a two-byte little-endian length and that many bytes of text. pos moves past both on
// success and stays put on failure: 03 00 41 42 43 gives "ABC" and moves pos by 5.
bool getText(const Bytes &in, std::size_t &pos, std::string &text)
{
    if (pos + 2 > in.size())
        return false;
    const std::size_t n = in[pos] | in[pos + 1] << 8;
    if (pos + 2 + n > in.size())
        return false;
    text.assign(reinterpret_cast<const char *>(in.data() + pos + 2), n);
    pos += 2 + n;
    return true;
}

class Connection
{
public:
    ~Connection()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    bool connect(const std::string &path)
    {
        sockaddr_un address{};
        // The terminating zero must fit too, so a path as long as sun_path is already refused.
        if (path.size() >= sizeof address.sun_path)
            return false;
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        return fd_ >= 0 && ::connect(fd_, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    }
    // Sends one frame and waits for the answer of the matching type.
    std::optional<Bytes> ask(std::uint8_t type, const Bytes &payload)
    {
        if (fd_ < 0)
            return std::nullopt;
        // The length field counts the type byte but not itself. A bit-mode request with two
        // payload bytes goes out as 03 00 00 00 09 mask mode, and its answer has type 0x89.
        Bytes frame;
        putLe32(frame, static_cast<std::uint32_t>(payload.size() + 1));
        frame.push_back(type);
        frame.insert(frame.end(), payload.begin(), payload.end());
        for (std::size_t sent = 0; sent < frame.size();) {
            // A stream socket may take part of the frame, so the loop sends the rest. MSG_NOSIGNAL
            // turns a closed peer into an error here instead of a SIGPIPE, which by default ends
            // the process.
            const ssize_t n = ::send(fd_, frame.data() + sent, frame.size() - sent, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return fail();
            sent += static_cast<std::size_t>(n);
        }
        for (;;) {
            if (buffer_.size() >= 5) {
                const std::uint32_t length = le32(buffer_, 0);
                // Zero leaves no room for the type byte, and the upper limit bounds how much is
                // buffered for one frame.
                if (length < 1 || length > kMaxFrame)
                    return fail();
                if (buffer_.size() >= 4 + length) {
                    const std::uint8_t got = buffer_[4];
                    // With length 5 the payload is bytes 5 to 8, and nine bytes leave the buffer.
                    Bytes answer(buffer_.begin() + 5, buffer_.begin() + 4 + length);
                    buffer_.erase(buffer_.begin(), buffer_.begin() + 4 + length);
                    if (got == (type | kReply))
                        return answer;
                    // A frame of another type is dropped; the loop then looks for a further frame
                    // already in the buffer before it waits.
                    continue;
                }
            }
            // The time limit starts anew before each read, so it bounds the silence between
            // pieces, not the whole answer.
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, kAnswerMs) <= 0)
                return fail();
            std::uint8_t chunk[8192];
            const ssize_t n = ::read(fd_, chunk, sizeof chunk);
            if (n <= 0)
                return fail();
            buffer_.insert(buffer_.end(), chunk, chunk + n);
        }
    }

private:
    // After a failure the stream may stand in mid-frame or a late answer may still arrive, so the
    // connection is given up: with fd_ at -1, later calls of ask fail at once.
    std::optional<Bytes> fail()
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
        return std::nullopt;
    }

    int fd_ = -1;
    // Bytes past the frame just taken stay here for the next call of ask.
    Bytes buffer_;
};

class SimDevice final : public Device
{
public:
    explicit SimDevice(std::unique_ptr<Connection> connection) : connection_(std::move(connection)) {}

    // Large writes go out in pieces of kMaxFrame - 1, as the type byte counts towards the limit:
    // 70000 bytes become 65535 and 4465. If the simulator accepts less than a piece, the loop ends
    // with FT_OK and the caller sees the shortfall in written.
    FT_STATUS write(const std::uint8_t *data, std::uint32_t size, std::uint32_t &written) override
    {
        written = 0;
        while (written < size) {
            const std::uint32_t n = std::min<std::uint32_t>(size - written, kMaxFrame - 1);
            const auto answer = connection_->ask(FtdiWrite, Bytes(data + written, data + written + n));
            if (!answer || answer->size() < 4)
                return FT_IO_ERROR;
            const std::uint32_t accepted = le32(*answer, 0);
            written += std::min(accepted, n);
            if (accepted < n)
                break;
        }
        return FT_OK;
    }
    // Asks for at most what fits one answer frame along with its type byte. An empty answer is a
    // success with nothing appended.
    FT_STATUS fetch(std::deque<std::uint8_t> &received) override
    {
        Bytes request;
        putLe32(request, kMaxFrame - 1);
        const auto answer = connection_->ask(FtdiRead, request);
        if (!answer)
            return FT_IO_ERROR;
        received.insert(received.end(), answer->begin(), answer->end());
        return FT_OK;
    }
    FT_STATUS setBitMode(std::uint8_t mask, std::uint8_t mode) override
    {
        const auto answer = connection_->ask(FtdiBitMode, Bytes{mask, mode});
        if (!answer || answer->empty())
            return FT_IO_ERROR;
        // The mode is remembered once the simulator has accepted it, since getBitMode answers from
        // mode_ without asking.
        if ((*answer)[0] == 0)
            mode_ = mode;
        return (*answer)[0] == 0 ? FT_OK : FT_INVALID_PARAMETER;
    }
    FT_STATUS getBitMode(std::uint8_t &mode) override
    {
        mode = mode_;
        return FT_OK;
    }
    FT_STATUS reset() override { return setBitMode(0, FT_BITMODE_RESET); }
    FT_STATUS purge(std::uint32_t mask) override
    {
        const auto answer = connection_->ask(FtdiPurge, Bytes{static_cast<std::uint8_t>(mask)});
        return answer ? FT_OK : FT_IO_ERROR;
    }
    FT_STATUS setLatency(std::uint8_t) override { return FT_OK; }
    FT_STATUS setTimeouts(std::uint32_t, std::uint32_t) override { return FT_OK; }
    FT_STATUS setUsbParameters(std::uint32_t, std::uint32_t) override { return FT_OK; }

private:
    std::unique_ptr<Connection> connection_;
    std::uint8_t mode_ = FT_BITMODE_RESET;
};

class SimBackend final : public Backend
{
public:
    explicit SimBackend(std::string path) : path_(std::move(path)) {}

    FT_STATUS list(std::vector<Node> &nodes) override
    {
        nodes.clear();
        Connection connection;
        if (!connection.connect(path_))
            return FT_OK; // no simulator running: no devices
        const auto answer = connection.ask(FtdiList, {});
        if (!answer || answer->size() < 2)
            return FT_IO_ERROR;
        // A 16-bit count comes first, then for each device four 32-bit words and two
        // length-prefixed texts. Sizes are checked before reading, so a truncated answer gives
        // FT_IO_ERROR.
        const std::size_t count = (*answer)[0] | (*answer)[1] << 8;
        std::size_t pos = 2;
        for (std::size_t i = 0; i < count; ++i) {
            Node node;
            if (pos + 16 > answer->size())
                return FT_IO_ERROR;
            node.flags = le32(*answer, pos);
            node.type = le32(*answer, pos + 4);
            node.id = le32(*answer, pos + 8);
            node.location = le32(*answer, pos + 12);
            pos += 16;
            if (!getText(*answer, pos, node.serial) || !getText(*answer, pos, node.description))
                return FT_IO_ERROR;
            nodes.push_back(std::move(node));
        }
        return FT_OK;
    }

    FT_STATUS open(const Node &node, std::unique_ptr<Device> &device) override
    {
        auto connection = std::make_unique<Connection>();
        if (!connection->connect(path_))
            return FT_DEVICE_NOT_FOUND;
        Bytes request{kFtdiTransport};
        request.push_back(static_cast<std::uint8_t>(node.serial.size()));
        request.push_back(static_cast<std::uint8_t>(node.serial.size() >> 8));
        request.insert(request.end(), node.serial.begin(), node.serial.end());
        const auto answer = connection->ask(Open, request);
        if (!answer || answer->empty())
            return FT_IO_ERROR;
        if ((*answer)[0] == 1)
            return FT_DEVICE_NOT_FOUND;
        if ((*answer)[0] != 0)
            return FT_DEVICE_NOT_OPENED;
        // The device takes over the connection, so the socket closes with it. On the error returns
        // above, the local pointer closes it.
        device = std::make_unique<SimDevice>(std::move(connection));
        return FT_OK;
    }

private:
    std::string path_;
};

} // namespace

std::unique_ptr<Backend> makeSimBackend(const std::string &socketPath)
{
    return std::make_unique<SimBackend>(socketPath);
}

} // namespace d2xx
