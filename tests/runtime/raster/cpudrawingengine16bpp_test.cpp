/*
 * Drives the 16-bit drawing engine through its public calls on small in-memory devices and
 * compares the stored pixels with exact values. Rectangles, images, alpha maps and transformed
 * textures are drawn on RGB565 and premultiplied ARGB4444. Tables of cases hold the per-format
 * results, and neighbouring pixels are read as well to show that nothing spills over. The death
 * tests pin the exact report with which the engine stops on formats or strides it refuses.
 */
#include "runtime/raster/cpudrawingengine16bpp.h"
#include "runtime/raster/pixel_arithmetic.h"
#include "runtime/raster/rgb565_blend_tables.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/runtime/raster/cpuenginetestsupport.h"

namespace {

using namespace Oru;
using namespace Oru::PlatformInterface;
using Oru::Testing::blendSecondTexturePixelAtOneOne;
using Oru::Testing::CpuDevice;
using Oru::Testing::textureOver;

constexpr auto Over = DrawingEngine::BlendMode_SourceOver;
constexpr auto Copy = DrawingEngine::BlendMode_Source;

// The tables must give exactly the per-pixel formula, for every pixel value.
TEST(Rgb565BlendTables, EqualThePerPixelBlendForEveryPixel)
{
    // The alphas run from 1 to 254, so the destination weight goes from nearly full (254) down to
    // 1, where rounding differences between table and formula would show.
    for (const std::uint32_t straight : {0x01FFFFFFu, 0x40FF8000u, 0x80336699u, 0xC0000000u, 0xFEFFFFFFu}) {
        // Both the tables and the formula expect a premultiplied colour, and both get the same
        // inverse alpha taken from it.
        const std::uint32_t colour = Oru::Private::Graphics::premultiplyPixel(straight);
        const std::uint32_t inverseAlpha = 255 - (colour >> 24);
        const Oru::Private::Graphics::Rgb565BlendTables tables(colour, inverseAlpha);
        // The counter is wider than 16 bits on purpose: a 16-bit one would wrap from 0xFFFF to 0
        // and the loop would not end.
        for (std::uint32_t pixel = 0; pixel <= 0xFFFF; ++pixel)
            ASSERT_EQ(tables.blend(std::uint16_t(pixel)),
                      Oru::Private::Graphics::blendOverRgb565(colour, inverseAlpha, std::uint16_t(pixel)))
                << std::hex << "colour " << straight << " pixel " << pixel;
    }
}

// Rectangles below and above the table threshold draw the same pixels.
TEST(CpuDrawingEngine16bpp, TranslucentRectsOfEverySizeBlendEveryPixelAlike)
{
    const std::uint32_t straight = 0x9A20C0E0u;
    const std::uint32_t colour = Rgba32(straight).premultiplied().value;
    // With eight rows each, the widths give areas of 8, 56, 320 and 512 pixels. The device is 66
    // wide, so even the widest rectangle leaves a border column on both sides.
    for (const int width : {1, 7, 40, 64}) {
        CpuDevice device(PixelFormat_RGB565, 66, 10);
        std::uint16_t value = 0x1357;
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 66; ++x) {
                // A fixed recurrence modulo 65536 gives varied pixels that are the same on each
                // run, so a failure can be repeated.
                value = std::uint16_t(value * 25173u + 13849u);
                // Rows are addressed through bytesPerLine because a device row may be longer than
                // its pixels. The copy in before is packed at 66 per row.
                std::memcpy(device->bits + y * device->bytesPerLine + x * 2, &value, 2);
            }
        std::vector<std::uint16_t> before(66 * 10);
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 66; ++x)
                before[std::size_t(y * 66 + x)] = device.pixel16(x, y);
        // Rect holds two inclusive corners, so this covers x 1 to width and y 1 to 8, the same
        // limits that inside tests below.
        device.engine()->blendRect(&device.device(), Rect(1, 1, std::int16_t(width), 8), Rgba32(straight), Over);
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 66; ++x) {
                const std::uint16_t old = before[std::size_t(y * 66 + x)];
                const bool inside = y >= 1 && y <= 8 && x >= 1 && x <= width;
                ASSERT_EQ(device.pixel16(x, y),
                          inside ? Oru::Private::Graphics::blendOverRgb565(colour, 255 - (colour >> 24), old) : old)
                    << "width " << width << " at " << x << "," << y;
            }
    }
}

// destination is the value of each device pixel before the call, and expected the value inside the
// rectangle after it, both in the device's format. colour is straight ARGB.
struct RectCase {
    const char *name;
    PixelFormat format;
    std::uint16_t destination;
    std::uint32_t colour;
    DrawingEngine::BlendMode mode;
    std::uint16_t expected;
};

