/*
 * Checks how the graphics device turns drawing requests into engine calls: clipped to its clip
 * rectangle, split by texture and shifted into each texture's own coordinates. The fixture joins a
 * recording engine, which draws nothing and lists its calls, to a memory device and a graphics
 * device whose clip is smaller than the memory. Tests compare whole calls and clear the list
 * between steps. A separate test draws through a CPU engine to check real pixels, another checks
 * alpha map geometry alone, and the death tests cover input that stops the program.
 */
#include "runtime/raster/graphicsdevice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/runtime/raster/cpuenginetestsupport.h"

namespace {

using namespace Oru;
using namespace Oru::PlatformInterface;
using Oru::Private::AlphaMap;
using Oru::Private::BlitData;
using Oru::Private::GraphicsDevice;
using Oru::Testing::CpuDevice;
using Oru::Testing::MemoryDrawingDevice;
using Oru::Testing::textureOver;

// One engine call as the tests compare it.
struct Call {
    std::string operation;
    Rect rect;   // target rectangle, or destination point with the source size
    Rect source; // texture part (rounded out for float rectangles)
    // Values an operation does not take stay 0: rectangles and alpha maps record no opacity,
    // images no colour.
    std::uint32_t colour = 0;
    int opacity = 0;
    int mode = 0;
};

// Stands in for an engine's path and counts its releases. Freeing must not delete it, as it is a
// member of the recording engine and is handed out again by the next allocation.
class FakePath : public DrawingEngine::Path
{
public:
    // The counter belongs to the caller and has to outlive the path.
    explicit FakePath(int *frees) : m_frees(frees) {}
    void free() override { ++*m_frees; }

private:
    int *m_frees;
};

class RecordingEngine : public DrawingEngine
{
public:
    void blendRect(DrawingDevice *, const Rect &rect, Rgba32 colour, BlendMode mode) override
    {
        calls.push_back({"blendRect", rect, Rect(), colour.value, 0, mode});
    }
    void blendImage(DrawingDevice *, Point destination, const Texture &, const Rect &source, int opacity,
                    BlendMode mode) override
    {
        // The point and the source size give the covered area: 5 x 6 pixels at (95, 40) become
        // (95, 40)-(99, 45).
        calls.push_back({"blendImage", Rect(destination, source.size()), source, 0, opacity, mode});
    }
    void blendAlphaMap(DrawingDevice *, Point destination, const Texture &texture, const Rect &source, Rgba32 colour,
                       BlendMode mode) override
    {
        // Kept apart because a call does not hold its texture; the tests read the format and line
        // length from here.
        lastTexture = texture;
        calls.push_back({"blendAlphaMap", Rect(destination, source.size()), source, colour.value, 0, mode});
    }
    void blendTransformedImage(DrawingDevice *, const Transform &transform, const RectF &destination, const Texture &,
                               const RectF &source, const Rect &, int opacity, BlendMode mode) override
    {
        // Recorded in device coordinates and rounded outwards, so a test need not know how the
        // device shares the mapping between transform and destination. The clip argument is not
        // recorded.
        calls.push_back({"blendTransformedImage", transform.map(destination).toAlignedRect(), source.toAlignedRect(), 0,
                         opacity, mode});
    }
    void blendTransformedAlphaMap(DrawingDevice *, const Transform &transform, const RectF &destination,
                                  const Texture &texture, const RectF &source, const Rect &, Rgba32 colour,
                                  BlendMode mode) override
    {
        lastTexture = texture;
        calls.push_back({"blendTransformedAlphaMap", transform.map(destination).toAlignedRect(), source.toAlignedRect(),
                         colour.value, 0, mode});
    }
    // Returns the same member path each time and never looks at the data, so tests may pass null
    // or a made-up pointer.
    Path *allocatePath(const PathData *, PathFillRule fillRule) override
    {
        ++allocations;
        lastFillRule = fillRule;
        return &path;
    }
    void blendPath(DrawingDevice *, Path *p, const Transform &transform, const Rect &clip, const Brush *fill,
                   const Brush *stroke, int opacity, BlendMode mode) override
    {
        // The graphics device must pass back the path it was given, and it fills paths without
        // stroking them.
        EXPECT_EQ(p, &path);
        EXPECT_EQ(stroke, nullptr);
        lastPathTransform = transform;
        calls.push_back({"blendPath", clip, Rect(), fill ? fill->color().value : 0, opacity, mode});
    }

