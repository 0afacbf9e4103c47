/*
 * Gives the tests two blocking TCP clients, one that frames binary requests and replies and one
 * that exchanges plain text. Both get their socket from a connect loop that retries while the
 * server starts, and own it until closed or moved from, with -1 meaning none. Timed reads share
 * one pattern: fix a deadline, poll for the time left, then receive. Failures come back as false
 * or nullopt, and bytes already taken from the socket are then lost, so a connection that failed
 * in the middle of a reply cannot be resumed.
 */
#include "rpc_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace quiver::test {

namespace {

// Least significant byte first on any host: 0x01020304 is appended as 04 03 02 01.
void putWord(std::vector<std::uint8_t> &bytes, std::uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        bytes.push_back(static_cast<std::uint8_t>(value >> shift));
}

// Needs four readable bytes. Widening before the shift keeps a top byte of 0x80 or more out of the
// sign bit of an int.
std::uint32_t getWord(const std::uint8_t *bytes)
{
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

int connectLoopback(std::uint16_t port, std::chrono::milliseconds patience, const char *host = "127.0.0.1")
{
    const auto deadline = std::chrono::steady_clock::now() + patience;
    for (;;) {
        // Each attempt takes a new socket, because POSIX leaves the state of a socket unspecified
        // after a failed connect.
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        inet_pton(AF_INET, host, &address.sin_addr);
        address.sin_port = htons(port);
        if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0) {
            // Small writes go out at once instead of waiting to be merged with later ones.
            const int noDelay = 1;
            setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
            return fd;
        }
        ::close(fd);
        // Checked after the attempt, so even a patience of zero tries once.
        if (std::chrono::steady_clock::now() >= deadline)
            return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

bool waitReadable(int fd, std::chrono::milliseconds timeout)
{
    pollfd entry{fd, POLLIN, 0};
    // A hang-up or socket error also counts as readable, so the recv that follows must tell data
    // from a close.
    return poll(&entry, 1, static_cast<int>(timeout.count())) > 0;
}

} // namespace

std::optional<RpcClient> RpcClient::connect(std::uint16_t port, std::chrono::milliseconds patience, const char *address)
{
    const int fd = connectLoopback(port, patience, address);
    if (fd < 0)
        return std::nullopt;
    // Moving the temporary into the optional leaves -1 behind, so its destructor does not close
    // the descriptor.
    return RpcClient(fd);
}

RpcClient::~RpcClient()
{
    close();
}

void RpcClient::close()
{
    if (fd_ >= 0)
        ::close(fd_);
    // Makes a second close harmless; the old number may by then belong to another open file.
    fd_ = -1;
}

std::vector<std::uint8_t> RpcClient::encode(const RpcRequest &request)
{
    std::vector<std::uint8_t> bytes;
    putWord(bytes, request.code);
    putWord(bytes, request.probe);
    for (std::uint32_t param : request.params)
        putWord(bytes, param);
    // The length counts the seven header words too: a payload of 5 bytes gives 33.
    putWord(bytes, static_cast<std::uint32_t>(28 + request.payload.size()));
    bytes.insert(bytes.end(), request.payload.begin(), request.payload.end());
    return bytes;
}

bool RpcClient::sendRaw(const std::vector<std::uint8_t> &bytes)
{
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a closed peer
        // into an error return instead of a SIGPIPE that would end the test process.
        const ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

bool RpcClient::receiveExactly(std::uint8_t *bytes, std::size_t size, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::size_t got = 0;
    while (got < size) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                                std::chrono::steady_clock::now());
        // The check for zero or less is needed because poll takes a negative timeout as waiting
        // forever.
        if (left.count() <= 0 || !waitReadable(fd_, left))
            return false;
        const ssize_t n = ::recv(fd_, bytes + got, size - got, 0);
        if (n <= 0)
            return false;
        got += static_cast<std::size_t>(n);
    }
    return true;
}

std::optional<RpcReply> RpcClient::readReply(std::chrono::milliseconds timeout)
{
    std::uint8_t header[28];
    if (!receiveExactly(header, sizeof header, timeout))
        return std::nullopt;
    RpcReply reply;
    reply.status = getWord(header);
    for (std::size_t i = 0; i < 5; ++i)
        reply.results[i] = getWord(header + 4 + 4 * i);
    reply.length = getWord(header + 24);
    // Checked before the subtraction below, which would wrap for a length under 28; the upper
    // bound limits what a bad header can make us allocate.
    if (reply.length < 28 || reply.length > 28 + 16516)
        return std::nullopt;
    reply.payload.resize(reply.length - 28);
    // The payload gets the full timeout again, so one reply may take up to twice that long.
    if (!reply.payload.empty() && !receiveExactly(reply.payload.data(), reply.payload.size(), timeout))
        return std::nullopt;
    return reply;
}

std::optional<RpcReply> RpcClient::call(const RpcRequest &request)
{
    if (!sendRaw(encode(request)))
        return std::nullopt;
    return readReply();
}

std::optional<RpcReply> RpcClient::call(std::uint32_t code, std::uint32_t probe, std::array<std::uint32_t, 4> params)
{
    return call(RpcRequest{code, probe, params, {}});
}

bool RpcClient::silentFor(std::chrono::milliseconds timeout)
{
    // A connection closed by the server is readable too, so it does not count as silent.
    return !waitReadable(fd_, timeout);
}

bool RpcClient::closedByServer(std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                                std::chrono::steady_clock::now());
        if (left.count() <= 0 || !waitReadable(fd_, left))
            return false;
        std::uint8_t byte;
        // Data still in the stream is read and dropped until recv reports the end or an error.
        const ssize_t n = ::recv(fd_, &byte, 1, 0);
        if (n <= 0)
            return true;
    }
}

std::optional<TextClient> TextClient::connect(std::uint16_t port, std::chrono::milliseconds patience)
{
    const int fd = connectLoopback(port, patience);
    if (fd < 0)
        return std::nullopt;
    return TextClient(fd);
}

TextClient::~TextClient()
{
    close();
}

void TextClient::close()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

bool TextClient::send(const std::string &text)
{
    // Sends with one call; a partial send is reported as failure and not continued.
    return ::send(fd_, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size());
}

std::optional<std::string> TextClient::readUntil(const std::string &suffix, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::string text;
    // The suffix must end everything received so far. If "1\nquiver>2\n" arrives in one chunk,
    // "quiver>" does not match yet and reading goes on.
    while (!text.ends_with(suffix)) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                                std::chrono::steady_clock::now());
        if (left.count() <= 0 || !waitReadable(fd_, left))
            return std::nullopt;
        char chunk[256];
        const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
        if (n <= 0)
            return std::nullopt;
        text.append(chunk, static_cast<std::size_t>(n));
    }
    return text;
}

} // namespace quiver::test