class CpuDrawingEngine16bppRect : public ::testing::TestWithParam<RectCase>
{
};

TEST_P(CpuDrawingEngine16bppRect, FillsOnlyTheRectangle)
{
    const RectCase &c = GetParam();
    CpuDevice device(c.format, 5, 3);
    device.fill<std::uint16_t>(c.destination);
    // Covers three pixels of the middle row, leaving a ring of untouched pixels around them to
    // check.
    device.engine()->blendRect(&device.device(), Rect(1, 1, 3, 1), Rgba32(c.colour), c.mode);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(device.pixel16(x, y), y == 1 && x >= 1 && x <= 3 ? c.expected : c.destination) << x << "," << y;
}

// In the blended cases the colour premultiplies to 0x80800000 and white keeps 127. On RGB565 red
// is 0x80 + 0x7F = 0xFF while green and blue are 0x7F, packed as 31 and 15, which gives 0xFBEF. On
// ARGB4444 the sum is 0x8800 + 0x7777 = 0xFF77.
INSTANTIATE_TEST_SUITE_P(
    Formats, CpuDrawingEngine16bppRect,
    ::testing::Values(
        // Copy mode writes the colour's RGB, not blended and not premultiplied.
        RectCase{"Rgb565CopyTranslucent", PixelFormat_RGB565, 0xFFFF, 0x80FF0000u, Copy, 0xF800},
        RectCase{"Rgb565Opaque", PixelFormat_RGB565, 0x0000, 0xFF00FF00u, Over, 0x07E0},
        RectCase{"Rgb565TranslucentOverWhite", PixelFormat_RGB565, 0xFFFF, 0x80FF0000u, Over, 0xFBEF},
        RectCase{"Argb4444CopyTranslucent", PixelFormat_ARGB4444_Premultiplied, 0xFFFF, 0x80FF0000u, Copy, 0x8800},
        RectCase{"Argb4444TranslucentOverWhite", PixelFormat_ARGB4444_Premultiplied, 0xFFFF, 0x80FF0000u, Over,
                 0xFF77}),
    [](const auto &info) { return info.param.name; });

// sourcePixel is written in the texture's own format, so 16-bit and 8-bit formats use just its low
// bits. An opacity of 256 is full strength and 0 draws nothing.
struct ImageCase {
    const char *name;
    PixelFormat deviceFormat;
    PixelFormat textureFormat;
    std::uint32_t sourcePixel;
    int opacity;
    std::uint16_t destination;
    std::uint16_t expected;
};

class CpuDrawingEngine16bppImage : public ::testing::TestWithParam<ImageCase>
{
};

// The helper places a single texture pixel at (1, 1). The pixels left and right of it must keep
// the old value, which catches a blit that is one pixel too wide or shifted.
TEST_P(CpuDrawingEngine16bppImage, BlendsOnePixel)
{
    const ImageCase &c = GetParam();
    CpuDevice device(c.deviceFormat, 3, 2);
    device.fill<std::uint16_t>(c.destination);
    blendSecondTexturePixelAtOneOne(device, c.textureFormat, c.sourcePixel, c.opacity);
    EXPECT_EQ(device.pixel16(1, 1), c.expected);
    EXPECT_EQ(device.pixel16(0, 1), c.destination);
    EXPECT_EQ(device.pixel16(2, 1), c.destination);
}

constexpr auto Rgb565 = PixelFormat_RGB565;
constexpr auto Argb4444 = PixelFormat_ARGB4444_Premultiplied;

