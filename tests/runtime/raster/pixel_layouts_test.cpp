/*
 * Checks conversion between stored pixel formats and 32-bit ARGB words at three levels: whole rows
 * through the pixelLayouts table, spans of a PixelBufferView, and single pixels. Most row tests
 * fetch into a scratch buffer or store from 32-bit words and compare the result with a known
 * value. A fetch may return a pointer into the source instead of the buffer, so results are read
 * through the returned pointer. The expected byte values rely on a little-endian machine.
 */
#include "runtime/raster/destination_rows.h"
#include "runtime/raster/pixel_arithmetic.h"
#include "runtime/raster/pixel_layouts.h"
#include "runtime/raster/single_pixels.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

using namespace Oru;
using namespace Oru::Private::Graphics;
using Oru::PlatformInterface::Rgba32;

TEST(PixelLayouts, TableDescribesEachFormat)
{
    struct Row {
        PixelFormat format;
        bool hasAlpha, isPremultiplied;
        PixelLayout::BPP depth;
    } rows[] = {
        {PixelFormat_ARGB32, true, false, PixelLayout::BPP32},
        {PixelFormat_ARGB32_Premultiplied, true, true, PixelLayout::BPP32},
        {PixelFormat_RGB32, false, false, PixelLayout::BPP32},
        {PixelFormat_RGB888, false, false, PixelLayout::BPP24},
        {PixelFormat_RGB565, false, false, PixelLayout::BPP16},
        {PixelFormat_ARGB4444, true, false, PixelLayout::BPP16},
        {PixelFormat_ARGB4444_Premultiplied, true, true, PixelLayout::BPP16},
        {PixelFormat_RGB332, false, false, PixelLayout::BPP8},
    };
    for (const Row &r : rows) {
        // The table is indexed directly by format, while pixelLayoutFor is the lookup that can
        // report a missing layout.
        const PixelLayout &l = pixelLayouts[r.format];
        EXPECT_EQ(l.hasAlpha, r.hasAlpha) << int(r.format);
        EXPECT_EQ(l.isPremultiplied, r.isPremultiplied) << int(r.format);
        EXPECT_EQ(l.depth, r.depth) << int(r.format);
        EXPECT_NE(pixelLayoutFor(r.format), nullptr);
    }
    // These formats have no row layout, so a caller has to handle null from pixelLayoutFor before
    // using the result.
    for (PixelFormat f :
         {PixelFormat_Alpha8, PixelFormat_Alpha1, PixelFormat_RLE_ARGB32, PixelFormat_RLE_ARGB32_Premultiplied,
          PixelFormat_RLE_RGB32, PixelFormat_RLE_RGB888, PixelFormat_Custom})
        EXPECT_EQ(pixelLayoutFor(f), nullptr);
}

TEST(PixelLayouts, SixteenBitFormatsSurviveFetchAndStore)
{
    // All 65536 stored values are tried. Straight ARGB4444 is left out because premultiplying
    // loses colour: at alpha 0 every colour becomes 0, so the original value cannot come back.
    std::vector<std::uint16_t> row(0x10000), back(0x10000);
    for (std::uint32_t i = 0; i < 0x10000; ++i)
        row[i] = std::uint16_t(i);
    std::vector<std::uint32_t> buffer(0x10000);
    for (PixelFormat f : {PixelFormat_RGB565, PixelFormat_ARGB4444_Premultiplied}) {
        const PixelLayout &l = pixelLayouts[f];
        const std::uint32_t *wide = l.fetchRow(buffer.data(), reinterpret_cast<const std::uint8_t *>(row.data()), 0,
                                               0x10000);
        // storeOpaqueRow is given translucent ARGB4444 words too, and the comparison requires
        // their alpha nibble to come back unchanged.
        l.storeOpaqueRow(reinterpret_cast<std::uint8_t *>(back.data()), wide, 0, 0x10000);
        EXPECT_EQ(back, row) << int(f);
        // convertRow agrees with fetchRow.
        std::vector<std::uint32_t> words(row.begin(), row.end());
        // convertRow works in place on raw pixels that were already widened to one per 32-bit
        // word.
        l.convertRow(words.data(), 0x10000);
        EXPECT_TRUE(std::equal(words.begin(), words.end(), wide)) << int(f);
    }
}

