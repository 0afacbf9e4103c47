/*
 * Checks run-length decoding and the callbacks that blend decoded pixels into a destination. A
 * small encoder and a seeded image generator supply the input; decompressRle walks the packets and
 * hands runs and literals to a pair of callbacks, with a user pointer carrying their state. The
 * decoder tests pass a Recorder that stores and counts pixels, while the blending tests pass
 * RleBlendData and compare the destination with a per-pixel reference function. The last test goes
 * through blendRleImage, which chooses the callbacks itself.
 */
#include "runtime/raster/rle_decoder.h"
#include "runtime/raster/rle_row_callbacks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

using namespace Oru;
using namespace Oru::Private::Graphics;

namespace {

// Encodes pixels (row after row, no padding) into packets that freely cross
// row ends, choosing runs where neighbours repeat.
std::vector<std::uint8_t> encode(const std::vector<std::uint32_t> &pixels, int pixelSize)
{
    // A packet starts with a header byte whose low seven bits hold the pixel count minus one. With
    // the top bit set, one pixel follows and is repeated; with it clear, that many separate pixels
    // follow.
    std::vector<std::uint8_t> out;
    auto put = [&](std::uint32_t p) {
        // Pixels are written low byte first. With three bytes the alpha is dropped, so such images
        // must be opaque to compare equal after decoding.
        for (int b = 0; b < pixelSize; ++b)
            out.push_back(std::uint8_t(p >> (8 * b)));
    };
    std::size_t i = 0;
    while (i < pixels.size()) {
        std::size_t run = 1;
        // The count minus one has to fit in seven bits, so a packet covers at most 128 pixels.
        while (i + run < pixels.size() && run < 128 && pixels[i + run] == pixels[i])
            ++run;
        // A lone pixel is left to the literal branch, so this encoder emits no runs of length one.
        if (run >= 2) {
            out.push_back(std::uint8_t(0x80 | (run - 1)));
            put(pixels[i]);
            i += run;
            continue;
        }
        std::size_t lit = 1;
        // The literal ends before a pixel that equals its successor, leaving that pair for a run.
        // For A B C C it takes A and B, and the next packet is a run of two. The last pixel of the
        // image has no successor and is taken.
        while (i + lit < pixels.size() && lit < 128 &&
               !(i + lit + 1 < pixels.size() && pixels[i + lit] == pixels[i + lit + 1]))
            ++lit;
        out.push_back(std::uint8_t(lit - 1));
        for (std::size_t k = 0; k < lit; ++k)
            put(pixels[i + k]);
        i += lit;
    }
    return out;
}

// Records decoded pixels into a w x h grid, failing on anything outside it.
struct Recorder {
    int w = 0, h = 0, pixelSize = 4;
    std::vector<std::uint32_t> grid;
    // Write counts per pixel, which let a test tell a pixel that was missed or delivered twice
    // from one that was decoded correctly.
    std::vector<int> writes;

