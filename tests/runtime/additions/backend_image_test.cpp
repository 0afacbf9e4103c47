// Oru::Image: the pixel block and its alignment, the write bracket with its
// platform hooks, repainting the items that show it, and image providers.
#include "demos/runtime-additions/backend_image.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/core/application.h"
#include "runtime/images/findimage.h"
#include "runtime/images/imageprovider.h"
#include "runtime/items/image.h"
#include "tests/runtime/additions/additionstestsupport.h"
#include "tests/runtime/items/itemtestsupport.h"
#include "tests/runtime/support/testheap.h"

namespace {

using namespace ItemTest;
using Oru::SharedImage;
using Oru::Testing::TestPlatform;
using Oru::PlatformInterface::MemoryAllocator;
using BackendImage = Oru::Image;

// Gives an address in decimal, the form it has in the platform's recorded calls.
std::string number(const void *p)
{
    return std::to_string(reinterpret_cast<std::uintptr_t>(p));
}

// The two alignments are static members of the image class and so outlive a test. They are set to
// 8 and 16 on both sides of each test, and the sizes expected below rest on these values.
class BackendImageTest : public ItemFixture
{
protected:
    void SetUp() override
    {
        ItemFixture::SetUp();
        BackendImage::requiredAlignment = 8;
        BackendImage::requiredPixelWidthAlignment = 16;
    }
    void TearDown() override
    {
        // A test that stops at a failed ASSERT can leave its own alignment behind, so the defaults
        // are restored here and not at the end of the test.
        BackendImage::requiredAlignment = 8;
        BackendImage::requiredPixelWidthAlignment = 16;
        ItemFixture::TearDown();
    }
    Oru::Testing::TestAllocator &allocator()
    {
        return TestPlatform::instance().allocator(MemoryAllocator::ImageResourceCache);
    }
};

TEST_F(BackendImageTest, TheWidthAndTheDataAreAligned)
{
    EXPECT_EQ(BackendImage::requiredAlignment, Oru::Platform::oruPlatformConfig().memoryAlignment);
    for (int alignment : {8, 64}) {
        SCOPED_TRACE(alignment);
        BackendImage::requiredAlignment = alignment;
        BackendImage image(120, 10, Oru::PixelFormat_RGB565);
        // The width of 120 is rounded up to a multiple of 16, giving 128 pixels, and RGB565 takes
        // 2 bytes each: 256 bytes per line. The data alignment of 8 or 64 does not change this.
        EXPECT_EQ(image.bytesPerLine(), 256); // 128 pixels
        EXPECT_EQ(image.height(), 10);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(image.bits()) % alignment, 0u);
        const Oru::Private::ImageData *data = image.sharedImage().imageData();
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(data->references, 1);
        // A new image counts as incomplete until its first endWrite().
        EXPECT_FALSE(data->pixelsComplete());
        EXPECT_EQ(data->cleanUp, &BackendImage::cleanUpFunc);
        EXPECT_EQ(data->buffer.color, 0xFFFFFFFFu);
        // Buffer and texture keep the requested width of 120; the padding shows only in the bytes
        // per line.
        EXPECT_EQ(data->buffer.width, 120);
        EXPECT_EQ(data->buffer.textureCount, 1);
        EXPECT_EQ(data->buffer.textures, &data->texture);
        EXPECT_EQ(data->texture.width, 120);
        EXPECT_EQ(data->texture.cacheIndex, 1);
        EXPECT_EQ(data->texture.flags, 0);
        EXPECT_EQ(data->texture.format, Oru::PixelFormat_RGB565);
        const auto *raw = static_cast<const std::uint8_t *>(data->rawMemory);
        // The pixels start at the first aligned address in the raw block, so they are shifted by
        // less than one alignment step, at most 63 bytes for 64.
        EXPECT_LT(data->texture.data - raw, alignment);
    }
    const BackendImage null;
    EXPECT_EQ(null.height(), 0);
    EXPECT_EQ(null.bytesPerLine(), 0);
    EXPECT_EQ(null.bits(), nullptr);
}