// Two cases traced: 0x80400000 over white gives red 0x40 + 0x7F = 0xBF and 0x7F for the rest,
// packed as 23, 31 and 15, so 0xBBEF. At opacity 128, full red and the full blue below it each
// fall from 31 to 15, so 0x780F. A source without alpha counts as opaque, which is why red RGB565
// becomes 0xFF00 on ARGB4444.
INSTANTIATE_TEST_SUITE_P(
    Formats, CpuDrawingEngine16bppImage,
    ::testing::Values(
        ImageCase{"Argb32OnRgb565", Rgb565, PixelFormat_ARGB32_Premultiplied, 0x80400000u, 256, 0xFFFF, 0xBBEF},
        ImageCase{"Argb32OnArgb4444", Argb4444, PixelFormat_ARGB32_Premultiplied, 0xFF112233u, 256, 0x0000, 0xF123},
        ImageCase{"Rgb32ConvertedOnArgb4444", Argb4444, PixelFormat_RGB32, 0xFF123456u, 256, 0x0000, 0xF135},
        ImageCase{"Rgb32ConvertedOnRgb565", Rgb565, PixelFormat_RGB32, 0xFFFF0000u, 256, 0x0000, 0xF800},
        ImageCase{"Rgb565Copied", Rgb565, PixelFormat_RGB565, 0x1234u, 256, 0xFFFF, 0x1234},
        ImageCase{"Rgb565HalfOpacity", Rgb565, PixelFormat_RGB565, 0xF800u, 128, 0x001F, 0x780F},
        ImageCase{"Rgb565OnArgb4444", Argb4444, PixelFormat_RGB565, 0xF800u, 256, 0x0000, 0xFF00},
        ImageCase{"Rgb565OnArgb4444OpacityZero", Argb4444, PixelFormat_RGB565, 0xF800u, 0, 0x1234, 0x1234},
        ImageCase{"Argb4444OnArgb4444", Argb4444, PixelFormat_ARGB4444_Premultiplied, 0x8800u, 256, 0xFFFF, 0xFF77},
        ImageCase{"Argb4444OnRgb565", Rgb565, PixelFormat_ARGB4444_Premultiplied, 0xF0F0u, 256, 0xF800, 0x07E0},
        ImageCase{"Rgb332OnRgb565", Rgb565, PixelFormat_RGB332, 0x03u, 256, 0x0000, 0x001F}),
    [](const auto &info) { return info.param.name; });

TEST(CpuDrawingEngine16bpp, WideAndNarrowRgb565RowsAreCopiedExactly)
{
    // A short and a long row, so that a copy routine that treats them differently is checked on
    // both. The device has one spare column on each side.
    for (int width : {5, 70}) {
        CpuDevice device(PixelFormat_RGB565, width + 2, 2);
        std::vector<std::uint16_t> pixels(std::size_t(width) * 2);
        for (std::size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = std::uint16_t(i * 977 + 1);
        device.engine()->blendImage(&device.device(), Point(1, 0), textureOver(PixelFormat_RGB565, pixels, width, 2),
                                    Rect(0, 0, std::int16_t(width - 1), 1), 256, Over);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < width; ++x)
                ASSERT_EQ(device.pixel16(x + 1, y), pixels[std::size_t(y * width + x)]);
        // The spare columns must still hold the device's initial zero, checked at opposite
        // corners.
        EXPECT_EQ(device.pixel16(0, 0), 0);
        EXPECT_EQ(device.pixel16(width + 1, 1), 0);
    }
}

TEST(CpuDrawingEngine16bpp, AlphaMapsOnBothFormats)
{
    // Full coverage next to none: the first pixel must take the colour, the second must keep the
    // destination.
    const std::vector<std::uint8_t> coverage = {255, 0};
    CpuDevice rgb565(PixelFormat_RGB565, 2, 1);
    rgb565.engine()->blendAlphaMap(&rgb565.device(), Point(0, 0), textureOver(PixelFormat_Alpha8, coverage, 2, 1),
                                   Rect(0, 0, 1, 0), Rgba32(0xFFFF0000u), Over);
    EXPECT_EQ(rgb565.pixel16(0, 0), 0xF800);
    EXPECT_EQ(rgb565.pixel16(1, 0), 0);

    CpuDevice argb4444(PixelFormat_ARGB4444_Premultiplied, 2, 1);
    argb4444.fill<std::uint16_t>(0xFFFF);
    // Coverage 255 does not make the colour opaque. Its own alpha 0x80 still applies, so white
    // shows through as in the rectangle case.
    argb4444.engine()->blendAlphaMap(&argb4444.device(), Point(0, 0), textureOver(PixelFormat_Alpha8, coverage, 2, 1),
                                     Rect(0, 0, 1, 0), Rgba32(0x80FF0000u), Over);
    EXPECT_EQ(argb4444.pixel16(0, 0), 0xFF77);
    EXPECT_EQ(argb4444.pixel16(1, 0), 0xFFFF);
}

using CpuDrawingEngine16bppDeathTest = ::testing::Test;

TEST_F(CpuDrawingEngine16bppDeathTest, DevicesOfOtherFormatsAreRefused)
{
    // Straight ARGB4444 has 16 bits per pixel but no CPU blending rules.
    CpuDevice device(PixelFormat_ARGB4444, 4, 4);
    // The expected text includes a line number and parameters, so a change that moves or rewords
    // the engine's report has to be matched here. The two calls expect different numbers, which
    // tells the two checks apart.
    EXPECT_DEATH(device.engine()->blendRect(&device.device(), Rect(0, 0, 1, 1), Rgba32(0xFF000000u), Over),
                 "Platform::100026, line: 394, params: 7, 0, 0");
    EXPECT_DEATH(device.engine()->blendRoundedRect(&device.device(), Rect(0, 0, 3, 3), Rect(0, 0, 3, 3),
                                                   Rgba32(0xFF000000u), 1, Over),
                 "Platform::100026, line: 413, params: 7, 0, 0");
}