    // The assertions return from put when they fail, so a position outside the grid is reported
    // and not written.
    void put(int x, int row, std::uint32_t v)
    {
        ASSERT_GE(x, 0);
        ASSERT_LT(x, w);
        ASSERT_GE(row, 0);
        ASSERT_LT(row, h);
        grid[row * w + x] = v;
        ++writes[row * w + x];
    }
    // Static, with the object passed as the user pointer, because the decoder takes plain function
    // pointers.
    static void run(int x, int row, std::uint32_t value, int count, void *ud)
    {
        auto *r = static_cast<Recorder *>(ud);
        for (int i = 0; i < count; ++i)
            r->put(x + i, row, value);
    }
    static void literal(int x, int row, const std::uint8_t *pixels, int count, void *ud)
    {
        auto *r = static_cast<Recorder *>(ud);
        // Literal pixels arrive as encoded bytes, unlike run values, so they have to be stepped
        // through by pixelSize and widened here.
        for (int i = 0; i < count; ++i)
            r->put(x + i, row, readRlePixel(pixels + i * r->pixelSize, r->pixelSize));
    }
};

// The encoded stream copied to the very end of its own allocation, so that
// AddressSanitizer reports any read past the last byte.
std::unique_ptr<std::uint8_t[]> atEndOfAllocation(const std::vector<std::uint8_t> &data)
{
    // Sized exactly to the data, because a vector's spare capacity could hide a read past the end.
    auto block = std::make_unique<std::uint8_t[]>(data.size());
    // An empty vector may return a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (!data.empty())
        std::memcpy(block.get(), data.data(), data.size());
    return block;
}

std::vector<std::uint32_t> makeImage(int width, int height, int pixelSize, unsigned seed)
{
    // The generator's sequence is fixed by the standard, so a seed gives the same image on each
    // run and a failure can be repeated.
    std::mt19937 rng(seed);
    std::vector<std::uint32_t> pixels(std::size_t(width) * height);
    std::uint32_t current = 0xFF000000u;
    for (auto &p : pixels) {
        // The colour changes for about one pixel in three, which gives a mix of runs and literals.
        // Setting the low alpha bit keeps alpha above zero.
        if (rng() % 3 == 0)
            current = rng() | 0x01000000u;
        // Three-byte pixels decode with alpha 0xFF, so the source image needs the same alpha to
        // compare equal.
        if (pixelSize == 3)
            current |= 0xFF000000u;
        p = current;
    }
    return pixels;
}

} // namespace

TEST(RleDecoder, EverySubRectangleEqualsTheFullImage)
{
    // A 9 by 5 image has 45 column spans and 15 row spans, so 675 rectangles are decoded for each
    // of the six images. Small sizes keep this exhaustive search affordable while packets still
    // start and end at many places relative to the rectangle.
    const int width = 9, height = 5;
    for (int pixelSize : {4, 3}) {
        const PixelFormat format = pixelSize == 4 ? PixelFormat_RLE_ARGB32_Premultiplied : PixelFormat_RLE_RGB888;
        for (unsigned seed = 1; seed <= 3; ++seed) {
            const auto image = makeImage(width, height, pixelSize, seed);
            const auto encoded = encode(image, pixelSize);
            const auto data = atEndOfAllocation(encoded);
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    for (int h = 1; y + h <= height; ++h)
                        for (int w = 1; x + w <= width; ++w) {
                            // The grid is only as large as the rectangle, which requires callbacks
                            // to receive positions relative to its top-left corner and not to the
                            // image.
                            Recorder r{w, h, pixelSize, std::vector<std::uint32_t>(w * h, 0xDEADBEEF),
                                       std::vector<int>(w * h, 0)};
                            ASSERT_TRUE(decompressRle(data.get(), encoded.size(), format, x, y, width, w, h,
                                                      Recorder::run, Recorder::literal, &r));
                            for (int row = 0; row < h; ++row)
                                for (int col = 0; col < w; ++col) {
                                    // Exactly one write per pixel: overlapping packets would blend
                                    // a translucent pixel twice even though a plain copy would
                                    // look right.
                                    ASSERT_EQ(r.writes[row * w + col], 1);
                                    ASSERT_EQ(r.grid[row * w + col], image[(y + row) * width + x + col])
                                        << x << "," << y << " " << w << "x" << h;
                                }
                        }
        }
    }
}

TEST(RleDecoder, RunAndLiteralPacketsExpandAsStored)
{
    // 0x85: a run of six; 0x02: a literal of three.
    const std::vector<std::uint8_t> encoded = {0x85, 0x44, 0x33, 0x22, 0x11, 0x02, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0};
    // The run's pixel bytes 44 33 22 11 are low byte first and give 0x11223344. Six pixels plus
    // the three literals fill the nine columns.
    const auto data = atEndOfAllocation(encoded);
    Recorder r{9, 1, 4, std::vector<std::uint32_t>(9), std::vector<int>(9)};
    ASSERT_TRUE(decompressRle(data.get(), encoded.size(), PixelFormat_RLE_ARGB32_Premultiplied, 0, 0, 9, 9, 1,
                              Recorder::run, Recorder::literal, &r));
    const std::vector<std::uint32_t> expected = {
        0x11223344u, 0x11223344u, 0x11223344u, 0x11223344u, 0x11223344u, 0x11223344u, 1, 2, 3};
    EXPECT_EQ(r.grid, expected);
}

