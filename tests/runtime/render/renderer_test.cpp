// Drawing a small render tree into an RGB32 memory buffer: per-kind
// routines, dirty rectangles, the item clip and occlusion.
#include <set>
#include <tuple>

#include "runtime/render/occlusion.h"
#include "tests/runtime/render/rendertestsupport.h"

namespace RenderTest {
namespace {

// Size of most buffers here. fill() writes exactly W * H pixels, so it fits no smaller target.
constexpr int W = 64;
constexpr int H = 48;
// Its top byte is zero, like that of the pixel values the tests read back and compare.
constexpr std::uint32_t Untouched = 0x00123456;

// Orders by top, left, bottom and right. All four edges take part, so a set treats two rectangles
// as the same only when they are equal.
struct ByPosition {
    bool operator()(const Rect &a, const Rect &b) const
    {
        return std::tie(a.y1, a.x1, a.y2, a.x2) < std::tie(b.y1, b.x1, b.y2, b.x2);
    }
};
using RectSet = std::set<Rect, ByPosition>;

class Renderer : public RenderFixture
{
protected:
    // One whole-frame render of the layer: occlusion, then the dirty
    // rectangles back to front.
    void draw(RecordingDevice &target, TestLayer &layer, const std::vector<Rect> &dirty, bool cull = true)
    {
        GraphicsDevice device(&target.device());
        // The steps have to keep this order: empty the index, work out the opaque regions, then
        // render, because the renderer leaves out what those regions hide.
        opaqueIndexer.clear();
        RenderTree::Node *root = layer.getRenderNode(ItemBase::NodeAsItIs);
        if (cull)
            computeOpaqueRegions(root, device.clipRect, 0.996f);
        RenderTree::Renderer renderer(&device);
        // The end pointer is one past the last rectangle; for an empty list both pointers are
        // equal and there is nothing to draw.
        renderer.render(Point(), root, dirty.data(), dirty.data() + dirty.size(), int(sizeof(Rect)));
    }

    static void fill(RecordingDevice &target, std::uint32_t value)
    {
        // Treats the buffer as one run of 32-bit words, so the rows must follow each other without
        // padding.
        auto *p = reinterpret_cast<std::uint32_t *>(target.device().bits);
        for (int i = 0; i < W * H; ++i)
            p[i] = value;
    }

    // Clears the mark for nodes that moved. A moved node hides nothing, so tests of occlusion call
    // this after prepare() and before drawing.
    static void settleNodes(std::initializer_list<RenderTree::Node *> nodes)
    {
        for (RenderTree::Node *n : nodes)
            n->setFlag(RenderTree::Node::Moved, false);
    }

