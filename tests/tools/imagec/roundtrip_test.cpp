// Images compiled by imagec at build time, read back through the runtime:
// every format must give back exactly the pixels the PNG holds, in that
// format's precision.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "imagec_roundtrip_tests_images.h"
#include "runtime/images/assetsegment.h"
#include "runtime/images/findimage.h"
#include "runtime/images/resourcecache.h"
#include "runtime/images/texturelayout.h"
#include "runtime/platforminterface/alignedalloc.h"
#include "runtime/platforminterface/orumalloc.h"
#include "runtime/platforminterface/rgba32.h"
#include "runtime/raster/rle_decoder.h"
#include "tests/runtime/support/testplatform.h"
#include "tools/imagec/pngreader.h"

namespace {

using namespace Oru;
using namespace Oru::Private;
using PlatformInterface::MemoryAllocator;
using PlatformInterface::Rgba32;

// A failed read is recorded as a test failure but does not stop the caller, since a function
// returning a value cannot use the ASSERT macros.
Quiver::ImageCompiler::Picture load(const char *name)
{
    Quiver::ImageCompiler::Picture picture;
    std::string error;
    EXPECT_TRUE(Quiver::ImageCompiler::readPng(std::string(IMAGEC_TEST_DATA) + "/" + name, picture, error)) << error;
    return picture;
}

// Uses the runtime's own premultiplication, so expected values round the same way as the runtime
// does.
std::uint32_t premultiply(std::uint32_t argb)
{
    return Rgba32(argb).premultiplied().value;
}

// Gives the 8-bit value a channel has after being stored in fewer bits. For v = 0x88 and 5 bits,
// top is 17; 17 << 3 gives 0x88 and 17 >> 2 gives 4, together 0x8C.
std::uint32_t channelBits(std::uint32_t v, int bits)
{
    // The top bits of the channel, widened again by repeating them.
    const std::uint32_t top = v >> (8 - bits);
    std::uint32_t out = 0;
    // Each pass places the kept bits one width further down, until a copy would fall wholly below
    // bit 0. With 3 bits the shifts are 5, 2 and -1.
    for (int shift = 8 - bits; shift > -bits; shift -= bits)
        out |= shift >= 0 ? top << shift : top >> -shift;
    return out & 0xFF;
}

// Applies channelBits to an ARGB pixel with the given number of bits per channel. An alpha width
// of 0 stands for a format without alpha, which reads back opaque.
std::uint32_t quantized(std::uint32_t argb, int a, int r, int g, int b)
{
    const std::uint32_t alpha = a ? channelBits(argb >> 24, a) : 0xFF;
    return alpha << 24 | channelBits((argb >> 16) & 0xFF, r) << 16 | channelBits((argb >> 8) & 0xFF, g) << 8 |
           channelBits(argb & 0xFF, b);
}

// Blue has two bits in RGB332; the pipeline widens it by 85 steps.
std::uint32_t quantized332(std::uint32_t argb)
{
    // The upper two bits of blue give 0 to 3, hence 0, 85, 170 or 255: a blue of 200 becomes 3 *
    // 85 = 255. The blue from quantized() is masked away, so its width of 8 has no effect.
    return (quantized(argb, 0, 3, 3, 8) & 0xFFFFFF00u) | ((argb & 0xFF) >> 6) * 85;
}

// Points the runtime at the image tables generated for this test and offers two ways to read a
// texture back: fetched() for plain formats and decodedRle() for run-length encoded ones. Both
// return one value per pixel, row by row, so the result can be compared directly with expected().
class RoundTrip : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Testing::TestPlatform::instance().reset();
        // Set before a test body runs, because the tests find their images by path; TearDown
        // clears this global again.
        oxrImageLookup = &roundtrip::oxrImageLookupTables;
    }
    void TearDown() override { oxrImageLookup = nullptr; }

    // The reference stays valid after the local image handle is gone, because the raster buffers
    // are global objects in the generated source. A missing buffer, or one with more or fewer than
    // one texture, gives a static empty texture instead, so callers never hold a dangling
    // reference.
    const Texture &textureOf(const char *path)
    {
        const SharedImage image = findImageForString(String(path));
        const RasterBuffer *buffer = image.rasterBuffer();
        EXPECT_NE(buffer, nullptr) << path;
        static const Texture none{};
        if (!buffer || buffer->textureCount != 1)
            return none;
        return buffer->textures[0];
    }

    // The texture's pixels as the CPU pipeline fetches them (ARGB32 premultiplied).
    std::vector<std::uint32_t> fetched(const Texture &t)
    {
        const TextureLayout layout = getTextureLayout(static_cast<PixelFormat>(t.format));
        EXPECT_NE(layout.fetch, nullptr);
        std::vector<std::uint32_t> out;
        if (!layout.fetch)
            return out;
        std::vector<std::uint32_t> row(std::size_t(t.width));
        // For an image loaded through a cache, this call is what brings the pixels into the cache.
        const std::uint8_t *bits = t.bits();
        for (int y = 0; y < t.height; ++y) {
            // The pixels are taken from the returned pointer and not from row, which is merely
            // offered to fetch as working space.
            const std::uint32_t *p = layout.fetch(row.data(), bits + y * t.bytesPerLine, 0, t.width);
            out.insert(out.end(), p, p + t.width);
        }
        return out;
    }

    // Unpacks a whole texture through the runtime's decoder, which reports pixels in pieces to two
    // callbacks. The callbacks capture nothing; the output picture reaches them through the user
    // pointer.
    std::vector<std::uint32_t> decodedRle(const Texture &t)
    {
        // Pixels start as 0xDEADBEEF, so one the decoder never reports shows up as a difference
        // instead of passing as transparent black.
        struct Output {
            std::vector<std::uint32_t> pixels;
            int width;
            int pixelSize;
        } out{std::vector<std::uint32_t>(std::size_t(t.width) * t.height, 0xDEADBEEF), t.width,
              Graphics::rlePixelSize(static_cast<PixelFormat>(t.format))};
        // A run arrives as one value already in 32 bits, to be repeated count times.
        auto run = [](int x, int row, std::uint32_t value, int count, void *user) {
            auto *o = static_cast<Output *>(user);
            for (int i = 0; i < count; ++i)
                o->pixels[std::size_t(row) * o->width + x + i] = value;
        };
        // A literal arrives as stored bytes, pixelSize for each pixel, and still has to be
        // converted by readRlePixel.
        auto literal = [](int x, int row, const std::uint8_t *pixels, int count, void *user) {
            auto *o = static_cast<Output *>(user);
            for (int i = 0; i < count; ++i)
                o->pixels[std::size_t(row) * o->width + x + i] = Graphics::readRlePixel(pixels + i * o->pixelSize,
                                                                                        o->pixelSize);
        };
        // bytesPerLine describes the unpacked line; the length of the packed data is in dataSize.
        EXPECT_EQ(t.bytesPerLine, t.width * out.pixelSize);
        EXPECT_TRUE(Graphics::decompressRle(t.bits(), t.dataSize, static_cast<PixelFormat>(t.format), 0, 0, t.width,
                                            t.width, t.height, run, literal, &out));
        return out.pixels;
    }

    // Applies convert to the PNG's pixels in order, giving what the texture should read back as.
    static std::vector<std::uint32_t> expected(const Quiver::ImageCompiler::Picture &p,
                                               std::uint32_t (*convert)(std::uint32_t))
    {
        std::vector<std::uint32_t> out;
        for (std::uint32_t v : p.pixels)
            out.push_back(convert(v));
        return out;
    }
};

