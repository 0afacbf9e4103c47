/*
 * Checks the bit packing helpers with exhaustive loops and a few worked values. Expanding a 16-bit
 * or 8-bit pixel to 32 bits and packing it again must return the same value, although packing
 * truncates. MUL4 is compared with a slow reference that handles one nibble at a time.
 */
#include "runtime/raster/pixel_packing.h"

#include <gtest/gtest.h>

#include <cstdint>

using namespace Oru::Private::Graphics;

TEST(PixelPacking, Rgb565ExpandThenPackIsIdentity)
{
    for (std::uint32_t p = 0; p < 0x10000; ++p) {
        const std::uint32_t wide = expand565(p);
        ASSERT_EQ(wide >> 24, 0xFFu);
        ASSERT_EQ(pack565(wide), p);
    }
    EXPECT_EQ(expand565(0xF800), 0xFFFF0000u);
    EXPECT_EQ(expand565(0x07E0), 0xFF00FF00u);
    // Red and blue are both 1 here, and a 5-bit 1 widens to 1 << 3 = 8.
    EXPECT_EQ(expand565(0x0801), 0xFF080008u);
}

TEST(PixelPacking, Argb4444ExpandThenPackIsIdentity)
{
    for (std::uint32_t p = 0; p < 0x10000; ++p)
        ASSERT_EQ(pack4444(expand4444(p)), p);
    EXPECT_EQ(expand4444(0xF1A0), 0xFF11AA00u);
}

TEST(PixelPacking, Rgb332ExpandThenPackIsIdentity)
{
    for (std::uint32_t p = 0; p < 0x100; ++p)
        ASSERT_EQ(pack332(expand332(p)), p);
    EXPECT_EQ(expand332(0xFF), 0xFFFFFFFFu);
    // Blue has two bits, so 1 of 3 widens to 0x55, a third of 255.
    EXPECT_EQ(expand332(0x01), 0xFF000055u);
    EXPECT_EQ(expand332(0x20), 0xFF240000u);
}

TEST(PixelPacking, PackingsTruncate)
{
    EXPECT_EQ(pack565(0xFF07030Fu), 0x0001u);
    EXPECT_EQ(pack4444(0x1F2F3F4Fu), 0x1234u);
    EXPECT_EQ(pack332(0x00FFFFFFu), 0xFFu);
}

TEST(PixelPacking, Mul4EqualsPerNibbleFormula)
{
    for (std::uint32_t x = 0; x < 0x10000; ++x)
        for (std::uint32_t f = 0; f < 16; ++f) {
            std::uint32_t expected = 0;
            for (int shift = 0; shift < 16; shift += 4) {
                const std::uint32_t n = (x >> shift) & 0xF;
                // Above 7 the complement is scaled and subtracted, which keeps factor 15 exact:
                // the direct form would turn 15 into (15 * 15 + 8) >> 4 = 14.
                const std::uint32_t scaled = f <= 7 ? (n * f + 8) >> 4 : n - ((n * (15 - f) + 8) >> 4);
                expected |= scaled << shift;
            }
            ASSERT_EQ(MUL4(x, f), expected) << x << " " << f;
        }
    EXPECT_EQ(MUL4(0xFFFF, 15), 0xFFFFu);
    EXPECT_EQ(MUL4(0xFFFF, 0), 0u);
}
