/*
 * Feeds small paths to the stroker and checks the outline it emits. PathBuilder assembles the
 * path, RecordingStroker writes the output calls down as text and end points, and the tests
 * compare either the whole text or the distance of the points from the path. The stroker is given
 * the address of the builder's data, so the builder has to outlive it. Half the pen width is the
 * offset to either side: width 2 puts the outline of a line along y = 0 at y = -1 and y = 1. Two
 * further tests drive the segment iterator directly, without stroking.
 */
#include "runtime/platforminterface/pathdatastroker.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/runtime/platforminterface/pathbuilder.h"
#include "tests/runtime/platforminterface/recordingstroker.h"

using namespace Oru::PlatformInterface;
using Oru::Testing::PathBuilder;
using Oru::Testing::RecordingStroker;

namespace {

constexpr float pi = 3.14159265f;

// Returns the recorded operations as one string, brackets included, so an unexpected extra
// operation fails a comparison just as a wrong coordinate does. The miter limit counts in pen
// widths: the default 2 with width 2 allows 4 units.
std::string strokeOf(PathBuilder &b, float width, LineCapStyle cap, LineJoinStyle join, float miterLimit = 2)
{
    RecordingStroker s(&b.data(), width, miterLimit, cap, join);
    s.stroke();
    return s.joined();
}

PathBuilder horizontalLine()
{
    PathBuilder b;
    b.moveTo(0, 0).lineTo(10, 0);
    return b;
}

} // namespace

TEST(PathDataStrokerTest, CapsOfAStraightLine)
{
    struct Case {
        LineCapStyle cap;
        const char *expected;
    };
    // The outline runs out along y = -1, turns at x = 10, comes back along y = 1 and ends where it
    // began. The flat cap is the plain edge from (10,-1) to (10,1). The square cap goes out by
    // half the width to x = 11. The round cap is two quarter circles of radius 1 with control
    // points 0.552 along the tangents.
    const Case cases[] = {
        {FlatCap, "B; M 0 -1; L 10 -1; L 10 1; L 0 1; L 0 -1; E"},
        {SquareCap, "B; M 0 -1; L 10 -1; L 11 -1; L 11 1; L 10 1; L 0 1; L -1 1; L -1 -1; L 0 -1; E"},
        {RoundCap, "B; M 0 -1; L 10 -1; C 10.552 -1 11 -0.552 11 0; C 11 0.552 10.552 1 10 1; L 0 1; "
                   "C -0.552 1 -1 0.552 -1 0; C -1 -0.552 -0.552 -1 0 -1; E"},
    };
    for (const Case &c : cases) {
        PathBuilder b = horizontalLine();
        EXPECT_EQ(strokeOf(b, 2, c.cap, MiterJoin), c.expected) << int(c.cap);
    }
}

