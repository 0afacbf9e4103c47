/*
 * Builds binary asset segments in memory and checks how they are validated and placed.
 * `SegmentBuilder` turns a list of image descriptions into bytes, `AssetSegment::check()`
 * validates them, and `placeAssetSegments()` fills the raster buffers found through the lookup
 * tables and returns one texture table for all segments. The fixture installs those tables before
 * a test and frees the texture tables afterwards; pixel copies are freed by the test that caused
 * them. Damaged input is made by overwriting single words of a valid segment, so the builder's
 * offsets and the offsets in the damage cases have to agree.
 */
#include "runtime/images/assetsegment.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "runtime/images/imagelookup.h"
#include "runtime/images/resourcecache.h"
#include "runtime/platforminterface/alignedalloc.h"
#include "runtime/platforminterface/orumalloc.h"
#include "tests/runtime/images/lookuptables.h"
#include "tests/runtime/support/testheap.h"
#include "tests/runtime/support/testplatform.h"

namespace Oru::Private {
namespace {

using PlatformInterface::MemoryAllocator;

struct SegmentImage {
    std::string path;
    std::uint8_t imageFlags = 0;
    std::uint8_t textureFlags = 0;
    std::uint8_t allocationType = MemoryAllocator::PreloadedImageData;
    // Taken as one row of 4-byte pixels: 8 bytes give a width of 2 and 8 bytes per line.
    std::vector<std::uint8_t> pixels;
    // Index of an earlier image whose data this one shares, or -1.
    int sharesDataWith = -1;
};

// Lays a segment out as the asset compiler does: header, table header, image
// records, texture records, data (8-aligned), end mark.
class SegmentBuilder
{
public:
    explicit SegmentBuilder(std::vector<SegmentImage> images) : m_images(std::move(images)) {}

