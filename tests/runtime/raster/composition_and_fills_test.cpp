#include "runtime/raster/image_blits_16bpp.h"
#include "runtime/raster/memfill.h"
#include "runtime/raster/pixel_arithmetic.h"
#include "runtime/raster/pixel_packing.h"
#include "runtime/raster/source_over.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using namespace Oru::Private::Graphics;

TEST(SourceOver, FullConstantAlphaSkipsTransparentAndCopiesOpaque)
{
    std::uint32_t dest[4] = {0x11223344u, 0x11223344u, 0xFF000000u, 0xFFFFFFFFu};
    const std::uint32_t src[4] = {0x00000000u, 0xFF102030u, 0x80808080u, 0x00FF00FFu};
    comp_func_SourceOver(dest, src, 4, 255);
    EXPECT_EQ(dest[0], 0x11223344u);
    EXPECT_EQ(dest[1], 0xFF102030u);
    EXPECT_EQ(dest[2], 0x80808080u + BYTE_MUL_MAYBE_INLINE(0xFF000000u, 127));
    // Alpha 0 is skipped even when the colour bits are not zero.
    EXPECT_EQ(dest[3], 0xFFFFFFFFu);
}

TEST(SourceOver, PartialConstantAlphaScalesEveryPixel)
{
    std::uint32_t dest[2] = {0xFF000000u, 0xFF000000u};
    const std::uint32_t src[2] = {0xFFFFFFFFu, 0x00000000u};
    comp_func_SourceOver(dest, src, 2, 128);
    EXPECT_EQ(dest[0], 0xFF808080u);
    EXPECT_EQ(dest[1], 0xFF000000u);
}

TEST(ImageBlits16, Argb32OnRgb565FollowsThePerPixelRule)
{
    const std::uint32_t src[4] = {0xFFFF0000u, 0x00000000u, 0x80400000u, 0x40204060u};
    std::uint16_t dest[4] = {0x1234, 0x1234, 0x07E0, 0xFFFF};
    const std::uint16_t original[4] = {0x1234, 0x1234, 0x07E0, 0xFFFF};
    blend_argb32_on_rgb16(reinterpret_cast<std::uint8_t *>(dest), 8, reinterpret_cast<const std::uint8_t *>(src), 16, 4,
                          1);
    EXPECT_EQ(dest[0], 0xF800u);
    EXPECT_EQ(dest[1], 0x1234u);
    for (int i = 2; i < 4; ++i)
        EXPECT_EQ(dest[i], pack565(src[i] + BYTE_MUL_MAYBE_INLINE(expand565(original[i]), 255 - (src[i] >> 24))));

    std::uint16_t faded[1] = {0x0000};
    const std::uint32_t white = 0xFFFFFFFFu;
    blend_argb32_on_rgb16_const_alpha(reinterpret_cast<std::uint8_t *>(faded), 2,
                                      reinterpret_cast<const std::uint8_t *>(&white), 4, 1, 1, 128);
    EXPECT_EQ(faded[0], pack565(0x7F7F7F7Fu));
}

TEST(ImageBlits16, Argb32OnArgb4444UsesNibbleScaling)
{
    const std::uint32_t src[2] = {0xFFFFFFFFu, 0x80808080u};
    std::uint16_t dest[2] = {0x1234, 0xF000};
    blend_argb32_on_argb16(reinterpret_cast<std::uint8_t *>(dest), 4, reinterpret_cast<const std::uint8_t *>(src), 8, 2,
                           1, 0);
    EXPECT_EQ(dest[0], 0x1234u);
    blend_argb32_on_argb16(reinterpret_cast<std::uint8_t *>(dest), 4, reinterpret_cast<const std::uint8_t *>(src), 8, 2,
                           1, 256);
    EXPECT_EQ(dest[0], 0xFFFFu);
    EXPECT_EQ(dest[1], 0x8888u + MUL4(0xF000, 7));
}

namespace {

constexpr std::uint16_t guard16 = 0xDEAD;

// count elements at element offset start (odd start = address 2 mod 4),
// guarded on both sides; checks exactly count elements were written.
void checkFill16(int start, int count)
{
    alignas(4) std::uint16_t buffer[80];
    for (auto &v : buffer)
        v = guard16;
    memfill_template<std::uint16_t>(buffer + start, 0x1357, count);
    for (int i = 0; i < 80; ++i) {
        const bool inside = i >= start && i < start + count;
        ASSERT_EQ(buffer[i], inside ? 0x1357 : guard16) << "start " << start << " count " << count << " i " << i;
    }
}

} // namespace

TEST(Fills, SixteenBitFillWritesExactlyCountElementsAtBothAlignments)
{
    for (int start = 2; start <= 3; ++start)
        for (int count = 0; count <= 70; ++count)
            checkFill16(start, count);
}

TEST(Fills, ThirtyTwoBitFillWritesExactlyCountWords)
{
    for (int count = 0; count <= 40; ++count) {
        std::vector<std::uint32_t> buffer(44, 0xCAFEBABEu);
        memfill_template<std::uint32_t>(buffer.data() + 2, 0x01020304u, count);
        for (int i = 0; i < 44; ++i)
            ASSERT_EQ(buffer[i], (i >= 2 && i < 2 + count) ? 0x01020304u : 0xCAFEBABEu);
    }
}

TEST(Fills, RectFillCoversTheRectangleOnly)
{
    struct Case {
        int x, y, width, height, stride;
    } cases[] = {{1, 1, 3, 2, 16}, {0, 0, 8, 3, 16}, {2, 1, 5, 4, 14}, {0, 0, 4, 4, 8}};
    for (const Case &c : cases) {
        std::vector<std::uint16_t> buffer(64, guard16);
        rectfill(buffer.data() + 2, 0x4242, c.x, c.y, c.width, c.height, c.stride);
        for (int i = 0; i < 64; ++i) {
            const int offset = (i - 2) * 2;
            const int row = offset >= 0 ? offset / c.stride : -1;
            const int col = offset >= 0 ? (offset % c.stride) / 2 : -1;
            const bool inside = row >= c.y && row < c.y + c.height && col >= c.x && col < c.x + c.width;
            ASSERT_EQ(buffer[i], inside ? 0x4242 : guard16) << i;
        }
    }
}
