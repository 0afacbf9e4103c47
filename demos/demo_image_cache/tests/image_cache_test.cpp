// The image cache demo on a 540 x 960 test screen in virtual time: the
// information box's timeline, the carousel's delegates and sources, and the
// photos drawn through a resource cache that holds only one of them.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "demos/demo_image_cache/image_cache.h"
#include "demos/demo_image_cache/photo_cache.h"
#include "demos/runtime-additions/fontenginestatic.h"
#include "runtime/core/application.h"
#include "runtime/core/behaviorlight.h"
#include "runtime/core/stringiterator.h"
#include "runtime/images/texture.h"
#include "runtime/render/runtimewiring.h"
#include "runtime/text/fontresolver.h"
#include "tests/runtime/raster/cpuenginetestsupport.h"
#include "tests/runtime/support/testplatform.h"

namespace {

using Oru::PlatformInterface::MemoryAllocator;
using Oru::Testing::TestPlatform;

// Copies the string out byte by byte through the UTF-8 iterator, so that it can be compared with
// plain literals and searched with find.
std::string text(const Oru::Private::String &s)
{
    std::string out;
    for (Oru::Private::StringIteratorUtf8 i(s); i.hasNext();)
        out.push_back(static_cast<char>(i.next()));
    return out;
}

// The tests compare these addresses rather than pixels: two images count as the same photo when
// they lead to the same raster buffer.
const Oru::Private::RasterBuffer *rasterBufferOf(const Oru::SharedImage &image)
{
    return Oru::Private::ImagePrivate::readyRasterBuffer(image);
}

const Oru::Private::RasterBuffer *photo(const char *path)
{
    return rasterBufferOf(Oru::Private::findImageForString(Oru::Private::String(path)));
}

// Each test starts with its own screen device, runtime, application and root, with one engine
// update already done at time 0, so the first delegates exist before the test body runs.
class ImageCacheTree : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TestPlatform::instance().reset();
        TestPlatform::configuration().textCacheEnabled = 0;
        TestPlatform::instance().screens()[0].pixelFormat = Oru::PixelFormat_ARGB32;
        device = std::make_unique<Oru::Testing::CpuDevice>(Oru::PixelFormat_ARGB32, 540, 960);
        TestPlatform::instance().setFrameDevice(&device->device());
        Oru::Private::installRuntime(Oru::Private::constructStaticTextBuild());
        // Installed before the root is built and the first update runs, so no photo is drawn
        // without the cache in place.
        cache = &installCache();
        app = std::make_unique<Oru::Application>();
        root = std::make_unique<image_cache>();
        app->setRootItem(root.get());
        Oru::PlatformInterface::updateEngine(0);
    }
    void TearDown() override
    {
        // Takes down the tree first, then the application, while the runtime they use is still
        // installed.
        root.reset();
        app.reset();
        // The fixture only borrows the cache's storage, so it ends the object in place and
        // constructs an empty one at the same address. Whatever still refers to that address then
        // finds a live object without entries.
        cache->~ResourceCache();
        new (cache) Oru::Private::ResourceCache(nullptr, 0, {1, 0});
        Oru::Private::oruResourceCaches = {nullptr, 0};
        Oru::Private::allBehaviorDisabled = true;
        Oru::Private::uninstallRuntime();
    }

    static Oru::Private::ResourceCache &installCache()
    {
        return ImageCacheDemo::installPhotoCache(
            TestPlatform::instance().memoryAllocator(MemoryAllocator::ImageResourceCache));
    }

    // The argument is a point in virtual time, not a duration, so the calls within one test have
    // to use rising times.
    void runTo(std::uint64_t ms) { TestPlatform::instance().runUntil(ms); }

    // What the box shows: its text while visible, else "".
    std::string box() { return root->infoBox.visible.value() ? text(root->infoBoxText.text.value()) : ""; }

    // The photos the delegates show, in window order.
    std::vector<const Oru::Private::RasterBuffer *> shown()
    {
        std::vector<const Oru::Private::RasterBuffer *> out;
        out.reserve(std::size_t(root->listview.delegateCount()));
        // Here k counts rows of the window, not of the model: once the view has scrolled, row 0 is
        // the photo at firstIndex().
        for (int k = 0; k < root->listview.delegateCount(); ++k)
            out.push_back(rasterBufferOf(root->listview.delegateForWindowRow(k)->source.value()));
        return out;
    }

    // Updating at the current timestamp lets the view rebuild its delegates while virtual time
    // stands still, so scrolling does not advance the countdown.
    void scrollTo(int contentX)
    {
        root->listview.contentX.setValue(contentX);
        Oru::PlatformInterface::updateEngine(TestPlatform::instance().currentTimestamp());
    }

    // Not reset in TearDown, so the device outlives the runtime that was given its address.
    std::unique_ptr<Oru::Testing::CpuDevice> device;
    Oru::Private::ResourceCache *cache = nullptr;
    std::unique_ptr<Oru::Application> app;
    std::unique_ptr<image_cache> root;
};

