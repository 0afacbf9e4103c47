/*
 * Pins down the exact bytes the pixel encoder produces. The RleEncode tests feed raw pixel bytes
 * to rleEncode and compare whole packets, first for small mixes of runs and literals, then at the
 * packet size limit. The PixelEncoder tests start from ARGB pictures and check the choice of
 * run-length format and the stored layout of the plain formats.
 */
#include "tools/imagec/pixelencoder.h"

#include <gtest/gtest.h>

#include <vector>

namespace Quiver::ImageCompiler {
namespace {

// Repeats each value three times to make 3-byte pixels: {1, 2} becomes 1, 1, 1, 2, 2, 2.
std::vector<std::uint8_t> pixels(std::initializer_list<std::uint8_t> values)
{
    std::vector<std::uint8_t> out;
    for (std::uint8_t v : values)
        out.insert(out.end(), {v, v, v});
    return out;
}

struct RleCase {
    const char *what;
    std::vector<std::uint8_t> input;
    std::vector<std::uint8_t> packets;
};

TEST(RleEncode, RunsAndLiteralsInPackets)
{
    // The top bit of a packet's first byte marks a run and the low seven bits hold the pixel count
    // minus one. So 0x82 is one pixel repeated three times, and 0x02 is followed by three separate
    // pixels.
    const RleCase cases[] = {
        {"one pixel", pixels({7}), {0x00, 7, 7, 7}},
        {"a run", pixels({5, 5, 5}), {0x82, 5, 5, 5}},
        {"a literal", pixels({1, 2, 3}), {0x02, 1, 1, 1, 2, 2, 2, 3, 3, 3}},
        {"literal then run", pixels({1, 2, 2}), {0x00, 1, 1, 1, 0x81, 2, 2, 2}},
        {"run then literal", pixels({4, 4, 1, 2}), {0x81, 4, 4, 4, 0x01, 1, 1, 1, 2, 2, 2}},
    };
    for (const RleCase &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(rleEncode(c.input, 3), c.packets);
    }
}

TEST(RleEncode, PacketsHoldAtMost128Pixels)
{
    const std::vector<std::uint8_t> same(300 * 4, 9);
    // 300 pixels split into runs of 128, 128 and 44; the last header is 0x80 | 43 = 0xAB.
    EXPECT_EQ(rleEncode(same, 4), (std::vector<std::uint8_t>{0xFF, 9, 9, 9, 9, 0xFF, 9, 9, 9, 9, 0xAB, 9, 9, 9, 9}));

    std::vector<std::uint8_t> distinct;
    for (int i = 0; i < 130; ++i)
        distinct.push_back(static_cast<std::uint8_t>(i));
    const std::vector<std::uint8_t> packets = rleEncode(distinct, 1);
    // 130 data bytes plus two headers. The first packet takes a header and 128 pixels, so the
    // second header is at index 129 and counts the remaining two pixels as 0x01.
    ASSERT_EQ(packets.size(), 132u);
    EXPECT_EQ(packets[0], 0x7F);
    EXPECT_EQ(packets[129], 0x01);
}

TEST(PixelEncoder, RleFormatFollowsTransparency)
{
    Picture opaque{2, 1, {0xFF000000, 0xFFFFFFFF}};
    // A single pixel with alpha 0xFE is enough to need the format with alpha.
    Picture translucent{2, 1, {0xFF000000, 0xFEFFFFFF}};
    EXPECT_EQ(resolveRleFormat(opaque), 13);
    EXPECT_EQ(resolveRleFormat(translucent), 11);
}

TEST(PixelEncoder, StoresEachFormatLittleEndianRowByRow)
{
    const Picture p{3, 1, {0x80FF8040, 0xFF00FF00, 0x00123456}};
    EXPECT_EQ(encodePixels(p, 0).data,
              (std::vector<std::uint8_t>{0x40, 0x80, 0xFF, 0x80, 0, 0xFF, 0, 0xFF, 0x56, 0x34, 0x12, 0}));
    // Premultiplied: 0xFF * 0x80 -> 0x80, 0x80 * 0x80 -> 0x40, 0x40 * 0x80 -> 0x20; alpha 0 clears all.
    EXPECT_EQ(encodePixels(p, 1).data,
              (std::vector<std::uint8_t>{0x20, 0x40, 0x80, 0x80, 0, 0xFF, 0, 0xFF, 0, 0, 0, 0}));
    // The first pixel gives 31 << 11 | 32 << 5 | 8 = 0xFC08, low byte first. Alpha is dropped, so
    // the third pixel keeps its colour although its alpha is 0.
    EXPECT_EQ(encodePixels(p, 4).data, (std::vector<std::uint8_t>{0x08, 0xFC, 0xE0, 0x07, 0xAA, 0x11}));
    EXPECT_EQ(encodePixels(p, 5).data, (std::vector<std::uint8_t>{0x80, 0xFF, 0x00}));
    const EncodedPixels a1 = encodePixels(Picture{10, 1, std::vector<std::uint32_t>(10, 0x80000000)}, 6);
    EXPECT_EQ(a1.bytesPerLine, 2);
    // Ten set bits, filled from the highest bit down: 0xFF, then 11 followed by six zero padding
    // bits.
    EXPECT_EQ(a1.data, (std::vector<std::uint8_t>{0xFF, 0xC0}));
    EXPECT_EQ(encodePixels(p, 7).bytesPerLine, 6);
}

} // namespace
} // namespace Quiver::ImageCompiler