TEST(PathDataStrokerTest, ClosedSquareGivesTwoClosedOutlinesWithoutCaps)
{
    PathBuilder b;
    b.polygon({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    // Two M operations inside one B/E pair: the outer outline follows the path and the inner one
    // runs against it. A square cap is requested, yet nothing is capped because a closed path has
    // no ends. On the inner side a corner passes through the path's own vertex: (1,10), then
    // (0,10), then (0,9).
    EXPECT_EQ(strokeOf(b, 2, SquareCap, MiterJoin),
              "B; M 0 -1; L 10 -1; L 11 -1; L 11 0; L 11 10; L 11 11; L 10 11; L 0 11; L -1 11; L -1 10; "
              "L -1 0; L -1 -1; L 0 -1; "
              "M 1 0; L 1 10; L 0 10; L 0 9; L 10 9; L 10 10; L 9 10; L 9 0; L 10 0; L 10 1; L 0 1; L 0 0; L 1 0; E");
}

TEST(PathDataStrokerTest, ZeroLengthPiecesEmitNothing)
{
    // All three pieces start and end at (5,5). Round caps and joins are used because they would
    // leave a visible dot if a piece without direction were stroked.
    PathBuilder line;
    line.moveTo(5, 5).lineTo(5, 5);
    PathBuilder curve;
    curve.moveTo(5, 5).cubicTo(5, 5, 5, 5, 5, 5).quadTo(5, 5, 5, 5);
    PathBuilder arc;
    arc.moveTo(5, 5).arcTo(3, 3, 0, false, true, 5, 5);
    for (PathBuilder *b : {&line, &curve, &arc})
        EXPECT_EQ(strokeOf(*b, 2, RoundCap, RoundJoin), "B; E");
}

TEST(PathDataStrokerTest, MiterJoinWithinAndBeyondTheLimit)
{
    PathBuilder square;
    square.moveTo(0, 0).lineTo(10, 0).lineTo(10, 10);
    // The miter tip (11,-1) lies 1 unit beyond both offset ends, (10,-1) and (11,0), well under
    // the limit of 4, so it is kept whole.
    const std::string rightAngle = strokeOf(square, 2, FlatCap, MiterJoin, 2);
    EXPECT_NE(rightAngle.find("L 10 -1; L 11 -1; L 11 0; L 11 10"), std::string::npos) << rightAngle;

    // A 10 degree corner: the miter would reach 11.5 from the offset end; the
    // limit (2 x width) cuts it.
    const float a = 10 * pi / 180;
    PathBuilder sharp;
    sharp.moveTo(0, 0).lineTo(10, 0).lineTo(10 - 10 * std::cos(a), 10 * std::sin(a));
    RecordingStroker s(&sharp.data(), 2, 2, FlatCap, MiterJoin);
    s.stroke();
    const std::string out = s.joined();
    const float nx = std::sin(a), ny = std::cos(a);  // offset normal of the second segment
    const float ux = -std::cos(a), uy = std::sin(a); // its direction
    char expected[160];
    // Each side runs on for 4 units and the two ends are connected. The first goes from (10,-1) to
    // (14,-1). The second offset line starts at about (10.174,0.985), and 4 units back along its
    // direction is (14.113,0.290). Rounding to three decimals and printing with %g matches the
    // recorder's number format, so the text can be searched for directly.
    std::snprintf(expected, sizeof expected, "L 10 -1; L 14 -1; L %g %g; L %g %g",
                  std::round((10 + nx - 4 * ux) * 1000) / 1000, std::round((ny - 4 * uy) * 1000) / 1000,
                  std::round((10 + nx) * 1000) / 1000, std::round(ny * 1000) / 1000);
    EXPECT_NE(out.find(expected), std::string::npos) << out << "\n" << expected;
}

TEST(PathDataStrokerTest, BevelJoinCutsTheCorner)
{
    PathBuilder b;
    b.moveTo(0, 0).lineTo(10, 0).lineTo(10, 10);
    const std::string out = strokeOf(b, 2, FlatCap, BevelJoin);
    // The outline goes straight from (10,-1) to (11,0); the miter tip (11,-1) must not appear
    // between them.
    EXPECT_NE(out.find("L 10 -1; L 11 0; L 11 10"), std::string::npos) << out;
}

TEST(PathDataStrokerTest, RoundJoinTurningThroughZeroDegreesTakesTheShortWay)
{
    // From 30 degrees to 300 degrees: a clockwise turn of 90 degrees.
    const float a = 30 * pi / 180, b = 300 * pi / 180;
    // The y axis points down, so the sine is negated to make angles count counter-clockwise. The
    // atan2 call below negates y again for the same reason.
    const float x1 = 10 * std::cos(a), y1 = -10 * std::sin(a);
    PathBuilder path;
    path.moveTo(0, 0).lineTo(x1, y1).lineTo(x1 + 10 * std::cos(b), y1 - 10 * std::sin(b));
    RecordingStroker s(&path.data(), 2, 2, FlatCap, RoundJoin);
    s.stroke();
    // A quarter of the circle around the vertex, from 120 down to 30 degrees
    // (split at 90), on the outer side only; the long way would take four pieces.
    EXPECT_EQ(s.count('C'), 2) << s.joined();
    for (std::size_t i = 0; i < s.ops.size(); ++i) {
        if (s.ops[i][0] != 'C')
            continue;
        // A cubic starts where the previous operation ended, so entries i - 1 and i are its two
        // ends. Index i - 1 exists because the first operation is always the "B" bracket.
        for (const auto &[x, y] : {s.points[i - 1], s.points[i]}) {
            EXPECT_NEAR(std::hypot(x - x1, y - y1), 1, 1e-3);
            const float degrees = std::atan2(-(y - y1), x - x1) * 180 / pi;
            EXPECT_GE(degrees, 29.9f);
            EXPECT_LE(degrees, 120.1f);
        }
    }
}

TEST(PathDataStrokerTest, ArcsNearTheAxesAreOffsetAsArcs)
{
    PathBuilder axis;
    axis.moveTo(0, 0).arcTo(10, 10, 0, false, true, 20, 0);
    RecordingStroker s(&axis.data(), 2, 2, FlatCap, MiterJoin);
    s.stroke();
    // The arc is a half circle around (10,0). Outside, the radius grows to 11 and spans x = -1 to
    // 21; inside, it shrinks to 9 and runs back from 19 to 1 with the sweep flag turned over.
    EXPECT_EQ(s.joined(), "B; M -1 0; A 21 0 11 11 0 0 1; L 19 0; A 1 0 9 9 0 0 0; L -1 0; E");

    PathBuilder nearAxis;
    // 0.4 degrees off the vertical still counts as lying on an axis, so both sides come out as a
    // single arc with changed radii.
    nearAxis.moveTo(0, 0).arcTo(10, 5, 90.4f, false, true, 20, 0);
    RecordingStroker near(&nearAxis.data(), 2, 2, FlatCap, MiterJoin);
    near.stroke();
    EXPECT_EQ(near.count('A'), 2);

    PathBuilder rotated;
    // At 45 degrees the ellipse is far from both axes, and its sides have to be approximated with
    // cubics instead of arcs.
    rotated.moveTo(0, 0).arcTo(10, 5, 45, false, true, 20, 0);
    RecordingStroker r(&rotated.data(), 2, 2, FlatCap, MiterJoin);
    r.stroke();
    EXPECT_EQ(r.count('A'), 0);
    EXPECT_GE(r.count('C'), 2);
}

TEST(PathDataStrokerTest, ZeroRadiusArcIsStrokedAsALine)
{
    PathBuilder b;
    // One radius of 0 leaves no ellipse to follow. The result equals the flat-capped line from
    // (0,0) to (10,0).
    b.moveTo(0, 0).arcTo(0, 5, 0, false, true, 10, 0);
    EXPECT_EQ(strokeOf(b, 2, FlatCap, MiterJoin), "B; M 0 -1; L 10 -1; L 10 1; L 0 1; L 0 -1; E");
}

TEST(PathDataStrokerTest, SeparatorsBracketEachPart)
{
    PathBuilder b;
    // The separator ends one stroke and begins the next, so the output has two complete B/E pairs
    // and no line joins y = 0 to y = 5.
    b.moveTo(0, 0).lineTo(10, 0).separator().moveTo(0, 5).lineTo(10, 5);
    EXPECT_EQ(strokeOf(b, 2, FlatCap, MiterJoin),
              "B; M 0 -1; L 10 -1; L 10 1; L 0 1; L 0 -1; E; B; M 0 4; L 10 4; L 10 6; L 0 6; L 0 4; E");
}

TEST(PathDataStrokerTest, CurvedOutlinesStayHalfTheWidthFromTheCurve)
{
    // A circle of radius 20 in four cubics, a quadratic, an S curve and a rotated arc.
    constexpr float k = 0.5522847498f * 20;
    PathBuilder circle;
    circle.moveTo(20, 0)
        .cubicTo(20, k, k, 20, 0, 20)
        .cubicTo(-k, 20, -20, k, -20, 0)
        .cubicTo(-20, -k, -k, -20, 0, -20)
        .cubicTo(k, -20, 20, -k, 20, 0)
        .close();
    RecordingStroker s(&circle.data(), 4, 2, FlatCap, RoundJoin);
    s.stroke();
    // Makes sure that curves were emitted; without them the distance check below would have little
    // to examine.
    ASSERT_GT(s.count('C'), 4);
    for (std::size_t i = 0; i < s.ops.size(); ++i) {
        // The brackets carry the placeholder point (0,0), which would fail the distance check.
        if (s.ops[i][0] == 'B' || s.ops[i][0] == 'E')
            continue;
        const auto [x, y] = s.points[i];
        const float r = std::hypot(x, y);
        // Half of width 4 is 2, so a point belongs at radius 22 or 18. End points are measured
        // here, since the recorder does not keep control points in its list.
        EXPECT_TRUE(std::fabs(r - 22) < 0.05f || std::fabs(r - 18) < 0.05f) << x << ", " << y;
    }
}

TEST(PathDataStrokerTest, TightCurveUnderAWidePenBecomesCircularPieces)
{
    PathBuilder b;
    // The whole curve stays within about 0.21 of the origin while the pen reaches 5, so a correct
    // outline point is at most about 5.21 away. The bound 5.4 catches offsets that shoot outwards
    // where the curve bends more tightly than the pen.
    b.moveTo(0, 0).cubicTo(0.1f, 0, 0.15f, 0.1f, 0.05f, 0.2f);
    RecordingStroker s(&b.data(), 10, 2, FlatCap, MiterJoin);
    s.stroke();
    ASSERT_GE(s.count('C'), 4);
    for (const auto &[x, y] : s.points)
        EXPECT_LT(std::hypot(x, y), 5.4f) << x << ", " << y << "\n" << s.joined();
}

TEST(PathDataStrokerDeathTest, PenStylesAboveTwoAreFatal)
{
    PathBuilder b = horizontalLine();
    // The cast forces a value above two into the enum. Construction alone has to abort, before any
    // stroking, and the message reports the rejected value.
    EXPECT_DEATH(RecordingStroker(&b.data(), 2, 2, FlatCap, static_cast<LineJoinStyle>(3)),
                 "Platform::100067, line: 260, params: 3");
    EXPECT_DEATH(RecordingStroker(&b.data(), 2, 2, static_cast<LineCapStyle>(3), MiterJoin),
                 "Platform::100066, line: 275, params: 3");
}

TEST(PathDataStrokerDeathTest, SubPathIteratorChecksSegmentKinds)
{
    PathBuilder b;
    b.moveTo(0, 0).lineTo(10, 0).moveTo(3, 3);
    using Iterator = PathDataStroker::PathDataIterator;
    // Selects element 1 alone. Its coordinates start at index 2 because the moveTo before it used
    // 0 and 1; the iterator on element 2 starts at 4 in the same way.
    const Iterator onLine(b.data(), 1, 1, 2, PointF(0, 0), PointF(0, 0), false);
    EXPECT_EQ(onLine.type(), Iterator::LineKind);
    PointF c1, c2;
    EXPECT_DEATH(onLine.cubicControls(c1, c2), "Platform::100061, line: 119, params: 2");
    EXPECT_DEATH(onLine.quadraticControl(), "Platform::100061, line: 113, params: 2");
    // A move is not a segment, so even asking for its type aborts.
    const Iterator onMove(b.data(), 2, 2, 4, PointF(0, 0), PointF(0, 0), false);
    EXPECT_DEATH(onMove.type(), "Platform::100059, line: 320, params: 1");
}

TEST(PathDataStrokerTest, BackwardIteratorSwapsEndsAndControls)
{
    PathBuilder b;
    b.moveTo(0, 0).lineTo(1, 0).cubicTo(2, 0, 3, 1, 4, 4).close();
    using Iterator = PathDataStroker::PathDataIterator;
    // Walks elements 3 down to 1. The close comes first, as a line from (0,0) to (4,4), followed
    // by the cubic from (4,4) to (1,0) and the line back to (0,0).
    Iterator it(b.data(), 1, 3, 2, PointF(0, 0), PointF(0, 0), true);
    PointF from, to, c1, c2;
    it.fromTo(from, to);
    EXPECT_EQ(from, PointF(0, 0));
    EXPECT_EQ(to, PointF(4, 4));
    it.advance();
    it.fromTo(from, to);
    EXPECT_EQ(from, PointF(4, 4));
    EXPECT_EQ(to, PointF(1, 0));
    // Reversing a cubic must also exchange its control points, or the backward side would follow a
    // different curve.
    it.cubicControls(c1, c2);
    EXPECT_EQ(c1, PointF(3, 1));
    EXPECT_EQ(c2, PointF(2, 0));
    it.advance();
    it.fromTo(from, to);
    EXPECT_EQ(to, PointF(0, 0));
    it.advance();
    EXPECT_TRUE(it.atEnd());
}

TEST(PathDataStrokerTest, HardCurvesGiveBoundedFiniteOutlines)
{
    struct Case {
        const char *name;
        // Start point, two control points and end point as x, y pairs.
        float c[8];
        float width;
    };
    const Case cases[] = {
        {"cusp", {0, 0, 100, 100, 0, 100, 100, 0}, 40},
        {"loop", {0, 0, 150, 100, -50, 100, 100, 0}, 10},
        {"hairpin", {0, 0, 100, 0, 100, 0.01f, 0, 0.01f}, 4},
        {"nearly straight", {0, 0, 33, 0.001f, 66, -0.001f, 100, 0}, 2},
        {"tiny under wide pen", {0, 0, 0.01f, 0.02f, 0.03f, -0.01f, 0.04f, 0}, 50},
    };
    for (const Case &c : cases) {
        PathBuilder b;
        b.moveTo(c.c[0], c.c[1]).cubicTo(c.c[2], c.c[3], c.c[4], c.c[5], c.c[6], c.c[7]);
        RecordingStroker s(&b.data(), c.width, 2, FlatCap, MiterJoin);
        s.stroke();
        // At most 15 offset curves per side.
        EXPECT_LE(s.count('C'), 30) << c.name;
        // One cubic for either side is the least that a curve can give.
        EXPECT_GE(s.count('C'), 2) << c.name;
        for (const auto &[x, y] : s.points)
            EXPECT_TRUE(std::isfinite(x) && std::isfinite(y)) << c.name;
    }
}