TEST_F(BackendImageTest, TheLastReferenceFreesTheBlocks)
{
    // The record lives on the heap and the pixels in the image allocator, so each is counted
    // separately. Both are compared with a starting count because other blocks may already be
    // live.
    const long heap = Oru::Testing::liveHeapBlocks();
    const long blocks = allocator().liveBlocks();
    {
        BackendImage image(16, 16, Oru::PixelFormat_RGB565);
        SharedImage copy = image;
        BackendImage second = image;
        // The image, its SharedImage copy and the second image share one record, which makes three
        // references but just one pixel block.
        EXPECT_EQ(image.sharedImage().imageData()->references, 3);
        EXPECT_EQ(allocator().liveBlocks(), blocks + 1);
    }
    EXPECT_EQ(allocator().liveBlocks(), blocks);
    EXPECT_EQ(Oru::Testing::liveHeapBlocks(), heap);
}

TEST_F(BackendImageTest, WritingIsBracketedByTheAllocatorAndTheAsyncHooks)
{
    BackendImage image(20, 3, Oru::PixelFormat_RGB565);
    const Oru::Private::ImageData *data = image.sharedImage().imageData();
    // The allocator calls name the raw block plus this offset, while the async hooks get the
    // aligned pixel address itself.
    const unsigned offset = static_cast<unsigned>(image.bits() - static_cast<std::uint8_t *>(data->rawMemory));
    // The width of 20 rounds up to 32 pixels or 64 bytes per line, so three lines take 192 bytes.
    const std::string size = std::to_string(3 * 64);
    TestPlatform::instance().setRecordMemoryRanges(true);
    // Drops what was recorded before, so the list holds the write bracket alone.
    TestPlatform::instance().clearCalls();
    image.beginWrite();
    EXPECT_FALSE(data->pixelsComplete());
    image.endWrite();
    EXPECT_TRUE(data->pixelsComplete());
    const std::string block = number(data->rawMemory);
    // The order matters: the block is acquired and pending reads are waited for before pixels
    // change, then it is released and the caches are flushed so that later reads see the new
    // pixels. The wait takes an end address, the flush a size.
    EXPECT_EQ(TestPlatform::instance().calls(),
              (std::vector<std::string>{"acquire " + block + " " + std::to_string(offset) + " " + size,
                                        "waitUntilAsyncReadFinished " + number(image.bits()) + " " +
                                            number(image.bits() + 3 * 64),
                                        "release " + block + " " + std::to_string(offset) + " " + size,
                                        "flushCachesForAsyncRead " + number(image.bits()) + " " + size}));

    // An image without a block must pass through the bracket without reaching any platform hook.
    BackendImage null;
    TestPlatform::instance().clearCalls();
    null.beginWrite();
    null.endWrite();
    EXPECT_TRUE(TestPlatform::instance().calls().empty());
}

TEST_F(BackendImageTest, AnItemShowsNothingWhileTheImageIsWrittenAndRepaintsAfter)
{
    BackendImage image(10, 10, Oru::PixelFormat_RGB565);
    // Without this the image would still be incomplete and the first bounds would be empty too.
    image.endWrite(); // complete
    Image item;
    item.width.setValue(10);
    item.height.setValue(10);
    item.source.setValue(image);
    settle();
    Rect bounds;
    item.renderNode(ItemBase::RefreshNode, &bounds);
    EXPECT_FALSE(bounds.isEmpty());

    image.beginWrite();
    item.renderNode(ItemBase::RefreshNode, &bounds);
    EXPECT_TRUE(bounds.isEmpty());
    std::memset(image.bits(), 0xAB, static_cast<std::size_t>(image.bytesPerLine() * image.height()));
    // The flags are cleared by hand so that the Dirty flag checked below must come from ending the
    // write.
    item.clearFlag(ItemBase::Dirty | ItemBase::SubtreeDirty);
    image.endWrite();
    settle();
    EXPECT_TRUE(item.testFlag(ItemBase::Dirty));
    item.renderNode(ItemBase::RefreshNode, &bounds);
    EXPECT_FALSE(bounds.isEmpty());
}

