#include "runtime/raster/outline_clipper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <tuple>
#include <vector>

using Oru::PlatformInterface::PointF;
using Oru::Private::Graphics::OutlineClipBox;
using Oru::Private::Graphics::OutlineClipper;

namespace {

// x and y in 26.6 and the tag of each point handed on.
using Point = std::tuple<long, long, int>;

struct Recorder {
    std::vector<Point> points;
    OutlineClipper clipper{OutlineClipBox{0, 0, 100, 100}, &Recorder::record, this};

    static void record(void *user, FT_Vector point, char tag)
    {
        static_cast<Recorder *>(user)->points.emplace_back(point.x, point.y, tag);
    }
};

constexpr int on = FT_CURVE_TAG_ON;

} // namespace

TEST(OutlineClipperTest, EdgesLeavingTheBoxAreCutWhereTheyCrossItsSides)
{
    Recorder r;
    r.clipper.moveTo(PointF(-100, 25));
    // y = 50 + x / 4 leaves through the left side at y = 50 and the right at
    // y = 75; beyond them it runs along the sides.
    r.clipper.lineTo(PointF(300, 125));
    r.clipper.lineTo(PointF(50, 50));
    r.clipper.closeContour();
    const std::vector<Point> expected = {
        {0, 1600, on},    {0, 3200, on},    {6400, 4800, on}, {6400, 6400, on},
        {6400, 4160, on}, {3200, 3200, on}, {0, 2667, on}, // where the closing edge enters the left side
    };
    EXPECT_EQ(r.points, expected);
}

TEST(OutlineClipperTest, CurvesInsideAreKeptAndCurvesLeavingAreCutIntoTheBox)
{
    Recorder r;
    r.clipper.moveTo(PointF(10, 50));
    r.clipper.conicTo(PointF(50, 10), PointF(90, 50));
    const std::vector<Point> kept = {{640, 3200, on}, {3200, 640, FT_CURVE_TAG_CONIC}, {5760, 3200, on}};
    EXPECT_EQ(r.points, kept);

    // A loop a million pixels above: what lies above the box runs along its
    // top side, the rest keeps its course (curves where it stays inside).
    r.clipper.cubicTo(PointF(90, -1e6f), PointF(10, -1e6f), PointF(10, 50));
    r.clipper.closeContour();
    ASSERT_GT(r.points.size(), kept.size());
    bool onTop = false;
    for (const auto &[x, y, tag] : r.points) {
        EXPECT_TRUE(x >= 0 && x <= 6400 && y >= 0 && y <= 6400) << x << ", " << y;
        onTop = onTop || y == 0;
    }
    EXPECT_TRUE(onTop);
    EXPECT_EQ(r.points.back(), (Point{640, 3200, on}));
}

TEST(OutlineClipperTest, NonFiniteCoordinatesStayInTheBox)
{
    Recorder r;
    r.clipper.moveTo(PointF(std::nanf(""), 50));
    r.clipper.lineTo(PointF(std::numeric_limits<float>::infinity(), 50));
    r.clipper.cubicTo(PointF(-std::numeric_limits<float>::infinity(), 0), PointF(std::nanf(""), 1e30f), PointF(50, 60));
    r.clipper.closeContour();
    ASSERT_GE(r.points.size(), 3u);
    EXPECT_EQ(r.points[0], (Point{0, 3200, on}));
    EXPECT_EQ(r.points[1], (Point{6400, 3200, on}));
    EXPECT_EQ(r.points.back(), (Point{3200, 3840, on}));
    for (const auto &[x, y, tag] : r.points)
        EXPECT_TRUE(x >= 0 && x <= 6400 && y >= 0 && y <= 6400) << x << ", " << y;
}

// For a path to be stroked: the points unrounded, in the box's units, and
// no closing edge.
TEST(OutlineClipperTest, ExactPointsAreHandedOnUnrounded)
{
    std::vector<std::tuple<double, double, int>> points;
    auto record = [](void *user, double x, double y, char tag) {
        static_cast<std::vector<std::tuple<double, double, int>> *>(user)->emplace_back(x, y, tag);
    };
    OutlineClipper clipper(OutlineClipBox{0, 0, 100, 100}, +record, &points);
    clipper.moveTo(PointF(10.3f, 3e38f));
    clipper.lineTo(PointF(10.3f, 20.7f));
    clipper.conicTo(PointF(50.1f, 20.7f), PointF(50.1f, 60.9f));
    clipper.lineTo(PointF(1e30f, 60.9f));
    const std::vector<std::tuple<double, double, int>> expected = {
        {10.3f, 100, on}, {10.3f, 20.7f, on}, {50.1f, 20.7f, FT_CURVE_TAG_CONIC}, {50.1f, 60.9f, on}, {100, 60.9f, on},
    };
    EXPECT_EQ(points, expected);
}