    std::vector<std::uint8_t> build() const
    {
        std::vector<std::uint8_t> s;
        const std::uint32_t n = std::uint32_t(m_images.size());
        put(s, AssetSegment::Magic);
        // Placeholder for the total size, patched once the end mark has been written.
        put(s, 0);
        // The segment header is three words, so the table header starts at 12 and its four words
        // end at 28, where the image records begin. An image record takes 16 bytes, which puts the
        // texture records at 28 + 16 * n: 44 for one image, 76 for three.
        put(s, 12);
        put(s, n);
        put(s, n);
        put(s, 28);
        put(s, 28 + 16 * n);
        // The record carries the path only as hash and length, so the image must be found in the
        // lookup tables by these two.
        for (const SegmentImage &i : m_images) {
            put(s, 0xFF102030);
            put16(s, imagePathHash(i.path.data(), unsigned(i.path.size())));
            put16(s, std::uint16_t(i.path.size()));
            s.push_back(i.imageFlags);
            s.push_back(i.allocationType);
            put16(s, 1);
            put16(s, std::uint16_t(i.pixels.size() / 4));
            put16(s, 1);
        }
        std::vector<std::size_t> offsetAt;
        for (const SegmentImage &i : m_images) {
            // The record starts with its data offset, which isn't known until all records are
            // written. Its position is kept so that the zero can be replaced later.
            offsetAt.push_back(s.size());
            put(s, 0);
            put(s, 0x01000000); // left margin 1
            put(s, 0);
            put(s, std::uint32_t(i.pixels.size()));
            s.push_back(i.textureFlags);
            s.push_back(0);
            put16(s, 0);
            put16(s, 0);
            put16(s, std::uint16_t(i.pixels.size() / 4));
            put16(s, 1);
            put16(s, std::uint16_t(i.pixels.size()));
            s.push_back(16);
            s.push_back(PixelFormat_ARGB32_Premultiplied);
            put16(s, 0);
        }
        std::vector<std::uint32_t> dataOffsets;
        for (std::size_t k = 0; k < m_images.size(); ++k) {
            const SegmentImage &i = m_images[k];
            std::uint32_t offset;
            if (i.sharesDataWith >= 0) {
                offset = dataOffsets[std::size_t(i.sharesDataWith)];
            } else {
                // With one image the records end at 44 + 32 = 76, and four bytes of padding move
                // the data to 80.
                while (s.size() % 8)
                    s.push_back(0);
                offset = std::uint32_t(s.size());
                s.insert(s.end(), i.pixels.begin(), i.pixels.end());
            }
            dataOffsets.push_back(offset);
            // The offset counts from the start of the segment. Indexing the vector afresh matters,
            // since the insertions above may have moved its storage.
            std::memcpy(&s[offsetAt[k]], &offset, 4);
        }
        put(s, AssetSegment::EndMark);
        // Taken after the end mark, so the size includes its 4 bytes.
        const std::uint32_t size = std::uint32_t(s.size());
        std::memcpy(&s[4], &size, 4);
        return s;
    }

private:
    // Writes the least significant byte first, whatever the byte order of the host.
    static void put(std::vector<std::uint8_t> &s, std::uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            s.push_back(std::uint8_t(v >> (8 * i)));
    }
    static void put16(std::vector<std::uint8_t> &s, std::uint16_t v)
    {
        s.push_back(std::uint8_t(v));
        s.push_back(std::uint8_t(v >> 8));
    }
    std::vector<SegmentImage> m_images;
};

void setWord(std::vector<std::uint8_t> &s, std::size_t at, std::uint32_t v)
{
    // Copies in host byte order, which matches `put()` on a little-endian machine only.
    std::memcpy(&s[at], &v, 4);
}

class AssetSegments : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Testing::TestPlatform::instance().reset();
        tables.install();
    }
    void TearDown() override
    {
        for (Texture *t : tablesToFree)
            oru_free(t);
        // A test may have pointed this at an array on its own stack, which no longer exists here.
        oruResourceCaches = {nullptr, 0};
    }
    Texture *place(std::vector<const std::uint8_t *> segments)
    {
        // The list ends with a null pointer, as `placeAssetSegments()` is given no count.
        segments.push_back(nullptr);
        Texture *t = placeAssetSegments(segments.data());
        tablesToFree.push_back(t);
        return t;
    }
    // The copy has to go back to the allocator it came from, which depends on the allocation type.
    // The texture table doesn't own it, so freeing the table in TearDown is not enough.
    void freeCopy(const Texture &t, MemoryAllocator::AllocationType type)
    {
        PlatformInterface::memutil_aligned_free(const_cast<std::uint8_t *>(t.data),
                                                &Testing::TestPlatform::instance().allocator(type));
    }

    RasterBuffer a{}, b{}, c{};
    Testing::LookupTables tables{{{"images/a.png", &a}, {"images/b.png", &b}, {"c.png", &c}}};
    std::vector<Texture *> tablesToFree;
    const std::vector<std::uint8_t> pixels8{1, 2, 3, 4, 5, 6, 7, 8};
};