// Each death statement runs in a child process, so a failing heap set inside one does not reach
// this process. Platform settings made between them do stay, and are undone by hand because no
// fixture is used.
TEST(BackendImageDeathTest, NoMemoryOrNoAlignmentIsFatal)
{
    TestPlatform &platform = TestPlatform::instance();
    platform.reset();
    // The record itself.
    EXPECT_DEATH(
        {
            Oru::Testing::setHeapFailing(true);
            BackendImage(8, 8, Oru::PixelFormat_RGB565);
        },
        AdditionsTest::fatalReport(80, 427));
    // The pixels: no allocator, a failing one, a size that does not fit.
    platform.setAllocatorAvailable(MemoryAllocator::ImageResourceCache, false);
    EXPECT_DEATH(BackendImage(8, 8, Oru::PixelFormat_RGB565), AdditionsTest::fatalReport(80, 657) + " params: 263,");
    platform.setAllocatorAvailable(MemoryAllocator::ImageResourceCache, true);
    // The allocator is there again but refuses requests, which ends in the same report as having
    // none.
    platform.allocator(MemoryAllocator::ImageResourceCache).setFailing(true);
    EXPECT_DEATH(BackendImage(8, 8, Oru::PixelFormat_RGB565), AdditionsTest::fatalReport(80, 657));
    platform.allocator(MemoryAllocator::ImageResourceCache).setFailing(false);
    // 30000 pixels of 4 bytes over 30000 lines come to 3,600,000,000 bytes, more than a signed
    // 32-bit integer can hold.
    EXPECT_DEATH(BackendImage(30000, 30000, Oru::PixelFormat_ARGB32), AdditionsTest::fatalReport(80, 657));
    EXPECT_DEATH(BackendImage(-5, 8, Oru::PixelFormat_RGB565), AdditionsTest::fatalReport(80, 657));
    // An alignment that cannot be honoured.
    BackendImage::requiredAlignment = 0;
    EXPECT_DEATH(BackendImage(16, 1, Oru::PixelFormat_RGB565), AdditionsTest::fatalReport(77, 659));
    // The zero was set in this process, so it would carry over into later tests.
    BackendImage::requiredAlignment = 8;
}

// Answers with a fixed image and records the id it was asked for.
class RecordingProvider : public Oru::ImageProvider
{
public:
    explicit RecordingProvider(SharedImage answer) : m_answer(answer) {}
    SharedImage requestImage(const char *id, unsigned length) override
    {
        // Takes exactly length characters, so the id needs no terminator, and copies them so that
        // they can be checked after the call.
        lastId.assign(id, length);
        lastLength = length;
        ++calls;
        return m_answer;
    }
    std::string lastId;
    unsigned lastLength = 0;
    int calls = 0;

private:
    // Holds its own reference, so the pixels stay alive as long as the provider does.
    SharedImage m_answer;
};

TEST_F(BackendImageTest, TheProviderRegisteredLastAnswersAndKeepsItsOwnName)
{
    BackendImage first(4, 4, Oru::PixelFormat_RGB565);
    BackendImage second(4, 4, Oru::PixelFormat_RGB565);
    RecordingProvider older(first);
    RecordingProvider newer(second);
    char name[32];
    std::strcpy(name, "camera");
    Oru::Application::addImageProvider(name, &older);
    std::strcpy(name, "camera");
    Oru::Application::addImageProvider(name, &newer);
    // The lookup below still has to match "camera", which it can do only if registration copied
    // the name.
    std::memset(name, 'x', sizeof(name) - 1); // the caller's buffer is reused

    // The part before the slash picks the provider, and the rest, the six characters "frame7", is
    // passed to it as the id.
    const SharedImage found = findImageForString(String("image://camera/frame7"));
    EXPECT_EQ(found, second.sharedImage());
    EXPECT_EQ(newer.lastId, "frame7");
    EXPECT_EQ(newer.lastLength, 6u);
    EXPECT_EQ(older.calls, 0);
    // The newest provider stands at the front of the list, which is why the older one of the same
    // name is not asked at all.
    EXPECT_EQ(Oru::ImageProvider::imageProviders.first(), &newer);
}

} // namespace
