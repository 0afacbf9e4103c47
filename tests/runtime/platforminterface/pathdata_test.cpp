/*
 * Checks the path record and the iterator that reads it. A path is a list of segment types beside
 * a flat list of coordinates, and the iterator advances through both, taking as many coordinates
 * as the type calls for. Paths are made with PathBuilder, which must outlive the iterator and stay
 * unchanged while it is in use. The death tests run past the end or break the data and match the
 * fatal code.
 */
#include "runtime/platforminterface/pathdata.h"

#include <gtest/gtest.h>

#include "tests/runtime/platforminterface/pathbuilder.h"

using namespace Oru::PlatformInterface;
using Oru::Testing::PathBuilder;

TEST(PathDataTest, CoordinateCountPerSegmentType)
{
    // Indexed by the numeric segment type. The four arc types, 5 to 8, share a count of five
    // because their flags are part of the type.
    const std::uint32_t expected[] = {0, 2, 2, 4, 6, 5, 5, 5, 5, 0};
    for (int type = 0; type <= 9; ++type)
        EXPECT_EQ(PathData::controlElementCountForSegmentType(static_cast<PathData::SegmentType>(type)), expected[type])
            << type;
}

TEST(PathDataTest, ArcTypesEncodeTheTwoFlags)
{
    EXPECT_EQ(PathData::arcType(false, false), PathData::SmallCounterClockwiseArc);
    EXPECT_EQ(PathData::arcType(false, true), PathData::SmallClockwiseArc);
    EXPECT_EQ(PathData::arcType(true, false), PathData::LargeCounterClockwiseArc);
    EXPECT_EQ(PathData::arcType(true, true), PathData::LargeClockwiseArc);
    for (int type = 5; type <= 8; ++type) {
        const auto t = static_cast<PathData::SegmentType>(type);
        // Splitting an arc type into its flags and joining them again must give the same type.
        EXPECT_EQ(PathData::arcType(PathData::isLargeArc(t), PathData::isSweepArc(t)), t);
    }
}

TEST(PathDataTest, SingleMoveIsOneSegmentOfTwoCoordinates)
{
    PathBuilder b;
    b.moveTo(3, 4);
    const PathData &path = b.data();
    EXPECT_EQ(path.segmentCount, 1u);
    EXPECT_EQ(path.coordinateCount, 2u);
    PathDataIterator it(path);
    const PathDataSegment s = it.next();
    EXPECT_EQ(s.type, PathData::Move);
    EXPECT_EQ(PathDataMoveSegment(s).target(), PointF(3, 4));
    EXPECT_TRUE(it.atEnd());
    // The index counts single floats, not points, so one Move leaves it at 2.
    EXPECT_EQ(it.coordinateIndex(), 2u);
}

TEST(PathDataTest, IteratorWalksEverySegmentTypeWithItsCoordinates)
{
    PathBuilder b;
    b.moveTo(0, 0)
        .lineTo(1, 2)
        .quadTo(3, 4, 5, 6)
        .cubicTo(7, 8, 9, 10, 11, 12)
        .arcTo(13, 14, 15, true, false, 16, 17)
        .close()
        .separator()
        .lineTo(18, 19);
    PathDataIterator it(b.data());
    EXPECT_EQ(it.peek().type, PathData::Move);
    // Peeking must not advance, so the first next() below still returns the Move.
    EXPECT_EQ(it.segmentIndex(), 0u);
    it.next();
    EXPECT_EQ(PathDataLineSegment(it.next()).target(), PointF(1, 2));
    const PathDataQuadraticBezierSegment quad(it.next());
    EXPECT_EQ(quad.control(), PointF(3, 4));
    EXPECT_EQ(quad.target(), PointF(5, 6));
    const PathDataCubicBezierSegment cubic(it.next());
    EXPECT_EQ(cubic.control1(), PointF(7, 8));
    EXPECT_EQ(cubic.control2(), PointF(9, 10));
    EXPECT_EQ(cubic.target(), PointF(11, 12));
    const PathDataArcSegment arc(it.next());
    EXPECT_EQ(arc.radiusX(), 13.f);
    EXPECT_EQ(arc.radiusY(), 14.f);
    EXPECT_EQ(arc.rotation(), 15.f);
    EXPECT_EQ(arc.target(), PointF(16, 17));
    EXPECT_TRUE(arc.largeArc());
    EXPECT_FALSE(arc.sweep());
    // Close and Separator take no coordinates. If either moved this index, the Line after them
    // would not read (18, 19).
    const std::uint32_t beforeClose = it.coordinateIndex();
    EXPECT_EQ(it.next().type, PathData::Close);
    EXPECT_EQ(it.coordinateIndex(), beforeClose);
    EXPECT_EQ(it.next().type, PathData::Separator);
    EXPECT_EQ(it.coordinateIndex(), beforeClose);
    EXPECT_EQ(PathDataLineSegment(it.next()).target(), PointF(18, 19));
    EXPECT_TRUE(it.atEnd());
}

TEST(PathDataDeathTest, FatalCodesOfAccessPastTheData)
{
    PathBuilder b;
    b.moveTo(0, 0).lineTo(1, 1);
    const PathData &path = b.data();
    EXPECT_DEATH(path.segmentAt(2), "Platform::100057, line: 72, params: 2, 2, 0");
    EXPECT_DEATH(PathData::controlElementCountForSegmentType(static_cast<PathData::SegmentType>(10)),
                 "Platform::100059, line: 100, params: 10, 0, 0");
    EXPECT_DEATH(PathDataSegment(path, 2, 0), "Platform::100062, line: 117, params: 2, 2, 0");
    // Segment 1 is a Line and needs two coordinates, but from index 3 only one of the four is
    // left.
    EXPECT_DEATH(PathDataSegment(path, 1, 3), "Platform::100063, line: 123, params: 3, 4, 2");
    PathDataIterator it(path);
    // Two calls use up both segments. The death checks run in a child process, so the iterator
    // here stays at the end for both of them.
    it.next();
    it.next();
    EXPECT_DEATH(it.next(), "Platform::100060, line: 247");
    EXPECT_DEATH(it.peek(), "Platform::100060, line: 256");
}

TEST(PathDataDeathTest, TruncatedCoordinatesAreFatalNotRead)
{
    PathBuilder b;
    // The Cubic needs six coordinates and has three, so the path holds five in all.
    b.moveTo(0, 0).add(PathData::Cubic, {1, 2, 3});
    PathDataIterator it(b.data());
    it.next();
    // The report gives the start index 2, the five available coordinates and the segment type 4,
    // not the number needed.
    EXPECT_DEATH(it.next(), "Platform::100063, line: 123, params: 2, 5, 4");
}

TEST(PathDataDeathTest, UnknownSegmentTypeIsFatal)
{
    PathBuilder b;
    b.add(static_cast<PathData::SegmentType>(12));
    PathDataIterator it(b.data());
    // The builder accepted type 12, so it is caught only when the iterator looks up its coordinate
    // count.
    EXPECT_DEATH(it.next(), "Platform::100059, line: 100, params: 12");
}
