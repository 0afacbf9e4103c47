/*
 * Converts the seven-word headers between structs and their 28 wire bytes. Bytes are moved one at
 * a time with shifts, so the result depends neither on the host's byte order nor on alignment.
 * Requests and replies share one word array whose index order is the wire order.
 */
#include "probeserver/server/rpc_header.h"

#include <array>

namespace quiver::server {

namespace {

using Words = std::array<std::uint32_t, 7>;

// Word i starts at byte 4 * i, so the last one (i = 6) fills bytes 24 to 27.
void storeWords(const Words &words, std::span<std::uint8_t, kRpcHeaderSize> bytes)
{
    for (std::size_t i = 0; i < words.size(); ++i)
        storeLittleEndian32(bytes.data() + 4 * i, words[i]);
}

Words loadWords(std::span<const std::uint8_t, kRpcHeaderSize> bytes)
{
    Words words{};
    for (std::size_t i = 0; i < words.size(); ++i)
        words[i] = loadLittleEndian32(bytes.data() + 4 * i);
    return words;
}

} // namespace

std::uint32_t loadLittleEndian32(const std::uint8_t *bytes)
{
    // Each byte is widened before its shift, which keeps the top byte out of a signed int's sign
    // bit. Bytes 78 56 34 12 (hex) give 0x12345678.
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

void storeLittleEndian32(std::uint8_t *bytes, std::uint32_t value)
{
    bytes[0] = static_cast<std::uint8_t>(value);
    bytes[1] = static_cast<std::uint8_t>(value >> 8);
    bytes[2] = static_cast<std::uint8_t>(value >> 16);
    bytes[3] = static_cast<std::uint8_t>(value >> 24);
}

RpcRequestHeader decodeRequestHeader(std::span<const std::uint8_t, kRpcHeaderSize> bytes)
{
    const Words w = loadWords(bytes);
    // Filled by position: the struct's field order must match the wire order.
    return RpcRequestHeader{w[0], w[1], w[2], w[3], w[4], w[5], w[6]};
}

void encodeRequestHeader(const RpcRequestHeader &h, std::span<std::uint8_t, kRpcHeaderSize> bytes)
{
    storeWords({h.code, h.probe, h.param1, h.param2, h.param3, h.param4, h.length}, bytes);
}

RpcReplyHeader decodeReplyHeader(std::span<const std::uint8_t, kRpcHeaderSize> bytes)
{
    const Words w = loadWords(bytes);
    return RpcReplyHeader{w[0], w[1], w[2], w[3], w[4], w[5], w[6]};
}

void encodeReplyHeader(const RpcReplyHeader &h, std::span<std::uint8_t, kRpcHeaderSize> bytes)
{
    storeWords({h.status, h.result1, h.result2, h.result3, h.result4, h.result5, h.length}, bytes);
}

} // namespace quiver::server
