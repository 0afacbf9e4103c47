// The rendering rules of the README, each on a few pixels computed by hand:
// scissor, transparency and image modes, copy blending, aliased quality,
// straight (non-premultiplied) storage and projective blits.
#include <cmath>
#include <cstring>

#include "tests/standins/gpu/gpu_images.h"

namespace {

using namespace GpuTest;

class RenderingRules : public GpuFixture
{
};

// Writes one 32-bit pixel. The stride counts bytes, so only x is scaled by 4. Coordinates are not
// checked; callers stay inside the image.
void put32(Image &image, int x, int y, std::uint32_t v)
{
    std::memcpy(image.bytes() + std::size_t(y) * image.stride + std::size_t(x) * 4, &v, 4);
}

// 0xAARRGGBB -> the API's 0xAABBGGRR
vexa_color_t api(std::uint32_t argb)
{
    // Alpha and green keep their places while red and blue trade them: opaque red 0xFFFF0000
    // becomes 0xFF0000FF.
    return (argb & 0xFF00FF00u) | ((argb >> 16) & 0xFF) | ((argb & 0xFF) << 16);
}

// The scissor moves between operations that share one vexa_finish, so the draw and the blit must
// each use the rectangle that was set when they were issued.
TEST_F(RenderingRules, TheScissorClipsDrawsAndBlitsButNotClears)
{
    Image image(kBgra8888, 8, 8);
    Image source(kBgra8888, 8, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            put32(source, x, y, 0xFF00FF00);
    vexa_buffer_t target = image.buffer();
    vexa_buffer_t texture = source.buffer();
    // The square covers the whole image, so the scissor alone decides what turns red: x 2 to 4 and
    // y 1 to 2, which is 3 x 2 = 6 pixels.
    std::int16_t square[] = {VEXA_MOVE, 0, 0, VEXA_LINE, 0, 8, VEXA_LINE, 8, 8, VEXA_LINE, 8, 0, VEXA_END};
    vexa_path_t path{{0, 0, 8, 8}, VEXA_QUALITY_MEDIUM, VEXA_COORD_S16, sizeof square, square, 1, nullptr};
    ASSERT_EQ(vexa_set_scissor(2, 1, 3, 2), VEXA_ERROR_NONE);
    ASSERT_EQ(vexa_enable_scissor(), VEXA_ERROR_NONE);
    vexa_draw_path(&target, &path, VEXA_FILL_NON_ZERO, nullptr, VEXA_BLEND_SRC_OVER, api(0xFFFF0000));
    ASSERT_EQ(vexa_set_scissor(0, 5, 8, 1), VEXA_ERROR_NONE);
    vexa_blit(&target, &texture, nullptr, VEXA_BLEND_SRC_OVER, 0xFFFFFFFF, VEXA_FILTER_POINT);
    // (7, 7) lies outside the row-5 scissor still in force here. Its blue matches neither of the
    // two counts below.
    const vexa_rectangle_t corner{7, 7, 1, 1};
    vexa_clear(&target, &corner, api(0xFF0000FF));
    ASSERT_EQ(vexa_disable_scissor(), VEXA_ERROR_NONE);
    ASSERT_EQ(vexa_finish(), VEXA_ERROR_NONE);
    int red = 0, green = 0;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            red += image.pixel(x, y) == 0xFFFF0000u;
            green += image.pixel(x, y) == 0xFF00FF00u;
        }
    EXPECT_EQ(red, 6);
    EXPECT_EQ(image.pixel(2, 1), 0xFFFF0000u);
    EXPECT_EQ(image.pixel(4, 2), 0xFFFF0000u);
    EXPECT_EQ(green, 8);
    EXPECT_EQ(image.pixel(0, 5), 0xFF00FF00u);
    EXPECT_EQ(image.pixel(7, 7), 0xFF0000FFu) << "clears ignore the scissor";
}

TEST_F(RenderingRules, TransparencyAndImageModesDecideWhatTheSourceGives)
{
    struct Case {
        const char *what;
        std::uint8_t imageMode;
        std::uint8_t transparency;
        std::uint32_t color; // 0xAARRGGBB, straight
        std::uint32_t expected;
    };
    // Source pixel: premultiplied 0x80402000 over an opaque blue target.
    const Case cases[] = {
        {"normal, transparent", VEXA_IMAGE_NORMAL, VEXA_IMAGE_TRANSPARENT, 0x00000000, 0xFF40207F},
        {"normal, opaque", VEXA_IMAGE_NORMAL, VEXA_IMAGE_OPAQUE, 0x00000000, 0xFF402000},
        {"multiply by half white", VEXA_IMAGE_MULTIPLY, VEXA_IMAGE_TRANSPARENT, 0x80FFFFFF, 0xFF2010BF},
        {"multiply by opaque red", VEXA_IMAGE_MULTIPLY, VEXA_IMAGE_TRANSPARENT, 0xFFFF0000, 0xFF40007F},
    };
    // Blending reads the target, so each case gets a fresh one. In the first, source alpha 0x80
    // leaves 255 - 128 = 127 (0x7F) of the blue. Multiplying by half white scales the source to
    // 0x40201000, which leaves 191 (0xBF). In normal mode the colour is not used: it is 0 there,
    // yet the source still shows.
    for (const Case &c : cases) {
        Image image(kBgra8888, 1, 1);
        put32(image, 0, 0, 0xFF0000FF);
        Image source(kBgra8888, 1, 1);
        put32(source, 0, 0, 0x80402000);
        vexa_buffer_t target = image.buffer();
        vexa_buffer_t texture = source.buffer();
        texture.image_mode = c.imageMode;
        texture.transparency_mode = c.transparency;
        ASSERT_EQ(vexa_blit(&target, &texture, nullptr, VEXA_BLEND_SRC_OVER, api(c.color), VEXA_FILTER_POINT),
                  VEXA_ERROR_NONE);
        ASSERT_EQ(vexa_finish(), VEXA_ERROR_NONE);
        EXPECT_EQ(image.pixel(0, 0), c.expected) << c.what;
    }
}

// A transparent colour tells copying from blending: source-over with alpha 0 would leave the blue
// as it was, whereas a copy writes 0 where the shape covers.
TEST_F(RenderingRules, BlendNoneCopiesAndMixesOnlyByCoverage)
{
    Image image(kBgra8888, 4, 1);
    for (int x = 0; x < 4; ++x)
        put32(image, x, 0, 0xFF0000FF);
    vexa_buffer_t target = image.buffer();
    // A rectangle from x 0.5 to 2: pixel 0 half covered, pixel 1 fully.
    const float points[4][2] = {{0.5f, 0}, {2, 0}, {2, 1}, {0.5f, 1}};
    // Four points of one command and two floats, then the end command: 4 x 3 + 1 = 13 words. With
    // FP32 coordinates the commands take 32 bits too, and memcpy keeps the bit patterns of the
    // floats instead of converting them to integers.
    std::uint32_t words[13];
    for (int i = 0; i < 4; ++i) {
        words[3 * i] = i == 0 ? VEXA_MOVE : VEXA_LINE;
        std::memcpy(&words[3 * i + 1], points[i], 8);
    }
    words[12] = VEXA_END;
    vexa_path_t path{{-3.4028235e38f, -3.4028235e38f, 3.4028235e38f, 3.4028235e38f},
                     VEXA_QUALITY_MEDIUM,
                     VEXA_COORD_FP32,
                     sizeof words,
                     words,
                     1,
                     nullptr};
    ASSERT_EQ(vexa_draw_path(&target, &path, VEXA_FILL_NON_ZERO, nullptr, VEXA_BLEND_NONE, api(0x00000000)),
              VEXA_ERROR_NONE);
    ASSERT_EQ(vexa_finish(), VEXA_ERROR_NONE);
    EXPECT_EQ(image.pixel(1, 0), 0x00000000u) << "a full copy of transparent";
    const std::uint32_t half = image.pixel(0, 0);
    // Half covered, the opaque blue moves halfway to 0: alpha 255 x 0.5 = 127.5. The tolerance
    // accepts 126 to 129.
    EXPECT_NEAR(double(half >> 24), 127.5, 1.5) << std::hex << half;
    EXPECT_EQ(image.pixel(2, 0), 0xFF0000FFu);
}

TEST_F(RenderingRules, LowQualityDrawsWithoutAntiAliasing)
{
    for (std::uint8_t quality : {std::uint8_t(VEXA_QUALITY_LOW), std::uint8_t(VEXA_QUALITY_MEDIUM)}) {
        Image image(kA8, 10, 10);
        vexa_buffer_t target = image.buffer();
        // All three edges slant, so anti-aliasing has to produce many partial pixels. The area is
        // (10 x 10 - 3 x 2) / 2 = 47 pixels, well above the 20 full ones asked for at either
        // quality.
        std::int16_t triangle[] = {VEXA_MOVE, 0, 0, VEXA_LINE, 10, 3, VEXA_LINE, 2, 10, VEXA_END};
        vexa_path_t path{{0, 0, 10, 10}, quality, VEXA_COORD_S16, sizeof triangle, triangle, 1, nullptr};
        ASSERT_EQ(vexa_draw_path(&target, &path, VEXA_FILL_NON_ZERO, nullptr, VEXA_BLEND_SRC_OVER, 0xFFFFFFFF),
                  VEXA_ERROR_NONE);
        ASSERT_EQ(vexa_finish(), VEXA_ERROR_NONE);
        int partial = 0, full = 0;
        for (int i = 0; i < 100; ++i) {
            const int v = image.bytes()[(i / 10) * image.stride + i % 10];
            partial += v != 0 && v != 255;
            full += v == 255;
        }
        if (quality == VEXA_QUALITY_LOW)
            EXPECT_EQ(partial, 0);
        else
            EXPECT_GT(partial, 10);
        // Without this, a low-quality draw that painted nothing would pass, since it has no
        // partial pixels either.
        EXPECT_GT(full, 20);
    }
}

TEST_F(RenderingRules, StraightModeReadsAndStoresStraightAlpha)
{
    // The mode changes how both source and target are read. Taken as premultiplied, the same two
    // words would give 0xC07F00FF instead.
    ASSERT_EQ(vexa_disable_premultiply(), VEXA_ERROR_NONE);
    Image image(kBgra8888, 1, 1);
    put32(image, 0, 0, 0x80FF0000); // straight half-transparent red
    Image source(kBgra8888, 1, 1);
    put32(source, 0, 0, 0x800000FF); // straight half-transparent blue
    vexa_buffer_t target = image.buffer();
    vexa_buffer_t texture = source.buffer();
    ASSERT_EQ(vexa_blit(&target, &texture, nullptr, VEXA_BLEND_SRC_OVER, 0xFFFFFFFF, VEXA_FILTER_POINT),
              VEXA_ERROR_NONE);
    ASSERT_EQ(vexa_finish(), VEXA_ERROR_NONE);
    // Premultiplied: 0x80000080 + 0x80800000 x 127 / 255 = 0xC0400080;
    // stored straight: red 0x40 x 255 / 0xC0 = 0x55, blue 0x80 x 255 / 0xC0 = 0xAA.
    EXPECT_EQ(image.pixel(0, 0), 0xC05500AAu);
}

TEST_F(RenderingRules, AProjectiveBlitSamplesThroughTheDivision)
{
    Image source(kA8, 8, 8);
    // Texels are numbered 1 to 64, so each value names its place, such as 8 x 2 + 3 + 1 = 20 at
    // (3, 2), and 0 is left to mean outside the source.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            source.bytes()[y * source.stride + x] = std::uint8_t(8 * y + x + 1);
    Image image(kA8, 16, 16);
    vexa_buffer_t target = image.buffer();
    vexa_buffer_t texture = source.buffer();
    // x' = x / w, y' = y / w with w = 0.5 + x / 16: the right of the source
    // shrinks toward the origin.
    vexa_matrix_t matrix{{{1, 0, 0}, {0, 1, 0}, {1.0f / 16, 0, 0.5f}}};
    ASSERT_EQ(vexa_blit(&target, &texture, &matrix, VEXA_BLEND_NONE, 0xFFFFFFFF, VEXA_FILTER_POINT), VEXA_ERROR_NONE);
    ASSERT_EQ(vexa_finish(), VEXA_ERROR_NONE);
    // Inverse: x = x' w, y = y' w with w = 0.5 + x / 16 => x = x' / (2 - x' / 8),
    // y = y' (0.5 + x / 16).
    for (int ty = 0; ty < 16; ++ty) {
        for (int tx = 0; tx < 16; ++tx) {
            const double px = tx + 0.5, py = ty + 0.5;
            // For pixel (4, 3), u = 4.5 / 1.4375 = 3.13 and v = 3.5 x (0.5 + 3.13 / 16) = 2.43, so
            // texel (3, 2) with value 20 is expected.
            const double u = px / (2 - px / 8);
            const double v = py * (0.5 + u / 16);
            // Rounding could put an exact edge on either side. Pixel (0, 15) is such a case: v =
            // 15.5 x 16 / 31 = 8.
            const auto onEdge = [](double t) { return std::fabs(t - std::round(t)) < 1e-3; };
            if (onEdge(u) || onEdge(v))
                continue; // a centre on a texel edge: the README's tie rule, not this test's subject
            const int expected = px < 16 && u >= 0 && u < 8 && v < 8 ? 8 * int(v) + int(u) + 1 : 0;
            EXPECT_EQ(int(image.bytes()[ty * image.stride + tx]), expected) << tx << ", " << ty;
        }
    }
}

} // namespace

