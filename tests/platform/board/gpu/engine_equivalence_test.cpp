// The GPU engine against the CPU engines: the same operation drawn into two
// devices over the same opaque noise, one through each engine, compared
// channel by channel. Tolerances are in 8-bit steps per channel.
#include <cmath>
#include <functional>

#include "runtime/platforminterface/brush.h"
#include "runtime/platforminterface/pathdata.h"
#include "runtime/platforminterface/strokestyle.h"
#include "tests/platform/board/gpu/engine_fixture.h"

namespace GpuEngineTest {
namespace {

using namespace Oru;
using namespace Oru::PlatformInterface;
using Oru::Platform::Private::vexaEngine;

// Tolerance in steps of the target's own channels: 1 for ARGB32, 8 for the
// 5-bit channels of RGB565 (its 6-bit green counts the same), 17 for 4444.
struct Steps {
    int argb32, rgb565, argb4444;
    static Steps exact() { return {0, 0, 0}; }
    static Steps all(int n) { return {n, n, n}; }
};

int stepOf(PixelFormat format)
{
    return format == PixelFormat_ARGB32 ? 1 : format == PixelFormat_RGB565 ? 8 : 17;
}

int stepsFor(const Steps &steps, PixelFormat format)
{
    return format == PixelFormat_ARGB32 ? steps.argb32 : format == PixelFormat_RGB565 ? steps.rgb565 : steps.argb4444;
}

// The 16-bit CPU engine draws 4444 targets in their premultiplied form, as the GPU does.
constexpr PixelFormat kTargets[] = {PixelFormat_ARGB32, PixelFormat_RGB565, PixelFormat_ARGB4444_Premultiplied};

class EngineEquivalence : public EngineFixture
{
protected:
    using Draw = std::function<void(DrawingEngine &, DrawingDevice &)>;

