// The occlusion index and which nodes may hide what lies behind them.
#include <cmath>

#include "runtime/render/occlusion.h"
#include "tests/runtime/render/rendertestsupport.h"

namespace RenderTest {
namespace {

// Tests the opaque index by hand-made insertions first, then through opaqueRectOf and
// computeOpaqueRegions on small item trees. Results are read by visiting the index with a CellLog
// and adding up cell areas, so most checks do not depend on how the space was split. The tree
// tests call prepare() on the layer and then clear the Moved flag by hand, since a node carrying
// it yields an empty opaque rectangle. Insertion order matters throughout: nodes in front go in
// first and keep the cells they take.
constexpr float Threshold16 = 0.96f;
// The opacity needed to count as opaque depends on the target's depth: 0.97 passes the 16-bit
// limit of 0.96 but not this one.
constexpr float Threshold32 = 0.996f;

struct CellLog {
    std::vector<std::pair<Rect, RenderTree::Node *>> cells;
    // A null occluder means nothing hides the cell. Cells pile up over several visits, so a new
    // question needs a new log.
    void operator()(RenderTree::Node *&occluder, const Rect &cell) { cells.push_back({cell, occluder}); }
};

// Gives Node a default constructor, which the array of twelve needs.
struct LooseNode : RenderTree::Node {
    LooseNode() : Node(Node::Rectangle) {}
};

TEST(OpaqueIndexer, FirstOccluderMakesFiveLeaves)
{
    OpaqueIndexer index;
    RenderTree::Node node(RenderTree::Node::Rectangle);
    index.insert(&node, Rect(20, 30, 59, 69), Rect(0, 0, 99, 99));
    // Each of the four edges of the inner rectangle splits one leaf in two: 1 + 4 * 2 = 9 entries,
    // of which five are leaves, the rectangle itself and the four parts around it.
    EXPECT_EQ(index.count, 9); // the root and four splits of two leaves

    CellLog log;
    index.visit(log, Rect(0, 0, 99, 99));
    ASSERT_EQ(log.cells.size(), 5u);
    int covered = 0;
    int area = 0;
    for (const auto &[cell, occluder] : log.cells) {
        area += cell.width() * cell.height();
        if (occluder) {
            ++covered;
            EXPECT_EQ(cell, Rect(20, 30, 59, 69));
        }
    }
    EXPECT_EQ(covered, 1);
    // Together with the single covered cell this catches gaps and overlaps, either of which would
    // alter the total of 10000.
    EXPECT_EQ(area, 100 * 100);
}

TEST(OpaqueIndexer, EmptyIndexVisitsTheWholeRectangleOnce)
{
    OpaqueIndexer index;
    CellLog log;
    index.visit(log, Rect(1, 2, 3, 4));
    // Corners are inclusive, so x1 = 5 with x2 = 4 leaves no columns.
    index.visit(log, Rect(5, 5, 4, 9)); // empty: not visited
    ASSERT_EQ(log.cells.size(), 1u);
    EXPECT_EQ(log.cells[0].first, Rect(1, 2, 3, 4));
    EXPECT_EQ(log.cells[0].second, nullptr);
}

TEST(OpaqueIndexer, NearerOccluderKeepsItsCell)
{
    OpaqueIndexer index;
    RenderTree::Node front(RenderTree::Node::Rectangle), back(RenderTree::Node::Rectangle);
    index.insert(&front, Rect(0, 0, 49, 49), Rect(0, 0, 99, 99));
    // Overlaps the whole of front. Since front went in first, back can claim only columns 50 to
    // 99, another 50 * 50.
    index.insert(&back, Rect(0, 0, 99, 49), Rect(0, 0, 99, 99));
    CellLog log;
    index.visit(log, Rect(0, 0, 99, 49));
    int frontArea = 0, backArea = 0;
    for (const auto &[cell, occluder] : log.cells) {
        if (occluder == &front)
            frontArea += cell.width() * cell.height();
        if (occluder == &back)
            backArea += cell.width() * cell.height();
    }
    EXPECT_EQ(frontArea, 50 * 50);
    EXPECT_EQ(backArea, 50 * 50);
}

TEST(OpaqueIndexer, RunningOutOfEntriesLeavesCellsUncovered)
{
    OpaqueIndexer index;
    LooseNode nodes[12];
    for (int i = 0; i < 12; ++i)
        index.insert(&nodes[i], Rect(std::int16_t(i * 40 + 10), 10, std::int16_t(i * 40 + 29), 29),
                     Rect(0, 0, 499, 99));
    EXPECT_LE(index.count, OpaqueIndexer::Capacity);
    CellLog log;
    index.visit(log, Rect(0, 0, 499, 99));
    int area = 0;
    for (const auto &entry : log.cells)
        area += entry.first.width() * entry.first.height();
    EXPECT_EQ(area, 500 * 100); // the leaves still partition the clip
    // Space the index could not describe must be reported as unhidden. Drawing too much is
    // harmless, but hiding something visible would leave a hole.
    EXPECT_EQ(log.cells.back().second, nullptr);
}

class OccluderRules : public RenderFixture
{
};

TEST_F(OccluderRules, RectanglesByColourSizeAndOpacity)
{
    struct Case {
        const char *name;
        int w, h;
        std::uint32_t colour;
        double radius;
        double opacity;
        float threshold;
        bool occludes;
    };
    // The cases sit on either side of each limit. Sixteen pixels each way is enough, while a width
    // of 15 fails however tall the rectangle is. Alpha 254 fails even with the lower threshold, so
    // colour alpha gets no tolerance, unlike item opacity.
    const Case cases[] = {
        {"16 x 16 opaque", 16, 16, 0xFF102030, 0, 1.0, Threshold32, true},
        {"15 x 100", 15, 100, 0xFF102030, 0, 1.0, Threshold32, false},
        {"alpha 254", 50, 50, 0xFE102030, 0, 1.0, Threshold16, false},
        {"opacity 0.97 on 16 bits", 50, 50, 0xFF102030, 0, 0.97, Threshold16, true},
        {"opacity 0.97 on 32 bits", 50, 50, 0xFF102030, 0, 0.97, Threshold32, false},
        {"rounded", 50, 50, 0xFF102030, 4, 1.0, Threshold32, false},
    };
    for (const auto &c : cases) {
        TestLayer layer;
        TestRectangle r(5, 5, c.w, c.h, c.colour, c.radius);
        r.opacity.setValue(c.opacity);
        ItemBase::appendChild(&layer, &r);
        prepare(layer);
        r.node.setFlag(RenderTree::Node::Moved, false);
        // The caller supplies the node's position, here the same (5, 5) as the rectangle's own.
        const Rect opaque = opaqueRectOf(&r.node, Point(5, 5), c.threshold);
        EXPECT_EQ(!opaque.isEmpty(), c.occludes) << c.name;
    }
}

TEST_F(OccluderRules, MovedNodeNeverOccludes)
{
    TestLayer layer;
    TestRectangle r(0, 0, 50, 50, 0xFF000000);
    ItemBase::appendChild(&layer, &r);
    prepare(layer);
    // The same node is asked twice with only this flag changed, so the flag alone explains the
    // difference.
    r.node.setFlag(RenderTree::Node::Moved, true);
    EXPECT_TRUE(opaqueRectOf(&r.node, Point(), Threshold32).isEmpty());
    r.node.setFlag(RenderTree::Node::Moved, false);
    EXPECT_EQ(opaqueRectOf(&r.node, Point(), Threshold32), Rect(0, 0, 49, 49));
}

TEST_F(OccluderRules, ImagesByFormatAndTransform)
{
    TestPicture opaque(40, 40, 0xFF00FF00, PixelFormat_RGB32);
    TestPicture translucent(40, 40, 0x8000FF00, PixelFormat_ARGB32);
    Transform rotated;
    rotated.rotate(30.f);
    // A scale of 1 still goes through the transform path but keeps the edges straight. A rotated
    // image leaves the corners of its bounding box unpainted and so cannot hide them.
    const Transform scaled = Transform::fromScale(1.f, 1.f);
    struct Case {
        const char *name;
        const RasterBuffer *image;
        const Transform *transform;
        bool occludes;
    };
    const Case cases[] = {
        {"RGB32", &opaque.buffer, nullptr, true},
        {"ARGB32", &translucent.buffer, nullptr, false},
        {"rotated by 30 degrees", &opaque.buffer, &rotated, false},
        {"scaled", &opaque.buffer, &scaled, true},
    };
    for (const auto &c : cases) {
        TestLayer layer;
        TestImage image(0, 0, 40, 40, c.image);
        image.transform = c.transform;
        ItemBase::appendChild(&layer, &image);
        prepare(layer);
        image.node.setFlag(RenderTree::Node::Moved, false);
        EXPECT_EQ(!opaqueRectOf(&image.node, Point(), Threshold32).isEmpty(), c.occludes) << c.name;
    }
}

TEST_F(OccluderRules, SpriteWithOpaqueSheet)
{
    TestPicture sheet(64, 32, 0xFF0000FF, PixelFormat_RGB565);
    TestLayer layer;
    TestSprite sprite(0, 0, 32, 32);
    sprite.node.spriteSheet = &sheet.buffer;
    sprite.node.frameWidth = 32;
    sprite.node.frameHeight = 32;
    ItemBase::appendChild(&layer, &sprite);
    prepare(layer);
    sprite.node.setFlag(RenderTree::Node::Moved, false);
    // The sheet is 64 wide but one frame is 32, so the opaque area is that of the item and not of
    // the whole sheet.
    EXPECT_EQ(opaqueRectOf(&sprite.node, Point(), Threshold16), Rect(0, 0, 31, 31));
}

// An image whose node reports its whole texture area while the item shows
// only part of it must hide only the part it paints.
TEST_F(OccluderRules, ImageHidesOnlyWhatItPaints)
{
    TestPicture picture(200, 100, 0xFF00FF00);
    struct Case {
        const char *name;
        std::uint8_t fillMode;
        std::uint8_t verticalAlignment;
        Rect expected;
    };
    // Crop keeps the 200 x 100 picture at full size to fill the height, and the item cuts it to
    // columns 10 to 109. Fit halves it to 100 x 50 and centres it: (100 - 50) / 2 = 25 rows stay
    // free above, so it starts at 10 + 25 = 35 and ends at 84.
    const Case cases[] = {
        {"crop clipped to the item", ImageStyle::PreserveAspectCrop, ImageStyle::AlignStart, Rect(10, 10, 109, 109)},
        {"fit leaves bands above and below", ImageStyle::PreserveAspectFit, ImageStyle::AlignCenter,
         Rect(10, 35, 109, 84)},
    };
    for (const auto &c : cases) {
        TestLayer layer;
        TestImage image(10, 10, 100, 100, &picture.buffer);
        image.style.fillMode = c.fillMode;
        image.style.verticalAlignment = c.verticalAlignment;
        // Larger than the 100 x 100 item on purpose. Trusting this rectangle would hide columns
        // that the image never paints.
        image.nodeRect = Rect(0, 0, 199, 99);
        ItemBase::appendChild(&layer, &image);
        prepare(layer);
        image.node.setFlag(RenderTree::Node::Moved, false);
        EXPECT_EQ(opaqueRectOf(&image.node, Point(10, 10), Threshold32), c.expected) << c.name;
    }
}

TEST_F(OccluderRules, FrontToBackFill)
{
    TestLayer layer;
    TestRectangle back(0, 0, 100, 100, 0xFF000000);
    TestRectangle front(20, 20, 40, 40, 0xFFFFFFFF);
    // Lies in front of the other two, but at 10 x 10 it is below the 16-pixel minimum and must not
    // take any cell from back.
    TestRectangle small(0, 0, 10, 10, 0xFFFFFFFF);
    ItemBase::appendChild(&layer, &back);
    ItemBase::appendChild(&layer, &front);
    ItemBase::appendChild(&layer, &small);
    prepare(layer);
    for (RenderTree::Node *n : {&back.node, &front.node, &small.node})
        n->setFlag(RenderTree::Node::Moved, false);
    computeOpaqueRegions(layer.getRenderNode(ItemBase::NodeAsItIs), Rect(0, 0, 99, 99), Threshold32);

    CellLog log;
    opaqueIndexer.visit(log, Rect(0, 0, 99, 99));
    int frontArea = 0, backArea = 0;
    for (const auto &[cell, occluder] : log.cells) {
        EXPECT_NE(occluder, &small.node);
        if (occluder == &front.node)
            frontArea += cell.width() * cell.height();
        else if (occluder == &back.node)
            backArea += cell.width() * cell.height();
    }
    EXPECT_EQ(frontArea, 40 * 40);
    // back owns what front left over: 10000 - 1600 = 8400.
    EXPECT_EQ(backArea, 100 * 100 - 40 * 40);
}

TEST_F(OccluderRules, OnlyThePartInsideTheClipCounts)
{
    TestLayer layer;
    // Both rectangles are large enough by their full size. The clip leaves columns 0 to 9 of this
    // one and 90 to 99 of the other, so the size limit has to be applied after clipping.
    TestRectangle mostlyOutside(-40, 0, 50, 50, 0xFF000000);
    TestRectangle straddling(90, 60, 40, 40, 0xFF000000);
    ItemBase::appendChild(&layer, &mostlyOutside);
    ItemBase::appendChild(&layer, &straddling);
    prepare(layer);
    mostlyOutside.node.setFlag(RenderTree::Node::Moved, false);
    straddling.node.setFlag(RenderTree::Node::Moved, false);
    computeOpaqueRegions(layer.getRenderNode(ItemBase::NodeAsItIs), Rect(0, 0, 99, 99), Threshold32);
    // Ten pixels of each are inside: too narrow to hide anything.
    EXPECT_TRUE(opaqueIndexer.isEmpty());
}

} // namespace
} // namespace RenderTest
