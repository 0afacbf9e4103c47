/*
 * Checks anti-aliased rounded rectangles against a computed reference shape and against properties
 * that hold in each tested format: symmetry, clipping, radius limits and transparent colours. The
 * reference folds the four corners onto the top-left one and averages the covered share of a
 * pixel. The format tests draw through a Canvas, which hides whether the device uses the CPU
 * engine or the 24-bit engine defined here, and compare stored pixels as numbers. The last test
 * checks that a corner writer stops on a device of another depth.
 */
#include "runtime/raster/rounded_rect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "runtime/raster/drawingengine.h"
#include "tests/runtime/raster/cpuenginetestsupport.h"

namespace {

using namespace Oru;
using namespace Oru::PlatformInterface;
using Oru::Testing::CpuDevice;
using Oru::Testing::MemoryDrawingDevice;

constexpr auto Over = DrawingEngine::BlendMode_SourceOver;

// The filled share of pixel (column, row) of a rounded rectangle's top-left
// corner, the arc taken as straight between its crossings of the row edges.
// Sampled at 64 heights per row, exact across.
double referenceCoverage(int radius, int column, int row)
{
    // Rows below the corner are fully covered. With radius 0 this applies to each row, so the
    // square root is not reached.
    if (row >= radius)
        return 1.0;
    // Gives the x where the arc meets the row edge at height y, measured from the left side. For
    // radius 5, y = 1 gives 5 - sqrt(9) = 2 and y = 2 gives 5 - sqrt(16) = 1.
    const auto crossing = [radius](int y) {
        const double v = radius - y;
        return radius - std::sqrt(double(radius) * radius - v * v);
    };
    const double top = crossing(row);
    const double bottom = crossing(row + 1);
    // A pixel wholly left of both crossings is empty, and one wholly right of them is full. In the
    // radius 5 example, row 1 leaves column 0 empty, half fills column 1 and fills the columns
    // from 2 on.
    if (column + 1 <= std::min(top, bottom))
        return 0.0;
    if (column >= std::max(top, bottom))
        return 1.0;
    constexpr int Samples = 64;
    double sum = 0.0;
    for (int s = 0; s < Samples; ++s) {
        // Samples sit in the middle of their slices, so neither row edge is favoured.
        const double t = (s + 0.5) / Samples;
        const double x = top + (bottom - top) * t;
        sum += std::clamp(column + 1 - x, 0.0, 1.0);
    }
    return sum / Samples;
}

int quadrantOffset(int v, int first, int last)
{
    // Distance to the nearer end, so opposite corners share one reference: for a span of 1 to 10,
    // both 1 and 10 give 0. Outside the span the result is negative, so callers test that first.
    return std::min(v - first, last - v);
}

class RoundedRectReference : public ::testing::TestWithParam<int>
{
};

TEST_P(RoundedRectReference, MatchesTheSupersampledShape)
{
    const int radius = GetParam();
    // Both sides are longer than twice the radius, so the radius is not clamped, and they differ
    // so that swapped axes would show.
    const int width = 2 * radius + 3;
    const int height = 2 * radius + 6;
    CpuDevice device(PixelFormat_ARGB32_Premultiplied, width + 2, height + 2);
    // The corners are inclusive, so the rectangle spans 1 to width and leaves a border of one
    // pixel that must stay empty.
    const Rect rect(1, 1, std::int16_t(width), std::int16_t(height));
    // Opaque black leaves the colour channels at zero, so the stored alpha is the coverage itself.
    device.engine()->blendRoundedRect(&device.device(), rect, rect, Rgba32(0xFF000000u), radius, Over);
    int worst = 0;
    for (int y = 0; y < height + 2; ++y) {
        for (int x = 0; x < width + 2; ++x) {
            const std::uint32_t p = device.pixel32(x, y);
            ASSERT_EQ(p & 0x00FFFFFFu, 0u);
            double expected = 0.0;
            if (rect.contains(Point(std::int16_t(x), std::int16_t(y))))
                expected = referenceCoverage(radius, quadrantOffset(x, rect.x1, rect.x2),
                                             quadrantOffset(y, rect.y1, rect.y2));
            // The reference is scaled to 255 and may differ by two steps, which allows for
            // rounding and for the engine's own approximation of the arc.
            const int difference = std::abs(int(p >> 24) - int(std::lround(expected * 255)));
            worst = std::max(worst, difference);
            ASSERT_LE(difference, 2) << "radius " << radius << " at " << x << "," << y;
        }
    }
    // Stores the largest deviation in the test report, so a loss of accuracy within the tolerance
    // can still be noticed.
    RecordProperty("worst", worst);
}

INSTANTIATE_TEST_SUITE_P(Radii, RoundedRectReference,
                         ::testing::Values(0, 1, 2, 3, 4, 5, 7, 10, 16, 33, 64, 100, 255, 499, 500, 501, 600));

// A 24-bit device with its own engine (they have no CPU fallback): rectangles
// written here, rounded rectangles through the 24-bit corner writer.
class Rgb888Engine : public DrawingEngine
{
public:
    void blendRect(DrawingDevice *device, const Rect &rect, Rgba32 colour, BlendMode) override
    {
        // Premultiplied first, so that the source channel plus the destination's remaining share
        // stays within 255.
        const std::uint32_t c = colour.premultiplied().value;
        const std::uint32_t ia = 255 - (c >> 24);
        for (int y = rect.y1; y <= rect.y2; ++y)
            for (int x = rect.x1; x <= rect.x2; ++x) {
                std::uint8_t *p = device->scanLine(y) + 3 * x;
                for (int i = 0; i < 3; ++i) {
                    const std::uint32_t channel = (c >> (8 * i)) & 0xFF;
                    // Adding 127 before dividing rounds to nearest: 0x5A with ia 127 gives (90 *
                    // 127 + 127) / 255 = 45.
                    p[i] = std::uint8_t(channel + (p[i] * ia + 127) / 255);
                }
            }
    }
    void blendRoundedRect(DrawingDevice *device, const Rect &rect, const Rect &clip, Rgba32 colour, int radius,
                          BlendMode) override
    {
        Private::blendRoundedRectWithFormat<PixelFormat_RGB888>(device, rect, clip, colour, radius);
    }
};

// A drawing surface for any tested format. Exactly one of cpu and rgb888 is set, chosen by the
// format in the constructor, and the other members reach the device through device().
struct Canvas {
    Canvas(PixelFormat format, int width, int height)
        : cpu(format == PixelFormat_RGB888 ? nullptr : std::make_unique<CpuDevice>(format, width, height)),
          rgb888(format == PixelFormat_RGB888
                     ? std::make_unique<MemoryDrawingDevice>(format, width, height, 0, &engine888)
                     : nullptr)
    {
    }
    DrawingDevice &device() { return cpu ? cpu->device() : rgb888->device(); }
    void draw(const Rect &rect, const Rect &clip, Rgba32 colour, int radius)
    {
        // Goes through the engine stored in the device, so all formats take the path a real caller
        // would.
        device().drawingEngine->blendRoundedRect(&device(), rect, clip, colour, radius, Over);
    }
    // The stored bytes of one pixel as a number.
    std::uint32_t at(int x, int y)
    {
        const int bytes = device().bitsPerPixel() / 8;
        // Cleared because fewer than four bytes are copied for the 16-bit and 24-bit formats.
        std::uint32_t v = 0;
        std::memcpy(&v, device().scanLine(y) + x * bytes, std::size_t(bytes));
        return v;
    }
    void fill(std::uint8_t byte)
    {
        // Covers whole lines, including any padding after the last pixel.
        std::memset(device().bits, byte, std::size_t(device().bytesPerLine) * device().size.height);
    }

