/*
 * Drives the 32-bit drawing engine on small in-memory devices and compares the stored pixels with
 * exact values. Most tests fill the device with a known colour, make one call and read back both
 * the drawn pixels and some neighbours. They cover rectangles, images in several formats,
 * run-length data, alpha maps and transformed images. The last tests separate textures the engine
 * passes over without drawing from those it stops on.
 */
#include "runtime/raster/cpudrawingengine32bpp.h"

#include <gtest/gtest.h>

#include "tests/runtime/raster/cpuenginetestsupport.h"

namespace {

using namespace Oru;
using namespace Oru::PlatformInterface;
using Oru::Testing::blendSecondTexturePixelAtOneOne;
using Oru::Testing::CpuDevice;
using Oru::Testing::textureOver;

constexpr auto Over = DrawingEngine::BlendMode_SourceOver;
constexpr auto Copy = DrawingEngine::BlendMode_Source;

TEST(CpuDrawingEngine32bpp, TranslucentRectOverWhite)
{
    // Both formats must give the same result: the colour premultiplies to 0x80800000, white keeps
    // 127 (0x7F7F7F7F), and the sum is 0xFFFF7F7F.
    for (PixelFormat format : {PixelFormat_ARGB32_Premultiplied, PixelFormat_RGB32}) {
        CpuDevice device(format, 4, 3);
        device.fill<std::uint32_t>(0xFFFFFFFFu);
        device.engine()->blendRect(&device.device(), Rect(1, 1, 2, 1), Rgba32(0x80FF0000u), Over);
        EXPECT_EQ(device.pixel32(1, 1), 0xFFFF7F7Fu);
        EXPECT_EQ(device.pixel32(2, 1), 0xFFFF7F7Fu);
        EXPECT_EQ(device.pixel32(0, 1), 0xFFFFFFFFu);
        EXPECT_EQ(device.pixel32(1, 0), 0xFFFFFFFFu);
        EXPECT_EQ(device.pixel32(3, 2), 0xFFFFFFFFu);
    }
}

// Copy mode replaces the blue background outright, so half transparent red is stored as 0x80800000
// with its alpha kept and no blue left in it.
TEST(CpuDrawingEngine32bpp, CopyModeAndOpaqueColoursFillWithThePremultipliedColour)
{
    // Full-width rectangles go as one run; the others row by row.
    const Rect rects[] = {Rect(0, 1, 3, 2), Rect(1, 0, 2, 2)};
    for (const Rect &r : rects) {
        CpuDevice device(PixelFormat_ARGB32_Premultiplied, 4, 4);
        device.fill<std::uint32_t>(0xFF0000FFu);
        device.engine()->blendRect(&device.device(), r, Rgba32(0x80FF0000u), Copy);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                EXPECT_EQ(device.pixel32(x, y), r.contains(Point(x, y)) ? 0x80800000u : 0xFF0000FFu) << x << "," << y;
    }
    CpuDevice device(PixelFormat_RGB32, 4, 4);
    // With alpha 255, blending leaves nothing of the destination, so source-over must end in the
    // plain colour. The last corner is read to show that the fill reaches it.
    device.engine()->blendRect(&device.device(), Rect(0, 0, 3, 3), Rgba32(0xFF102030u), Over);
    EXPECT_EQ(device.pixel32(3, 3), 0xFF102030u);
}

// sourcePixel is in the texture's format, while destination and expected are 32-bit device pixels.
// Opacity runs from 0 to 256.
struct ImageCase {
    const char *name;
    PixelFormat format;
    std::uint32_t sourcePixel;
    int opacity;
    std::uint32_t destination;
    std::uint32_t expected;
};

class CpuDrawingEngine32bppImage : public ::testing::TestWithParam<ImageCase>
{
};

// Reads the pixels to the left, to the right and above as well, so a blit that is too wide or
// starts a row early fails.
TEST_P(CpuDrawingEngine32bppImage, BlendsOnePixel)
{
    const ImageCase &c = GetParam();
    CpuDevice device(PixelFormat_ARGB32_Premultiplied, 3, 2);
    device.fill<std::uint32_t>(c.destination);
    blendSecondTexturePixelAtOneOne(device, c.format, c.sourcePixel, c.opacity);
    EXPECT_EQ(device.pixel32(1, 1), c.expected);
    EXPECT_EQ(device.pixel32(0, 1), c.destination);
    EXPECT_EQ(device.pixel32(2, 1), c.destination);
    EXPECT_EQ(device.pixel32(1, 0), c.destination);
}

// At opacity 128 a channel of 255 becomes 255 * 128 / 256 = 127. Opaque red over blue therefore
// scales to 0x7F7F0000, leaves 128 for the destination and gives 0xFF7F0080. The ARGB4444 pixel
// 0x8800 widens to 0x88880000 and leaves 255 - 136 = 119 (0x77) of white. RGB32 at full opacity is
// copied as it is, top byte included.
INSTANTIATE_TEST_SUITE_P(
    Formats, CpuDrawingEngine32bppImage,
    ::testing::Values(
        ImageCase{"Argb32pmTranslucentOverWhite", PixelFormat_ARGB32_Premultiplied, 0x80400000u, 256, 0xFFFFFFFFu,
                  0xFFBF7F7Fu},
        ImageCase{"Argb32pmTransparentSkipped", PixelFormat_ARGB32_Premultiplied, 0u, 256, 0x12345678u, 0x12345678u},
        ImageCase{"Argb32pmOpacityZero", PixelFormat_ARGB32_Premultiplied, 0xFFFF0000u, 0, 0xFF00FF00u, 0xFF00FF00u},
        ImageCase{"Argb32pmHalfOpacity", PixelFormat_ARGB32_Premultiplied, 0xFFFF0000u, 128, 0xFF0000FFu, 0xFF7F0080u},
        ImageCase{"Rgb32CopiedAtFullOpacity", PixelFormat_RGB32, 0x12345678u, 256, 0xFFFFFFFFu, 0x12345678u},
        ImageCase{"Rgb32OpacityZero", PixelFormat_RGB32, 0xFFFF0000u, 0, 0xFF00FF00u, 0xFF00FF00u},
        ImageCase{"Rgb32HalfOpacity", PixelFormat_RGB32, 0xFF0000FFu, 128, 0xFF00FF00u, 0xFF00807Fu},
        ImageCase{"Rgb565Widened", PixelFormat_RGB565, 0xF800u, 256, 0xFF0000FFu, 0xFFFF0000u},
        ImageCase{"Rgb565HalfOpacity", PixelFormat_RGB565, 0x001Fu, 128, 0xFF000000u, 0xFF00007Fu},
        ImageCase{"Argb4444pmOverWhite", PixelFormat_ARGB4444_Premultiplied, 0x8800u, 256, 0xFFFFFFFFu, 0xFFFF7777u},
        ImageCase{"Rgb332Widened", PixelFormat_RGB332, 0xE0u, 256, 0xFF000000u, 0xFFFF0000u}),
    [](const auto &info) { return info.param.name; });

TEST(CpuDrawingEngine32bpp, RunLengthTexturesDecodeIntoTheDevice)
{
    CpuDevice device(PixelFormat_ARGB32_Premultiplied, 3, 1);
    device.fill<std::uint32_t>(0xFFFFFFFFu);
    // One run of three green pixels, then the second pixel of the row drawn at x 0.
    const std::vector<std::uint8_t> rle = {0x82, 0x00, 0xFF, 0x00, 0xFF};
    // The stride describes the decoded row, 3 pixels of 4 bytes, and not the five bytes of encoded
    // data.
    Texture texture = textureOver(PixelFormat_RLE_ARGB32_Premultiplied, rle, 3, 1, 12);
    // The source rectangle starts inside the run, so the decoder has to drop one pixel and still
    // deliver the next two. The third device pixel stays white.
    device.engine()->blendImage(&device.device(), Point(0, 0), texture, Rect(1, 0, 2, 0), 256, Over);
    EXPECT_EQ(device.pixel32(0, 0), 0xFF00FF00u);
    EXPECT_EQ(device.pixel32(1, 0), 0xFF00FF00u);
    EXPECT_EQ(device.pixel32(2, 0), 0xFFFFFFFFu);

    // RGB888 triplets (blue, green, red).
    const std::vector<std::uint8_t> rgb = {0x80, 0x10, 0x20, 0x30};
    texture = textureOver(PixelFormat_RLE_RGB888, rgb, 1, 1, 3);
    device.engine()->blendImage(&device.device(), Point(2, 0), texture, Rect(0, 0, 0, 0), 256, Over);
    EXPECT_EQ(device.pixel32(2, 0), 0xFF302010u);
}

TEST(CpuDrawingEngine32bpp, AlphaMapsTintWithTheColour)
{
    CpuDevice device(PixelFormat_ARGB32_Premultiplied, 3, 2);
    device.fill<std::uint32_t>(0xFF000000u);
    // Over black, coverage 128 gives red 255 * 128 / 255 = 128, thus 0xFF800000. The ends show no
    // effect and full effect.
    const std::vector<std::uint8_t> alpha8 = {0, 128, 255};
    device.engine()->blendAlphaMap(&device.device(), Point(0, 0), textureOver(PixelFormat_Alpha8, alpha8, 3, 1),
                                   Rect(0, 0, 2, 0), Rgba32(0xFFFF0000u), Over);
    EXPECT_EQ(device.pixel32(0, 0), 0xFF000000u);
    EXPECT_EQ(device.pixel32(1, 0), 0xFF800000u);
    EXPECT_EQ(device.pixel32(2, 0), 0xFFFF0000u);

    // Bits are read from the highest down, so the row is 0, 1, 0, 1. The source rectangle skips
    // the first, and device pixels 0 to 2 get 1, 0, 1.
    const std::vector<std::uint8_t> alpha1 = {0b01010000};
    device.engine()->blendAlphaMap(&device.device(), Point(0, 1), textureOver(PixelFormat_Alpha1, alpha1, 4, 1, 1),
                                   Rect(1, 0, 3, 0), Rgba32(0x80FFFFFFu), Over);
    // A set bit counts as full coverage, but the colour is half transparent: 0x80808080 plus 0x7F
    // of opaque black gives 0xFF808080.
    EXPECT_EQ(device.pixel32(0, 1), 0xFF808080u);
    EXPECT_EQ(device.pixel32(1, 1), 0xFF000000u);
    EXPECT_EQ(device.pixel32(2, 1), 0xFF808080u);
}

TEST(CpuDrawingEngine32bpp, TransformedImageThroughTheIdentityReproducesTheTexture)
{
    CpuDevice device(PixelFormat_ARGB32_Premultiplied, 4, 4);
    const std::vector<std::uint32_t> pixels = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu};
    // RectF takes a position and a size, unlike the inclusive corners of Rect. The 2 x 2 target at
    // (1, 1) matches the texture size, so each sample hits one texel and filtering must not mix
    // neighbours.
    device.engine()->blendTransformedImage(&device.device(), Transform(), RectF(1, 1, 2, 2),
                                           textureOver(PixelFormat_ARGB32_Premultiplied, pixels, 2, 2),
                                           RectF(0, 0, 2, 2), Rect(0, 0, 3, 3), 256, Over);
    EXPECT_EQ(device.pixel32(1, 1), 0xFFFF0000u);
    EXPECT_EQ(device.pixel32(2, 1), 0xFF00FF00u);
    EXPECT_EQ(device.pixel32(1, 2), 0xFF0000FFu);
    EXPECT_EQ(device.pixel32(2, 2), 0xFFFFFFFFu);
    // Outside the target the device keeps its initial zero, although the clip covers the whole
    // device.
    EXPECT_EQ(device.pixel32(0, 0), 0u);
    EXPECT_EQ(device.pixel32(3, 3), 0u);
}