// An image compiled from file, the format it must be stored in, and the function that turns a PNG
// pixel into the value read back.
struct FormatCase {
    const char *path;
    const char *file;
    int format;
    std::uint32_t (*expect)(std::uint32_t);
};

TEST_F(RoundTrip, PlainFormatsReadBackThePngPixels)
{
    // Fetching gives premultiplied pixels whatever the storage, so the first two cases expect the
    // same values. ARGB4444 is cut to four bits before premultiplying, because it is stored
    // unpremultiplied; the other order would round differently.
    const FormatCase cases[] = {
        {"images/argb32.png", "translucent.png", 0, premultiply},
        {"images/argb32pm.png", "translucent.png", 1, premultiply},
        {"images/rgb32.png", "opaque.png", 2, [](std::uint32_t v) { return v; }},
        {"images/rgb565.png", "opaque.png", 4, [](std::uint32_t v) { return quantized(v, 0, 5, 6, 5); }},
        {"images/argb4444.png", "translucent.png", 7,
         [](std::uint32_t v) { return premultiply(quantized(v, 4, 4, 4, 4)); }},
        {"images/rgb332.png", "opaque.png", 9, quantized332},
    };
    for (const FormatCase &c : cases) {
        SCOPED_TRACE(c.path);
        const auto picture = load(c.file);
        const Texture &t = textureOf(c.path);
        EXPECT_EQ(t.format, c.format);
        EXPECT_EQ(t.width, picture.width);
        EXPECT_EQ(t.height, picture.height);
        // Lines carry no padding: opaque.png is 11 pixels wide and takes 11 * 16 / 8 = 22 bytes
        // per line as RGB565.
        EXPECT_EQ(t.bytesPerLine,
                  picture.width * getTextureLayout(static_cast<PixelFormat>(c.format)).bitsPerPixel / 8);
        EXPECT_EQ(fetched(t), expected(picture, c.expect));
    }
}

