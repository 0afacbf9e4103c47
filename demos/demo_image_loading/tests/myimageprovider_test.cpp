// The image loading demo's provider on the test platform's virtual clock:
// the bands and their colours, the names it refuses, a request that
// replaces one under way, and the end of the write without an event.
#include "demos/demo_image_loading/myimageprovider.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/images/sharedimage.h"
#include "standins/rtos/sim.h"
#include "tests/runtime/core/enginetestsupport.h"

namespace {

using EngineTest::EngineFixture;

class MyImageProviderTest : public EngineFixture
{
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        RtosSim::reset();
        Oru::Image::requiredAlignment = 8;
        Oru::Image::requiredPixelWidthAlignment = 16;
    }

    Oru::SharedImage request(const std::string &name)
    {
        return provider.requestImage(name.c_str(), unsigned(name.size()));
    }

    // The 16-bit pixels of band b of the provider's current image; every
    // pixel of the band must have this value, else 0xDEAD is returned.
    std::uint32_t band(int b) const
    {
        const Oru::Image &image = provider.currentImage();
        const std::uint32_t size = std::uint32_t(image.bytesPerLine() * image.height());
        const std::uint8_t *bits = image.bits();
        std::uint16_t first = 0;
        std::memcpy(&first, bits + b * size / 3, 2);
        for (std::uint32_t i = b * size / 3; i + 1 < (b + 1) * size / 3; i += 2) {
            std::uint16_t pixel = 0;
            std::memcpy(&pixel, bits + i, 2);
            if (pixel != first)
                return 0xDEAD;
        }
        return first;
    }

    static bool complete(const Oru::SharedImage &image) { return image.imageData()->pixelsComplete(); }

    MyImageProvider provider;
};

TEST_F(MyImageProviderTest, BandsAreWrittenEvery300MsAndTheWriteEndsWithTheLast)
{
    const struct {
        const char *name;
        std::uint32_t bands[3];
    } cases[] = {
        {"image222", {0x001F, 0x07E0, 0xF800}}, // blue, green and red 254
        {"image012", {0x0000, 0x03E0, 0xF800}}, // black, green 127, red 254
        // Digits above 2 are capped at 255 rather than spill into the next channel.
        {"image999", {0x001F, 0x07E0, 0xF800}},
    };
    std::uint64_t t = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Oru::SharedImage image = request(c.name);
        ASSERT_FALSE(image.isNull());
        EXPECT_FALSE(complete(image));
        EXPECT_EQ(provider.currentImage().bytesPerLine(), 256); // 120 pixels padded to 128
        EXPECT_EQ(provider.currentImage().height(), 120);
        for (int b = 0; b < 3; ++b) {
            updateAt(t + 299 + 300 * b);
            EXPECT_EQ(provider.nextBand(), b) << "before step " << b;
            updateAt(t + 300 + 300 * b);
            EXPECT_EQ(provider.nextBand(), b + 1);
            EXPECT_EQ(band(b), c.bands[b]) << b;
            // The event that ends the write is drained in the last step's update.
            EXPECT_EQ(complete(image), b == 2) << b;
        }
        t += 1000;
        updateAt(t);
    }
}

TEST_F(MyImageProviderTest, NamesWithoutThreeDigitsGiveNoImage)
{
    for (const char *name : {"", "image", "image22", "image2a2", "image-12", "image/22", "image:22"})
        EXPECT_TRUE(request(name).isNull()) << name;
    // Only the three characters after "image" count; a longer name is fine.
    EXPECT_FALSE(request("image0123").isNull());
}

TEST_F(MyImageProviderTest, BandColoursConvertToRgb565)
{
    const struct {
        int band, digit;
        std::uint16_t color;
    } cases[] = {{0, 0, 0x0000}, {0, 1, 0x000F}, {0, 2, 0x001F}, {0, 3, 0x001F}, {1, 1, 0x03E0},
                 {1, 2, 0x07E0}, {1, 9, 0x07E0}, {2, 1, 0x7800}, {2, 2, 0xF800}, {2, 5, 0xF800}};
    for (const auto &c : cases)
        EXPECT_EQ(MyImageProvider::bandColor(c.band, c.digit), c.color) << c.band << " " << c.digit;
}

TEST_F(MyImageProviderTest, ThreeRequestsWithin900MsCompleteOnlyTheLast)
{
    std::vector<Oru::SharedImage> images;
    images.push_back(request("image111"));
    updateAt(300); // the first image's first band
    images.push_back(request("image012"));
    updateAt(500);
    images.push_back(request("image222"));
    for (std::uint64_t t = 600; t <= 2000; t += 100)
        updateAt(t);
    EXPECT_FALSE(complete(images[0]));
    EXPECT_FALSE(complete(images[1]));
    EXPECT_TRUE(complete(images[2]));
    EXPECT_EQ(band(0), 0x001Fu);
    EXPECT_EQ(band(2), 0xF800u);
    // Writing began at 500: the bands came at 800, 1100 and 1400.
    EXPECT_EQ(provider.nextBand(), 3);
}

TEST_F(MyImageProviderTest, WithoutMemoryForTheEventTheLastStepEndsTheWrite)
{
    const Oru::SharedImage image = request("image222");
    updateAt(300);
    updateAt(600);
    RtosSim::failHeapAllocation(0);
    updateAt(900);
    EXPECT_TRUE(complete(image));
    EXPECT_EQ(band(2), 0xF800u);
    EXPECT_EQ(RtosSim::heapInUse(), 0u);
}

TEST_F(MyImageProviderTest, TheEventIsFreedOnceTheWriteEnds)
{
    const Oru::SharedImage image = request("image222");
    for (std::uint64_t t = 300; t <= 900; t += 300)
        updateAt(t);
    EXPECT_TRUE(complete(image));
    EXPECT_EQ(RtosSim::heapInUse(), 0u);
}

} // namespace