    // Declared before rgb888, which holds a pointer to it: members are destroyed in reverse order,
    // so the engine outlives the device that uses it.
    Rgb888Engine engine888;
    std::unique_ptr<CpuDevice> cpu;
    std::unique_ptr<MemoryDrawingDevice> rgb888;
};

class RoundedRectFormats : public ::testing::TestWithParam<PixelFormat>
{
};

TEST_P(RoundedRectFormats, IsMirrorSymmetric)
{
    for (int radius : {1, 3, 6, 13, 40}) {
        const int width = 2 * radius + 7, height = 2 * radius + 4;
        Canvas canvas(GetParam(), width, height);
        // A non-zero background under a translucent colour makes pixels blended twice, or not at
        // all, differ from their mirror image.
        canvas.fill(0x5A);
        canvas.draw(Rect(0, 0, std::int16_t(width - 1), std::int16_t(height - 1)),
                    Rect(0, 0, std::int16_t(width - 1), std::int16_t(height - 1)), Rgba32(0xC0336699u), radius);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                ASSERT_EQ(canvas.at(x, y), canvas.at(width - 1 - x, y)) << radius << ": " << x << "," << y;
                ASSERT_EQ(canvas.at(x, y), canvas.at(x, height - 1 - y)) << radius << ": " << x << "," << y;
            }
    }
}