// Compares the stored 16-bit words themselves, so an error in packing cannot be hidden by the
// widening done when fetching.
TEST_F(RoundTrip, PremultipliedArgb4444KeepsTheNibblesOfThePremultipliedPixel)
{
    const auto picture = load("translucent.png");
    const Texture &t = textureOf("images/argb4444pm.png");
    ASSERT_EQ(t.format, PixelFormat_ARGB4444_Premultiplied);
    for (int i = 0; i < picture.width * picture.height; ++i) {
        std::uint16_t stored;
        // Copied out because the byte pointer promises no alignment for a 16-bit read. The running
        // index i works across rows because lines have no padding.
        std::memcpy(&stored, t.bits() + 2 * i, 2);
        const std::uint32_t pm = premultiply(picture.pixels[std::size_t(i)]);
        // Keeps the upper four bits of each channel: 0x80402010 becomes 0x8421.
        const std::uint16_t want = static_cast<std::uint16_t>((pm >> 28) << 12 | ((pm >> 20) & 0xF) << 8 |
                                                              ((pm >> 12) & 0xF) << 4 | ((pm >> 4) & 0xF));
        ASSERT_EQ(stored, want) << "pixel " << i;
    }
}

TEST_F(RoundTrip, AlphaMapsKeepTheAlphaAndTheirColour)
{
    const auto picture = load("translucent.png");
    const SharedImage image = findImageForString(String("images/alpha8.png"));
    ASSERT_NE(image.rasterBuffer(), nullptr);
    // An alpha map stores no colour per pixel; the one colour for the whole image is kept in the
    // raster buffer.
    EXPECT_EQ(image.rasterBuffer()->color, 0xFF0080FFu);
    const Texture &a8 = textureOf("images/alpha8.png");
    const Texture &a1 = textureOf("images/alpha1.png");
    ASSERT_EQ(a8.format, PixelFormat_Alpha8);
    ASSERT_EQ(a1.format, PixelFormat_Alpha1);
    // Rounded up to whole bytes, so ten pixels take two.
    EXPECT_EQ(a1.bytesPerLine, (picture.width + 7) / 8);
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            const std::uint32_t alpha = picture.pixels[std::size_t(y * picture.width + x)] >> 24;
            EXPECT_EQ(a8.bits()[y * a8.bytesPerLine + x], alpha);
            // The leftmost pixel is in the highest bit: x = 10 is bit 5 of the second byte.
            const bool bit = (a1.bits()[y * a1.bytesPerLine + x / 8] >> (7 - x % 8)) & 1;
            // Alpha 127 gives a clear bit, 128 a set one.
            EXPECT_EQ(bit, alpha >= 128) << x << "," << y;
        }
    }
}

