/*
 * Checks source-over compositing, image blits to 16-bit pixels and the memory fills against exact
 * pixel values. The blending tests use few pixels, chosen to hit the transparent, opaque and mixed
 * cases, and state the result as a constant or through the packing helpers. The fill tests
 * surround the target with guard values and then read the whole buffer, so a missing write and a
 * write too many both fail.
 */
#include "runtime/raster/image_blits_16bpp.h"
#include "runtime/raster/memfill.h"
#include "runtime/raster/pixel_arithmetic.h"
#include "runtime/raster/pixel_packing.h"
#include "runtime/raster/source_over.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using namespace Oru::Private::Graphics;

// One pixel for each path: alpha 0 leaves the destination, alpha 255 replaces it, and anything
// between is blended.
TEST(SourceOver, FullConstantAlphaSkipsTransparentAndCopiesOpaque)
{
    std::uint32_t dest[4] = {0x11223344u, 0x11223344u, 0xFF000000u, 0xFFFFFFFFu};
    const std::uint32_t src[4] = {0x00000000u, 0xFF102030u, 0x80808080u, 0x00FF00FFu};
    comp_func_SourceOver(dest, src, 4, 255);
    EXPECT_EQ(dest[0], 0x11223344u);
    EXPECT_EQ(dest[1], 0xFF102030u);
    // Alpha 0x80 leaves 127 for the black below, which adds 0x7F000000 and gives 0xFF808080.
    EXPECT_EQ(dest[2], 0x80808080u + BYTE_MUL_MAYBE_INLINE(0xFF000000u, 127));
    // Alpha 0 is skipped even when the colour bits are not zero.
    EXPECT_EQ(dest[3], 0xFFFFFFFFu);
}

TEST(SourceOver, PartialConstantAlphaScalesEveryPixel)
{
    std::uint32_t dest[2] = {0xFF000000u, 0xFF000000u};
    const std::uint32_t src[2] = {0xFFFFFFFFu, 0x00000000u};
    // Here 255 is full strength, so 128 turns white into 0x80808080 and black keeps 127, which
    // sums to 0xFF808080. The transparent second pixel adds nothing and leaves black at full
    // weight.
    comp_func_SourceOver(dest, src, 2, 128);
    EXPECT_EQ(dest[0], 0xFF808080u);
    EXPECT_EQ(dest[1], 0xFF000000u);
}

TEST(ImageBlits16, Argb32OnRgb565FollowsThePerPixelRule)
{
    const std::uint32_t src[4] = {0xFFFF0000u, 0x00000000u, 0x80400000u, 0x40204060u};
    std::uint16_t dest[4] = {0x1234, 0x1234, 0x07E0, 0xFFFF};
    // The blit overwrites dest, so the formula below needs its own copy of the old pixels.
    const std::uint16_t original[4] = {0x1234, 0x1234, 0x07E0, 0xFFFF};
    // Strides are in bytes: four 2-byte destination pixels make 8 and four 4-byte source pixels
    // make 16.
    blend_argb32_on_rgb16(reinterpret_cast<std::uint8_t *>(dest), 8, reinterpret_cast<const std::uint8_t *>(src), 16, 4,
                          1);
    EXPECT_EQ(dest[0], 0xF800u);
    EXPECT_EQ(dest[1], 0x1234u);
    // The destination is widened to 32 bits, weighted by 255 minus source alpha (127 for the third
    // pixel, 191 for the fourth), added to the source and packed once at the end. Rounding at
    // another step could change the low bits.
    for (int i = 2; i < 4; ++i)
        EXPECT_EQ(dest[i], pack565(src[i] + BYTE_MUL_MAYBE_INLINE(expand565(original[i]), 255 - (src[i] >> 24))));

    std::uint16_t faded[1] = {0x0000};
    const std::uint32_t white = 0xFFFFFFFFu;
    // This constant alpha runs to 256, unlike the 255 of comp_func_SourceOver: 255 * 128 / 256
    // gives 127, so white fades to 0x7F7F7F7F.
    blend_argb32_on_rgb16_const_alpha(reinterpret_cast<std::uint8_t *>(faded), 2,
                                      reinterpret_cast<const std::uint8_t *>(&white), 4, 1, 1, 128);
    EXPECT_EQ(faded[0], pack565(0x7F7F7F7Fu));
}