TEST_F(AssetSegments, ImagesAreFilledAndTheirDataCopiedOnce)
{
    // The second image has no pixels of its own and refers to index 0, so three images need only
    // two copies.
    SegmentBuilder builder(
        {{"images/a.png", 0, 0, 3, pixels8}, {"images/b.png", 0, 0, 3, {}, 0}, {"c.png", 0, 0, 3, {9, 9, 9, 9}}});
    const std::vector<std::uint8_t> segment = builder.build();
    EXPECT_EQ(AssetSegment::check(segment.data()), 3u);

    Texture *table = place({segment.data()});
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(a.color, 0xFF102030u);
    EXPECT_EQ(a.width, 2);
    EXPECT_EQ(a.height, 1);
    ASSERT_EQ(a.textureCount, 1);
    EXPECT_EQ(a.textures, table);
    // Textures follow one another in record order, so with one texture per image the third image
    // gets `table + 2`.
    EXPECT_EQ(b.textures, table + 1);
    EXPECT_EQ(c.textures, table + 2);

    const Texture &t = table[0];
    EXPECT_EQ(t.width, 2);
    EXPECT_EQ(t.bytesPerLine, 8);
    EXPECT_EQ(t.format, PixelFormat_ARGB32_Premultiplied);
    EXPECT_EQ(t.margins, 0x01000000u);
    EXPECT_EQ(t.dataSize, 8u);
    EXPECT_EQ(t.cacheIndex, Texture::NoCache);
    EXPECT_EQ(t.cacheNode, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(t.data) % 16, 0u) << "copied at the record's alignment";
    EXPECT_FALSE(t.data >= segment.data() && t.data < segment.data() + segment.size());
    EXPECT_EQ(std::vector<std::uint8_t>(t.data, t.data + 8), pixels8);
    // b has the same data as a: one copy serves both.
    EXPECT_EQ(table[1].data, t.data);
    auto &allocator = Testing::TestPlatform::instance().allocator(MemoryAllocator::PreloadedImageData);
    EXPECT_EQ(allocator.liveBlocks(), 2);
    // Only the first and third are freed; the second points at the first one's block, and freeing
    // it too would release that block twice.
    freeCopy(table[0], MemoryAllocator::PreloadedImageData);
    freeCopy(table[2], MemoryAllocator::PreloadedImageData);
}

// Two separate flags avoid the copy: one on the image, one on the texture. In both cases the data
// pointer leads into the segment itself, so the segment must outlive the textures. Only the
// texture loaded through a cache gets an index, 0 for the single cache registered here.
TEST_F(AssetSegments, ImagesThatStayInPlaceAndCachedTexturesAreNotCopied)
{
    MemoryAllocator cacheMemory;
    ResourceCache cache(&cacheMemory, 0, PlatformInterface::RuntimeAllocationTypeInfo{1, 4096});
    ResourceCache *caches[] = {&cache};
    oruResourceCaches = {caches, 1};

    SegmentBuilder builder({{"images/a.png", AssetSegment::StayInPlace, 0, 3, pixels8},
                            {"images/b.png", 0, Texture::LoadThroughCache, 1, pixels8}});
    const std::vector<std::uint8_t> segment = builder.build();
    Texture *table = place({segment.data()});
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(table[i].data > segment.data() && table[i].data < segment.data() + segment.size());
    }
    EXPECT_EQ(table[0].cacheIndex, Texture::NoCache);
    EXPECT_EQ(table[1].cacheIndex, 0);
    EXPECT_EQ(Testing::TestPlatform::instance().allocator(MemoryAllocator::PreloadedImageData).allocations(), 0);
}

TEST_F(AssetSegments, NoSegmentsMeansNoTextureTable)
{
    const long before = Testing::liveHeapBlocks();
    // The list holds just the terminating null, and not even an empty table is allocated for it.
    EXPECT_EQ(place({}), nullptr);
    EXPECT_EQ(Testing::liveHeapBlocks(), before);
}

TEST_F(AssetSegments, TexturesOfSeveralSegmentsShareOneTable)
{
    const std::vector<std::uint8_t> first = SegmentBuilder({{"images/a.png", 1, 0, 3, pixels8}}).build();
    const std::vector<std::uint8_t> second =
        SegmentBuilder({{"images/b.png", 1, 0, 3, pixels8}, {"c.png", 1, 0, 3, pixels8}}).build();
    Texture *table = place({first.data(), second.data()});
    EXPECT_EQ(a.textures, table);
    // The first segment contributes one texture, so those of the second start at index 1.
    EXPECT_EQ(b.textures, table + 1);
    EXPECT_EQ(c.textures, table + 2);
}