TEST_F(RoundTrip, RunLengthEncodedImagesDecodeToThePngPixels)
{
    // runs.png is stored both with and without alpha. Format 13 has no room for alpha, so its
    // pixels are expected with alpha forced to 0xFF.
    const FormatCase cases[] = {
        {"images/rle-translucent.png", "translucent.png", 11, premultiply},
        {"images/rle-opaque.png", "opaque.png", 13, [](std::uint32_t v) { return v; }},
        {"images/rle-runs.png", "runs.png", 11, premultiply},
        {"images/rle-runs24.png", "runs.png", 13, [](std::uint32_t v) { return 0xFF000000u | v; }},
    };
    for (const FormatCase &c : cases) {
        SCOPED_TRACE(c.path);
        const auto picture = load(c.file);
        const Texture &t = textureOf(c.path);
        EXPECT_EQ(t.format, c.format);
        EXPECT_EQ(decodedRle(t), expected(picture, c.expect));
    }
    // The runs compress.
    const Texture &runs = textureOf("images/rle-runs.png");
    // Compared with half of what the picture would take at four bytes per pixel.
    EXPECT_LT(runs.dataSize, std::uint32_t(runs.width * runs.height * 4 / 2));
}

TEST_F(RoundTrip, TrimmedImagesKeepTheirSizeAndStoreOnlyTheVisiblePart)
{
    const auto picture = load("framed.png");
    // Both corners belong to the rectangle: columns 3 to 8 and rows 2 to 5 make 6 x 4 = 24 stored
    // pixels out of 12 x 9.
    const PlatformInterface::Rect visible(3, 2, 8, 5);
    const auto visiblePixels = [&](std::uint32_t (*convert)(std::uint32_t)) {
        std::vector<std::uint32_t> out;
        for (int y = visible.y1; y <= visible.y2; ++y)
            for (int x = visible.x1; x <= visible.x2; ++x)
                out.push_back(convert(picture.pixels[std::size_t(y * picture.width + x)]));
        return out;
    };
    // Must come before the lookups, since images in the segment have usable textures only once the
    // segment is placed.
    Texture *table = placeAssetSegments(roundtrip::oxrAssetDataSegments);
    for (const char *path : {"images/trimmed.png", "images/trimmedsegment.png"}) {
        SCOPED_TRACE(path);
        const RasterBuffer *buffer = findImageForString(String(path)).rasterBuffer();
        ASSERT_NE(buffer, nullptr);
        // The image still reports its full size; just the texture's actualRect is smaller.
        EXPECT_EQ(buffer->width, 12);
        EXPECT_EQ(buffer->height, 9);
        const Texture &t = buffer->textures[0];
        EXPECT_EQ(t.actualRect(), visible);
        // The stored format decides how to read back, as the two readers do not understand each
        // other's data.
        const bool rle = t.format == PixelFormat_RLE_ARGB32_Premultiplied;
        EXPECT_EQ(rle ? decodedRle(t) : fetched(t), visiblePixels(premultiply));
    }
    // The segment's copies live for the program; this test returns them.
    for (const char *path : {"images/segment565.png", "images/segmentrle.png", "images/trimmedsegment.png"}) {
        const Texture &t = textureOf(path);
        // Memory has to go back to the allocator it came from. segmentrle.png was copied into
        // memory of another allocation type than the other two.
        const auto type = std::string(path) == "images/segmentrle.png" ? MemoryAllocator::ImageResourceCache
                                                                       : MemoryAllocator::PreloadedImageData;
        PlatformInterface::memutil_aligned_free(const_cast<std::uint8_t *>(t.data),
                                                Testing::TestPlatform::instance().memoryAllocator(type));
    }
    // Freed last, because the loop above still looks up textures of segment images.
    oru_free(table);
}