namespace {

// Approximates t / 255, rounded, with shifts: 36000 gives (36000 + 140 + 128) >> 8 = 141. The
// pixels are compared exactly, so another way of rounding here changes what the test demands.
std::uint32_t div255(std::uint32_t t)
{
    return (t + (t >> 8) + 128) >> 8;
}

TEST_F(RenderingRules, PartialCoverageMixesColourAndTargetWithOneRounding)
{
    // An alpha map drawn point-sampled: each coverage value c mixes the
    // premultiplied colour (weight c) with the target (weight 255 - c x a / 255).
    const std::uint32_t straight = 0xC8B46E32; // 0xAARRGGBB
    const std::uint32_t a = straight >> 24;
    std::uint32_t colour = a << 24;
    // Red 180 with a = 200 becomes 36000 / 255 = 141 (0x8D); the whole premultiplied colour is
    // 0xC88D5627.
    for (int shift = 0; shift < 24; shift += 8)
        colour |= div255(((straight >> shift) & 0xFF) * a) << shift;
    const std::uint32_t target = 0xF0506070;
    Image map(kA8, 4, 1);
    const std::uint8_t coverages[4] = {0, 1, 100, 255};
    std::memcpy(map.bytes(), coverages, 4);
    Image image(kBgra8888, 4, 1);
    for (int x = 0; x < 4; ++x)
        put32(image, x, 0, target);
    vexa_buffer_t destination = image.buffer();
    vexa_buffer_t texture = map.buffer();
    ASSERT_EQ(vexa_blit(&destination, &texture, nullptr, VEXA_BLEND_SRC_OVER, api(straight), VEXA_FILTER_POINT),
              VEXA_ERROR_NONE);
    ASSERT_EQ(vexa_finish(), VEXA_ERROR_NONE);
    for (int x = 0; x < 4; ++x) {
        const std::uint32_t c = coverages[x];
        std::uint32_t expected = 0;
        if (c == 0) {
            expected = target;
        } else if (c == 255) {
            // The sum cannot carry into the next channel: a premultiplied value is at most a, and
            // the target's share at most 255 - a.
            for (int shift = 0; shift < 32; shift += 8)
                expected |= (((colour >> shift) & 0xFF) + div255(((target >> shift) & 0xFF) * (255 - a))) << shift;
        } else {
            // For c = 100, k = 255 - 78 = 177 and red is (141 x 100 + 80 x 177) / 255 = 111. Both
            // products are added before the one rounding; rounding them apart could shift the
            // result by one.
            const std::uint32_t k = 255 - div255(c * a);
            for (int shift = 0; shift < 32; shift += 8)
                expected |= div255(((colour >> shift) & 0xFF) * c + ((target >> shift) & 0xFF) * k) << shift;
        }
        EXPECT_EQ(image.pixel(x, 0), expected) << "coverage " << c;
    }
}

} // namespace