TEST_F(ImageCacheTree, TheBoxShowsTheInformationThenCountsDownToEachReload)
{
    const std::string info = "Swipe to view photos.\nContent reloads every 15 seconds.";
    // The 12 s wait plus three countdown steps of 1 s make up the 15 s promised in the text.
    EXPECT_EQ(root->reloadImagesTimer.interval.value(), 12000);
    struct Step {
        std::uint64_t ms;
        std::string box;
        bool secondSet;
    };
    // The times lie on both sides of the changes, such as 4999 and 5000. The second round repeats
    // the first from 15000, so its countdown starts at 15000 + 12000 = 27000, but the information
    // text does not come back. The set flips at each reload and is the first one again at 30000.
    for (const Step &s : {
             Step{0, info, false},
             Step{4999, info, false},
             Step{5000, "", false},
             Step{11999, "", false},
             Step{12000, "Will reload in 3...", false},
             Step{12999, "Will reload in 3...", false},
             Step{13000, "Will reload in 2...", false},
             Step{14000, "Will reload in 1...", false},
             Step{15000, "", true},
             Step{26999, "", true},
             Step{27000, "Will reload in 3...", true},
             Step{29000, "Will reload in 1...", true},
             Step{30000, "", false},
         }) {
        runTo(s.ms);
        EXPECT_EQ(box(), s.box) << s.ms << " ms";
        EXPECT_EQ(root->myImageModel.secondSet, s.secondSet) << s.ms << " ms";
    }
}

TEST_F(ImageCacheTree, TheBoxNeverShowsZero)
{
    // Sampling every 100 ms passes through both reloads, at 15000 and 30000 ms, where a countdown
    // running one step too far would show.
    for (std::uint64_t ms = 0; ms <= 31000; ms += 100) {
        runTo(ms);
        EXPECT_EQ(box().find("in 0"), std::string::npos) << ms << " ms";
    }
}

TEST_F(ImageCacheTree, TheCarouselShowsEachSetFromItsScrollPosition)
{
    auto &view = root->listview;
    EXPECT_EQ(view.contentItem.width.value(), 2172) << "4 x (540 + 4) - 4";
    EXPECT_EQ(view.delegateWidth, 540);
    ASSERT_EQ(view.delegateCount(), 2) << "the page and the next, partly in view";
    using Paths = std::vector<const Oru::Private::RasterBuffer *>;
    EXPECT_EQ(shown(), (Paths{photo(imagePaths1[0]), photo(imagePaths1[1])}));
    ASSERT_NE(photo(imagePaths1[0]), nullptr);
    EXPECT_EQ(view.delegateForWindowRow(1)->x.value(), 544);

    // Past one stride (and the spacing): the front delegate is rebuilt at the
    // back, looking its photo up anew.
    scrollTo(544);
    // At 544 the screen covers 544 to 1084, which is exactly row 1; row 2 starts at 1088, so row 0
    // keeps its delegate. At 600 the screen reaches 1140, row 2 comes into view and row 0's
    // delegate is reused for it.
    EXPECT_EQ(view.firstIndex(), 0) << "the second row's left edge: nothing new in view";
    scrollTo(600);
    EXPECT_EQ(view.firstIndex(), 1);
    EXPECT_EQ(shown(), (Paths{photo(imagePaths1[1]), photo(imagePaths1[2])}));
    // The end of the content: 2172 - 540 = 1632, also 3 x 544. Row 3 alone fills the screen, yet
    // row 2 stays in the window as its first delegate.
    scrollTo(1632);
    EXPECT_EQ(shown(), (Paths{photo(imagePaths1[2]), photo(imagePaths1[3])})) << "the last two";

    // The reload swaps every photo in place.
    runTo(15000);
    // The reload leaves the scroll position alone, so the same rows are expected from the second
    // set.
    EXPECT_EQ(view.contentX.value(), 1632);
    EXPECT_EQ(shown(), (Paths{photo(imagePaths2[2]), photo(imagePaths2[3])}));
    scrollTo(0);
    EXPECT_EQ(shown(), (Paths{photo(imagePaths2[0]), photo(imagePaths2[1])}));
}

TEST_F(ImageCacheTree, TwoPhotosInOneFrameEvictEachOtherFromTheCache)
{
    const Oru::Private::Texture &first = photo(imagePaths1[0])->textures[0];
    const Oru::Private::Texture &second = photo(imagePaths1[1])->textures[0];
    // These two checks are preconditions for the rest: if the photos shrank or the cache grew
    // until both fitted, nothing would be evicted and the counts below would lose their meaning.
    EXPECT_LE(first.dataSize, ImageCacheDemo::PhotoCacheBytes) << "one fits";
    EXPECT_GT(first.dataSize + second.dataSize, ImageCacheDemo::PhotoCacheBytes) << "two do not";
    EXPECT_TRUE(first.flags & Oru::Private::Texture::LoadThroughCache);

    // The first page drawn: the first photo is the one cached.
    runTo(100);
    // An assertion, because the next line dereferences the first entry.
    ASSERT_EQ(cache->count(), 1);
    EXPECT_EQ(cache->first()->texture, &first);

    // Both photos in one frame: the one drawn longest ago makes room, and
    // both are on screen (teal bands on the left, orange stripes on the right).
    scrollTo(300);
    runTo(200);
    // Both photos were needed in this frame, but only the second remains cached. The pixel at x
    // 100 below shows that the first was drawn all the same.
    EXPECT_EQ(cache->count(), 1);
    EXPECT_EQ(cache->first()->texture, &second);
    EXPECT_LE(cache->bytesInUse(), ImageCacheDemo::PhotoCacheBytes);
    // With the content scrolled by 300, the first photo ends at screen x 540 - 300 = 240 and the
    // second starts at 544 - 300 = 244. So x 100 lies in the first, 242 in the gap and 400 in the
    // second. The mask drops the alpha byte.
    EXPECT_EQ(device->pixel32(100, 220) & 0xFFFFFF, 0x008080u);
    EXPECT_EQ(device->pixel32(242, 300) & 0xFFFFFF, 0u) << "the 4 px gap";
    const std::uint32_t right = device->pixel32(400, 220) & 0xFFFFFF;
    EXPECT_TRUE(right == 0xC8501Eu || right == 0xF0963Cu) << std::hex << right;
}

} // namespace