    std::vector<Call> calls;
    Texture lastTexture;
    int allocations = 0;
    int frees = 0;
    // Starts as the rule the device is not expected to pass, so the check for odd-even fails if no
    // rule arrives.
    PathFillRule lastFillRule = PathFillRule_NonZero;
    Transform lastPathTransform;
    FakePath path{&frees};
};

// The image records as the asset compiler writes them, reduced to what the
// device reads.
struct TestTexture {
    Texture texture;
    // The part of the image this texture has content for, in image coordinates and without
    // margins.
    Rect rect;
    // Image position of the texture's pixel (0, 0). Subtracting it turns image coordinates into
    // texture ones: with x 10, image column 11 is texture column 1.
    std::int16_t x = 0;
    std::int16_t y = 0;

    Texture platformTexture() const { return texture; }
    Rect actualRect() const { return rect; }
};

struct TestRasterBuffer {
    // Tints alpha map textures; textures with colours of their own are drawn without it.
    std::uint32_t color = 0xFFFFFFFFu;
    int textureCount = 0;
    // Not owned: the array must stay alive while the image is drawn.
    const TestTexture *textures = nullptr;
};

class GraphicsDeviceTest : public ::testing::Test
{
protected:
    // Narrower than the 120 x 80 device, so a cut at column 99 or row 59 comes from the clip and
    // not from the device's edge.
    GraphicsDeviceTest() { graphics.clipRect = Rect(0, 0, 99, 59); }