TEST_F(CpuDrawingEngine16bppDeathTest, TextureFormatsItCannotDraw)
{
    CpuDevice device(PixelFormat_RGB565, 4, 4);
    const std::vector<std::uint8_t> data(16, 0);
    // Coverage formats are refused as images, and the next call shows the reverse, a colour format
    // refused as an alpha map.
    EXPECT_DEATH(device.engine()->blendImage(&device.device(), Point(0, 0), textureOver(PixelFormat_Alpha8, data, 2, 1),
                                             Rect(0, 0, 0, 0), 256, Over),
                 "Platform::100026, line: 472, params: 5, 0, 0");
    EXPECT_DEATH(device.engine()->blendAlphaMap(&device.device(), Point(0, 0),
                                                textureOver(PixelFormat_RGB32, data, 2, 1), Rect(0, 0, 0, 0),
                                                Rgba32(0xFFFFFFFFu), Over),
                 "Platform::100026, line: 515, params: 2, 0, 0");
}

// report is the text the engine must die with. Its first two parameters are the stride and the
// bytes per decoded pixel.
struct RleStrideCase {
    PixelFormat device;
    PixelFormat texture;
    int bytesPerLine;
    const char *report;
};

TEST_F(CpuDrawingEngine16bppDeathTest, RunLengthStrideMustHoldWholePixels)
{
    // Neither stride is a multiple of the pixel size: 6 leaves 2 over with 4-byte pixels, and 4
    // leaves 1 over with 3-byte pixels. Each pair of device and texture format has a line number
    // of its own in the report, so the test also shows which branch was taken.
    const RleStrideCase cases[] = {
        {Argb4444, PixelFormat_RLE_ARGB32_Premultiplied, 6, "Core::146, line: 161, params: 6, 4, 0"},
        {Rgb565, PixelFormat_RLE_ARGB32_Premultiplied, 6, "Core::146, line: 162, params: 6, 4, 0"},
        {Argb4444, PixelFormat_RLE_RGB888, 4, "Core::146, line: 163, params: 4, 3, 0"},
        {Rgb565, PixelFormat_RLE_RGB888, 4, "Core::146, line: 164, params: 4, 3, 0"},
    };
    const std::vector<std::uint8_t> data(16, 0);
    for (const RleStrideCase &c : cases) {
        CpuDevice device(c.device, 4, 4);
        EXPECT_DEATH(device.engine()->blendImage(&device.device(), Point(0, 0),
                                                 textureOver(c.texture, data, 1, 1, c.bytesPerLine), Rect(0, 0, 0, 0),
                                                 256, Over),
                     c.report);
    }
}

// The second drawing goes on top of the first, so the order matters: the last check expects red
// from the image where the alpha map did not reach.
TEST(CpuDrawingEngine16bpp, TransformedImagesAndAlphaMapsOnRgb565)
{
    CpuDevice device(PixelFormat_RGB565, 8, 8);
    // Opaque red filling the texture: inside the mapped area every sample is red.
    const std::vector<std::uint32_t> red(16, 0xFFFF0000u);
    // Scaling the 4 x 4 target by 2 fills the 8 x 8 device. The samples are read in the middle,
    // away from the texture's edges.
    device.engine()->blendTransformedImage(&device.device(), Transform::fromScale(2, 2), RectF(0, 0, 4, 4),
                                           textureOver(PixelFormat_ARGB32_Premultiplied, red, 4, 4), RectF(0, 0, 4, 4),
                                           Rect(0, 0, 7, 7), 256, Over);
    EXPECT_EQ(device.pixel16(3, 3), 0xF800);
    EXPECT_EQ(device.pixel16(4, 4), 0xF800);

    const std::vector<std::uint8_t> coverage(16, 255);
    // The translation moves the 4 x 4 map to pixels 4 to 7, so (5, 5) turns blue and (3, 3) lies
    // outside.
    device.engine()->blendTransformedAlphaMap(&device.device(), Transform::fromTranslation(4, 4), RectF(0, 0, 4, 4),
                                              textureOver(PixelFormat_Alpha8, coverage, 4, 4), RectF(0, 0, 4, 4),
                                              Rect(0, 0, 7, 7), Rgba32(0xFF0000FFu), Over);
    EXPECT_EQ(device.pixel16(5, 5), 0x001F);
    EXPECT_EQ(device.pixel16(3, 3), 0xF800);
}

} // namespace
