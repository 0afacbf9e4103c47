/*
 * Fixes the wire format of RPC messages: a 28-byte header, then an optional payload with a
 * separate limit for each direction. The header structs hold host-order values and reach the wire
 * only through the encode and decode functions. Their field order is part of the format, since
 * decoding fills them by position.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace quiver::server {

// Every message starts with seven little-endian words.
inline constexpr std::size_t kRpcHeaderSize = 28;
inline constexpr std::size_t kRpcMaxRequestPayload = 16384;
inline constexpr std::size_t kRpcMaxRequestSize = kRpcHeaderSize + kRpcMaxRequestPayload; // 16,412
inline constexpr std::size_t kRpcReplyPayloadArea = 16516;
// 28 + 16,516 = 16,544 bytes, 132 more than the largest request.
inline constexpr std::size_t kRpcMaxReplySize = kRpcHeaderSize + kRpcReplyPayloadArea;

struct RpcRequestHeader {
    std::uint32_t code = 0;
    std::uint32_t probe = 0;
    std::uint32_t param1 = 0;
    std::uint32_t param2 = 0;
    std::uint32_t param3 = 0;
    std::uint32_t param4 = 0;
    std::uint32_t length = 0; // header included
};

struct RpcReplyHeader {
    std::uint32_t status = 0; // status byte in the low byte
    std::uint32_t result1 = 0;
    std::uint32_t result2 = 0;
    std::uint32_t result3 = 0;
    std::uint32_t result4 = 0;
    std::uint32_t result5 = 0;
    // Starts as a header-only reply; whoever adds payload must raise it, since this many bytes are
    // sent.
    std::uint32_t length = kRpcHeaderSize;
};

std::uint32_t loadLittleEndian32(const std::uint8_t *bytes);
void storeLittleEndian32(std::uint8_t *bytes, std::uint32_t value);

// Both take or fill exactly kRpcHeaderSize bytes.
RpcRequestHeader decodeRequestHeader(std::span<const std::uint8_t, kRpcHeaderSize> bytes);
void encodeRequestHeader(const RpcRequestHeader &header, std::span<std::uint8_t, kRpcHeaderSize> bytes);
RpcReplyHeader decodeReplyHeader(std::span<const std::uint8_t, kRpcHeaderSize> bytes);
void encodeReplyHeader(const RpcReplyHeader &header, std::span<std::uint8_t, kRpcHeaderSize> bytes);

} // namespace quiver::server
