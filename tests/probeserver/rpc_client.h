#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quiver::test {

struct RpcRequest {
    std::uint32_t code = 0;
    std::uint32_t probe = 0;
    std::array<std::uint32_t, 4> params{};
    std::vector<std::uint8_t> payload;
};

struct RpcReply {
    std::uint32_t status = 0;
    std::array<std::uint32_t, 5> results{};
    std::uint32_t length = 0;
    std::vector<std::uint8_t> payload;
};

// A minimal client of the probe server's RPC protocol, for tests.
class RpcClient
{
public:
    static constexpr std::chrono::milliseconds kReplyTimeout{5000};

    // Connects, retrying while the server starts; nullopt if it never listens.
    static std::optional<RpcClient> connect(std::uint16_t port,
                                            std::chrono::milliseconds patience = std::chrono::milliseconds(10000),
                                            const char *address = "127.0.0.1");

    RpcClient(RpcClient &&other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    RpcClient &operator=(RpcClient &&other) noexcept
    {
        if (this != &other) {
            close();
            fd_ = other.fd_;
            other.fd_ = -1;
        }
        return *this;
    }
    ~RpcClient();

    // The 28-byte header of a request (length = 28 + payload) and its payload.
    static std::vector<std::uint8_t> encode(const RpcRequest &request);

    bool sendRaw(const std::vector<std::uint8_t> &bytes);
    std::optional<RpcReply> readReply(std::chrono::milliseconds timeout = kReplyTimeout);
    std::optional<RpcReply> call(const RpcRequest &request);
    std::optional<RpcReply> call(std::uint32_t code, std::uint32_t probe = 0, std::array<std::uint32_t, 4> params = {});

    // True when nothing arrives within `timeout` (a request still waiting).
    bool silentFor(std::chrono::milliseconds timeout);
    // True when the server closes the connection within `timeout`.
    bool closedByServer(std::chrono::milliseconds timeout = kReplyTimeout);
    void close();

private:
    explicit RpcClient(int fd) : fd_(fd) {}
    bool receiveExactly(std::uint8_t *bytes, std::size_t size, std::chrono::milliseconds timeout);

    int fd_ = -1;
};

// A raw TCP connection to a telnet port.
class TextClient
{
public:
    static std::optional<TextClient> connect(std::uint16_t port,
                                             std::chrono::milliseconds patience = std::chrono::milliseconds(10000));
    TextClient(TextClient &&other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    TextClient &operator=(TextClient &&) = delete;
    ~TextClient();

    bool send(const std::string &text);
    // Reads until the received text ends with `suffix`; what arrived, or nullopt on timeout/close.
    std::optional<std::string> readUntil(const std::string &suffix,
                                         std::chrono::milliseconds timeout = std::chrono::milliseconds(5000));
    void close();

private:
    explicit TextClient(int fd) : fd_(fd) {}
    int fd_ = -1;
};

} // namespace quiver::test