    const std::vector<Rect> whole{Rect(0, 0, W - 1, H - 1)};
};

// For a 100 x 40 rectangle the limit is 40 / 2 = 20, so 30 becomes 20. A radius of 7.9 is cut to
// 7, not rounded to 8, and a radius of 0 takes the plain rectangle routine.
TEST_F(Renderer, RectangleRadiusIsClampedToHalfTheShorterSide)
{
    struct Case {
        double radius;
        const char *operation;
        int drawnRadius;
    };
    for (const Case c : {Case{30, "rounded", 20}, Case{7.9, "rounded", 7}, Case{0, "rect", 0}}) {
        // A fresh device for each case keeps the list of calls to that case. It is larger than W x
        // H because the rectangle reaches x = 103.
        RecordingDevice target(128, 64);
        TestLayer layer;
        TestRectangle r(4, 4, 100, 40, 0xFF336699, c.radius);
        ItemBase::appendChild(&layer, &r);
        prepare(layer);
        draw(target, layer, {Rect(0, 0, 127, 63)});
        ASSERT_EQ(target.engine.calls.size(), 1u) << c.radius;
        EXPECT_STREQ(target.engine.calls[0].operation, c.operation);
        EXPECT_EQ(target.engine.calls[0].radius, c.drawnRadius);
        // Inclusive edges: 4 + 100 - 1 = 103 and 4 + 40 - 1 = 43.
        EXPECT_EQ(target.engine.calls[0].rect, Rect(4, 4, 103, 43));
    }
}

// The tree drawn by the renderer matches the same rectangles drawn straight
// through the engine, back to front.
TEST_F(Renderer, SmallTreeMatchesDirectDrawing)
{
    TestLayer layer;
    TestRectangle background(0, 0, W, H, 0xFFFFFFFF);
    TestRectangle red(8, 8, 32, 16, 0xFFFF0000);
    TestRectangle glass(24, 16, 24, 24, 0x8000FF00);
    TestRectangle faded(40, 4, 16, 16, 0xFF0000FF);
    // Half opacity on an opaque colour has to give the same pixels as the alpha of 0x80 in the
    // direct drawing below.
    faded.opacity.setValue(0.5);
    for (ItemBase *i : std::initializer_list<ItemBase *>{&background, &red, &glass, &faded})
        ItemBase::appendChild(&layer, i);
    prepare(layer);
    settleNodes({&background.node, &red.node, &glass.node, &faded.node});

    RecordingDevice drawn(W, H);
    draw(drawn, layer, whole);

    RecordingDevice reference(W, H);
    // The reference uses the CPU engine registered for the same pixel format, so blending rounds
    // alike and the pixels can be compared exactly.
    DrawingEngine *cpu = Oru::Testing::CpuDevice::registeredCpuEngineFor(PixelFormat_RGB32);
    const auto over = DrawingEngine::BlendMode_SourceOver;
    // The order of these calls is the order in which the children were appended, back to front,
    // which matters for the translucent ones.
    cpu->blendRect(&reference.device(), Rect(0, 0, W - 1, H - 1), Rgba32(0xFFFFFFFF), over);
    cpu->blendRect(&reference.device(), Rect(8, 8, 39, 23), Rgba32(0xFFFF0000), over);
    cpu->blendRect(&reference.device(), Rect(24, 16, 47, 39), Rgba32(0x8000FF00), over);
    cpu->blendRect(&reference.device(), Rect(40, 4, 55, 19), Rgba32(0x800000FF), over);

    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            ASSERT_EQ(drawn.pixel(x, y), reference.pixel(x, y)) << x << "," << y;
    EXPECT_EQ(drawn.pixel(0, 0), 0xFFFFFFu);
    EXPECT_EQ(drawn.pixel(10, 10), 0xFF0000u);
    // The opaque background hides nothing drawn in front of it, and the
    // parts of it behind the red rectangle are not drawn twice.
    int backgroundPixels = 0;
    // The background alone has this colour, so adding up the areas of its calls tells how much of
    // it was drawn, however it was split.
    for (const auto &call : drawn.engine.calls)
        if (call.colour.value == 0xFFFFFFFF)
            backgroundPixels += call.rect.width() * call.rect.height();
    // 3072 pixels less the 512 behind red. The areas behind glass and faded still count, as both
    // let the background show through.
    EXPECT_EQ(backgroundPixels, W * H - 32 * 16);
}

TEST_F(Renderer, DirtyRectanglesLimitTheDrawing)
{
    TestLayer layer;
    TestRectangle background(0, 0, W, H, 0xFF202020);
    // Translucent on purpose: if a pixel in two dirty rectangles were blended twice, its colour
    // would differ from the full drawing.
    TestRectangle box(10, 10, 30, 20, 0x80FF8000);
    ItemBase::appendChild(&layer, &background);
    ItemBase::appendChild(&layer, &box);
    prepare(layer);
    settleNodes({&background.node, &box.node});

    RecordingDevice full(W, H);
    draw(full, layer, whole);

    // Overlapping dirty rectangles swept into a region, drawn through the
    // region's entries.
    RegionRepaintStrategy::Slot slots[3];
    // The first two rectangles share the square from 15 to 20. The sweep turns them into disjoint
    // pieces, so that square is painted once.
    slots[0].rect = Rect(5, 5, 20, 20);
    slots[1].rect = Rect(15, 15, 45, 30);
    slots[2].rect = Rect(50, 40, 63, 47);
    static DirtyRegion region;
    ASSERT_TRUE(sweepIntoRegion(slots, 3, region));

    RecordingDevice partial(W, H);
    fill(partial, Untouched);
    // The steps of draw() are repeated by hand, because here the rectangles sit inside region
    // entries and need the larger stride.
    GraphicsDevice device(&partial.device());
    opaqueIndexer.clear();
    RenderTree::Node *root = layer.getRenderNode(ItemBase::NodeAsItIs);
    computeOpaqueRegions(root, device.clipRect, 0.996f);
    RenderTree::Renderer renderer(&device);
    renderer.render(Point(), root, &region.begin()->rect, &region.end()->rect, int(sizeof(DirtyRegion::Entry)));

    // Looks through all three slots, so their order after the sweep makes no difference.
    auto inDirty = [&](int x, int y) {
        for (const auto &s : slots)
            if (s.rect.contains(Point(std::int16_t(x), std::int16_t(y))))
                return true;
        return false;
    };
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            ASSERT_EQ(partial.pixel(x, y), inDirty(x, y) ? full.pixel(x, y) : Untouched) << x << "," << y;
}

// Children appended later are drawn in front, so cover lies over all of behind and is the one call
// expected in the first drawing.
TEST_F(Renderer, OccludedNodeIsNotDrawn)
{
    TestLayer layer;
    TestRectangle behind(10, 10, 20, 20, 0xFFFF0000);
    TestRectangle cover(0, 0, W, H, 0xFF0000FF);
    ItemBase::appendChild(&layer, &behind);
    ItemBase::appendChild(&layer, &cover);
    prepare(layer);
    settleNodes({&behind.node, &cover.node});

    RecordingDevice target(W, H);
    draw(target, layer, whole);
    ASSERT_EQ(target.engine.calls.size(), 1u);
    EXPECT_EQ(target.engine.calls[0].colour.value, 0xFF0000FFu);
    EXPECT_EQ(target.engine.calls[0].rect, Rect(0, 0, W - 1, H - 1));

    // A cover that moved this frame hides nothing: the node behind is drawn,
    // and the cover over all of it, cell by cell.
    cover.node.setFlag(RenderTree::Node::Moved, true);
    RecordingDevice again(W, H);
    draw(again, layer, whole);
    int behindCalls = 0;
    // The moved cover may be drawn in several pieces, so its area is summed; it has to come to the
    // whole 64 x 48.
    int coverArea = 0;
    for (const auto &call : again.engine.calls) {
        if (call.colour.value == 0xFFFF0000)
            ++behindCalls;
        else
            coverArea += call.rect.width() * call.rect.height();
    }
    EXPECT_EQ(behindCalls, 1);
    EXPECT_EQ(coverArea, W * H);
    EXPECT_EQ(again.pixel(15, 15), 0x0000FFu);
}

// Opacity 0 and visible set to false must both keep an item out of the drawing. There is no
// background, so any call at all would be a mistake.
TEST_F(Renderer, TransparentAndHiddenItemsAreNotVisited)
{
    TestLayer layer;
    TestRectangle invisible(0, 0, 20, 20, 0xFFFF0000);
    invisible.opacity.setValue(0.0);
    TestRectangle hidden(20, 0, 20, 20, 0xFFFF0000);
    hidden.visible.setValue(false);
    ItemBase::appendChild(&layer, &invisible);
    ItemBase::appendChild(&layer, &hidden);
    prepare(layer);
    RecordingDevice target(W, H);
    draw(target, layer, whole);
    EXPECT_TRUE(target.engine.calls.empty());
}

TEST_F(Renderer, ItemClipCutsChildren)
{
    TestLayer layer;
    WithClip frame(10, 10, 20, 20);
    frame.extras()->clip.setValue(true);
    // Relative to frame this starts at -5, so in the layer it spans x 5 to 44 and y 15 to 19. The
    // clip leaves columns 10 to 29.
    TestRectangle wide(-5, 5, 40, 5, 0xFF00FF00);
    ItemBase::appendChild(&layer, &frame);
    ItemBase::appendChild(&frame, &wide);
    prepare(layer);

    RecordingDevice target(W, H);
    fill(target, Untouched);
    draw(target, layer, whole);
    // The first and last columns inside the clip are painted, and the checks after these look at
    // the columns right next to them.
    EXPECT_EQ(target.pixel(10, 15), 0x00FF00u);
    EXPECT_EQ(target.pixel(29, 15), 0x00FF00u);
    EXPECT_EQ(target.pixel(9, 15), Untouched);
    EXPECT_EQ(target.pixel(30, 15), Untouched);
}

// The tile in the middle is centred on the item, and the others continue from it in both
// directions.
TEST_F(Renderer, TiledImageCoversTheItemFromTheCentre)
{
    TestPicture tile(50, 50, 0xFF808080);
    TestLayer layer;
    TestImage image(0, 0, 120, 80, &tile.buffer);
    image.style.fillMode = ImageStyle::Tile;
    image.style.horizontalAlignment = ImageStyle::AlignCenter;
    image.style.verticalAlignment = ImageStyle::AlignCenter;
    ItemBase::appendChild(&layer, &image);
    prepare(layer);

    // Centring puts a tile at (120 - 50) / 2 = 35 and (80 - 50) / 2 = 15. Going back by one tile
    // of 50 reaches the item's edge, which gives -15 and -35.
    const TilingInfo t = image.node.computeTilingInfo(&tile.buffer);
    EXPECT_EQ(t.offsetX, -15);
    EXPECT_EQ(t.offsetY, -35);
    EXPECT_TRUE(t.tiled);

    // Larger than the 120 x 80 item, so a tile that ran past the item would show in the recorded
    // rectangles.
    RecordingDevice target(128, 96);
    draw(target, layer, {Rect(0, 0, 127, 95)}, false);
    // Collected in a set because the order in which the tiles are drawn does not matter.
    RectSet drawn;
    for (const auto &call : target.engine.calls) {
        EXPECT_STREQ(call.operation, "image");
        drawn.insert(call.rect);
    }
    // Tiles at x = -15, 35, 85 and y = -35, 15, 65, each clipped to the item.
    RectSet expected;
    // The tile at x = 85 would end at 134 and is cut at 119; the one at y = 65 would end at 114
    // and is cut at 79.
    for (int ty : {-35, 15, 65})
        for (int tx : {-15, 35, 85})
            expected.insert(Rect(std::int16_t(std::max(tx, 0)), std::int16_t(std::max(ty, 0)),
                                 std::int16_t(std::min(tx + 49, 119)), std::int16_t(std::min(ty + 49, 79))));
    EXPECT_EQ(drawn, expected);
}

TEST_F(Renderer, TilingFollowsFillModeAndAlignment)
{
    struct Case {
        const char *name;
        int imageW, imageH, itemW, itemH;
        // An alignment of 0 shifts nothing: the picture starts at the item's left or top edge.
        std::uint8_t fill, horizontal, vertical;
        // In the order offsetX, offsetY, scaleX, scaleY, tiled.
        TilingInfo expected;
    };
    // Fit takes the smaller ratio: 0.5 makes 200 x 100 into 100 x 50, centred at y = 25. Crop
    // takes the larger, 1, and right alignment gives 100 - 200 = -100. A 30 pixel tile aligned
    // right starts at 70 and goes back three tiles to -20; centred it goes from 35 back to -25.
    // Tiling in one direction stretches the other, 50 to 100 being a scale of 2.
    const Case cases[] = {
        {"fit, centred vertically",
         200,
         100,
         100,
         100,
         ImageStyle::PreserveAspectFit,
         0,
         ImageStyle::AlignCenter,
         {0, 25, 0.5f, 0.5f, false}},
        {"stretch",
         50,
         20,
         100,
         60,
         ImageStyle::Stretch,
         ImageStyle::AlignEnd,
         ImageStyle::AlignEnd,
         {0, 0, 2.f, 3.f, false}},
        {"crop, right and bottom",
         200,
         100,
         100,
         100,
         ImageStyle::PreserveAspectCrop,
         ImageStyle::AlignEnd,
         ImageStyle::AlignEnd,
         {-100, 0, 1.f, 1.f, false}},
        {"tile, right", 30, 30, 100, 100, ImageStyle::Tile, ImageStyle::AlignEnd, 0, {-20, 0, 1.f, 1.f, true}},
        {"tile vertically, bottom",
         50,
         30,
         100,
         100,
         ImageStyle::TileVertically,
         0,
         ImageStyle::AlignEnd,
         {0, -20, 2.f, 1.f, true}},
        {"tile horizontally",
         30,
         50,
         100,
         100,
         ImageStyle::TileHorizontally,
         ImageStyle::AlignCenter,
         0,
         {-25, 0, 1.f, 2.f, true}},
    };
    for (const auto &c : cases) {
        TestPicture picture(c.imageW, c.imageH, 0xFF000000);
        TestImage image(0, 0, c.itemW, c.itemH, &picture.buffer);
        image.style.fillMode = c.fill;
        image.style.horizontalAlignment = c.horizontal;
        image.style.verticalAlignment = c.vertical;
        // Needs no layer and no prepare(), as the result follows from the picture, the item's size
        // and its style.
        const TilingInfo t = image.node.computeTilingInfo(&picture.buffer);
        EXPECT_EQ(t.offsetX, c.expected.offsetX) << c.name;
        EXPECT_EQ(t.offsetY, c.expected.offsetY) << c.name;
        EXPECT_FLOAT_EQ(t.scaleX, c.expected.scaleX) << c.name;
        EXPECT_FLOAT_EQ(t.scaleY, c.expected.scaleY) << c.name;
        EXPECT_EQ(t.tiled, c.expected.tiled) << c.name;
    }
    // Without a picture there are no sizes to divide by, so the answer is no offset, a scale of 1
    // and no tiling.
    TestImage none(0, 0, 10, 10, nullptr);
    const TilingInfo t = none.node.computeTilingInfo(nullptr);
    EXPECT_EQ(t.offsetX, 0);
    EXPECT_FLOAT_EQ(t.scaleX, 1.f);
    EXPECT_FALSE(t.tiled);
}

// Scaled by 0.5 the 40 x 20 picture becomes 20 x 10, and centring leaves (20 - 10) / 2 = 5 rows
// above it. It covers rows 5 to 14; the pixels checked lie on both sides of these edges.
TEST_F(Renderer, FittedImageIsScaledIntoPlace)
{
    TestPicture picture(40, 20, 0xFF00FF00);
    TestLayer layer;
    TestImage image(0, 0, 20, 20, &picture.buffer);
    image.style.fillMode = ImageStyle::PreserveAspectFit;
    image.style.verticalAlignment = ImageStyle::AlignCenter;
    ItemBase::appendChild(&layer, &image);
    prepare(layer);
    RecordingDevice target(W, H);
    fill(target, Untouched);
    draw(target, layer, whole, false);
    ASSERT_EQ(target.engine.count("transformed"), 1);
    EXPECT_EQ(target.pixel(10, 4), Untouched);
    EXPECT_EQ(target.pixel(10, 5), 0x00FF00u);
    EXPECT_EQ(target.pixel(19, 14), 0x00FF00u);
    EXPECT_EQ(target.pixel(10, 15), Untouched);
}

// A transform that only moves the picture can use the plain copy at whole pixels; one that scales
// needs the transformed blit.
TEST_F(Renderer, ItemTransformChoosesTheBlit)
{
    TestPicture picture(10, 10, 0xFF00FF00);
    // 2.6 and 3.4 both round to 3, so the picture moves from (5, 5) to (8, 8). Cutting off the
    // fraction would give 7 for x.
    const Transform shift = Transform::fromTranslation(2.6f, 3.4f);
    const Transform doubled = Transform::fromScale(2.f, 2.f);
    struct Case {
        const char *name;
        const Transform *transform;
        const char *operation;
        Rect covered;
    };
    const Case cases[] = {
        {"none", nullptr, "image", Rect(5, 5, 14, 14)},
        {"translation rounded to whole pixels", &shift, "image", Rect(8, 8, 17, 17)},
        {"scale", &doubled, "transformed", Rect(5, 5, 24, 24)},
    };
    for (const auto &c : cases) {
        TestLayer layer;
        TestImage image(5, 5, 10, 10, &picture.buffer);
        // The node rectangle set next has to follow the transform: doubled, the picture covers 20
        // x 20 pixels, more than the 10 x 10 of the item.
        image.transform = c.transform;
        // As the Image item reports it: the picture through its transform.
        if (c.transform)
            image.nodeRect = c.transform->map(Oru::PlatformInterface::RectF(0, 0, 10, 10)).toAlignedRect();
        ItemBase::appendChild(&layer, &image);
        prepare(layer);
        RecordingDevice target(W, H);
        fill(target, Untouched);
        draw(target, layer, whole, false);
        ASSERT_EQ(target.engine.calls.size(), 1u) << c.name;
        EXPECT_STREQ(target.engine.calls[0].operation, c.operation) << c.name;
        // The transformed path filters its edge pixels; compare the rest.
        const int edge = c.transform == &doubled ? 1 : 0;
        // Pixels within inner must have the picture's colour and those beyond outer must be
        // untouched; the ring between them is not compared. For the scaled case that means 6 to 23
        // inside and 4 to 25 outside; for the others both rectangles are the same.
        const Rect inner(std::int16_t(c.covered.x1 + edge), std::int16_t(c.covered.y1 + edge),
                         std::int16_t(c.covered.x2 - edge), std::int16_t(c.covered.y2 - edge));
        const Rect outer(std::int16_t(c.covered.x1 - edge), std::int16_t(c.covered.y1 - edge),
                         std::int16_t(c.covered.x2 + edge), std::int16_t(c.covered.y2 + edge));
        for (int y = 0; y < H; ++y) {
            for (int x = 0; x < W; ++x) {
                const Point at{std::int16_t(x), std::int16_t(y)};
                if (inner.contains(at)) {
                    ASSERT_EQ(target.pixel(x, y), 0x00FF00u) << c.name << " " << x << "," << y;
                } else if (!outer.contains(at)) {
                    ASSERT_EQ(target.pixel(x, y), Untouched) << c.name << " " << x << "," << y;
                }
            }
        }
    }
}

// The two borders ask for 10 + 10 columns but the item is 15 wide. The left one keeps its 10, the
// right one gets the remaining 5, and no middle part is drawn.
TEST_F(Renderer, BorderImageClampsItsBorders)
{
    TestPicture picture(30, 30, 0xFF0000FF);
    TestLayer layer;
    TestImage image(0, 0, 15, 30, &picture.buffer);
    image.node.setBorderImage(true);
    image.style.border[0] = 10;
    image.style.border[1] = 10;
    ItemBase::appendChild(&layer, &image);
    prepare(layer);
    RecordingDevice target(W, H);
    draw(target, layer, whole, false);
    ASSERT_EQ(target.engine.calls.size(), 2u);
    EXPECT_EQ(target.engine.calls[0].rect, Rect(0, 0, 9, 29));
    EXPECT_EQ(target.engine.calls[1].rect, Rect(10, 0, 14, 29)); // right column 5 wide
}

TEST_F(Renderer, ColorizedImageTakesTheItemColour)
{
    // An alpha map image: its colour decides what is drawn.
    TestPicture mask(8, 8, 0, PixelFormat_Alpha8);
    // Alpha8 has one byte per pixel, so the 8 x 8 mask needs 64 bytes, the first quarter of the
    // memory the picture set aside.
    std::fill(reinterpret_cast<std::uint8_t *>(mask.pixels.data()),
              reinterpret_cast<std::uint8_t *>(mask.pixels.data()) + 64, 0xFF);
    // The picture assumed four bytes per pixel and set 32; without this the rows would be read
    // from the wrong places.
    mask.texture.bytesPerLine = 8;
    TestLayer layer;
    TestImage image(0, 0, 8, 8, &mask.buffer);
    // The mask is fully opaque, so the item's colour has to arrive in the pixel unchanged.
    image.style.colorized = true;
    image.style.color = Rgba32(0xFFFF00FF);
    ItemBase::appendChild(&layer, &image);
    prepare(layer);
    RecordingDevice target(W, H);
    draw(target, layer, whole, false);
    EXPECT_EQ(target.pixel(3, 3), 0xFF00FFu);
}

// Sprite sheet of two 16 x 16 frames: red, then blue.
struct TwoFrameSheet : TestPicture {
    TwoFrameSheet() : TestPicture(32, 16, 0xFFFF0000)
    {
        // The base class has filled everything with red; columns 16 to 31 are overwritten in
        // place, which keeps the texture's pointer valid.
        for (int y = 0; y < 16; ++y)
            for (int x = 16; x < 32; ++x)
                pixels[std::size_t(y * 32 + x)] = 0xFF0000FF;
    }
};

TEST_F(Renderer, SpriteFrameLandsAtTheSamePlaceInAStrip)
{
    TwoFrameSheet sheet;
    TestLayer layer;
    TestSprite sprite(10, 10, 16, 16);
    sprite.node.spriteSheet = &sheet.buffer;
    sprite.node.frameWidth = 16;
    sprite.node.frameHeight = 16;
    // The second frame, taken from x = 16 of the sheet, so blue shows that the source position
    // moves with the frame.
    sprite.node.currentFrame = 1;
    ItemBase::appendChild(&layer, &sprite);
    prepare(layer);

    RecordingDevice full(W, H);
    fill(full, Untouched);
    draw(full, layer, whole, false);
    // The frame covers 10 to 25 in both directions: its two corners are blue and column 26 is
    // untouched.
    EXPECT_EQ(full.pixel(10, 10), 0x0000FFu);
    EXPECT_EQ(full.pixel(25, 25), 0x0000FFu);
    EXPECT_EQ(full.pixel(26, 25), Untouched);

    // A strip of eight layer rows from y = 12, in a buffer of its own.
    RecordingDevice strip(W, 8);
    // Not done with fill(), which writes W * H pixels and would run past this buffer of W * 8.
    auto *p = reinterpret_cast<std::uint32_t *>(strip.device().bits);
    std::fill(p, p + W * 8, Untouched);
    GraphicsDevice device(&strip.device());
    opaqueIndexer.clear();
    RenderTree::Renderer renderer(&device);
    // The offset of -12 brings layer row 12 to row 0 of the strip, and the last rectangle is in
    // the strip's own coordinates. The sprite starts at row -2, so the strip begins with its third
    // row; this checks that the source is shifted along with the cut.
    renderer.render(Point(0, -12), Point(), layer.getRenderNode(ItemBase::NodeAsItIs), Rect(0, 0, W - 1, 7));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < W; ++x)
            ASSERT_EQ(strip.pixel(x, y), full.pixel(x, y + 12)) << x << "," << y;