TEST(PixelLayouts, FetchesProducePremultipliedPixels)
{
    const std::uint32_t argb[2] = {0x80FF0000u, 0x00FFFFFFu};
    std::uint32_t buffer[2];
    const std::uint32_t *got = pixelLayouts[PixelFormat_ARGB32].fetchRow(
        buffer, reinterpret_cast<const std::uint8_t *>(argb), 0, 2);
    // Alpha 0x80 scales red 0xFF down to 0x80, and alpha 0 clears the colour altogether.
    EXPECT_EQ(got[0], 0x80800000u);
    EXPECT_EQ(got[1], 0u);

    const std::uint16_t a4444 = 0x8F00;
    got = pixelLayouts[PixelFormat_ARGB4444].fetchRow(buffer, reinterpret_cast<const std::uint8_t *>(&a4444), 0, 1);
    // Each nibble is doubled first, 0x8F00 giving 0x88FF0000, and only then is the pixel
    // premultiplied.
    EXPECT_EQ(got[0], premultiplyPixel(0x88FF0000u));

    const std::uint8_t rgb888[6] = {0x10, 0x20, 0x30, 0x40, 0x50, 0x60};
    // The start index counts pixels, not bytes: index 1 selects bytes 3 to 5, which hold blue,
    // green and red.
    got = pixelLayouts[PixelFormat_RGB888].fetchRow(buffer, rgb888, 1, 1);
    EXPECT_EQ(got[0], 0xFF605040u);

    // Premultiplied 32-bit rows are read in place.
    const std::uint32_t pm[3] = {1, 2, 3};
    EXPECT_EQ(pixelLayouts[PixelFormat_ARGB32_Premultiplied].fetchRow(buffer,
                                                                      reinterpret_cast<const std::uint8_t *>(pm), 2, 1),
              &pm[2]);
}

TEST(PixelLayouts, StoresUnpremultiplyWhereTheFormatIsStraight)
{
    std::uint32_t out32 = 0;
    // Alpha 0x80 with premultiplied red 0x40 stands for a straight red of about half intensity.
    const std::uint32_t pm = 0x80400000u;
    pixelLayouts[PixelFormat_ARGB32].storeRow(reinterpret_cast<std::uint8_t *>(&out32), &pm, 0, 1);
    EXPECT_EQ(out32, unpremultiplyPixel(pm));

    std::uint8_t rgb888[3] = {};
    const std::uint32_t opaque = 0xFF112233u;
    pixelLayouts[PixelFormat_RGB888].storeOpaqueRow(rgb888, &opaque, 0, 1);
    EXPECT_EQ(rgb888[0], 0x33);
    EXPECT_EQ(rgb888[1], 0x22);
    EXPECT_EQ(rgb888[2], 0x11);

    std::uint16_t out16 = 0;
    pixelLayouts[PixelFormat_ARGB4444].storeRow(reinterpret_cast<std::uint8_t *>(&out16), &pm, 0, 1);
    // Unpremultiplying has to come before packing, since dividing channels already cut to four
    // bits would lose precision.
    EXPECT_EQ(out16, pack4444(unpremultiplyPixel(pm)));

    // A store onto itself leaves the row alone.
    std::uint32_t same[2] = {5, 6};
    pixelLayouts[PixelFormat_ARGB32_Premultiplied].storeRow(reinterpret_cast<std::uint8_t *>(same), same, 0, 2);
    EXPECT_EQ(same[0], 5u);
    EXPECT_EQ(same[1], 6u);
}

TEST(DestinationRows, FetchAndStoreThroughTheView)
{
    std::uint16_t pixels[2][3] = {{0x0000, 0xF800, 0x07E0}, {0x001F, 0xFFFF, 0x1234}};
    PixelBufferView view{PixelFormat_RGB565, 3, 2, reinterpret_cast<std::uint8_t *>(pixels), 6};
    std::uint32_t buffer[3];
    // Two pixels from column 1 of row 1, which are 0xFFFF and 0x1234.
    std::uint32_t *row = destFetchRGB16(buffer, view, 1, 1, 2);
    EXPECT_EQ(row[0], 0xFFFFFFFFu);
    EXPECT_EQ(row[1], expand565(0x1234));
    row[0] = 0xFF000000u;
    // Only row[0] was changed, so the second pixel must return to exactly 0x1234.
    destStoreRGB16(view, 1, 1, row, 2);
    EXPECT_EQ(pixels[1][1], 0x0000);
    EXPECT_EQ(pixels[1][2], 0x1234);

    // destFetch and destStore pick the conversion from the view's format, so they must behave like
    // the RGB16 pair above.
    row = destFetch(buffer, view, 0, 0, 3);
    EXPECT_EQ(row[1], 0xFFFF0000u);
    row[2] = 0xFF0000FFu;
    destStore(view, 0, 0, row, 3);
    EXPECT_EQ(pixels[0][2], 0x001F);

    std::uint32_t argb[2][2] = {{1, 2}, {3, 4}};
    PixelBufferView view32{PixelFormat_ARGB32_Premultiplied, 2, 2, reinterpret_cast<std::uint8_t *>(argb), 8};
    // The returned pointer is the destination pixel itself, so writing through it changes the
    // image before any store.
    EXPECT_EQ(destFetchARGB32P(buffer, view32, 1, 1, 1), &argb[1][1]);

    std::uint8_t small[2] = {0xE0, 0x03};
    PixelBufferView view8{PixelFormat_RGB332, 2, 1, small, 2};
    row = destFetchRGB332(buffer, view8, 0, 0, 2);
    EXPECT_EQ(row[0], 0xFFFF0000u);
    EXPECT_EQ(row[1], 0xFF0000FFu);
    // No unpremultiplication on store: a half-transparent red stays half red.
    row[0] = 0x80800000u;
    // Red 0x80 keeps its top three bits, 100, which land in bits 7 to 5 as 0x80. The alpha is
    // dropped.
    destStoreRGB332(view8, 0, 0, row, 1);
    EXPECT_EQ(small[0], 0x80);
}

