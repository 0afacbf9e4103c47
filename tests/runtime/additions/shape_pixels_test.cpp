// Shapes drawn by the CPU engine: the fill rules on a pentagram, and a
// scene of a few shapes against a reference image. Set
// ORU_WRITE_REFERENCE_IMAGES=1 to rewrite the reference on purpose.
#include "demos/runtime-additions/shape.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "demos/runtime-additions/rotation.h"
#include "tests/runtime/items/itemtestsupport.h"
#include "tests/runtime/raster/cpuenginetestsupport.h"

namespace {

using namespace ItemTest;
using Oru::PlatformInterface::Rgba32;
using Oru::Private::String;
using Oru::Testing::CpuDevice;
namespace Platform = Oru::PlatformInterface;

// Each corner is joined to the next but one, so the edges cross and go round the central pentagon
// twice. Two is even, which leaves the centre out under the odd-even rule, but not zero, which
// keeps it in under winding.
constexpr const char *Pentagram = "M 50 10 L 73.5 82.4 L 12 37.6 L 88 37.6 L 26.5 82.4 Z";

void render(Shape &shape, CpuDevice &device, Platform::Point position = Platform::Point())
{
    // The right and bottom edges of a Rect are inclusive, so a device 100 wide is covered by 0 to
    // 99.
    const Platform::Rect all(0, 0, static_cast<std::int16_t>(device->size.width - 1),
                             static_cast<std::int16_t>(device->size.height - 1));
    shape.node().render(&device.device(), position, all);
}

using ShapePixels = ItemFixture;

TEST_F(ShapePixels, ThePentagramCentreFollowsTheFillRule)
{
    for (ShapePath::FillRule rule : {ShapePath::OddEvenFill, ShapePath::WindingFill}) {
        SCOPED_TRACE(int(rule));
        // Each rule gets a device and a shape of its own, so no pixel filled under one rule can be
        // read under the other.
        CpuDevice device(Oru::PixelFormat_RGB32, 100, 100);
        Shape shape;
        ShapePath path;
        PathSvg svg;
        svg.path.setValue(String(Pentagram));
        appendChild(&path, &svg);
        appendChild(&shape, &path);
        path.fillColor.setValue(Rgba32(0xFFFF0000u));
        // Without a stroke, only the fill can colour the sampled pixels.
        path.strokeWidth.setValue(0);
        path.fillRule.setValue(rule);
        settle();
        // The node is drawn directly, without a renderer, so the property changes have to be
        // settled before this call.
        render(shape, device);
        const std::uint32_t red = 0xFF0000u;
        // A tip is inside under either rule; the centre only under winding.
        EXPECT_EQ(device.pixel32(50, 20) & 0xFFFFFFu, red);
        EXPECT_EQ(device.pixel32(20, 40) & 0xFFFFFFu, red);
        EXPECT_EQ(device.pixel32(50, 50) & 0xFFFFFFu, rule == ShapePath::WindingFill ? red : 0u);
        EXPECT_EQ(device.pixel32(5, 5) & 0xFFFFFFu, 0u);
        // The engine path goes back while the device and the shape still exist; both end with this
        // pass.
        path.freePathHandle();
    }
}

bool readRgb(const std::string &file, int &width, int &height, std::vector<std::uint8_t> &rgb)
{
    // The simplified libpng interface needs a zeroed structure with its version set before the
    // first call.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, file.c_str()))
        return false;
    // Set after the header is read, the format asks libpng to convert whatever the file holds to
    // three 8-bit channels. The buffer size below depends on it, so it has to come first.
    image.format = PNG_FORMAT_RGB;
    width = static_cast<int>(image.width);
    height = static_cast<int>(image.height);
    rgb.resize(PNG_IMAGE_SIZE(image));
    // A row stride of 0 means tightly packed rows. On failure the size and the buffer may already
    // have been changed, so callers must look at the result first.
    return png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) != 0;
}

bool writeRgb(const std::string &file, int width, int height, const std::vector<std::uint8_t> &rgb)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGB;
    // The first 0 turns off the conversion to 8 bits, as the samples are 8-bit already; the second
    // means tightly packed rows.
    return png_image_write_to_file(&image, file.c_str(), 0, rgb.data(), 0, nullptr) != 0;
}