    // Draws with both engines on every target format; largest difference and
    // pixels over the tolerance, per target.
    void expectEquivalent(const std::string &what, const Draw &draw, Steps steps, int allowedOver = 0)
    {
        for (PixelFormat format : kTargets) {
            Surface cpu(format, 48, 40, cpuFallbackEngineFor(format));
            Surface gpu(format, 48, 40);
            fillOpaqueNoise(cpu, 11);
            fillOpaqueNoise(gpu, 11);
            DrawingEngine *cpuEngine = cpuFallbackEngineFor(format);
            ASSERT_NE(cpuEngine, nullptr);
            draw(*cpuEngine, cpu.device);
            gpu.bind();
            draw(vexaEngine, gpu.device);
            ASSERT_TRUE(Oru::Platform::Private::Vexa::finish());
            const int tolerance = stepsFor(steps, format) * stepOf(format);
            const Difference d = compare(cpu, gpu, tolerance);
            EXPECT_LE(d.pixelsOver, allowedOver) << what << " on target " << int(format) << ": largest " << d.largest
                                                 << ", " << d.pixelsOver << " pixels over " << tolerance;
            EXPECT_NE(gpu.bytes,
                      [&] {
                          Surface untouched(format, 48, 40, nullptr);
                          fillOpaqueNoise(untouched, 11);
                          return untouched.bytes;
                      }())
                << what << " drew nothing";
        }
    }
};

TEST_F(EngineEquivalence, RectanglesAreExact)
{
    struct Case {
        const char *name;
        std::uint32_t colour;
        DrawingEngine::BlendMode mode;
        Steps steps;
    };
    // Blended rectangles on 4444 targets: the CPU engine blends in nibbles
    // (colour and inverse alpha reduced to 4 bits first), the GPU in 8 bits
    // and packs the result, so channels differ by up to two nibble steps.
    const Case cases[] = {
        {"clear", 0xFF3366CC, DrawingEngine::BlendMode_SourceOver, Steps::exact()},
        {"opaque copy", 0xFFCC6633, DrawingEngine::BlendMode_Source, Steps::exact()},
        {"blended path", 0x80336699, DrawingEngine::BlendMode_SourceOver, {0, 0, 2}},
        {"faint path", 0x10FFFFFF, DrawingEngine::BlendMode_SourceOver, {0, 0, 2}},
    };
    for (const Case &c : cases)
        expectEquivalent(
            c.name,
            [&](DrawingEngine &e, DrawingDevice &d) { e.blendRect(&d, Rect(3, 4, 40, 30), Rgba32(c.colour), c.mode); },
            c.steps);
}

TEST_F(EngineEquivalence, RoundedRectanglesWithinTolerance)
{
    // The GPU's corner curves have their control points truncated to whole
    // pixels (an int16 path): corner pixels differ in coverage by up to about
    // a quarter; everything else matches.
    for (std::uint32_t colour : {0xFF3366CCu, 0x80336699u})
        expectEquivalent(
            "rounded rectangle",
            [&](DrawingEngine &e, DrawingDevice &d) {
                e.blendRoundedRect(&d, Rect(3, 4, 40, 30), Rect(0, 0, 47, 39), Rgba32(colour), 8,
                                   DrawingEngine::BlendMode_SourceOver);
            },
            Steps{72, 10, 4}, 0);
}

TEST_F(EngineEquivalence, IdentityImagesAndAlphaMaps)
{
    struct Case {
        PixelFormat source;
        bool halfTransparent;
        int opacity;
        Steps steps;
    };
    // Blending (opacity below 256 or translucent texels) on 16-bit targets:
    // the CPU engines weigh with their own 0-256 and nibble formulas, the GPU
    // rounds in 8 bits and packs: up to two steps of the target's channels.
    const Steps blended{1, 3, 2};
    const Case cases[] = {
        {PixelFormat_RGB32, false, 256, Steps::exact()},
        {PixelFormat_RGB565, false, 256, Steps::exact()},
        {PixelFormat_ARGB32_Premultiplied, false, 256, Steps::exact()},
        {PixelFormat_ARGB4444_Premultiplied, false, 256, Steps::exact()},
        {PixelFormat_RGB32, false, 128, blended},
        {PixelFormat_RGB565, false, 128, blended},
        {PixelFormat_ARGB32_Premultiplied, true, 256, blended},
        {PixelFormat_ARGB32_Premultiplied, true, 128, blended},
        {PixelFormat_ARGB4444_Premultiplied, true, 256, blended},
    };
    for (const Case &c : cases) {
        TextureImage image(c.source, 20, 16, 5, c.halfTransparent);
        expectEquivalent(
            "image " + std::to_string(c.source) + " opacity " + std::to_string(c.opacity),
            [&](DrawingEngine &e, DrawingDevice &d) {
                e.blendImage(&d, Point(5, 7), image.texture, Rect(2, 1, 17, 14), c.opacity,
                             DrawingEngine::BlendMode_SourceOver);
            },
            c.steps);
    }
    // Alpha maps are coverage, blended as above (one step on ARGB32: the CPU
    // scales coverage by the colour's alpha with its own rounding).
    TextureImage map(PixelFormat_Alpha8, 20, 16, 6);
    for (std::uint32_t colour : {0xFF20C040u, 0x80FF0080u})
        expectEquivalent(
            "alpha map",
            [&](DrawingEngine &e, DrawingDevice &d) {
                e.blendAlphaMap(&d, Point(5, 7), map.texture, Rect(0, 0, 19, 15), Rgba32(colour),
                                DrawingEngine::BlendMode_SourceOver);
            },
            blended);
}

TEST_F(EngineEquivalence, TransformedImagesWithinTolerance)
{
    struct Case {
        const char *name;
        Transform transform;
        Steps steps;
        int allowedOver;
    };
    const Case cases[] = {
        {"identity point", Transform::fromTranslation(4, 3), Steps::exact(), 0},
        {"scale 1 x 2", Transform::fromScale(1, 2), Steps::all(255), 40},
        {"rotation 20", Transform().rotate(20).translate(20, 2), Steps::all(255), 120},
    };
    for (PixelFormat source : {PixelFormat_RGB565, PixelFormat_ARGB32_Premultiplied}) {
        TextureImage image(source, 16, 16, 8);
        for (const Case &c : cases)
            expectEquivalent(
                std::string("transformed ") + c.name,
                [&](DrawingEngine &e, DrawingDevice &d) {
                    e.blendTransformedImage(&d, c.transform, RectF(0, 0, 16, 16), image.texture, RectF(0, 0, 16, 16),
                                            Rect(0, 0, 47, 39), 256, DrawingEngine::BlendMode_SourceOver);
                },
                c.steps, c.allowedOver);
    }
    // Half-transparent straight ARGB32, which the transforming CPU engine
    // draws: the GPU engine hands it over, so the pixels are the same.
    TextureImage straight(PixelFormat_ARGB32, 16, 16, 8, true);
    for (const Case &c : cases)
        for (int opacity : {256, 128})
            expectEquivalent(
                std::string("transformed straight ") + c.name,
                [&](DrawingEngine &e, DrawingDevice &d) {
                    e.blendTransformedImage(&d, c.transform, RectF(0, 0, 16, 16), straight.texture, RectF(0, 0, 16, 16),
                                            Rect(0, 0, 47, 39), opacity, DrawingEngine::BlendMode_SourceOver);
                },
                Steps::exact());
}

TEST_F(EngineEquivalence, PathsWithinTolerance)
{
    // A star (crossing edges) and a circle of cubics.
    std::vector<std::uint8_t> segments{PathData::Move};
    std::vector<float> coordinates;
    for (int i = 0; i < 5; ++i) {
        const double a = (i * 144 - 90) * M_PI / 180;
        coordinates.push_back(float(24 + 16 * std::cos(a)));
        coordinates.push_back(float(20 + 16 * std::sin(a)));
        if (i)
            segments.push_back(PathData::Line);
    }
    segments.push_back(PathData::Close);
    PathData star;
    star.segments = segments.data();
    star.segmentCount = std::uint32_t(segments.size());
    star.coordinates = coordinates.data();
    star.coordinateCount = std::uint32_t(coordinates.size());
    for (PathFillRule rule : {PathFillRule_NonZero, PathFillRule_OddEven}) {
        expectEquivalent(
            "star",
            [&](DrawingEngine &e, DrawingDevice &d) {
                DrawingEngine::Path *path = e.allocatePath(&star, rule);
                StrokeProperties pen;
                pen.width = 2;
                pen.joinStyle = RoundJoin;
                e.setStrokeProperties(path, pen);
                const Brush fill(Rgba32(0xFF2080F0)), stroke(Rgba32(0xC0F08020));
                e.blendPath(&d, path, Transform(), Rect(0, 0, 47, 39), &fill, &stroke, 256,
                            DrawingEngine::BlendMode_SourceOver);
                path->free();
            },
            Steps::all(32), 30);
    }
}

} // namespace
} // namespace GpuEngineTest

