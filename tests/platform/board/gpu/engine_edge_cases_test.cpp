// The engine's choices, read on the GPU stand-in's command log: clears or
// paths, GPU or CPU, point or bilinear, the preprocess cache, path lists and
// the fatal errors.
#include <cstring>

#include "platform/board/memory_map.h"
#include "platform/board/vexa_path.h"
#include "platform/board/vexa_rotation_cache.h"
#include "runtime/platforminterface/brush.h"
#include "runtime/platforminterface/pathdata.h"
#include "runtime/platforminterface/strokestyle.h"
#include "standins/gpu/sim.h"
#include "tests/platform/board/gpu/engine_fixture.h"

namespace GpuEngineTest {
namespace {

using namespace Oru;
using namespace Oru::PlatformInterface;
using Oru::Platform::Private::vexaEngine;
using Oru::Platform::Private::VexaRotationCache;
using Oru::Platform::Private::vexaRotationCache;

// Each test binds a Surface, draws through vexaEngine and looks for a piece of text in the
// simulated GPU's log. Binding has to come first, since a draw without a target is fatal. Drawing
// only queues GPU work, so tests that compare pixels call finish() before they read them, and
// tests with several draws clear the log in between so that an old line cannot satisfy a new
// check.
class EngineEdgeCases : public EngineFixture
{
};

TEST_F(EngineEdgeCases, RectanglesClearWhenOpaqueOrCopiedAndDrawAPathOtherwise)
{
    struct Case {
        std::uint32_t colour;
        DrawingEngine::BlendMode mode;
        const char *expected;
    };
    // Rect has inclusive corners, so (2, 1, 6, 3) is 5 x 3 pixels for the clear, while the path
    // box ends one past them at 7 and 4. Red and blue change places in the logged colour: 0x102030
    // becomes 0x302010. A half-transparent colour can still be a clear in Source mode, because it
    // replaces the pixels and needs no blending.
    const Case cases[] = {
        {0xFF102030, DrawingEngine::BlendMode_SourceOver,
         "clear target {16x8 BGRA8888 linear stride 68} rect 2 1 5 3 color 0xff302010"},
        {0x80102030, DrawingEngine::BlendMode_SourceOver,
         "path {s16 26 bytes box 2 1 7 4 quality 2 changed} fill even-odd matrix [1 0 0; 0 1 0; 0 0 1] blend src-over "
         "color 0x80302010"},
        {0x80102030, DrawingEngine::BlendMode_Source,
         "clear target {16x8 BGRA8888 linear stride 68} rect 2 1 5 3 color 0x80302010"},
    };
    for (const Case &c : cases) {
        Surface target(PixelFormat_ARGB32_Premultiplied, 16, 8);
        target.bind();
        VexaSim::clearLog();
        vexaEngine.blendRect(&target.device, Rect(2, 1, 6, 3), Rgba32(c.colour), c.mode);
        EXPECT_TRUE(logHas(c.expected)) << logText();
    }
}

TEST_F(EngineEdgeCases, ImagesGoToTheGpuOnlyInFormatsItDrawsExactly)
{
    Surface target(PixelFormat_ARGB32, 16, 16);
    fillOpaqueNoise(target, 3);
    target.bind();
    struct Case {
        PixelFormat format;
        bool gpu;
    };
    const Case cases[] = {
        {PixelFormat_RLE_RGB888, false},
        {PixelFormat_RGB332, false},
        {PixelFormat_RGB565, true},
        {PixelFormat_RGB32, true},
        {PixelFormat_ARGB32_Premultiplied, true},
        {PixelFormat_ARGB4444_Premultiplied, true},
        {PixelFormat_Alpha8, true},
    };
    for (const Case &c : cases) {
        TextureImage image(c.format, 4, 4, 7);
        VexaSim::clearLog();
        if (c.format == PixelFormat_RLE_RGB888) {
            // One run of 16 pixels.
            const std::uint8_t rle[] = {0x8F, 10, 20, 30};
            std::memcpy(image.bytes.data(), rle, sizeof rle);
        }
        vexaEngine.blendImage(&target.device, Point(1, 1), image.texture, Rect(0, 0, image.texture.width - 1, 3), 128,
                              DrawingEngine::BlendMode_SourceOver);
        // Compared in both directions: a format marked true must produce a blit, and one marked
        // false must not.
        EXPECT_EQ(logHas("blit target"), c.gpu) << int(c.format) << "\n" << logText();
        if (!c.gpu) { // the CPU waits for the GPU before touching the pixels
            EXPECT_TRUE(logHas("finish")) << int(c.format);
        }
    }
}

TEST_F(EngineEdgeCases, Rgb565AtOpacity128BlitsWithAlpha127)
{
    Surface target(PixelFormat_RGB565, 16, 16);
    target.bind();
    TextureImage image(PixelFormat_RGB565, 4, 4, 7);
    vexaEngine.blendImage(&target.device, Point(3, 2), image.texture, Rect(1, 1, 3, 3), 128,
                          DrawingEngine::BlendMode_SourceOver);
    // Opacity 128 turns alpha 255 into 255 x 128 / 256 = 127, or 0x7f. The matrix places the
    // texture's own origin, not the corner of the source rectangle, so the offset is (3, 2) - (1,
    // 1) = (2, 1).
    EXPECT_TRUE(logHas("source {4x4 BGR565 linear stride 8 multiply opaque} rect 1 1 3 3 matrix [1 0 2; 0 1 1; 0 0 1] "
                       "blend src-over color 0x7fffffff filter point"))
        << logText();
}

TEST_F(EngineEdgeCases, AlphaMapsOtherThanAlpha8GoToTheCpu)
{
    Surface target(PixelFormat_ARGB32, 16, 16);
    target.bind();
    // The Alpha1 map has to be drawn first: its check is that no blit was logged, and the log is
    // not cleared before the Alpha8 draw adds one.
    TextureImage map1(PixelFormat_Alpha1, 8, 4, 5);
    vexaEngine.blendAlphaMap(&target.device, Point(0, 0), map1.texture, Rect(0, 0, 7, 3), Rgba32(0xFF00FF00),
                             DrawingEngine::BlendMode_SourceOver);
    EXPECT_FALSE(logHas("blit target")) << logText();
    TextureImage map8(PixelFormat_Alpha8, 8, 4, 5);
    vexaEngine.blendAlphaMap(&target.device, Point(0, 0), map8.texture, Rect(0, 0, 7, 3), Rgba32(0xFF00FF00),
                             DrawingEngine::BlendMode_SourceOver);
    EXPECT_TRUE(logHas("source {8x4 A8 linear stride 8 multiply transparent}")) << logText();
    EXPECT_TRUE(logHas("color 0xff00ff00 filter point")) << logText();
}

TEST_F(EngineEdgeCases, ScaleWithAUnitAxisSamplesPointsAndRotationsBilinear)
{
    Surface target(PixelFormat_ARGB32, 32, 32);
    target.bind();
    TextureImage image(PixelFormat_RGB565, 8, 8, 1);
    const Rect clip(0, 0, 31, 31);
    struct Case {
        Transform transform;
        const char *filter;
    };
    // One axis at scale 1 is enough for point sampling, and 1.00001 still counts as 1, so the
    // comparison needs a small tolerance. With 2 x 3 neither axis is 1, and a rotation is bilinear
    // whatever its scale.
    const Case cases[] = {
        {Transform::fromScale(1, 2), "filter point"},        {Transform::fromScale(2, 1), "filter point"},
        {Transform::fromScale(1.00001f, 3), "filter point"}, {Transform::fromScale(2, 3), "filter bilinear"},
        {Transform().rotate(30), "filter bilinear"},
    };
    for (const Case &c : cases) {
        // Without this, a "filter point" line from an earlier case would satisfy a later one.
        VexaSim::clearLog();
        vexaEngine.blendTransformedImage(&target.device, c.transform, RectF(0, 0, 8, 8), image.texture,
                                         RectF(0, 0, 8, 8), clip, 256, DrawingEngine::BlendMode_SourceOver);
        EXPECT_TRUE(logHas(c.filter)) << logText();
        // The scissor is given as a size, so the inclusive clip 0 to 31 becomes 32 x 32.
        EXPECT_TRUE(logHas("scissor 0 0 32 32\nscissor on\n")) << logText();
    }
}

TEST_F(EngineEdgeCases, TheMatrixIsTransposedWithTheMappedDestinationOrigin)
{
    Surface target(PixelFormat_ARGB32, 32, 32);
    target.bind();
    TextureImage image(PixelFormat_RGB565, 8, 8, 1);
    // The translation 5, 6 stands in the last row here and in the last column of the logged
    // matrix. The unequal scales 2 and 3 make swapped axes show up, and the destination origin (1,
    // 2) is not zero, so leaving it out of the mapping would show too.
    const Transform t(2, 0, 0, 0, 3, 0, 5, 6, 1, Transform::Scale);
    vexaEngine.blendTransformedImage(&target.device, t, RectF(1, 2, 8, 8), image.texture, RectF(0, 0, 8, 8),
                                     Rect(0, 0, 31, 31), 128, DrawingEngine::BlendMode_SourceOver);
    // origin: 2 x 1 + 5 = 7, 3 x 2 + 6 = 12; colour alpha 255 x 128 / 256.
    EXPECT_TRUE(logHas("matrix [2 0 7; 0 3 12; 0 0 1] blend src-over color 0x7fffffff filter bilinear")) << logText();
}

TEST_F(EngineEdgeCases, NegativeOrOversizeSourceRectanglesAreCutToTheTexture)
{
    Surface target(PixelFormat_ARGB32, 32, 32);
    target.bind();
    TextureImage image(PixelFormat_RGB565, 8, 8, 1);
    // The source starts 2 left of and 3 above the texture. Cutting it to 0 0 8 8 must not shift
    // the picture, so the texture's origin moves to (2, 3) in the destination.
    vexaEngine.blendTransformedImage(&target.device, Transform(), RectF(0, 0, 10, 10), image.texture,
                                     RectF(-2, -3, 12, 12), Rect(0, 0, 31, 31), 256,
                                     DrawingEngine::BlendMode_SourceOver);
    EXPECT_TRUE(logHas("rect 0 0 8 8 matrix [1 0 2; 0 1 3; 0 0 1]")) << logText();
    VexaSim::clearLog();
    // This source spans x from -20 to -8 and misses the texture entirely, so nothing may be drawn.
    vexaEngine.blendTransformedImage(&target.device, Transform(), RectF(0, 0, 10, 10), image.texture,
                                     RectF(-20, -3, 12, 12), Rect(0, 0, 31, 31), 256,
                                     DrawingEngine::BlendMode_SourceOver);
    EXPECT_FALSE(logHas("blit")) << logText();
    VexaSim::clearLog();
    // Corners 6 to 11 ask for 6 pixels a side, but the 8-pixel texture has 2 left from 6 on. The
    // offset is 4 - 6 = -2 on both axes.
    vexaEngine.blendImage(&target.device, Point(4, 4), image.texture, Rect(6, 6, 11, 11), 256,
                          DrawingEngine::BlendMode_SourceOver);
    EXPECT_TRUE(logHas("rect 6 6 2 2 matrix [1 0 -2; 0 1 -2; 0 0 1]")) << logText();
    // The queued blit has to be carried out before the last log line can tell how it went.
    ASSERT_TRUE(Oru::Platform::Private::Vexa::finish());
    EXPECT_EQ(VexaSim::log().back().find('!'), std::string::npos);
}

// Returns a copy of the descriptor that asks for the preprocess cache. The copy still points at
// the pixels of image, which must outlive it, and image.texture stays unflagged, so one image can
// be drawn both ways.
Texture flagged(TextureImage &image)
{
    Texture t = image.texture;
    t.flags |= Texture::Preprocessed;
    return t;
}

TEST_F(EngineEdgeCases, ATextureTooLargeForThePreprocessCacheIsLoggedAndDrawnFromItsPixels)
{
    Surface target(PixelFormat_ARGB32, 64, 64);
    target.bind();
    TextureImage image(PixelFormat_ARGB32_Premultiplied, 700, 400, 2);
    vexaEngine.blendTransformedImage(&target.device, Transform().rotate(10), RectF(0, 0, 700, 400), flagged(image),
                                     RectF(0, 0, 700, 400), Rect(0, 0, 63, 63), 256,
                                     DrawingEngine::BlendMode_SourceOver);
    // 700 x 400 x 4 is 1,120,000 bytes, and 1,120,000 / 1024 rounds down to 1093 KB.
    EXPECT_EQ(platformState().console, "Texture (1093 KB) cannot fit in the preprocess cache (512 KB)\r\n");
    EXPECT_EQ(vexaRotationCache().size(), 0u);
    EXPECT_TRUE(logHas("source {700x400 BGRA8888 linear stride 2800 multiply transparent}")) << logText();
}

TEST_F(EngineEdgeCases, ATextureBetweenTheHeapsCapacityAndTheRegionSizeKeepsTheCache)
{
    Surface target(PixelFormat_ARGB32, 16, 16);
    target.bind();
    TextureImage small(PixelFormat_ARGB32_Premultiplied, 64, 64, 2); // 16 KB
    vexaEngine.blendTransformedImage(&target.device, Transform().rotate(10), RectF(0, 0, 64, 64), flagged(small),
                                     RectF(0, 0, 64, 64), Rect(0, 0, 15, 15), 256, DrawingEngine::BlendMode_SourceOver);
    // The small copy has to be in the cache before the large draw, or the test could not see a
    // needless eviction.
    ASSERT_EQ(vexaRotationCache().size(), 1u);
    // 500 KB: more than the 496 KB the heap can hand out, less than 512 KB.
    TextureImage between(PixelFormat_ARGB32_Premultiplied, 256, 500, 3);
    // A check against the 512 KB region alone would let this texture through, evict the small copy
    // to make room, and still find no block of 500 KB.
    vexaEngine.blendTransformedImage(&target.device, Transform().rotate(10), RectF(0, 0, 256, 500), flagged(between),
                                     RectF(0, 0, 256, 500), Rect(0, 0, 15, 15), 256,
                                     DrawingEngine::BlendMode_SourceOver);
    EXPECT_EQ(vexaRotationCache().size(), 1u) << "the cached copy was evicted in vain";
    EXPECT_TRUE(vexaRotationCache().contains(small.texture.data));
    EXPECT_EQ(platformState().console, "Texture (500 KB) cannot fit in the preprocess cache (512 KB)\r\n");
}

TEST_F(EngineEdgeCases, EvictionDropsTheOldestCopyAfterWaitingAndKeepsTheOneDrawnLast)
{
    Surface target(PixelFormat_ARGB32, 16, 16);
    target.bind();
    // Each 64 x 512 ARGB32 texture takes 128 KB: three fit in 496 KB, a fourth does not.
    std::vector<std::unique_ptr<TextureImage>> images;
    for (int i = 0; i < 4; ++i)
        images.push_back(std::make_unique<TextureImage>(PixelFormat_ARGB32_Premultiplied, 64, 512, i));
    // Each call asks for a cached copy of texture i and stamps it with the current time, which
    // decides the order of eviction.
    const auto draw = [&](int i) {
        vexaEngine.blendTransformedImage(&target.device, Transform().rotate(5), RectF(0, 0, 64, 512),
                                         flagged(*images[i]), RectF(0, 0, 64, 512), Rect(0, 0, 15, 15), 256,
                                         DrawingEngine::BlendMode_SourceOver);
    };
    // The first draws happen at times 0, 10 and 20. Drawing 0 again at 40 leaves 1, from time 10,
    // as the oldest.
    for (int i = 0; i < 3; ++i) {
        platformState().now = 10 * i;
        draw(i);
    }
    platformState().now = 40;
    draw(0); // 0 is now the newest, 1 the oldest
    // Three copies take 384 KB of the 496 KB and the repeated draw finds its copy in the cache, so
    // nothing has been evicted or waited for yet.
    EXPECT_TRUE(platformState().waits.empty());
    platformState().now = 50;
    // A fourth copy would bring the total to 512 KB, so one has to go. Freeing a single 128 KB
    // copy is enough, which is why 0 and 2 must both remain.
    draw(3);
    EXPECT_TRUE(vexaRotationCache().contains(images[0]->texture.data)) << "the node drawn last survives";
    EXPECT_FALSE(vexaRotationCache().contains(images[1]->texture.data));
    EXPECT_TRUE(vexaRotationCache().contains(images[2]->texture.data));
    EXPECT_TRUE(vexaRotationCache().contains(images[3]->texture.data));
    ASSERT_EQ(platformState().waits.size(), 1u);
    // 131072 is 64 x 512 x 4, the size in bytes of one copy. Queued draws may still read a copy,
    // so its memory cannot be reused before the wait.
    EXPECT_NE(platformState().waits[0].find(" 131072"), std::string::npos) << platformState().waits[0];
    // The copy is a tiled full blit without blending.
    EXPECT_TRUE(logHas("blit target {64x512 BGRA8888 tiled stride 256} source {64x512 BGRA8888 linear stride 256 "
                       "multiply transparent} rect 0 0 64 512 matrix identity blend none"))
        << logText();
}

TEST_F(EngineEdgeCases, TheCopyDrawsTheTexturesOwnPixels)
{
    TextureImage image(PixelFormat_ARGB32_Premultiplied, 24, 20, 9, true);
    Surface viaCopy(PixelFormat_ARGB32, 40, 40), direct(PixelFormat_ARGB32, 40, 40);
    // Both surfaces start from the same noise. The draw blends at opacity 200, so a different
    // background would show up as a difference in the result.
    fillOpaqueNoise(viaCopy, 4);
    fillOpaqueNoise(direct, 4);
    const Transform t = Transform().rotate(20).translate(10, 2);
    viaCopy.bind();
    vexaEngine.blendTransformedImage(&viaCopy.device, t, RectF(0, 0, 24, 20), flagged(image), RectF(0, 0, 24, 20),
                                     Rect(0, 0, 39, 39), 200, DrawingEngine::BlendMode_SourceOver);
    // Proves that the first draw went through the cache; otherwise the comparison would set two
    // direct draws against each other.
    ASSERT_EQ(vexaRotationCache().size(), 1u);
    direct.bind();
    vexaEngine.blendTransformedImage(&direct.device, t, RectF(0, 0, 24, 20), image.texture, RectF(0, 0, 24, 20),
                                     Rect(0, 0, 39, 39), 200, DrawingEngine::BlendMode_SourceOver);
    ASSERT_TRUE(Oru::Platform::Private::Vexa::finish());
    // With a tolerance of 0, a single differing pixel fails, so the tiled copy has to sample
    // exactly like the linear original.
    EXPECT_EQ(compare(viaCopy, direct, 0).pixelsOver, 0);
    EXPECT_NE(viaCopy.bytes, std::vector<std::uint8_t>(viaCopy.bytes.size()));
}

// Owns the arrays that a PathData points into. data() copies nothing but pointers and counts, so
// the TestPath has to outlive the result, and its vectors must not change in the meantime.
struct TestPath {
    std::vector<std::uint8_t> segments;
    std::vector<float> coordinates;
    PathData data() const
    {
        PathData d;
        d.segments = segments.data();
        d.segmentCount = static_cast<std::uint32_t>(segments.size());
        d.coordinates = coordinates.data();
        d.coordinateCount = static_cast<std::uint32_t>(coordinates.size());
        return d;
    }
};

// Picks the opcodes out of a list in which each one is followed by its coordinates. Coordinates
// are words of the same type, so they cannot be told apart by value; the table says how many to
// skip. For {2, x, y, 4, x, y, 0} the index goes 0, 3, 6 and the result is {2, 4, 0}. An opcode
// not in the table makes at() throw.
std::vector<std::uint32_t> opcodes(const Oru::Platform::Private::Vexa::VexaPath::CommandList &list)
{
    static const std::map<std::uint32_t, int> coordinates{{0, 0}, {1, 0}, {2, 2}, {4, 2}, {6, 4}, {8, 6}};
    std::vector<std::uint32_t> out;
    for (std::size_t i = 0; i < list.size(); i += 1 + coordinates.at(list[i]))
        out.push_back(list[i]);
    return out;
}

TEST_F(EngineEdgeCases, CloseBeforeAMoveEmitsNoCloseAndAtTheEndOne)
{
    const TestPath p{{PathData::Move, PathData::Line, PathData::Line, PathData::Close, PathData::Move, PathData::Line,
                      PathData::Line, PathData::Close},
                     {0, 0, 10, 0, 10, 10, 20, 20, 30, 20, 30, 30}};
    const PathData data = p.data();
    auto *path = static_cast<Oru::Platform::Private::Vexa::VexaPath *>(
        vexaEngine.allocatePath(&data, PathFillRule_NonZero));
    EXPECT_EQ(path->fillRule, VEXA_FILL_NON_ZERO);
    // allocatePath() does not convert the fill; that is left to the first blendPath() with a fill
    // brush.
    EXPECT_FALSE(path->fillBuilt);
    Surface target(PixelFormat_ARGB32, 40, 40);
    target.bind();
    const Brush brush(Rgba32(0xFF00FF00));
    vexaEngine.blendPath(&target.device, path, Transform(), Rect(0, 0, 39, 39), &brush, nullptr, 256,
                         DrawingEngine::BlendMode_SourceOver);
    // The first subpath gives 2, 4, 4 and goes straight on to the next 2, without a 1 for its
    // Close. The last Close does give a 1, and 0 ends the list.
    EXPECT_EQ(opcodes(path->fillCommands), (std::vector<std::uint32_t>{2, 4, 4, 2, 4, 4, 1, 0}));
    EXPECT_TRUE(logHas("fill non-zero")) << logText();
    // Converted once: a second draw uploads nothing.
    VexaSim::clearLog();
    vexaEngine.blendPath(&target.device, path, Transform(), Rect(0, 0, 39, 39), &brush, nullptr, 256,
                         DrawingEngine::BlendMode_SourceOver);
    // rfind() with position 0 can match at the start of the line and nowhere else, so a result of
    // 0 means the line begins with "upload".
    for (const std::string &line : VexaSim::log())
        EXPECT_NE(line.rfind("upload", 0), 0u) << line;
    path->free();
}

TEST_F(EngineEdgeCases, ArcsBecomeCubicsAndStrokesUseNonZero)
{
    // The move and the line take two numbers each and the arc takes five, which makes nine.
    const TestPath p{{PathData::Move, PathData::SmallClockwiseArc, PathData::Line}, {0, 10, 10, 10, 0, 20, 10, 20, 20}};
    const PathData data = p.data();
    auto *path = static_cast<Oru::Platform::Private::Vexa::VexaPath *>(
        vexaEngine.allocatePath(&data, PathFillRule_OddEven));
    EXPECT_EQ(path->fillRule, VEXA_FILL_EVEN_ODD);
    StrokeProperties pen;
    pen.width = 2;
    // Unlike the fill, the stroke is converted right here, so its command list can be checked
    // before anything is drawn.
    vexaEngine.setStrokeProperties(path, pen);
    ASSERT_FALSE(path->strokeCommands.empty());
    EXPECT_EQ(path->strokeCommands.back(), 0u);
    EXPECT_EQ(path->strokePath.format, VEXA_COORD_FP32);
    // The length is in bytes, at 4 per command word, not in words.
    EXPECT_EQ(path->strokePath.path_length, path->strokeCommands.size() * 4);
    Surface target(PixelFormat_ARGB32, 40, 40);
    target.bind();
    const Brush fill(Rgba32(0x80FF0000)), stroke(Rgba32(0xFF0000FF));
    vexaEngine.blendPath(&target.device, path, Transform(), Rect(0, 0, 39, 39), &fill, &stroke, 128,
                         DrawingEngine::BlendMode_SourceOver);
    const auto ops = opcodes(path->fillCommands);
    EXPECT_EQ(ops.front(), 2u);
    // 8 is the opcode with six coordinates, a cubic, and it stands where the arc was.
    EXPECT_EQ(ops[1], 8u);
    EXPECT_EQ(ops.back(), 0u);
    // The fill brush has alpha 0x80, and 128 x 128 / 256 = 64, or 0x40. Red moves to the low byte
    // in the logged colour.
    EXPECT_TRUE(logHas("fill even-odd matrix [1 0 0; 0 1 0; 0 0 1] blend src-over color 0x400000ff")) << logText();
    // The stroke is drawn as a filled outline. It uses non-zero although the path itself is
    // even-odd, because overlapping parts of an outline would otherwise cancel out and leave
    // holes. Its alpha is 255 x 128 / 256 = 127.
    EXPECT_TRUE(logHas("fill non-zero matrix [1 0 0; 0 1 0; 0 0 1] blend src-over color 0x7fff0000")) << logText();
    path->free();
}

TEST_F(EngineEdgeCases, FreeingAPathWaitsForTheGpuFirst)
{
    const TestPath p{{PathData::Move, PathData::Line, PathData::Line, PathData::Close}, {0, 0, 10, 0, 10, 10}};
    const PathData data = p.data();
    DrawingEngine::Path *path = vexaEngine.allocatePath(&data, PathFillRule_NonZero);
    Surface target(PixelFormat_ARGB32, 16, 16);
    target.bind();
    const Brush brush(Rgba32(0xFFFFFFFF));
    vexaEngine.blendPath(&target.device, path, Transform(), Rect(0, 0, 15, 15), &brush, nullptr, 256,
                         DrawingEngine::BlendMode_SourceOver);
    // The draw has only been queued, so the GPU still needs the path's command list at this point.
    EXPECT_GT(VexaSim::pendingCommands(), 0u);
    path->free(); // under ASan a later run would read freed memory
    EXPECT_EQ(VexaSim::pendingCommands(), 0u);
    // Pixel (2, 1) lies inside the triangle (0, 0), (10, 0), (10, 10), so a colour there shows
    // that the queued draw was carried out and not dropped.
    EXPECT_NE(target.pixel(2, 1), 0u);
}

TEST_F(EngineEdgeCases, AFailedGpuCallIsLoggedOncePerCode)
{
    Surface target(PixelFormat_ARGB32, 16, 16);
    target.descriptor.address = 0; // refused by the GPU
    target.bind();
    // Three equal failures must leave one console line, so a target that fails on each draw does
    // not flood the console.
    for (int i = 0; i < 3; ++i)
        vexaEngine.blendRect(&target.device, Rect(0, 0, 3, 3), Rgba32(0xFF000000), DrawingEngine::BlendMode_Source);
    EXPECT_EQ(platformState().console, "GPU call clear failed with error 1\r\n");
}

using EngineEdgeCasesDeathTest = EngineEdgeCases;

// GoogleTest runs suites whose names end in DeathTest before the others, which is what the alias
// is for. The fatal call happens in a child process, so the parent's path is still alive
// afterwards and has to be freed.
TEST_F(EngineEdgeCasesDeathTest, JoinStyle3StopsWith100067)
{
    const TestPath p{{PathData::Move, PathData::Line}, {0, 0, 10, 0}};
    const PathData data = p.data();
    DrawingEngine::Path *path = vexaEngine.allocatePath(&data, PathFillRule_NonZero);
    StrokeProperties pen;
    pen.joinStyle = static_cast<LineJoinStyle>(3);
    EXPECT_DEATH(vexaEngine.setStrokeProperties(path, pen), "100067, line: 260, params: 3,");
    path->free();
}

TEST_F(EngineEdgeCases, FormatsWithoutAnExactGpuFormatReachTheCpuWhichDrawsNothing)
{
    // No GPU format reads 3-byte pixels, and the GPU reads 8888 and 4444
    // pixels as premultiplied; the 32-bit CPU engine has no blit for them.
    Surface target(PixelFormat_ARGB32, 16, 16);
    fillOpaqueNoise(target, 5);
    // The target holds noise, so a stray write of any plain colour would change these bytes.
    const std::vector<std::uint8_t> before = target.bytes;
    target.bind();
    for (PixelFormat format : {PixelFormat_RGB888, PixelFormat_ARGB32, PixelFormat_ARGB4444}) {
        TextureImage image(format, 4, 4, 1);
        vexaEngine.blendImage(&target.device, Point(0, 0), image.texture, Rect(0, 0, 3, 3), 256,
                              DrawingEngine::BlendMode_SourceOver);
    }
    // Without the wait, a wrongly queued blit would not have reached the pixels yet and the
    // comparison would pass for nothing.
    ASSERT_TRUE(Oru::Platform::Private::Vexa::finish());
    EXPECT_EQ(target.bytes, before);
}

TEST_F(EngineEdgeCasesDeathTest, DrawingWithoutARenderTargetStopsWith100085)
{
    // bind() is left out on purpose; everything else a draw needs is prepared, so the missing
    // target is the one reason to stop.
    Surface target(PixelFormat_ARGB32, 16, 16);
    TextureImage image(PixelFormat_RGB565, 4, 4, 1);
    const TestPath p{{PathData::Move, PathData::Line, PathData::Line}, {0, 0, 10, 0, 10, 10}};
    const PathData data = p.data();
    DrawingEngine::Path *path = vexaEngine.allocatePath(&data, PathFillRule_NonZero);
    StrokeProperties pen;
    // The last check draws the stroke, whose command list is built here.
    vexaEngine.setStrokeProperties(path, pen);
    const Brush brush(Rgba32(0xFFFFFFFF));
    DrawingDevice *d = &target.device;
    const DrawingEngine::BlendMode over = DrawingEngine::BlendMode_SourceOver;
    // Each pattern carries its own second number, so a draw that stops at a different check fails.
    // The opaque rectangle takes the clear route and the half-transparent one below the path
    // route, hence two numbers for blendRect().
    EXPECT_DEATH(vexaEngine.blendRect(d, Rect(0, 0, 1, 1), Rgba32(0xFF000000), over), "100085, line: 300,");
    EXPECT_DEATH(vexaEngine.blendRect(d, Rect(0, 0, 1, 1), Rgba32(0x80000000), over), "100085, line: 321,");
    EXPECT_DEATH(vexaEngine.blendRoundedRect(d, Rect(0, 0, 9, 9), Rect(0, 0, 9, 9), Rgba32(0x80000000), 3, over),
                 "100085, line: 402,");
    EXPECT_DEATH(vexaEngine.blendImage(d, Point(0, 0), image.texture, Rect(0, 0, 3, 3), 256, over),
                 "100085, line: 284,");
    EXPECT_DEATH(vexaEngine.blendTransformedImage(d, Transform(), RectF(0, 0, 4, 4), image.texture, RectF(0, 0, 4, 4),
                                                  Rect(0, 0, 9, 9), 256, over),
                 "100085, line: 254,");
    EXPECT_DEATH(vexaEngine.blendPath(d, path, Transform(), Rect(0, 0, 9, 9), &brush, nullptr, 256, over),
                 "100085, line: 659,");
    // The same brush, now passed as the stroke with no fill, reaches the separate check for
    // strokes.
    EXPECT_DEATH(vexaEngine.blendPath(d, path, Transform(), Rect(0, 0, 9, 9), nullptr, &brush, 256, over),
                 "100085, line: 676,");
    path->free();
}

} // namespace
} // namespace GpuEngineTest