TEST_F(ShapePixels, AFewShapesMatchTheReferenceImage)
{
    constexpr int Width = 160;
    constexpr int Height = 120;
    CpuDevice device(Oru::PixelFormat_RGB32, Width, Height);
    // The ground is not black, so the translucent star and bar have something to blend with.
    device.fill<std::uint32_t>(0xFF202020u);

    // A ring of two arcs, filled and stroked; a pentagram filled by winding
    // and stroked with mitred corners; an open curve from elements with
    // round caps.
    Shape shapes;
    ShapePath ring;
    PathSvg ringSvg;
    // The ends of each arc are 44 apart, twice the radius of 22, so each is a half circle and the
    // two close a full one about (32, 35).
    ringSvg.path.setValue(String("M 10 35 A 22 22 0 1 1 54 35 A 22 22 0 1 1 10 35 Z"));
    ring.fillColor.setValue(Rgba32(0xFF3060D0u));
    ring.strokeColor.setValue(Rgba32(0xFFF0F0F0u));
    ring.strokeWidth.setValue(3);
    appendChild(&ring, &ringSvg);

    ShapePath star;
    PathSvg starSvg;
    // The pentagram from above in relative commands, moved by (60, -6): its tip goes from (50, 10)
    // to (110, 4).
    starSvg.path.setValue(String("m 110 4 l 23.5 72.4 l -61.5 -44.8 h 76 l -61.5 44.8 z"));
    star.fillColor.setValue(Rgba32(0xC0F0C020u));
    star.strokeColor.setValue(Rgba32(0xFFC04000u));
    star.strokeWidth.setValue(2);
    star.joinStyle.setValue(ShapePath::MiterJoin);
    star.fillRule.setValue(ShapePath::WindingFill);
    appendChild(&star, &starSvg);

    ShapePath curve;
    curve.startX.setValue(8);
    curve.startY.setValue(110);
    PathCubic cubic;
    cubic.control1X.setValue(20);
    cubic.control1Y.setValue(60);
    cubic.control2X.setValue(45);
    cubic.control2Y.setValue(120);
    cubic.x.setValue(60);
    cubic.y.setValue(80);
    PathQuad quad;
    quad.controlX.setValue(70);
    quad.controlY.setValue(60);
    quad.x.setValue(85);
    quad.y.setValue(95);
    PathArc arc;
    arc.radiusX.setValue(10);
    arc.radiusY.setValue(10);
    arc.x.setValue(90);
    arc.y.setValue(112);
    // The default fill is opaque, so it has to be made transparent for the curve to be a line
    // only.
    curve.fillColor.setValue(Rgba32(0));
    curve.strokeColor.setValue(Rgba32(0xFF30C050u));
    curve.strokeWidth.setValue(5);
    curve.capStyle.setValue(ShapePath::RoundCap);
    curve.joinStyle.setValue(ShapePath::RoundJoin);
    // Each element starts where the one before it ended, so the order of these calls shapes the
    // curve: (8, 110), (60, 80), (85, 95), (90, 112).
    appendChild(&curve, &cubic);
    appendChild(&curve, &quad);
    appendChild(&curve, &arc);

    appendChild(&shapes, &ring);
    appendChild(&shapes, &star);
    appendChild(&shapes, &curve);

    // A half-transparent bar turned by a Rotation about its centre, drawn
    // over the others at a position.
    Shape turned;
    ShapePath bar;
    PathSvg barSvg;
    barSvg.path.setValue(String("M 0 0 h 50 v 16 h -50 z"));
    bar.fillColor.setValue(Rgba32(0x80E040C0u));
    bar.strokeWidth.setValue(0);
    appendChild(&bar, &barSvg);
    appendChild(&turned, &bar);
    Rotation rotation;
    rotation.angle.setValue(-30);
    // The bar is 50 by 16, so (25, 8) is its centre. The turn leaves that point in place and the
    // position (95, 85) then carries it to (120, 93).
    rotation.originX.setValue(25);
    rotation.originY.setValue(8);
    turned.transform.append(&rotation);
    settle();

    render(shapes, device);
    // Drawn last, because the bar is half transparent and its pixels depend on what is already
    // there.
    render(turned, device, Platform::Point(95, 85));
    ring.freePathHandle();
    star.freePathHandle();
    curve.freePathHandle();
    bar.freePathHandle();

    std::vector<std::uint8_t> produced;
    for (int y = 0; y < Height; ++y) {
        for (int x = 0; x < Width; ++x) {
            const std::uint32_t p = device.pixel32(x, y);
            // Red, green, blue is the byte order of PNG_FORMAT_RGB, so the bytes can be compared
            // with the file one by one.
            produced.push_back(static_cast<std::uint8_t>(p >> 16));
            produced.push_back(static_cast<std::uint8_t>(p >> 8));
            produced.push_back(static_cast<std::uint8_t>(p));
        }
    }

    const std::string reference = std::string(ORU_ADDITIONS_REFERENCE_DIR) + "/shapes.png";
    if (std::getenv("ORU_WRITE_REFERENCE_IMAGES")) {
        ASSERT_TRUE(writeRgb(reference, Width, Height, produced)) << reference;
        // A rewriting run is skipped instead of passed, since nothing was compared.
        GTEST_SKIP() << "wrote " << reference;
    }
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> expected;
    ASSERT_TRUE(readRgb(reference, width, height, expected)) << reference;
    // The comparison below indexes both buffers alike, so a different size has to end the test
    // here.
    ASSERT_EQ(width, Width);
    ASSERT_EQ(height, Height);
    // Channels may differ by this much, for rounding differences between builds.
    constexpr int Tolerance = 2;
    int worst = 0;
    std::size_t worstAt = 0;
    for (std::size_t i = 0; i < produced.size(); ++i) {
        const int d = std::abs(int(produced[i]) - int(expected[i]));
        // The strict comparison keeps the first of several equally bad channels.
        if (d > worst) {
            worst = d;
            // Three bytes make a pixel: byte 1000 belongs to pixel 333, which at a width of 160 is
            // (13, 2).
            worstAt = i / 3;
        }
    }
    if (worst > Tolerance) {
        const std::string actual = (std::filesystem::temp_directory_path() / "oru_shapes_actual.png").string();
        writeRgb(actual, Width, Height, produced);
        ADD_FAILURE() << "pixel (" << worstAt % Width << ", " << worstAt / Width << ") differs by " << worst
                      << "; the image drawn is in " << actual;
    }
}

} // namespace
