// The generated font data (fontmapc through quiver_compile_fonts) and a
// text drawn with it, compared with a reference image.
#include <gtest/gtest.h>

#include <png.h>

#include <cstdlib>
#include <cstring>

#include "runtime/core/stringvalue.h"
#include "runtime/raster/graphicsdevice.h"
#include "runtime/text/textlayout.h"
#include "runtime/text/textmetrics.h"
#include "runtime/text/textstatics.h"
#include "runtime_text_tests_fonts.h"
#include "tests/runtime/raster/cpuenginetestsupport.h"
#include "tests/runtime/support/testplatform.h"

namespace Oru::Testing {
namespace {

// Pixels lie row by row from the top with no padding, so argb holds width * height words.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> argb; // non-premultiplied
};

// Returns false if the file can't be opened or decoded; image may then already have its new size.
bool readPng(const std::string &path, Image &image)
{
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str()))
        return false;
    // Has to be set between the two read calls: the first fills in the file's own format, the
    // second converts to whatever format stands here.
    png.format = PNG_FORMAT_BGRA; // little-endian 0xAARRGGBB words
    image.width = int(png.width);
    image.height = int(png.height);
    image.argb.assign(std::size_t(png.width) * png.height, 0);
    // Stride 0 means tightly packed rows, which matches the size given to argb. The null
    // background is allowed because the output keeps its alpha channel.
    return png_image_finish_read(&png, nullptr, image.argb.data(), 0, nullptr) != 0;
}

// Uses the same pixel format as readPng, so an image written here reads back with equal words.
bool writePng(const std::string &path, const Image &image)
{
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = png_uint_32(image.width);
    png.height = png_uint_32(image.height);
    png.format = PNG_FORMAT_BGRA;
    return png_image_write_to_file(&png, path.c_str(), 0, image.argb.data(), 0, nullptr) != 0;
}

TEST(GeneratedFontData, IsInstalledWithTheFontDemosConfiguration)
{
    using namespace TextTestFonts;
    // Compares addresses: the runtime's global pointers must already lead to the generated
    // objects, without any set-up call in this test.
    ASSERT_EQ(Private::oruEmberState, &oruEmberState);
    ASSERT_EQ(Private::oruDefaultFontEngine, &oruDefaultEngine);
    const Private::EmberState &s = oruEmberState;
    EXPECT_EQ(s.fontData, oruFontFile);
    EXPECT_EQ(s.fontDataSize, oruFontFileSize);
    EXPECT_EQ(std::memcmp(oruFontFile, "FTMP", 4), 0);
    EXPECT_EQ(s.allocationType, -1);
    EXPECT_EQ(s.heapSize, -1);
    EXPECT_EQ(s.allocateHeap, 0);
    EXPECT_EQ(s.cacheSize, 1);
    EXPECT_EQ(s.allocateCache, 0);
    EXPECT_EQ(s.outlineMode, 0);
    EXPECT_EQ(s.prefill, nullptr);
    EXPECT_EQ(s.kitState, &oruGlobalEmberState);
    // Both outline buffers are null while their capacities are already filled in; outlineMode is 0
    // in this configuration.
    EXPECT_EQ(s.segments, nullptr);
    EXPECT_EQ(s.segmentCapacity, 44);
    EXPECT_EQ(s.coordinates, nullptr);
    EXPECT_EQ(s.coordinateCapacity, 288);
    EXPECT_EQ(oruDefaultEngine.pixelSize(), 20);
    EXPECT_EQ(oruDefaultEngine.bitsPerPixel(), 8);
    EXPECT_EQ(oruDefaultEngine.fontClass(), 0);
    // isFontmap brings up the kit state on first use, so it has to come before the class name is
    // asked of that state.
    EXPECT_TRUE(oruEmberState.isFontmap());
    EXPECT_STREQ(VellumKit_get_class_name(&oruGlobalEmberState, 0), "DejaVu Sans");
}

TEST(GeneratedFontData, HelloWorldMatchesItsReferenceImage)
{
    TestPlatform::instance().reset();
    Private::constructTextStatics();
    const Private::String text("Hello, world");
    Private::MetricsParams params;
    params.text = &text;
    params.engine = Private::oruDefaultFontEngine;
    const Private::TextMetrics metrics = Private::measureText(params);
    ASSERT_FALSE(metrics.bounds.isNull());

    // Leaves two pixels of white on each side of the measured box, so ink just outside the box
    // still lands in the image and shows up in the comparison.
    const int width = metrics.bounds.width() + 4, height = metrics.bounds.height() + 4;
    CpuDevice device(PixelFormat_ARGB32, width, height);
    device.fill<std::uint32_t>(0xFFFFFFFFu);
    Private::GraphicsDevice graphics(&device.device());
    // The rectangle is given by its last column and row, hence the - 1.
    graphics.clipRect = PlatformInterface::Rect(0, 0, std::int16_t(width - 1), std::int16_t(height - 1));
    Private::TextLayoutItem item;
    item.engine = Private::oruDefaultFontEngine;
    item.text = &text;
    // The origin moves the box's top left corner to (2, 2). With bounds starting at x1 = 1 and y1
    // = -15, for example, the text is drawn at (1, 17).
    Private::doTextLayout(
        item, PlatformInterface::Point(std::int16_t(2 - metrics.bounds.x1), std::int16_t(2 - metrics.bounds.y1)),
        PlatformInterface::Rgba32(0xFF202060), &Private::blendToGraphicsDevice, &device.device(), &graphics, nullptr,
        &graphics);

    Image actual{width, height, {}};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            actual.argb.push_back(device.pixel32(x, y));
    const std::string name = "hello_world_dejavu_sans_20.png";
    const std::string reference = std::string(TEXT_TEST_DATA_DIR) + "/" + name;
    const std::string written = std::string(TEXT_TEST_OUTPUT_DIR) + "/" + name;
    // Written before the comparison, so that a mismatch leaves the drawn image on disk to look at.
    ASSERT_TRUE(writePng(written, actual)) << written;
    // With the variable set, the drawn image replaces the reference and is then read back, so the
    // comparison below checks no more than the PNG round trip.
    if (std::getenv("QUIVER_UPDATE_REFERENCES")) {
        ASSERT_TRUE(writePng(reference, actual));
    }

    Image expected;
    ASSERT_TRUE(readPng(reference, expected)) << reference;
    // The sizes must agree before the loop, which indexes expected with positions taken from
    // actual.
    ASSERT_EQ(expected.width, actual.width);
    ASSERT_EQ(expected.height, actual.height);
    int differing = 0;
    for (std::size_t i = 0; i < actual.argb.size(); ++i) {
        // Compares the four channels one by one and allows each to be off by 2: 0x60 against 0x62
        // passes, 0x60 against 0x63 does not. The break counts a pixel once, however many of its
        // channels differ.
        for (int shift = 0; shift < 32; shift += 8) {
            const int a = int(actual.argb[i] >> shift & 0xFF), e = int(expected.argb[i] >> shift & 0xFF);
            if (std::abs(a - e) > 2) {
                ++differing;
                break;
            }
        }
    }
    EXPECT_EQ(differing, 0) << "see " << written;
    // Something was drawn: dark ink in the middle row.
    int ink = 0;
    // Counts over the whole image by the low byte, blue. White is 0xFF there, so a pixel has to be
    // mostly covered by a glyph to fall below 0x80. This keeps a blank image from passing against
    // a blank reference.
    for (std::uint32_t p : actual.argb)
        ink += (p & 0xFF) < 0x80;
    EXPECT_GT(ink, 50);
}

} // namespace
} // namespace Oru::Testing