    // The device takes the engine's address and the graphics device takes the memory device's, so
    // this order of members matters.
    RecordingEngine engine;
    MemoryDrawingDevice memory{PixelFormat_ARGB32_Premultiplied, 120, 80, 0, &engine};
    GraphicsDevice graphics{&memory.device()};
};

// Lets EXPECT_EQ compare whole calls, so a stray value in any field fails the test.
bool operator==(const Call &a, const Call &b)
{
    return a.operation == b.operation && a.rect == b.rect && a.source == b.source && a.colour == b.colour &&
           a.opacity == b.opacity && a.mode == b.mode;
}

// GoogleTest finds this by argument lookup and prints readable calls on a mismatch.
void PrintTo(const Call &c, std::ostream *os)
{
    *os << c.operation << " (" << c.rect.x1 << "," << c.rect.y1 << ")-(" << c.rect.x2 << "," << c.rect.y2 << ") src ("
        << c.source.x1 << "," << c.source.y1 << ")-(" << c.source.x2 << "," << c.source.y2 << ") colour " << std::hex
        << c.colour << std::dec << " opacity " << c.opacity << " mode " << c.mode;
}

TEST_F(GraphicsDeviceTest, StartsWithTheWholeDeviceAsClip)
{
    // Built anew because the fixture has already narrowed the clip of its own.
    GraphicsDevice fresh(&memory.device());
    EXPECT_EQ(fresh.clipRect, Rect(0, 0, 119, 79));
    EXPECT_EQ(graphics.clip(Rect(90, 50, 130, 70)), Rect(90, 50, 99, 59));
}

TEST_F(GraphicsDeviceTest, BlitReplacesTheClippedRectangle)
{
    // Columns 100 to 105 and rows -5 to -1 fall outside the clip and are cut off.
    graphics.blit(Rect(90, -5, 105, 3), Rgba32(0x80112233u));
    // Starts one column past the clip, so it must not reach the engine at all.
    graphics.blit(Rect(100, 0, 110, 10), Rgba32(0x80112233u));
    ASSERT_EQ(engine.calls.size(), 1u);
    // Mode 1 instead of the 0 of the blend calls: the half-transparent colour replaces what is
    // there and is passed on unchanged.
    EXPECT_EQ(engine.calls[0], (Call{"blendRect", Rect(90, 0, 99, 3), Rect(), 0x80112233u, 0, 1}));
}

TEST_F(GraphicsDeviceTest, ImagesAreDrawnTextureByTexture)
{
    const std::vector<std::uint32_t> pixels(400, 0);
    const std::vector<std::uint8_t> coverage(400, 0);
    // Two textures of a 20 x 10 image: the left half, and the right half as
    // an alpha map with a margin of one column at its left.
    const TestTexture textures[] = {
        {textureOver(PixelFormat_RGB32, pixels, 10, 10), Rect(0, 0, 9, 9), 0, 0},
        {textureOver(PixelFormat_Alpha8, coverage, 10, 10), Rect(11, 0, 19, 9), 10, 0},
    };
    const TestRasterBuffer image{0xFF00FF00u, 2, textures};
    // The image's part (5, 2)-(15, 7) lands at (95, 40): clipped at x 99.
    graphics.blend(Rect(95, 40, 105, 45), Rect(5, 2, 15, 7), image, 0.5f);
    // The clip leaves image columns 5 to 9. The second texture's content starts at image column
    // 11, which would land at 101, so it gets no call.
    ASSERT_EQ(engine.calls.size(), 1u);
    // Opacity 0.5 becomes 128 of 256.
    EXPECT_EQ(engine.calls[0], (Call{"blendImage", Rect(95, 40, 99, 45), Rect(5, 2, 9, 7), 0, 128, 0}));

    engine.calls.clear();
    graphics.blend(Rect(50, 40, 60, 45), Rect(5, 2, 15, 7), image, 0.5f);
    ASSERT_EQ(engine.calls.size(), 2u);
    EXPECT_EQ(engine.calls[0], (Call{"blendImage", Rect(50, 40, 54, 45), Rect(5, 2, 9, 7), 0, 128, 0}));
    // The alpha map is tinted with the image colour at the opacity.
    EXPECT_EQ(engine.calls[1], (Call{"blendAlphaMap", Rect(56, 40, 60, 45), Rect(1, 2, 5, 7), 0x7F00FF00u, 0, 0}));

    engine.calls.clear();
    // 256 / 600 is about 0.43, which comes to opacity 0, so neither texture is drawn.
    graphics.blend(Rect(50, 40, 60, 45), Rect(5, 2, 15, 7), image, 1.f / 600.f);
    EXPECT_TRUE(engine.calls.empty());
}

TEST_F(GraphicsDeviceTest, StretchedOnePixelColumnBecomesOneRectanglePerRow)
{
    std::vector<std::uint32_t> pixels(20);
    // Gives each row its own colour, so that a call can be matched to the pixel it came from.
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = 0xFF000000u | std::uint32_t(i * 10);
    const TestTexture texture{textureOver(PixelFormat_RGB32, pixels, 1, 20), Rect(0, 0, 0, 19), 0, 0};
    const TestRasterBuffer image{0xFFFFFFFFu, 1, &texture};
    Transform transform = Transform::fromScale(8, 1);
    // Applied after the scale: the column's 0 to 1 becomes 0 to 8 and then 10 to 18, that is
    // pixels 10 to 17.
    transform.translate(10, 5);
    graphics.blendTransformed(transform, RectF(0, 0, 1, 20), image, 1.f);
    ASSERT_EQ(engine.calls.size(), 20u);
    // Calls are expected from top to bottom, texture row r at device row 5 + r.
    for (int row = 0; row < 20; ++row)
        EXPECT_EQ(engine.calls[std::size_t(row)],
                  (Call{"blendRect", Rect(10, std::int16_t(5 + row), 17, std::int16_t(5 + row)), Rect(),
                        pixels[std::size_t(row)], 0, 0}));
}

TEST_F(GraphicsDeviceTest, StretchedOnePixelRowAndSinglePixel)
{
    const std::vector<std::uint32_t> pixels = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu};
    const TestTexture texture{textureOver(PixelFormat_RGB32, pixels, 3, 1), Rect(0, 0, 2, 0), 0, 0};
    const TestRasterBuffer image{0xFFFFFFFFu, 1, &texture};
    graphics.blendTransformed(Transform::fromScale(1, 10), RectF(0, 0, 3, 1), image, 0.5f);
    ASSERT_EQ(engine.calls.size(), 3u);
    // The second pixel fills column 1 over ten rows. At opacity 0.5 its alpha 0xFF becomes 0x80,
    // not the 0x7F that a tinted alpha map gets.
    EXPECT_EQ(engine.calls[1], (Call{"blendRect", Rect(1, 0, 1, 9), Rect(), 0x8000FF00u, 0, 0}));