TEST(RleDecoder, ThreeBytePixelsAreBlueGreenRed)
{
    // Header 0x80 is a run of one pixel, a valid packet that encode() does not produce.
    const std::vector<std::uint8_t> encoded = {0x80, 0x10, 0x20, 0x30};
    const auto data = atEndOfAllocation(encoded);
    Recorder r{1, 1, 3, std::vector<std::uint32_t>(1), std::vector<int>(1)};
    ASSERT_TRUE(decompressRle(data.get(), encoded.size(), PixelFormat_RLE_RGB888, 0, 0, 1, 1, 1, Recorder::run,
                              Recorder::literal, &r));
    EXPECT_EQ(r.grid[0], 0xFF302010u);
}

TEST(RleDecoder, RunCrossingARowEndContinuesAtTheNextRow)
{
    // One run of 6 over rows of 4: row 0 gets 4, row 1 its first 2.
    const std::vector<std::uint8_t> encoded = {0x85, 7, 0, 0, 0xFF, 0x01, 8, 0, 0, 0xFF, 9, 0, 0, 0xFF};
    const auto data = atEndOfAllocation(encoded);
    Recorder r{4, 2, 4, std::vector<std::uint32_t>(8), std::vector<int>(8)};
    ASSERT_TRUE(decompressRle(data.get(), encoded.size(), PixelFormat_RLE_ARGB32_Premultiplied, 0, 0, 4, 4, 2,
                              Recorder::run, Recorder::literal, &r));
    // Row 1 starts at grid index 4. The run supplies its first two pixels, and the literal of two,
    // header 0x01, supplies the rest.
    EXPECT_EQ(r.grid[4], 0xFF000007u);
    EXPECT_EQ(r.grid[5], 0xFF000007u);
    EXPECT_EQ(r.grid[6], 0xFF000008u);
    EXPECT_EQ(r.grid[7], 0xFF000009u);
}

// An empty rectangle counts as success with no callback, while a rectangle outside the image or a
// stream that ends early returns false.
TEST(RleDecoder, BadRequestsAndShortDataDecodeNothingUnsafe)
{
    const auto image = makeImage(6, 4, 4, 7);
    const auto encoded = encode(image, 4);
    Recorder r{6, 4, 4, std::vector<std::uint32_t>(24), std::vector<int>(24)};
    auto fail = [](int, int, std::uint32_t, int, void *) { FAIL() << "callback for an empty request"; };
    auto failLiteral = [](int, int, const std::uint8_t *, int, void *) { FAIL() << "callback for an empty request"; };
    EXPECT_TRUE(decompressRle(encoded.data(), encoded.size(), PixelFormat_RLE_ARGB32_Premultiplied, 0, 0, 6, 0, 4, fail,
                              failLiteral, nullptr));
    EXPECT_TRUE(decompressRle(encoded.data(), encoded.size(), PixelFormat_RLE_ARGB32_Premultiplied, 0, 0, 6, -3, 4,
                              fail, failLiteral, nullptr));
    EXPECT_TRUE(decompressRle(encoded.data(), encoded.size(), PixelFormat_RLE_ARGB32_Premultiplied, 0, 0, 6, 4, 0, fail,
                              failLiteral, nullptr));
    // Columns 4 to 6 are requested but the image is only 6 wide, so the request is refused before
    // any pixel is delivered.
    EXPECT_FALSE(decompressRle(encoded.data(), encoded.size(), PixelFormat_RLE_ARGB32_Premultiplied, 4, 0, 6, 3, 1,
                               fail, failLiteral, nullptr));
    // Every truncation of the stream is refused without reading past its end.
    for (std::size_t size = 0; size < encoded.size(); ++size) {
        std::vector<std::uint8_t> part(encoded.begin(), encoded.begin() + static_cast<std::ptrdiff_t>(size));
        const auto data = atEndOfAllocation(part);
        std::fill(r.writes.begin(), r.writes.end(), 0);
        // The Recorder is passed here because pixels decoded before the cut may still be
        // delivered. The test checks the result and, through put, that any such pixel lies in the
        // grid.
        EXPECT_FALSE(decompressRle(data.get(), size, PixelFormat_RLE_ARGB32_Premultiplied, 0, 0, 6, 6, 4, Recorder::run,
                                   Recorder::literal, &r));
    }
}

