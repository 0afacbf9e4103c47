/*
 * Checks that request and reply headers keep their word order and put the least significant byte
 * first, both when encoded and when decoded.
 */
#include "probeserver/server/rpc_header.h"

#include <gtest/gtest.h>

#include <array>

using namespace quiver::server;

TEST(RpcHeaderTest, RequestWordsAreLittleEndianInOrder)
{
    std::array<std::uint8_t, kRpcHeaderSize> bytes{};
    // Each byte holds its own offset, so a decoded word shows where it was read: 0x17161514 came
    // from bytes 20 to 23.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(i);
    const RpcRequestHeader header = decodeRequestHeader(bytes);
    EXPECT_EQ(header.code, 0x03020100u);
    EXPECT_EQ(header.probe, 0x07060504u);
    EXPECT_EQ(header.param4, 0x17161514u);
    EXPECT_EQ(header.length, 0x1B1A1918u);

    std::array<std::uint8_t, kRpcHeaderSize> again{};
    encodeRequestHeader(header, again);
    EXPECT_EQ(again, bytes);
}

TEST(RpcHeaderTest, ReplyRoundTrips)
{
    const RpcReplyHeader reply{0xA5, 1, 2, 3, 0xDEADBEEF, 5, 44};
    std::array<std::uint8_t, kRpcHeaderSize> bytes{};
    encodeReplyHeader(reply, bytes);
    EXPECT_EQ(bytes[0], 0xA5);
    // result4 is the fifth word, at bytes 16 to 19.
    EXPECT_EQ(bytes[16], 0xEF);
    EXPECT_EQ(bytes[19], 0xDE);
    EXPECT_EQ(bytes[24], 44);
    const RpcReplyHeader decoded = decodeReplyHeader(bytes);
    EXPECT_EQ(decoded.result4, 0xDEADBEEFu);
    EXPECT_EQ(decoded.length, 44u);
}