// Both generated names end in the same 46ac, so the lookup has to tell the entries apart by their
// paths. The second path also shows that the oxr:/ prefix is accepted.
TEST_F(RoundTrip, CollidingPathsEachFindTheirOwnImage)
{
    const SharedImage first = findImageForString(String("images/azsm.png"));
    const SharedImage second = findImageForString(String("oxr:/images/bbda.png"));
    EXPECT_EQ(first.rasterBuffer(), &roundtrip::oru_rasterBuffer_images_azsm_png_46ac);
    EXPECT_EQ(second.rasterBuffer(), &roundtrip::oru_rasterBuffer_images_bbda_png_46ac);
    // An unknown path gives a null image, not a neighbouring entry.
    EXPECT_TRUE(findImageForString(String("images/none.png")).isNull());
}

TEST_F(RoundTrip, ACachedImageIsLoadedIntoItsCacheOnFirstDraw)
{
    ResourceCache cache(Testing::TestPlatform::instance().memoryAllocator(MemoryAllocator::ImageResourceCache), 0,
                        PlatformInterface::RuntimeAllocationTypeInfo{1, 64 * 1024});
    ResourceCache *caches[] = {&cache};
    // The global now refers to two local objects, so it has to be cleared before the test returns.
    oruResourceCaches = {caches, 1};
    const Texture &t = textureOf("images/cached.png");
    EXPECT_EQ(t.flags & Texture::LoadThroughCache, Texture::LoadThroughCache);
    // Reading the pixels triggers the load, which the cache node and the count of 1 then confirm.
    EXPECT_EQ(fetched(t), expected(load("runs.png"), premultiply));
    EXPECT_NE(t.cacheNode, nullptr);
    EXPECT_EQ(cache.count(), 1);
    // Takes the entry out while the cache still exists, so the static texture does not keep a node
    // of a destroyed cache.
    cache.remove(cache.first());
    oruResourceCaches = {nullptr, 0};
}

TEST_F(RoundTrip, SegmentImagesArePlacedAtStartUpAndReadBack)
{
    Texture *table = placeAssetSegments(roundtrip::oxrAssetDataSegments);
    ASSERT_NE(table, nullptr);
    const std::uint8_t *segment = roundtrip::oxrAssetDataSegments[0];
    // The segment's size is stored in its bytes 4 to 7; memcpy reads it without relying on the
    // alignment of the byte array.
    const std::uint32_t size = [&] {
        std::uint32_t s;
        std::memcpy(&s, segment + 4, 4);
        return s;
    }();
    // Tells a texture still pointing into the segment from one that was copied; the end is
    // exclusive.
    auto inSegment = [&](const Texture &t) { return t.data >= segment && t.data < segment + size; };

    const Texture &copied = textureOf("images/segment565.png");
    EXPECT_FALSE(inSegment(copied));
    EXPECT_EQ(fetched(copied), expected(load("opaque.png"), [](std::uint32_t v) { return quantized(v, 0, 5, 6, 5); }));

    const Texture &stays = textureOf("images/segmentstay.png");
    // This image stays in place, so its data belongs to the segment and is not freed below.
    EXPECT_TRUE(inSegment(stays));
    EXPECT_EQ(stays.format, PixelFormat_ARGB4444_Premultiplied);

    const Texture &rle = textureOf("images/segmentrle.png");
    EXPECT_TRUE(inSegment(rle) == false) << "copied into memory of type 1";
    EXPECT_EQ(decodedRle(rle), expected(load("runs.png"), premultiply));

    // Placing the segment copied three images, including trimmedsegment.png, which this test does
    // not otherwise look at. All three copies are returned before the table.
    PlatformInterface::memutil_aligned_free(
        const_cast<std::uint8_t *>(copied.data),
        Testing::TestPlatform::instance().memoryAllocator(MemoryAllocator::PreloadedImageData));
    PlatformInterface::memutil_aligned_free(
        const_cast<std::uint8_t *>(rle.data),
        Testing::TestPlatform::instance().memoryAllocator(MemoryAllocator::ImageResourceCache));
    PlatformInterface::memutil_aligned_free(
        const_cast<std::uint8_t *>(textureOf("images/trimmedsegment.png").data),
        Testing::TestPlatform::instance().memoryAllocator(MemoryAllocator::PreloadedImageData));
    oru_free(table);
}

} // namespace