namespace {

// One pair of run and literal callbacks with the pixel sizes they serve. Both callbacks must give
// the same result as the reference, since the encoder decides which one a pixel goes through.
struct CallbackCase {
    const char *name;
    RleRunCallback run;
    RleLiteralCallback literal;
    int pixelSize;
    int destBytes;
    // Opacity from 0 to 256, where 256 means no fading.
    int constAlpha;
    // Reference: the new destination pixel from the source word and old destination.
    std::uint32_t (*reference)(std::uint32_t s, std::uint32_t d, int constAlpha);
};

std::uint32_t scaled(std::uint32_t s, int constAlpha)
{
    // Maps the 256-based opacity to a 255-based factor, rounding down: 128 becomes 128 * 255 >> 8
    // = 127. Full opacity skips the multiplication.
    return constAlpha == 256 ? s : BYTE_MUL_MAYBE_INLINE(s, std::uint32_t(constAlpha) * 255 >> 8);
}
std::uint32_t on32(std::uint32_t s, std::uint32_t d, int ca)
{
    // Fading comes first, so the destination's share is computed from the faded alpha: an opaque
    // pixel at opacity 128 has alpha 127 and leaves the destination a weight of 128.
    s = scaled(s, ca);
    return s + BYTE_MUL_MAYBE_INLINE(d, 255 - (s >> 24));
}
std::uint32_t copy32(std::uint32_t s, std::uint32_t, int)
{
    return s;
}
std::uint32_t on4444(std::uint32_t s, std::uint32_t d, int ca)
{
    s = scaled(s, ca);
    // The destination factor uses only the top four alpha bits: alpha 0x80 gives 8 and leaves a
    // factor of 7.
    return std::uint16_t(pack4444(s) + MUL4(d, 15 - (s >> 28)));
}
std::uint32_t copy4444(std::uint32_t s, std::uint32_t, int)
{
    return pack4444(s);
}
std::uint32_t on565(std::uint32_t s, std::uint32_t d, int ca)
{
    s = scaled(s, ca);
    // The opaque shortcut needs full opacity. At 255 the factor is already 254, so a faded source
    // cannot reach alpha 255.
    if (ca == 256 && (s >> 24) == 255)
        return pack565(s);
    if (ca == 256 && (s >> 24) == 0)
        return d;
    return pack565(s + BYTE_MUL_MAYBE_INLINE(expand565(d), 255 - (s >> 24)));
}
std::uint32_t copy565(std::uint32_t s, std::uint32_t, int)
{
    return pack565(s);
}

// In the templates, the first argument is 1 for faded cases; the second, on literal callbacks, is
// 1 for four-byte and 0 for three-byte pixels. Runs need no such flag because their value arrives
// decoded, so faded RGB888 shares the ARGB32 run callbacks. Unfaded RGB888 is opaque and has its
// own callbacks that copy. Opacity 1 in the last entry scales to a factor of 0.
const CallbackCase callbackCases[] = {
    {"argb32 on 32", blend_rle_argb32_on_argb32_rle<0>, blend_rle_on_argb32_raw<0, 1>, 4, 4, 256, on32},
    {"argb32 on 32 faded", blend_rle_argb32_on_argb32_rle<1>, blend_rle_on_argb32_raw<1, 1>, 4, 4, 128, on32},
    {"rgb888 on 32", blend_rle_rgb888_on_rgb32_rle, blend_rle_rgb888_on_rgb32_raw, 3, 4, 256, copy32},
    {"rgb888 on 32 faded", blend_rle_argb32_on_argb32_rle<1>, blend_rle_on_argb32_raw<1, 0>, 3, 4, 77, on32},
    {"argb32 on 4444", blend_rle_argb32_on_argb16_rle<0>, blend_rle_on_argb16_raw<0, 1>, 4, 2, 256, on4444},
    {"argb32 on 4444 faded", blend_rle_argb32_on_argb16_rle<1>, blend_rle_on_argb16_raw<1, 1>, 4, 2, 200, on4444},
    {"rgb888 on 4444", blend_rle_rgb888_on_argb16_rle, blend_rle_rgb888_on_argb16_raw, 3, 2, 256, copy4444},
    {"rgb888 on 4444 faded", blend_rle_argb32_on_argb16_rle<1>, blend_rle_on_argb16_raw<1, 0>, 3, 2, 128, on4444},
    {"argb32 on 565", blend_rle_argb32_on_rgb16_rle<0>, blend_rle_on_rgb16_raw<0, 1>, 4, 2, 256, on565},
    {"argb32 on 565 faded", blend_rle_argb32_on_rgb16_rle<1>, blend_rle_on_rgb16_raw<1, 1>, 4, 2, 128, on565},
    {"rgb888 on 565", blend_rle_rgb888_on_rgb16_rle, blend_rle_rgb888_on_rgb16_raw, 3, 2, 256, copy565},
    {"rgb888 on 565 faded", blend_rle_argb32_on_rgb16_rle<1>, blend_rle_on_rgb16_raw<1, 0>, 3, 2, 1, on565},
};

} // namespace