    engine.calls.clear();
    // Picks the third pixel alone. The target starts at the origin wherever the source lies, so 1
    // x 1 scaled by 6 and 4 covers (0, 0)-(5, 3) in a single rectangle.
    graphics.blendTransformed(Transform::fromScale(6, 4), RectF(2, 0, 1, 1), image, 1.f);
    ASSERT_EQ(engine.calls.size(), 1u);
    EXPECT_EQ(engine.calls[0], (Call{"blendRect", Rect(0, 0, 5, 3), Rect(), 0xFF0000FFu, 0, 0}));
}

TEST_F(GraphicsDeviceTest, CroppedOnePixelSourcesTakeTheGeneralPath)
{
    // A fractional source position used to stop the program.
    const std::vector<std::uint32_t> pixels = {0xFFFF0000u, 0xFF00FF00u};
    const TestTexture texture{textureOver(PixelFormat_RGB32, pixels, 2, 1), Rect(0, 0, 1, 0), 0, 0};
    const TestRasterBuffer image{0xFFFFFFFFu, 1, &texture};
    // The source runs from 0.5 to 1.5 and so takes half of each pixel. No single colour stands for
    // it, which rules out the plain rectangles used for whole pixels.
    graphics.blendTransformed(Transform::fromScale(10, 1), RectF(0.5f, 0, 1, 1), image, 1.f);
    graphics.blendTransformed(Transform::fromScale(1, 10), RectF(0.5f, 0, 1, 1), image, 1.f);
    ASSERT_EQ(engine.calls.size(), 2u);
    EXPECT_EQ(engine.calls[0].operation, "blendTransformedImage");
    EXPECT_EQ(engine.calls[1].operation, "blendTransformedImage");
}

TEST_F(GraphicsDeviceTest, TransformedImagesPassTheTextureLocalSource)
{
    const std::vector<std::uint32_t> pixels(100, 0);
    // The texture sits at (30, 20) of its image, far enough from the origin for a missing shift to
    // show.
    const TestTexture texture{textureOver(PixelFormat_ARGB32_Premultiplied, pixels, 10, 10), Rect(30, 20, 39, 29), 30,
                              20};
    const TestRasterBuffer image{0xFFFFFFFFu, 1, &texture};
    graphics.blendTransformed(Transform::fromScale(2, 2), RectF(32, 22, 4, 4), image, 1.f);
    ASSERT_EQ(engine.calls.size(), 1u);
    // Image position (32, 22) is texture position (2, 2); the 4 x 4 source doubles to 8 x 8 pixels
    // at the origin.
    EXPECT_EQ(engine.calls[0], (Call{"blendTransformedImage", Rect(0, 0, 7, 7), Rect(2, 2, 5, 5), 0, 256, 0}));
}

TEST_F(GraphicsDeviceTest, AlphaMapBlitsAreClippedAndShifted)
{
    const std::vector<std::uint8_t> bits(64, 0xFF);
    const AlphaMap map{bits.data(), 16, 4, 1, 0};
    // Source point, destination point and size: six columns from 97 would reach 102.
    const BlitData blit{Point(2, 1), Point(97, 57), Size(6, 3)};
    graphics.blend(&blit, 1, map, Rgba32(0xFF123456u));
    ASSERT_EQ(engine.calls.size(), 1u);
    // The clip leaves columns 97 to 99, so the source shrinks to columns 2 to 4 as well. Rows 57
    // to 59 just fit.
    EXPECT_EQ(engine.calls[0], (Call{"blendAlphaMap", Rect(97, 57, 99, 59), Rect(2, 1, 4, 3), 0xFF123456u, 0, 0}));
    EXPECT_EQ(engine.lastTexture.format, PixelFormat_Alpha1);
    // 16 pixels of one bit take two bytes.
    EXPECT_EQ(engine.lastTexture.bytesPerLine, 2);

    engine.calls.clear();
    // Alpha 0 would change nothing, so no call is made, whatever the other channels hold.
    graphics.blend(&blit, 1, map, Rgba32(0x00123456u));
    EXPECT_TRUE(engine.calls.empty());
}