TEST(SinglePixels, AlphaMapCoverageHonoursTheBitOffset)
{
    const std::uint8_t bits[2] = {0x00, 0x80};
    // Offset and index add up to a bit position counted from the top bit of each byte: 3 + 5 = 8
    // is the top bit of byte 1, and 3 + 4 = 7 is the lowest bit of byte 0.
    EXPECT_EQ(fetchAlphaMapCoverage(bits, 3, 5), 255u);
    EXPECT_EQ(fetchAlphaMapCoverage(bits, 3, 4), 0u);
    EXPECT_EQ(fetchAlphaMapCoverage(bits, 0, 8), 255u);
    EXPECT_EQ(fetchPixel<PixelLayout::BPP1MSB>(bits, 9), 0u);

    std::uint8_t rgb[6] = {};
    // storePixel writes a 24-bit value high byte first, the reverse of the RGB888 row store tested
    // above.
    storePixel<PixelLayout::BPP24>(rgb, 1, 0x00A1B2C3u);
    EXPECT_EQ(rgb[3], 0xA1);
    EXPECT_EQ(rgb[4], 0xB2);
    EXPECT_EQ(rgb[5], 0xC3);
}

TEST(SinglePixels, GetPixelGivesTheStraightColour)
{
    struct Case {
        PixelFormat format;
        std::uint32_t stored;
        // Matters for Alpha8 only, where the stored byte is coverage that scales this colour's
        // alpha.
        std::uint32_t colour;
        std::uint32_t expected;
    } cases[] = {
        {PixelFormat_ARGB32, 0x80FF0000u, 0, 0x80FF0000u},
        {PixelFormat_ARGB32_Premultiplied, 0xFF102030u, 0, 0xFF102030u},
        {PixelFormat_ARGB32_Premultiplied, 0x80400000u, 0, unpremultiplyPixel(0x80400000u)},
        {PixelFormat_RGB32, 0x00102030u, 0, 0xFF102030u},
        {PixelFormat_RGB565, 0xF800u, 0, 0xFFFF0000u},
        {PixelFormat_RGB332, 0x03u, 0, 0xFF0000FFu},
        {PixelFormat_Alpha8, 0x80u, 0xFF336699u, 0x80336699u},
        {PixelFormat_Alpha8, 0xFFu, 0x80336699u, 0x80336699u},
        {PixelFormat_ARGB4444, 0xFFFFu, 0, 0u},
        {PixelFormat_RGB888, 0xFFFFFFu, 0, 0u},
    };
    for (const Case &c : cases) {
        std::uint8_t bytes[4];
        // On a little-endian machine the low bytes come first, so 8-bit and 16-bit formats find
        // their value at the start of the array.
        std::memcpy(bytes, &c.stored, 4);
        EXPECT_EQ(Oru::Private::getPixel(bytes, c.format, Rgba32(c.colour)).value, c.expected) << int(c.format);
    }
    EXPECT_EQ((fromRgba32<PixelFormat_RGB565>(Rgba32(0xFFFF0000u))), 0xF800u);
    // The colour stays straight: premultiplied, the same input would pack to 0x8800.
    EXPECT_EQ((fromRgba32<PixelFormat_ARGB4444>(Rgba32(0x80FF0000u))), 0x8F00u);
}