using CpuDrawingEngine32bppDeathTest = ::testing::Test;

TEST_F(CpuDrawingEngine32bppDeathTest, RunLengthStrideMustHoldWholePixels)
{
    CpuDevice device(PixelFormat_ARGB32_Premultiplied, 4, 4);
    const std::vector<std::uint8_t> data(16, 0);
    // A stride of 6 is no multiple of the 4-byte pixel, and the 4 below none of the 3-byte one.
    // The report names the stride first, then the pixel size.
    EXPECT_DEATH(device.engine()->blendImage(&device.device(), Point(0, 0),
                                             textureOver(PixelFormat_RLE_ARGB32_Premultiplied, data, 2, 1, 6),
                                             Rect(0, 0, 0, 0), 256, Over),
                 "Core::146, line: 160, params: 6, 4, 0");
    EXPECT_DEATH(device.engine()->blendImage(&device.device(), Point(0, 0),
                                             textureOver(PixelFormat_RLE_RGB888, data, 2, 1, 4), Rect(0, 0, 0, 0), 256,
                                             Over),
                 "Core::146, line: 159, params: 4, 3, 0");
}

TEST(CpuDrawingEngine32bpp, FormatsItCannotDrawDrawNothing)
{
    CpuDevice device(PixelFormat_ARGB32_Premultiplied, 4, 2);
    // A pattern that is neither zero nor the texture's bytes makes any write visible, including
    // one into the padding at the end of a row, since whole buffers are compared.
    std::memset(device.device().bits, 0x5A, std::size_t(device.device().bytesPerLine) * 2);
    const std::vector<std::uint8_t> before = device.buffer();
    // Bytes other than zero, so that a mistaken draw would have something to put down. Two rows of
    // 8 bytes fit well within the 24.
    const std::vector<std::uint8_t> data(24, 0xC3);
    // Images of coverage, 24-bit and custom formats; alpha maps of colour formats.
    for (const PixelFormat format : {PixelFormat_Alpha8, PixelFormat_Alpha1, PixelFormat_RGB888, PixelFormat_Custom})
        device.engine()->blendImage(&device.device(), Point(0, 0), textureOver(format, data, 2, 2, 8), Rect(0, 0, 1, 1),
                                    256, Over);
    for (const PixelFormat format : {PixelFormat_RGB565, PixelFormat_ARGB32_Premultiplied})
        device.engine()->blendAlphaMap(&device.device(), Point(0, 0), textureOver(format, data, 2, 2, 8),
                                       Rect(0, 0, 1, 1), Rgba32(0xFFFFFFFFu), Over);
    // One comparison after six calls is enough, because the same device is used for each and a
    // change made by any of them would normally remain.
    EXPECT_EQ(device.buffer(), before);
}