TEST_P(RoundedRectFormats, ClippedDrawingMatchesTheFullDrawingInsideTheClip)
{
    // Clips that start inside the corners, one-column clips inside a corner
    // and clips left of a corner's upper rows (those rows are skipped).
    const Rect rect(2, 3, 61, 50);
    const Rect clips[] = {Rect(2, 3, 61, 50), Rect(5, 3, 9, 50), Rect(6, 3, 6, 50),  Rect(58, 3, 58, 50),
                          Rect(2, 3, 4, 20),  Rect(2, 8, 3, 45), Rect(20, 3, 40, 6), Rect(10, 10, 30, 47)};
    // Less than half of the 48 pixel height, so the radius is used as given and the left corners
    // span columns 2 to 21.
    constexpr int Radius = 20;
    Canvas full(GetParam(), 64, 54);
    full.fill(0x21);
    full.draw(rect, rect, Rgba32(0xB0FF8040u), Radius);
    for (const Rect &clip : clips) {
        Canvas clipped(GetParam(), 64, 54);
        clipped.fill(0x21);
        clipped.draw(rect, clip, Rgba32(0xB0FF8040u), Radius);
        for (int y = 0; y < 54; ++y)
            for (int x = 0; x < 64; ++x) {
                const bool inside = clip.contains(Point(std::int16_t(x), std::int16_t(y)));
                Canvas &expected = inside ? full : clipped;
                if (!inside) {
                    // Outside the clip nothing changes.
                    Canvas untouched(GetParam(), 1, 1);
                    untouched.fill(0x21);
                    ASSERT_EQ(clipped.at(x, y), untouched.at(0, 0)) << x << "," << y;
                    continue;
                }
                ASSERT_EQ(clipped.at(x, y), expected.at(x, y)) << "clip " << clip.x1 << "," << clip.y1 << "-" << clip.x2
                                                               << "," << clip.y2 << " at " << x << "," << y;
            }
    }
}

TEST_P(RoundedRectFormats, ClipsReachingPastTheRectangleStopAtIt)
{
    const Rect rect(3, 2, 30, 20);
    Canvas exact(GetParam(), 36, 24), wide(GetParam(), 36, 24);
    exact.draw(rect, rect, Rgba32(0xFFC08040u), 6);
    // The clip is larger than the rectangle on all sides, so the drawing has to be limited by
    // their intersection.
    wide.draw(rect, Rect(0, 0, 35, 23), Rgba32(0xFFC08040u), 6);
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 36; ++x)
            ASSERT_EQ(wide.at(x, y), exact.at(x, y)) << x << "," << y;
}

TEST_P(RoundedRectFormats, RadiusIsClampedToHalfTheSmallerSide)
{
    for (const Rect rect : {Rect(0, 0, 9, 39), Rect(0, 0, 9, 99)}) {
        Canvas clamped(GetParam(), 10, 100), five(GetParam(), 10, 100);
        // Both rectangles are 10 wide, so the radius becomes 5. The first asks for 100, more than
        // either side, and the second for 20, which only the width forbids.
        clamped.draw(rect, rect, Rgba32(0xFF20A0E0u), rect.height() == 40 ? 100 : 20);
        five.draw(rect, rect, Rgba32(0xFF20A0E0u), 5);
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 10; ++x)
                ASSERT_EQ(clamped.at(x, y), five.at(x, y));
    }
}