TEST(ImageBlits16, Argb32OnArgb4444UsesNibbleScaling)
{
    const std::uint32_t src[2] = {0xFFFFFFFFu, 0x80808080u};
    std::uint16_t dest[2] = {0x1234, 0xF000};
    // Opacity 0 must leave the pixel alone, even under an opaque white source.
    blend_argb32_on_argb16(reinterpret_cast<std::uint8_t *>(dest), 4, reinterpret_cast<const std::uint8_t *>(src), 8, 2,
                           1, 0);
    EXPECT_EQ(dest[0], 0x1234u);
    blend_argb32_on_argb16(reinterpret_cast<std::uint8_t *>(dest), 4, reinterpret_cast<const std::uint8_t *>(src), 8, 2,
                           1, 256);
    EXPECT_EQ(dest[0], 0xFFFFu);
    // The source packs to 0x8888, and its alpha nibble 8 leaves 15 - 8 = 7 for the destination.
    // Opaque black 0xF000 keeps 0x7000, so the sum is 0xF888.
    EXPECT_EQ(dest[1], 0x8888u + MUL4(0xF000, 7));
}

namespace {

constexpr std::uint16_t guard16 = 0xDEAD;

// count elements at element offset start (odd start = address 2 mod 4),
// guarded on both sides; checks exactly count elements were written.
void checkFill16(int start, int count)
{
    // The fixed alignment makes the parity of start decide the address modulo 4. The largest case,
    // start 3 with count 70, ends at element 73 and leaves seven guards behind it.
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
    // Start 2 is a byte offset of 4 and start 3 one of 6, so the second begins halfway through a
    // 32-bit word. The counts from 0 upwards include the empty fill and the odd leftovers at the
    // end.
    for (int start = 2; start <= 3; ++start)
        for (int count = 0; count <= 70; ++count)
            checkFill16(start, count);
}

TEST(Fills, ThirtyTwoBitFillWritesExactlyCountWords)
{
    for (int count = 0; count <= 40; ++count) {
        // Two guard words stand in front, and at least two remain behind even at count 40.
        std::vector<std::uint32_t> buffer(44, 0xCAFEBABEu);
        memfill_template<std::uint32_t>(buffer.data() + 2, 0x01020304u, count);
        for (int i = 0; i < 44; ++i)
            ASSERT_EQ(buffer[i], (i >= 2 && i < 2 + count) ? 0x01020304u : 0xCAFEBABEu);
    }
}

// Rectangles of both depths write exactly their pixels: short rows, rows
// long enough for aligned stores at every phase of a 16-byte line, and
// rectangles whose rows touch (stride equal to the row) filled as one run.
TEST(Fills, RectFillCoversTheRectangleOnly)
{
    // In each case x + width stays within the stride, so an index maps back to one row and column
    // by division.
    struct Case {
        int x, y, width, height, strideInPixels;
    } cases[] = {{1, 1, 3, 2, 8},     {0, 0, 8, 3, 8},     {2, 1, 5, 4, 7},   {0, 0, 4, 4, 4},     {3, 2, 130, 3, 141},
                 {0, 1, 150, 2, 150}, {5, 0, 257, 3, 269}, {1, 3, 64, 2, 70}, {2, 0, 200, 4, 207}, {0, 0, 300, 2, 300}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " " << c.width << "x" << c.height << " stride "
                                        << c.strideInPixels);
        // One more row and four more pixels follow the rectangle, so a run past its end hits
        // guards. The first case needs (1 + 2 + 1) * 8 + 4 = 36 pixels.
        const int pixels = (c.y + c.height + 1) * c.strideInPixels + 4;
        auto inside = [&c](int i) {
            const int row = i / c.strideInPixels, column = i % c.strideInPixels;
            return row >= c.y && row < c.y + c.height && column >= c.x && column < c.x + c.width;
        };
        // Each start element of a 16-byte line for the 32-bit fill, each
        // 4-byte phase for the 16-bit one.
        for (int lead = 0; lead < 4; ++lead) {
            std::vector<std::uint16_t> halves(std::size_t(pixels + lead), guard16);
            // This fill finds the corner from x and y itself, while rectfill32 below wants a
            // pointer to the first pixel. Both take the stride in bytes, hence the factors 2 and
            // 4.
            rectfill(halves.data() + lead, 0x4242, c.x, c.y, c.width, c.height, 2 * c.strideInPixels);
            for (int i = 0; i < pixels; ++i)
                ASSERT_EQ(halves[std::size_t(i + lead)], inside(i) ? 0x4242 : guard16)
                    << "lead " << lead << " at " << i;
            std::vector<std::uint32_t> words(std::size_t(pixels + lead), 0xCAFEBABEu);
            rectfill32(words.data() + lead + c.y * c.strideInPixels + c.x, 0x01020304u, c.width, c.height,
                       4 * c.strideInPixels);
            for (int i = 0; i < pixels; ++i)
                ASSERT_EQ(words[std::size_t(i + lead)], inside(i) ? 0x01020304u : 0xCAFEBABEu)
                    << "lead " << lead << " at " << i;
        }
    }
}