TEST_F(GraphicsDeviceTest, TransformedAlphaMaps)
{
    const std::vector<std::uint8_t> bits(64, 0xFF);
    AlphaMap map{bits.data(), 8, 8, 8, 0};
    graphics.blendTransformed(Transform::fromTranslation(3, 4), RectF(1, 1, 6, 6), map, Rgba32(0xFF000000u));
    ASSERT_EQ(engine.calls.size(), 1u);
    // The square from 1 to 7 moves by (3, 4) to 4 to 10 across and 5 to 11 down; the recorded
    // corners are the last pixels inside.
    EXPECT_EQ(engine.calls[0],
              (Call{"blendTransformedAlphaMap", Rect(4, 5, 9, 10), Rect(1, 1, 6, 6), 0xFF000000u, 0, 0}));
    EXPECT_EQ(engine.lastTexture.format, PixelFormat_Alpha8);

    engine.calls.clear();
    graphics.blendTransformed(Transform(), RectF(1, 1, 6, 6), map, Rgba32(0x00FFFFFFu));
    // A map without width is skipped even in an opaque colour.
    map.width = 0;
    graphics.blendTransformed(Transform(), RectF(1, 1, 6, 6), map, Rgba32(0xFFFFFFFFu));
    EXPECT_TRUE(engine.calls.empty());
}

TEST_F(GraphicsDeviceTest, PathsAreAllocatedOncePerCache)
{
    DrawingEngine::Path *cache = nullptr;
    // An empty cache is filled with the new path, which the caller then owns and has to free.
    graphics.blendPath(Transform(), &cache, nullptr, Rgba32(0xFF00FF00u));
    EXPECT_EQ(cache, &engine.path);
    graphics.blendPath(Transform(), &cache, nullptr, Rgba32(0xFF00FF00u));
    EXPECT_EQ(engine.allocations, 1);
    // The device must not free a cached path, or the next draw would use a dead one.
    EXPECT_EQ(engine.frees, 0);
    EXPECT_EQ(engine.lastFillRule, PathFillRule_OddEven);
    ASSERT_EQ(engine.calls.size(), 2u);
    EXPECT_EQ(engine.calls[1], (Call{"blendPath", Rect(0, 0, 99, 59), Rect(), 0xFF00FF00u, 256, 0}));

    // Without a cache nobody keeps the path, so it is allocated, drawn and freed within the call.
    graphics.blendPath(Transform(), nullptr, nullptr, Rgba32(0xFF00FF00u));
    EXPECT_EQ(engine.allocations, 2);
    EXPECT_EQ(engine.frees, 1);
}

TEST_F(GraphicsDeviceTest, GlyphCallbacks)
{
    const std::vector<std::uint8_t> bits(100, 0xFF);
    // Margins left 2, top 1, right 3, bottom 0.
    const AlphaMap map{bits.data(), 10, 8, 8, 0x02010300u};
    Private::blendToGraphicsDevice(&graphics, Point(40, 30), &map, nullptr, Rgba32(0xFFFFFFFFu));
    ASSERT_EQ(engine.calls.size(), 1u);
    // The margins leave 10 - 2 - 3 = 5 columns and 8 - 1 = 7 rows. The content itself starts at
    // the glyph's point, with no shift for the margins.
    EXPECT_EQ(engine.calls[0], (Call{"blendAlphaMap", Rect(40, 30, 44, 36), Rect(2, 1, 6, 7), 0xFFFFFFFFu, 0, 0}));

    // Only the pointer travels: the recording engine never reads the path.
    const PathData *glyphPath = reinterpret_cast<const PathData *>(bits.data());
    Private::blendToGraphicsDevice(&graphics, Point(40, 30), nullptr, glyphPath, Rgba32(0xFFFFFFFFu));
    EXPECT_EQ(engine.lastPathTransform.map(PointF(0, 0)), PointF(40, 30));
    EXPECT_EQ(engine.frees, 1);

    const Transform scale = Transform::fromScale(2, 2);
    Private::GraphicsDeviceWithTransform pair{&graphics, &scale};
    Private::blendToGraphicsDeviceWithTransform(&pair, Point(10, 5), nullptr, glyphPath, Rgba32(0xFFFFFFFFu));
    // The glyph is moved to its position before the transform applies: (1 + 10) * 2 = 22 and (1 +
    // 5) * 2 = 12.
    EXPECT_EQ(engine.lastPathTransform.map(PointF(1, 1)), PointF(22, 12));

    engine.calls.clear();
    Private::blendToGraphicsDeviceWithTransform(&pair, Point(10, 5), &map, nullptr, Rgba32(0xFFFFFFFFu));
    ASSERT_EQ(engine.calls.size(), 1u);
    EXPECT_EQ(engine.calls[0].operation, "blendTransformedAlphaMap");
    // Here the margins do shift the content: it starts at (10 + 2) * 2 = 24 and (5 + 1) * 2 = 12,
    // and its 5 x 7 pixels double to 10 x 14.
    EXPECT_EQ(engine.calls[0].rect, Rect(24, 12, 33, 25));
}