namespace GpuEngineTest {
namespace {

using namespace Oru;
using namespace Oru::PlatformInterface;
using Oru::Platform::Private::vexaEngine;

using EngineEquivalenceDeathTest = EngineFixture;

// Straight ARGB32 textures have no exact GPU format (the GPU reads 8888 as
// premultiplied): the GPU engine hands them to the CPU engine, so untransformed
// both engines treat them alike on every target: the 32-bit engine draws
// nothing, the 16-bit engine stops with its error.
TEST_F(EngineEquivalenceDeathTest, StraightArgb32ImagesMeetTheSameCpuEngineOnBoth)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TextureImage image(PixelFormat_ARGB32, 8, 8, 3, true);
    const DrawingEngine::BlendMode over = DrawingEngine::BlendMode_SourceOver;
    for (PixelFormat format : {PixelFormat_ARGB32, PixelFormat_RGB565, PixelFormat_ARGB4444_Premultiplied}) {
        DrawingEngine *cpuEngine = cpuFallbackEngineFor(format);
        ASSERT_NE(cpuEngine, nullptr);
        Surface cpu(format, 16, 16, cpuEngine);
        Surface gpu(format, 16, 16);
        fillOpaqueNoise(cpu, 9);
        fillOpaqueNoise(gpu, 9);
        const std::vector<std::uint8_t> before = gpu.bytes;
        gpu.bind();
        for (DrawingEngine *engine : {cpuEngine, static_cast<DrawingEngine *>(&vexaEngine)}) {
            Surface &target = engine == cpuEngine ? cpu : gpu;
            const std::string what = "target " + std::to_string(int(format)) + (engine == cpuEngine ? " cpu" : " gpu");
            if (format == PixelFormat_ARGB32) {
                engine->blendImage(&target.device, Point(1, 1), image.texture, Rect(0, 0, 7, 7), 128, over);
                ASSERT_TRUE(Oru::Platform::Private::Vexa::finish());
                EXPECT_EQ(target.bytes, before) << what << " drew";
            } else {
                EXPECT_DEATH(
                    engine->blendImage(&target.device, Point(1, 1), image.texture, Rect(0, 0, 7, 7), 128, over),
                    "100026, line: [0-9]+, params: 0,")
                    << what;
            }
        }
    }
}

} // namespace
} // namespace GpuEngineTest