TEST_P(RoundedRectFormats, RadiusZeroOrNegativeIsAPlainRectangle)
{
    // A negative radius must take the same path as zero and not reach the corner arithmetic.
    for (int radius : {0, -4}) {
        Canvas canvas(GetParam(), 6, 5);
        canvas.draw(Rect(1, 1, 4, 3), Rect(1, 1, 4, 3), Rgba32(0xFFFFFFFFu), radius);
        Canvas plain(GetParam(), 6, 5);
        plain.device().drawingEngine->blendRect(&plain.device(), Rect(1, 1, 4, 3), Rgba32(0xFFFFFFFFu), Over);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 6; ++x)
                ASSERT_EQ(canvas.at(x, y), plain.at(x, y));
    }
}

TEST_P(RoundedRectFormats, TransparentColourChangesNothing)
{
    Canvas canvas(GetParam(), 40, 30);
    canvas.fill(0x6B);
    // The colour bits are set although alpha is 0, so a blend that skipped premultiplication would
    // add white.
    canvas.draw(Rect(0, 0, 39, 29), Rect(0, 0, 39, 29), Rgba32(0x00FFFFFFu), 12);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            ASSERT_EQ(canvas.at(x, y), canvas.at(0, 0));
}

// The name generator returns letters and digits only, as test names require, and the format number
// keeps the names distinct.
INSTANTIATE_TEST_SUITE_P(Formats, RoundedRectFormats,
                         ::testing::Values(PixelFormat_ARGB32_Premultiplied, PixelFormat_RGB32, PixelFormat_RGB888,
                                           PixelFormat_RGB565, PixelFormat_ARGB4444_Premultiplied),
                         [](const auto &info) { return "Format" + std::to_string(int(info.param)); });

TEST(RoundedRect, FirstCornerRowHasPartialColumnsThenFullCoverage)
{
    CpuDevice device(PixelFormat_ARGB32_Premultiplied, 20, 20);
    device.engine()->blendRoundedRect(&device.device(), Rect(0, 0, 19, 19), Rect(0, 0, 19, 19), Rgba32(0xFF000000u), 8,
                                      Over);
    // Row 0 of radius 8: the arc crosses the row's lower edge at 8 - sqrt(15).
    const int cx = int(8 - std::sqrt(15.0));
    // 8 - sqrt(15) is about 4.13, so cx is 4: column 3 is still empty, and columns 4 to 7 are
    // crossed by the arc and partly covered.
    EXPECT_EQ(device.pixel32(cx - 1, 0), 0u);
    for (int x = cx; x <= 7; ++x) {
        const std::uint32_t alpha = device.pixel32(x, 0) >> 24;
        EXPECT_GT(alpha, 0u);
        EXPECT_LT(alpha, 255u);
    }
    // With a width of 20 and a radius of 8, columns 8 to 11 form the straight part of the top
    // edge.
    EXPECT_EQ(device.pixel32(8, 0), 0xFF000000u);
    EXPECT_EQ(device.pixel32(11, 0), 0xFF000000u);
}

TEST(RoundedRectDeathTest, TheCornerWriterMustMatchTheDeviceDepth)
{
    // Each death test statement runs in a child process, so the device here survives and can be
    // used again. The expected text is matched against the error output, and its first parameter
    // is the device's depth in bits, so a changed message has to be updated here too.
    CpuDevice device(PixelFormat_RGB565, 10, 10);
    EXPECT_DEATH(Private::blendRoundedRectWithFormat<PixelFormat_ARGB32_Premultiplied>(
                     &device.device(), Rect(0, 0, 9, 9), Rect(0, 0, 9, 9), Rgba32(0xFFFFFFFFu), 3),
                 "Core::21, line: 557, params: 16, 1, 0");
    EXPECT_DEATH(Private::blendRoundedRectWithFormat<PixelFormat_RGB888>(&device.device(), Rect(0, 0, 9, 9),
                                                                         Rect(0, 0, 9, 9), Rgba32(0xFFFFFFFFu), 3),
                 "Core::21, line: 542, params: 16, 3, 0");
    CpuDevice wide(PixelFormat_RGB32, 10, 10);
    EXPECT_DEATH(Private::blendRoundedRectWithFormat<PixelFormat_RGB565>(&wide.device(), Rect(0, 0, 9, 9),
                                                                         Rect(0, 0, 9, 9), Rgba32(0xFFFFFFFFu), 3),
                 "Core::21, line: 550, params: 32, 4, 0");
}

} // namespace