    // The current frame is still 1, but with singleFrame set the first frame is drawn, hence red.
    sprite.node.singleFrame = 1;
    RecordingDevice first(W, H);
    draw(first, layer, whole, false);
    EXPECT_EQ(first.pixel(12, 12), 0xFF0000u);
}

// Draws nothing and notes what it was given. The arguments are those of the latest call, while
// calls counts them all.
class RecordingCustomNode : public CustomNode
{
public:
    using CustomNode::CustomNode;
    void render(DrawingDevice *target, Point position, const Rect &clip) override
    {
        device = target;
        where = position;
        clipSeen = clip;
        ++calls;
    }
    DrawingDevice *device = nullptr;
    Point where;
    Rect clipSeen;
    int calls = 0;
};

// Covers x 5 to 14 and y 6 to 15 of the layer, which the dirty rectangles in the next test are
// measured against.
class TestCustom : public Item
{
public:
    TestCustom()
    {
        x.setValue(5);
        y.setValue(6);
        width.setValue(10);
        height.setValue(10);
    }
    RenderTree::Node *renderNode(RenderNodeUpdate, Rect *boundingRect) override
    {
        if (boundingRect)
            *boundingRect = ownRect(this);
        return &node;
    }
    RecordingCustomNode node{this};
};

TEST_F(Renderer, CustomNodeDrawsItselfPerDirtyRectangle)
{
    TestLayer layer;
    TestCustom custom;
    ItemBase::appendChild(&layer, &custom);
    prepare(layer);
    RecordingDevice target(W, H);
    // The first rectangle meets the item at its upper left, the second at its lower right and the
    // third misses it, so render() runs twice and the recorded clip belongs to the second.
    draw(target, layer, {Rect(0, 0, 9, 9), Rect(10, 10, 20, 20), Rect(40, 40, 50, 45)});
    EXPECT_EQ(custom.node.calls, 2);
    EXPECT_EQ(custom.node.device, &target.device());
    EXPECT_EQ(custom.node.where, Point(5, 6));
    // The dirty rectangle's part within the item.
    EXPECT_EQ(custom.node.clipSeen, Rect(10, 10, 14, 15));
}

// Paints through paintDelegate(), which records its arguments in paintCalls in place of drawing.
// The scaling transform lets the test see how it is combined with the item's position.
class TestPainted : public Item
{
public:
    TestPainted()
    {
        x.setValue(7);
        y.setValue(3);
        width.setValue(20);
        height.setValue(10);
    }
    RenderTree::Node *renderNode(RenderNodeUpdate, Rect *boundingRect) override
    {
        if (boundingRect)
            *boundingRect = ownRect(this);
        return &node;
    }
    const Transform *nodeTransform() const override { return &doubled; }
    void paintDelegate(PaintedItemDelegate *delegate, DrawingDevice *device, const Rect &clip,
                       const Transform &transform, float opacity) override;
    PaintedItemNode node{this};
    const Transform doubled = Transform::fromScale(2.f, 2.f);
};

// Holds copies of the clip, the transform and the size, so they can be checked after the drawing
// is over.
struct PaintCall {
    PaintedItemDelegate *delegate;
    DrawingDevice *device;
    Rect clip;
    Transform transform;
    Size size;
    float opacity;
};
// Outlives the items and is shared by everything in this program part, so a test clears it before
// it draws.
std::vector<PaintCall> paintCalls;

void TestPainted::paintDelegate(PaintedItemDelegate *delegate, DrawingDevice *device, const Rect &clip,
                                const Transform &transform, float opacity)
{
    paintCalls.push_back({delegate, device, clip, transform, size(), opacity});
}

TEST_F(Renderer, PaintedItemGetsItsPlaceAndOpacity)
{
    paintCalls.clear();
    TestLayer layer;
    TestPainted painted;
    painted.opacity.setValue(0.5);
    ItemBase::appendChild(&layer, &painted);
    prepare(layer);

    RecordingDevice target(W, H);
    // With no delegate set the node must not call the item at all.
    draw(target, layer, whole, false);
    EXPECT_TRUE(paintCalls.empty()); // no delegate yet

    // Only the address is used, as a pointer that is not null; paintDelegate() stores it and does
    // not read through it.
    int delegateStandIn = 0;
    painted.node.delegate = reinterpret_cast<PaintedItemDelegate *>(&delegateStandIn);
    draw(target, layer, whole, false);
    ASSERT_EQ(paintCalls.size(), 1u);
    EXPECT_EQ(paintCalls[0].delegate, painted.node.delegate);
    EXPECT_EQ(paintCalls[0].device, &target.device());
    // From (7, 3) with 20 x 10 pixels the last ones are 7 + 20 - 1 = 26 and 3 + 10 - 1 = 12. The
    // scale of 2 does not widen the clip.
    EXPECT_EQ(paintCalls[0].clip, Rect(7, 3, 26, 12)) << "the item's rectangle within the dirty one";
    EXPECT_EQ(paintCalls[0].size, Size(20, 10));
    EXPECT_FLOAT_EQ(paintCalls[0].opacity, 0.5f);
    // Point (1, 1) doubles to (2, 2) and moves by (7, 3) to (9, 5). Moving before scaling would
    // give (16, 8).
    const auto corner = paintCalls[0].transform.map(Oru::PlatformInterface::PointF(1.f, 1.f));
    EXPECT_FLOAT_EQ(corner.x, 9.f); // scaled first, then moved to the item
    EXPECT_FLOAT_EQ(corner.y, 5.f);
}

} // namespace
} // namespace RenderTest