TEST(RleRowCallbacks, DecodedImageBlendsLikeThePerPixelRule)
{
    // The rectangle leaves unused image pixels on all four sides, so packets have to be clipped at
    // both ends. The destination lines are 10 pixels long, and the four beyond the width act as
    // guards.
    const int width = 8, height = 4, x = 1, y = 1, w = 6, h = 2, stride = 10;
    for (const CallbackCase &c : callbackCases) {
        std::vector<std::uint32_t> image = makeImage(width, height, c.pixelSize, 11);
        // Valid premultiplied words: channels at most alpha, including alpha 0 and 255.
        for (std::size_t i = 0; i < image.size(); ++i) {
            const std::uint32_t a = c.pixelSize == 3 ? 255 : (i % 5 == 0 ? 0 : i % 5 == 1 ? 255 : (image[i] >> 24));
            const std::uint32_t rgb = image[i] & 0x00FFFFFFu;
            // Blending adds the source to the reduced destination without clamping, so a channel
            // above alpha would overflow: 0xFF at alpha 0x80 plus up to 127 exceeds 255.
            image[i] = premultiplyPixel((a << 24) | rgb);
        }
        // Encoded only after the alphas are changed, since that step splits some of the repeats.
        const auto encoded = encode(image, c.pixelSize);
        std::vector<std::uint8_t> dest(stride * c.destBytes * h);
        for (std::size_t i = 0; i < dest.size(); ++i)
            dest[i] = std::uint8_t(i * 37 + 11);
        const std::vector<std::uint8_t> before = dest;
        RleBlendData data{dest.data(), stride * c.destBytes, c.constAlpha};
        const PixelFormat format = c.pixelSize == 4 ? PixelFormat_RLE_ARGB32_Premultiplied : PixelFormat_RLE_RGB888;
        ASSERT_TRUE(decompressRle(encoded.data(), encoded.size(), format, x, y, width, w, h, c.run, c.literal, &data));
        for (int row = 0; row < h; ++row)
            for (int col = 0; col < stride; ++col) {
                const std::size_t at = std::size_t(row * stride + col) * c.destBytes;
                // Cleared first because a 16-bit pixel fills only the low half of the word.
                std::uint32_t old = 0, now = 0;
                std::memcpy(&old, &before[at], c.destBytes);
                std::memcpy(&now, &dest[at], c.destBytes);
                // Columns from w on lie beyond the rectangle and must keep their old bytes.
                const std::uint32_t expected = col < w
                                                   ? c.reference(image[(y + row) * width + x + col], old, c.constAlpha)
                                                   : old;
                ASSERT_EQ(now, expected) << c.name << " at " << col << "," << row;
            }
    }
}