TEST_F(CpuDrawingEngine32bppDeathTest, TransformedRunLengthAndCustomTexturesAreRefused)
{
    CpuDevice device(PixelFormat_ARGB32_Premultiplied, 4, 4);
    const std::vector<std::uint8_t> data(16, 0);
    // A stride of 4 holds one whole 4-byte pixel, so it is the format and not the stride that has
    // to stop this call.
    EXPECT_DEATH(
        device.engine()->blendTransformedImage(&device.device(), Transform::fromScale(2, 2), RectF(0, 0, 1, 1),
                                               textureOver(PixelFormat_RLE_ARGB32_Premultiplied, data, 1, 1, 4),
                                               RectF(0, 0, 1, 1), Rect(0, 0, 3, 3), 256, Over),
        "Platform::100026, line: 717, params: 11, 0, 0");
    // Alpha maps go through a check of their own, with a different line number in the report. This
    // differs from the plain calls above, where a custom format is passed over without stopping.
    EXPECT_DEATH(
        device.engine()->blendTransformedAlphaMap(&device.device(), Transform::fromScale(2, 2), RectF(0, 0, 1, 1),
                                                  textureOver(PixelFormat_Custom, data, 1, 1, 4), RectF(0, 0, 1, 1),
                                                  Rect(0, 0, 3, 3), Rgba32(0xFFFFFFFFu), Over),
        "Platform::100026, line: 749, params: 128, 0, 0");
}

} // namespace
