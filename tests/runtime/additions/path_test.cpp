// Paths built from their elements: declaration order across element kinds,
// the leading move, when the arrays are rebuilt and reallocated, who is told
// of a change, and the fatal cases.
#include "demos/runtime-additions/path.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "demos/runtime-additions/shape.h"
#include "runtime/platforminterface/pathdata.h"
#include "tests/runtime/additions/additionstestsupport.h"
#include "tests/runtime/items/itemtestsupport.h"
#include "tests/runtime/support/testheap.h"

namespace {

using namespace ItemTest;
using Oru::PlatformInterface::PathData;
using Oru::Private::String;

// Copies the byte-sized segments into ints so that they compare directly with a list of
// enumerators, and so that the result survives a later rebuild of the path's arrays.
std::vector<int> segmentsOf(const PathData &d)
{
    return std::vector<int>(d.segments, d.segments + d.segmentCount);
}

std::vector<float> coordinatesOf(const PathData &d)
{
    return std::vector<float>(d.coordinates, d.coordinates + d.coordinateCount);
}

class PathTest : public ItemFixture
{
protected:
    // The failing-heap switch is global state, so it is turned off before the base class cleans up
    // and before another test starts.
    void TearDown() override
    {
        Oru::Testing::setHeapFailing(false);
        ItemFixture::TearDown();
    }
};

TEST_F(PathTest, ElementsComeOutInDeclarationOrderAfterALeadingMove)
{
    Path path;
    path.startX.setValue(3);
    path.startY.setValue(4);
    PathLine line;
    line.x.setValue(10);
    line.y.setValue(0);
    PathSvg svg;
    // One svg element may add several segments; this string gives a line and a quadratic curve, in
    // its place between the line and the cubic.
    svg.path.setValue(String("L 20 0 Q 25 5 30 0"));
    PathCubic cubic;
    cubic.control1X.setValue(31);
    cubic.control1Y.setValue(1);
    cubic.control2X.setValue(32);
    cubic.control2Y.setValue(2);
    cubic.x.setValue(33);
    cubic.y.setValue(3);
    // Neither useLargeArc nor direction is set, so this also checks the defaults, a small
    // clockwise arc. An arc takes five coordinates: two radii, the rotation and the end point.
    PathArc arc;
    arc.radiusX.setValue(4);
    arc.radiusY.setValue(5);
    arc.xAxisRotation.setValue(6);
    arc.x.setValue(40);
    arc.y.setValue(41);
    PathQuad quad;
    quad.controlX.setValue(50);
    quad.controlY.setValue(51);
    quad.x.setValue(52);
    quad.y.setValue(53);
    PathMove move;
    move.x.setValue(60);
    move.y.setValue(61);
    appendChild(&path, &line);
    appendChild(&path, &svg);
    appendChild(&path, &cubic);
    appendChild(&path, &arc);
    appendChild(&path, &quad);
    appendChild(&path, &move);

    const PathData &d = *path.pathData();
    // False although the first segment is a Move: the flag tells whether the elements bring their
    // own opening move, and here it was made from startX and startY.
    EXPECT_FALSE(path.startsWithMove);
    EXPECT_EQ(segmentsOf(d),
              (std::vector<int>{PathData::Move, PathData::Line, PathData::Line, PathData::Quadratic, PathData::Cubic,
                                PathData::SmallClockwiseArc, PathData::Quadratic, PathData::Move}));
    // The counts add up by segment: 2 for the leading move, 2 and 2 for the lines, 4 for the
    // quadratic, 6 for the cubic, 5 for the arc, 4 for the second quadratic and 2 for the last
    // move, 27 in total.
    EXPECT_EQ(coordinatesOf(d), (std::vector<float>{3,  4, 10, 0, 20, 0,  25, 5,  30, 0,  31, 1,  32, 2,
                                                    33, 3, 4,  5, 6,  40, 41, 50, 51, 52, 53, 60, 61}));
}

TEST_F(PathTest, AFirstMoveNeedsNoLeadingMove)
{
    {
        Path path;
        PathMove move;
        PathLine line;
        appendChild(&path, &move);
        appendChild(&path, &line);
        EXPECT_EQ(segmentsOf(*path.pathData()), (std::vector<int>{PathData::Move, PathData::Line}));
        EXPECT_TRUE(path.startsWithMove);
    }
    {
        Path path;
        PathSvg svg;
        // Lower-case commands are relative: m starts from the origin and gives (1, 2), then l adds
        // (3, 4) to reach (4, 6). A move inside a string counts as the path's opening move just as
        // a PathMove does.
        svg.path.setValue(String("m 1 2 l 3 4"));
        appendChild(&path, &svg);
        EXPECT_EQ(coordinatesOf(*path.pathData()), (std::vector<float>{1, 2, 4, 6}));
        EXPECT_TRUE(path.startsWithMove);
    }
    {
        // Without elements the path is its leading move alone.
        Path path;
        path.startX.setValue(7);
        EXPECT_EQ(segmentsOf(*path.pathData()), (std::vector<int>{PathData::Move}));
        EXPECT_EQ(coordinatesOf(*path.pathData()), (std::vector<float>{7, 0}));
    }
}

TEST_F(PathTest, EachSvgStringStartsFromTheOrigin)
{
    // A string neither continues from the previous one's point nor
    // inherits its numbers.
    Path path;
    PathSvg first;
    first.path.setValue(String("M 5 5 L 3 4"));
    PathSvg second;
    second.path.setValue(String("l 1 1"));
    PathSvg third;
    third.path.setValue(String("L x 5"));
    appendChild(&path, &first);
    appendChild(&path, &second);
    appendChild(&path, &third);
    // The second string gives (1, 1), not (4, 5), since it does not go on from (3, 4). In the
    // third, x is no number and yields 0 rather than a value left over from an earlier string.
    EXPECT_EQ(coordinatesOf(*path.pathData()), (std::vector<float>{5, 5, 3, 4, 1, 1, 0, 5}));
}

TEST_F(PathTest, ArcElementsMapTheirFlags)
{
    struct Case {
        bool large;
        PathArc::ArcDirection direction;
        PathData::SegmentType type;
    };
    const Case cases[] = {
        {true, PathArc::Clockwise, PathData::LargeClockwiseArc},
        {true, PathArc::Counterclockwise, PathData::LargeCounterClockwiseArc},
        {false, PathArc::Clockwise, PathData::SmallClockwiseArc},
        {false, PathArc::Counterclockwise, PathData::SmallCounterClockwiseArc},
    };
    // A fresh arc per case keeps one case's settings out of the next; the streamed values name the
    // combination that fails.
    for (const Case &c : cases) {
        PathArc arc;
        arc.useLargeArc.setValue(c.large);
        arc.direction.setValue(c.direction);
        EXPECT_EQ(pathElementToSegmentType(&arc), c.type) << c.large << " " << int(c.direction);
    }
    PathLine line;
    PathMove move;
    PathQuad quad;
    PathCubic cubic;
    EXPECT_EQ(pathElementToSegmentType(&line), PathData::Line);
    EXPECT_EQ(pathElementToSegmentType(&move), PathData::Move);
    EXPECT_EQ(pathElementToSegmentType(&quad), PathData::Quadratic);
    EXPECT_EQ(pathElementToSegmentType(&cubic), PathData::Cubic);
}

TEST_F(PathTest, ChangesRebuildAndReallocateOnlyWhenCountsChange)
{
    const long before = Oru::Testing::liveHeapBlocks();
    {
        Path path;
        PathLine line;
        PathSvg svg;
        svg.path.setValue(String("L 1 1"));
        appendChild(&path, &line);
        appendChild(&path, &svg);
        // The first build holds a move and two lines, 3 segments and 6 coordinates. Segments and
        // coordinates have an array each, which makes the two live blocks counted below.
        const PathData *d = path.pathData();
        const std::uint8_t *segments = d->segments;
        const float *coordinates = d->coordinates;
        EXPECT_EQ(Oru::Testing::liveHeapBlocks(), before + 2);

        // Clean data is handed out as it is.
        EXPECT_EQ(path.pathData(), d);
        EXPECT_FALSE(path.dataDirty);

        // Changes a number but no count, so both arrays must be refilled in place. The line's x is
        // at index 2, behind the two coordinates of the leading move.
        line.x.setValue(9);
        settle();
        EXPECT_TRUE(path.dataDirty);
        EXPECT_TRUE(path.boundsDirty);
        d = path.pathData();
        EXPECT_EQ(d->segments, segments);
        EXPECT_EQ(d->coordinates, coordinates);
        EXPECT_EQ(d->coordinates[2], 9.f);

        // Grows the path to a move, three lines and a close: 5 segments, and 8 coordinates because
        // the close has none. The block count stays at two, so the old arrays were released.
        svg.path.setValue(String("L 1 1 L 2 2 Z"));
        settle();
        d = path.pathData();
        EXPECT_EQ(d->segmentCount, 5u);
        EXPECT_EQ(d->coordinateCount, 8u);
        EXPECT_EQ(Oru::Testing::liveHeapBlocks(), before + 2);
    }
    EXPECT_EQ(Oru::Testing::liveHeapBlocks(), before);
}

TEST_F(PathTest, ChangesReachThePathOnlyFromAttachedElements)
{
    Path path;
    PathLine loose;
    PathLine attached;
    appendChild(&path, &attached);
    // Building leaves the data clean, so a dirty flag seen afterwards must come from the write
    // that follows.
    path.pathData();

    loose.x.setValue(5);
    settle();
    EXPECT_FALSE(path.dataDirty);

    struct Change {
        const char *name;
        std::function<void()> write;
    };
    const Change changes[] = {
        {"element", [&] { attached.y.setValue(5); }},
        {"startX", [&] { path.startX.setValue(1); }},
        {"startY", [&] { path.startY.setValue(1); }},
        {"invalidate", [&] { path.invalidate.setValue(true); }},
    };
    for (const Change &c : changes) {
        SCOPED_TRACE(c.name);
        // Rebuilding cleans the flag before each write; otherwise the first change would leave it
        // set and the remaining cases would pass without doing anything.
        path.pathData();
        c.write();
        settle();
        EXPECT_TRUE(path.dataDirty);
    }
}

TEST_F(PathTest, AppendingToABuiltPathRebuildsIt)
{
    Path path;
    path.pathData();
    PathLine line;
    line.x.setValue(4);
    // No settle() follows, so appending has to mark the data dirty by itself. If it did not, the
    // second pathData() would return the earlier build, the leading move (0, 0) alone.
    appendChild(&path, &line);
    EXPECT_EQ(coordinatesOf(*path.pathData()), (std::vector<float>{0, 0, 4, 0}));
}

TEST_F(PathTest, ADirtyPathRepaintsTheItemItBelongsTo)
{
    Shape shape;
    ShapePath path;
    appendChild(&shape, &path);
    path.pathData();
    // Appending may already have flagged the shape, so the flags are cleared to make sure that the
    // one checked below comes from markDirty().
    shape.clearFlag(ItemBase::Dirty | ItemBase::SubtreeDirty);
    path.markDirty();
    EXPECT_TRUE(shape.testFlag(ItemBase::Dirty));

    // A plain object parent is left alone.
    Path plain;
    Path owner;
    // This parent is a Path, not an item, so markDirty() must tell the two apart before it passes
    // a repaint on.
    plain.setParentObject(&owner);
    plain.markDirty();
    EXPECT_TRUE(plain.dataDirty);
}

TEST_F(PathTest, ReverseListIntoMovesEveryNodeInReverse)
{
    Path path;
    PathLine a;
    PathLine b;
    PathLine c;
    appendChild(&path, &a);
    appendChild(&path, &b);
    appendChild(&path, &c);
    // Appending puts an element at the front, so path.elements runs c, b, a. Reversing it gives
    // declaration order, a, b, c, by relinking the same nodes, which leaves the source empty.
    LinkedList<PathElement> reversed;
    reverseListInto(path.elements, reversed);
    EXPECT_TRUE(path.elements.isEmpty());
    ASSERT_EQ(reversed.first(), &a);
    EXPECT_EQ(a.next(), &b);
    EXPECT_EQ(b.next(), &c);
    EXPECT_EQ(c.next(), nullptr);
    reverseListInto(reversed, path.elements);
    EXPECT_EQ(path.elements.first(), &c);
}

using PathDeathTest = PathTest;

// The params are bytes and element count. The first block needs one byte for the segment of the
// lone leading move. The second goes from 4 to 6 coordinates with two segments both times, so it
// asks for 6 floats, 24 bytes. In both, the heap starts to fail just before pathData(), so that
// the set-up does not hit it.
TEST_F(PathDeathTest, AllocationFailuresAreFatalWithTheirSizes)
{
    EXPECT_DEATH(
        {
            Path path;
            Oru::Testing::setHeapFailing(true);
            path.pathData();
        },
        AdditionsTest::fatalReport(113, 950) + " params: 1, 1,");
    EXPECT_DEATH(
        {
            // Same segment count, more coordinates: only that array is new.
            Path path;
            PathSvg svg;
            svg.path.setValue(String("M 0 0 L 1 1"));
            appendChild(&path, &svg);
            path.pathData();
            svg.path.setValue(String("M 0 0 Q 1 1 2 2"));
            settle();
            Oru::Testing::setHeapFailing(true);
            path.pathData();
        },
        AdditionsTest::fatalReport(113, 957) + " params: 24, 6,");
}

TEST_F(PathDeathTest, AnUnknownElementTypeIsFatal)
{
    PathElement unknown(static_cast<PathElement::PathElementType>(6));
    EXPECT_DEATH(pathElementToSegmentType(&unknown), AdditionsTest::fatalReport(114, 189));
    // A string may hold several segments, so an svg element has no single type to map to.
    // pathData() accepts such elements, which means it has to handle them before it asks for a
    // type.
    PathSvg svg;
    EXPECT_DEATH(pathElementToSegmentType(&svg), AdditionsTest::fatalReport(114, 189));
    EXPECT_DEATH(
        {
            Path path;
            appendChild(&path, &unknown);
            path.pathData();
        },
        AdditionsTest::fatalReport(114, 189));
}

} // namespace