TEST(RleRowCallbacks, HalfOpacityOnAnOpaqueRunKeepsHalfTheDestination)
{
    std::uint32_t dest = 0xFF0000FFu;
    RleBlendData data{reinterpret_cast<std::uint8_t *>(&dest), 4, 128};
    blend_rle_argb32_on_argb32_rle<1>(0, 0, 0xFFFF0000u, 1, &data);
    // Opacity 128 gives a factor of 127, so red and alpha become 0x7F and the destination is
    // weighted by 255 - 127 = 128.
    EXPECT_EQ(dest, 0x7F7F0000u + BYTE_MUL_MAYBE_INLINE(0xFF0000FFu, 128));
}

#include "runtime/raster/rle_image_blend.h"

TEST(RleImageBlend, PicksTheCallbacksByFormatAndOpacity)
{
    const int width = 5, height = 3;
    std::vector<std::uint32_t> pixels = makeImage(width, height, 3, 21);
    const auto encoded = encode(pixels, 3);
    const RleImage image{encoded.data(), encoded.size(), PixelFormat_RLE_RGB888, width};
    struct Case {
        PixelFormat dest;
        int bytes;
        int opacity;
        std::uint32_t (*reference)(std::uint32_t, std::uint32_t, int);
    } cases[] = {
        {PixelFormat_ARGB32_Premultiplied, 4, 256, copy32},
        {PixelFormat_RGB32, 4, 100, on32},
        {PixelFormat_ARGB4444_Premultiplied, 2, 256, copy4444},
        {PixelFormat_ARGB4444_Premultiplied, 2, 30, on4444},
        {PixelFormat_RGB565, 2, 256, copy565},
        {PixelFormat_RGB565, 2, 255, on565},
    };
    for (const Case &c : cases) {
        std::vector<std::uint8_t> dest(std::size_t(4 * 2) * c.bytes, 0x5A);
        const auto before = dest;
        // Columns 1 to 4 and rows 1 to 2 reach the right and bottom edges of the 5 by 3 image.
        ASSERT_TRUE(blendRleImage(dest.data(), 4 * c.bytes, c.dest, image, 1, 1, 4, 2, c.opacity));
        for (int row = 0; row < 2; ++row)
            for (int col = 0; col < 4; ++col) {
                std::uint32_t old = 0, now = 0;
                std::memcpy(&old, &before[(row * 4 + col) * c.bytes], c.bytes);
                std::memcpy(&now, &dest[(row * 4 + col) * c.bytes], c.bytes);
                ASSERT_EQ(now, c.reference(pixels[(1 + row) * width + 1 + col], old, c.opacity)) << int(c.dest);
            }
    }
    std::vector<std::uint8_t> dest(64, 0x11);
    // Opacity 0 succeeds without touching the destination.
    EXPECT_TRUE(blendRleImage(dest.data(), 16, PixelFormat_ARGB32_Premultiplied, image, 0, 0, 4, 2, 0));
    EXPECT_EQ(dest, std::vector<std::uint8_t>(64, 0x11));
    // RGB888 is accepted as an image format but refused as a destination.
    EXPECT_FALSE(blendRleImage(dest.data(), 12, PixelFormat_RGB888, image, 0, 0, 4, 2, 256));
}