using GraphicsDeviceDeathTest = GraphicsDeviceTest;

TEST_F(GraphicsDeviceDeathTest, GlyphWithoutDataStops)
{
    Transform identity;
    Private::GraphicsDeviceWithTransform pair{&graphics, &identity};
    // A glyph needs either a map or a path. Both callbacks stop with the same code, and the line
    // tells them apart.
    EXPECT_DEATH(Private::blendToGraphicsDevice(&graphics, Point(), nullptr, nullptr, Rgba32()), "Core::76, line: 653");
    EXPECT_DEATH(Private::blendToGraphicsDeviceWithTransform(&pair, Point(), nullptr, nullptr, Rgba32()),
                 "Core::76, line: 672");
    const std::vector<std::uint8_t> bits(16, 0);
    const AlphaMap fourBits{bits.data(), 4, 4, 4, 0};
    // The opaque colour and the non-empty map keep the early returns for invisible drawing out of
    // play, so the unsupported depth of 4 is what stops it.
    EXPECT_DEATH(graphics.blendTransformed(Transform(), RectF(0, 0, 4, 4), fourBits, Rgba32(0xFFFFFFFFu)),
                 "Core::72, line: 439, params: 4");
}

TEST(GraphicsDeviceOnCpu, ImageAndFastPathPixels)
{
    CpuDevice device(PixelFormat_RGB32, 8, 8);
    GraphicsDevice graphics(&device.device());
    const std::vector<std::uint32_t> pixels = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu};
    const TestTexture texture{textureOver(PixelFormat_ARGB32_Premultiplied, pixels, 2, 2), Rect(0, 0, 1, 1), 0, 0};
    const TestRasterBuffer image{0xFFFFFFFFu, 1, &texture};
    // Fills the last two rows and columns, where an error in the inclusive bounds would show.
    graphics.blend(Rect(6, 6, 7, 7), Rect(0, 0, 1, 1), image, 1.f);
    EXPECT_EQ(device.pixel32(6, 6), 0xFFFF0000u);
    EXPECT_EQ(device.pixel32(7, 7), 0xFFFFFFFFu);
    // The blue pixel stretched over two columns of rows 0 to 4.
    graphics.blendTransformed(Transform::fromScale(2, 5), RectF(0, 1, 1, 1), image, 1.f);
    // The last covered pixel; the two checks after it look one column and one row further.
    EXPECT_EQ(device.pixel32(1, 4), 0xFF0000FFu);
    EXPECT_EQ(device.pixel32(2, 4), 0u);
    EXPECT_EQ(device.pixel32(1, 5), 0u);
}

TEST(AlphaMap, ContentRectAndAddressing)
{
    const std::uint8_t bits[32] = {};
    const AlphaMap map8{bits, 10, 8, 8, 0x02010300u};
    EXPECT_EQ(map8.contentRect(), Rect(2, 1, 6, 7));
    // A default map yields a last column and row of -1, which is how these inclusive rectangles
    // express no pixels.
    EXPECT_EQ(AlphaMap{}.contentRect(), Rect(0, 0, -1, -1));
    // Two rows of ten bytes plus three pixels.
    EXPECT_EQ(map8.dataAtOffset(3, 2).data, bits + 23);

    const AlphaMap map1{bits, 10, 8, 1, 0};
    // Ten one-bit pixels need two bytes, since rows are padded to whole bytes.
    EXPECT_EQ(map1.stride(), 2);
    // Row 1 starts at byte 2; column 9 is one whole byte and one bit further, hence byte 3 and bit
    // offset 1.
    const PixelDataPointer p = map1.dataAtOffset(9, 1);
    EXPECT_EQ(p.data, bits + 3);
    EXPECT_EQ(p.bitOffset, 1);
}

} // namespace
