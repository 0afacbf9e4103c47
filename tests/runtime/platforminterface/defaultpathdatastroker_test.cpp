/*
 * Strokes small paths and checks the outline collected as a new path, by its segment types and
 * coordinates. PathBuilder supplies the source, stroke() runs the whole pass, and result() gives
 * the path. The last test splits the pass into beginStroke() and endStroke() to make only the
 * second half fail.
 */
#include "runtime/platforminterface/defaultpathdatastroker.h"

#include <gtest/gtest.h>

#include "tests/runtime/platforminterface/pathbuilder.h"
#include "tests/runtime/support/testheap.h"

using namespace Oru::PlatformInterface;
using Oru::Testing::PathBuilder;

namespace {

std::vector<int> segmentTypes(const PathData &path)
{
    return std::vector<int>(path.segments, path.segments + path.segmentCount);
}

} // namespace

TEST(DefaultPathDataStrokerTest, CollectsTheOutlineAsAPath)
{
    PathBuilder b;
    b.moveTo(0, 0).lineTo(10, 0);
    DefaultPathDataStroker s(&b.data(), 2, 2, FlatCap, MiterJoin);
    s.stroke();
    ASSERT_NE(s.result(), nullptr);
    // The line at y = 0 is stroked 2 wide, so its edges lie at y = -1 and y = 1. The outline goes
    // along one edge and back along the other, then ends on its starting point: one move and four
    // lines.
    EXPECT_EQ(segmentTypes(*s.result()), (std::vector<int>{PathData::Move, 2, 2, 2, 2}));
    const std::vector<float> coordinates(s.result()->coordinates,
                                         s.result()->coordinates + s.result()->coordinateCount);
    EXPECT_EQ(coordinates, (std::vector<float>{0, -1, 10, -1, 10, 1, 0, 1, 0, -1}));
}

TEST(DefaultPathDataStrokerTest, KeepsEveryPartBetweenSeparators)
{
    PathBuilder b;
    b.moveTo(0, 0).lineTo(10, 0).separator().moveTo(0, 5).lineTo(10, 5).separator().moveTo(0, 9).lineTo(10, 9);
    DefaultPathDataStroker s(&b.data(), 2, 2, FlatCap, MiterJoin);
    s.stroke();
    ASSERT_NE(s.result(), nullptr);
    EXPECT_EQ(segmentTypes(*s.result()), (std::vector<int>{1, 2, 2, 2, 2, PathData::Separator, 1, 2, 2, 2, 2,
                                                           PathData::Separator, 1, 2, 2, 2, 2}));
    // Each part has 5 points, that is 10 numbers, and the separators add none: 3 * 10 = 30.
    EXPECT_EQ(s.result()->coordinateCount, 30u);
}

TEST(DefaultPathDataStrokerTest, ArcsAreStoredWithTheirFlags)
{
    PathBuilder b;
    b.moveTo(0, 0).arcTo(10, 10, 0, false, true, 20, 0);
    DefaultPathDataStroker s(&b.data(), 2, 2, FlatCap, MiterJoin);
    s.stroke();
    // The outline follows one edge of the arc forwards and the other one backwards, so the second
    // arc has the opposite direction. The lines are the two flat ends.
    EXPECT_EQ(segmentTypes(*s.result()),
              (std::vector<int>{1, PathData::SmallClockwiseArc, 2, PathData::SmallCounterClockwiseArc, 2}));
}

TEST(DefaultPathDataStrokerTest, NothingToStrokeGivesAnEmptyPath)
{
    PathBuilder b;
    // The line has no length, and even round caps must not turn it into a dot.
    b.moveTo(4, 4).lineTo(4, 4);
    DefaultPathDataStroker s(&b.data(), 2, 2, RoundCap, RoundJoin);
    s.stroke();
    ASSERT_NE(s.result(), nullptr);
    EXPECT_EQ(s.result()->segmentCount, 0u);
    EXPECT_EQ(s.result()->segments, nullptr);
    EXPECT_EQ(s.result()->coordinates, nullptr);
}

TEST(DefaultPathDataStrokerTest, StrokingAgainStartsAfresh)
{
    PathBuilder b;
    b.moveTo(0, 0).lineTo(10, 0);
    DefaultPathDataStroker s(&b.data(), 2, 2, FlatCap, MiterJoin);
    s.stroke();
    s.stroke();
    // The count is that of a single pass. Adding to the earlier result would give 10.
    EXPECT_EQ(s.result()->segmentCount, 5u);
}

TEST(DefaultPathDataStrokerDeathTest, NoMemoryForTheResultIsFatal)
{
    PathBuilder b;
    b.moveTo(0, 0).lineTo(10, 0);
    // The heap starts to fail only after beginStroke(), so the error comes from endStroke(). All
    // of it happens in the child process, which leaves the heap of the other tests working.
    EXPECT_DEATH(
        {
            DefaultPathDataStroker s(&b.data(), 2, 2, FlatCap, MiterJoin);
            s.beginStroke();
            Oru::Testing::setHeapFailing(true);
            s.endStroke();
        },
        "Platform::100065, line: 1061");
}