TEST_F(AssetSegments, AnImageMissingFromTheLookupTablesIsFatal)
{
    // The segment is well formed; only its path is absent from the fixture's tables. The expected
    // report therefore differs in its code from that of a damaged segment.
    const std::vector<std::uint8_t> segment = SegmentBuilder({{"images/zz.png", 1, 0, 3, pixels8}}).build();
    const std::uint8_t *list[] = {segment.data(), nullptr};
    EXPECT_DEATH(placeAssetSegments(list), Testing::fatalReport(85, 164));
}

struct Damage {
    const char *what;
    // Byte offset of the word to overwrite, from the start or (negative) the end.
    long at;
    // Replaces a whole word, so a case aimed at one field repeats its neighbours: 0x00000310 keeps
    // the alignment of 16 and changes the format to 3.
    std::uint32_t value;
    // Line of the check that should refuse the segment, so that a case stopped by another check
    // fails the test.
    int line;
};

// Several values would slip through 32-bit arithmetic that wraps. 0x10000000 images of 16 bytes
// come to 0, texture records at 0xFFFFFFF0 plus 32 bytes end at 16, and data at 80 with size
// 0xFFFFFFFF ends at 79. Data moved to 84 ends at 92, exactly the segment's size, and is refused
// because the last 4 bytes belong to the end mark.
TEST_F(AssetSegments, DamagedSegmentsAreRefusedBeforeAnythingIsRead)
{
    // One image, its record at 28, its texture record at 44, its data at 80.
    const Damage cases[] = {
        {"magic", 0, 0x0055524E, 111},
        {"size below the smallest segment", 4, 16, 115},
        {"size that misses the end mark", 4, 84, 119},
        {"end mark", -4, 0x00444E46, 119},
        {"table header past the end", 8, 0x7FFFFFF0, 121},
        {"table header inside the segment header", 8, 4, 121},
        {"image records past the end", 20, 80, 123},
        {"huge image count", 12, 0x10000000, 123},
        {"texture records past the end", 24, 0xFFFFFFF0, 123},
        {"texture count unlike the images' total", 16, 0, 123},
        {"texture data past the end", 44, 84, 125},
        {"texture data size past the end", 56, 0xFFFFFFFF, 125},
        // Texture record words: y and width at 64, height and bytes per line
        // at 68, alignment and format at 72.
        {"negative width", 64, 0xFFFF0000, 125},
        {"format 3", 72, 0x00000310, 127},
        {"format 14", 72, 0x00000E10, 127},
        {"a row wider than the data", 64, 0x00030000, 127},
        {"lines shorter than a row", 68, 0x00070001, 127},
        {"more rows than the data", 68, 0x00080002, 127},
    };
    // The row cases work against 8 data bytes: a width of 3 needs 12, a line of 7 bytes can't hold
    // two pixels, and two lines of 8 need 16.
    for (const Damage &d : cases) {
        SCOPED_TRACE(d.what);
        std::vector<std::uint8_t> segment = SegmentBuilder({{"images/a.png", 1, 0, 3, pixels8}}).build();
        ASSERT_EQ(segment.size(), 92u);
        // A negative position counts from the end: -4 becomes 92 - 4 = 88, the end mark.
        setWord(segment, d.at < 0 ? std::size_t(long(segment.size()) + d.at) : std::size_t(d.at), d.value);
        EXPECT_DEATH(AssetSegment::check(segment.data()), Testing::fatalReport(84, d.line));
    }
}

TEST_F(AssetSegments, ABadMagicReportsTheExpectedAndTheFoundWord)
{
    std::vector<std::uint8_t> segment = SegmentBuilder({{"images/a.png", 1, 0, 3, pixels8}}).build();
    setWord(segment, 0, 0x12345678);
    // The words are reported in decimal; 305419896 is the 0x12345678 written above.
    EXPECT_DEATH(AssetSegment::check(segment.data()), "Core::84, line: 111, params: 5591631, 305419896, 0\\.");
}

} // namespace
} // namespace Oru::Private
