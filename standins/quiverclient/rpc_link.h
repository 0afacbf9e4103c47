// One TCP connection to the probe server and the request/reply exchange of its
// RPC protocol: 28-byte little-endian headers of seven words, then a payload.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace quiverclient {

inline constexpr std::size_t kHeaderSize = 28;
inline constexpr std::size_t kMaxRequestPayload = 16384;
// The server's reply area; a longer reply is taken as a broken peer.
inline constexpr std::size_t kMaxReplyPayload = 17408;

struct RpcRequest {
    std::uint32_t code = 0;
    std::uint32_t probe = 0;
    std::array<std::uint32_t, 4> params{};
    std::span<const std::uint8_t> payload;
};

struct RpcReply {
    std::uint8_t status = 0;
    std::array<std::uint32_t, 5> results{};
    std::vector<std::uint8_t> payload;
};

class RpcLink
{
public:
    RpcLink() = default;
    ~RpcLink() { close(); }
    RpcLink(const RpcLink &) = delete;
    RpcLink &operator=(const RpcLink &) = delete;

    // Connects to 127.0.0.1:port; false when nothing accepts there.
    bool connect(std::uint16_t port);
    void close();
    bool open() const { return fd_ >= 0; }

    // Sends one request and reads its whole reply. On a failed send or receive,
    // a reply that does not arrive in time or a malformed reply the connection
    // is closed and the result is false.
    bool exchange(const RpcRequest &request, RpcReply &reply);
    // Whether the last failed exchange failed because the server had closed
    // the connection (end of stream, or reset) before its reply.
    bool closed_by_peer() const { return closed_by_peer_; }

private:
    bool send_all(const std::uint8_t *bytes, std::size_t size);
    bool receive_all(std::uint8_t *bytes, std::size_t size);

    int fd_ = -1;
    bool closed_by_peer_ = false;
};

std::uint32_t load32(const std::uint8_t *bytes);
void store32(std::uint8_t *bytes, std::uint32_t value);

} // namespace quiverclient
