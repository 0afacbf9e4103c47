/*
 * Checks the conversion of elliptical arcs, given by end points and flags, into centre form and
 * then into cubic Bezier pieces. Some tests read the centre, sweep and tangents from
 * pathArcParameters(), others collect the pieces and measure them against the ellipse. Pieces
 * carry no start point, so the tests walk them in order and pass each end on as the next start.
 */
#include "runtime/platforminterface/patharc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace Oru::PlatformInterface;
using Oru::PlatformInterface::Private::LineF;

namespace {

constexpr double pi = 3.14159265358979323846;

struct Piece {
    PointF c1, c2, end;
};

// The callback is a plain function pointer and can't capture, so the vector travels through the
// user pointer.
std::vector<Piece> arcPieces(float rx, float ry, float rotation, bool largeArc, bool sweep, PointF from, PointF to)
{
    std::vector<Piece> pieces;
    pathArcToBeziers(
        [](void *user, PointF c1, PointF c2, PointF end) {
            static_cast<std::vector<Piece> *>(user)->push_back({c1, c2, end});
        },
        &pieces, rx, ry, rotation, largeArc, sweep, from, to);
    return pieces;
}

// The cubic in Bernstein form. At t = 0.5 the four points weigh 1/8, 3/8, 3/8 and 1/8.
PointF bezierPoint(PointF p0, const Piece &p, float t)
{
    const float m = 1 - t;
    return PointF(m * m * m * p0.x + 3 * m * m * t * p.c1.x + 3 * m * t * t * p.c2.x + t * t * t * p.end.x,
                  m * m * m * p0.y + 3 * m * m * t * p.c1.y + 3 * m * t * t * p.c2.y + t * t * t * p.end.y);
}

// The ellipse equation at p: 1 on the ellipse.
double ellipseValue(PointF p, PointF centre, double rx, double ry, double rotationDegrees)
{
    const double phi = rotationDegrees * pi / 180;
    const double dx = p.x - centre.x, dy = p.y - centre.y;
    // Rotating the offset back by the ellipse's angle lines it up with the axes, where the plain
    // equation holds.
    const double x = std::cos(phi) * dx + std::sin(phi) * dy;
    const double y = -std::sin(phi) * dx + std::cos(phi) * dy;
    return x * x / (rx * rx) + y * y / (ry * ry);
}

} // namespace

TEST(PathArcTest, DegenerateArcsHaveNoCentreForm)
{
    PointF centre;
    struct Case {
        const char *name;
        float rx, ry;
        PointF from, to;
        float rotation;
    };
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {"zero rx", 0, 5, {0, 0}, {10, 0}, 0},
        {"zero ry", 5, 0, {0, 0}, {10, 0}, 0},
        {"same end points", 5, 5, {3, 3}, {3, 3}, 0},
        {"nan radius", nan, 5, {0, 0}, {10, 0}, 0},
        {"infinite radius", inf, 5, {0, 0}, {10, 0}, 0},
        {"infinite rotation", 5, 5, {0, 0}, {10, 0}, inf},
        {"infinite end point", 5, 5, {0, 0}, {inf, 0}, 0},
        {"nan end point", 5, 5, {0, 0}, {nan, 0}, 0},
    };
    for (const Case &c : cases) {
        // Copies, because the radii are passed by reference and may be enlarged by the call.
        float rx = c.rx, ry = c.ry;
        EXPECT_FALSE(pathArcParameters(c.from, c.to, rx, ry, c.rotation, false, true, centre)) << c.name;
        // A zero radius has no centre form but still draws a straight line, which the next test
        // covers. The other cases draw nothing.
        if (c.rx != 0 && c.ry != 0) {
            EXPECT_TRUE(arcPieces(c.rx, c.ry, c.rotation, false, true, c.from, c.to).empty()) << c.name;
        }
    }
}

TEST(PathArcTest, ZeroRadiusArcIsAStraightLineToItsEndPoint)
{
    for (const auto &[rx, ry] : {std::pair{0.f, 5.f}, std::pair{5.f, 0.f}, std::pair{0.f, 0.f}}) {
        const auto pieces = arcPieces(rx, ry, 0, false, true, PointF(1, 2), PointF(7, 11));
        ASSERT_EQ(pieces.size(), 1u);
        // Control points at one and two thirds make the cubic a straight line: from (1, 2) the
        // step is (6, 9) / 3 = (2, 3).
        EXPECT_EQ(pieces[0].c1, PointF(3, 5));
        EXPECT_EQ(pieces[0].c2, PointF(5, 8));
        EXPECT_EQ(pieces[0].end, PointF(7, 11));
    }
    EXPECT_TRUE(arcPieces(0, 0, 0, false, true, PointF(1, 2), PointF(1, 2)).empty());
}

TEST(PathArcTest, TooSmallRadiiGrowUntilTheArcJustFits)
{
    float rx = 1, ry = 1;
    PointF centre;
    float sweep = 0;
    ASSERT_TRUE(
        pathArcParameters(PointF(0, 0), PointF(10, 0), rx, ry, 0, false, true, centre, nullptr, nullptr, &sweep));
    // The end points are 10 apart but the given diameter is 2, so both radii grow by a factor of
    // 5. The arc is then exactly half a circle.
    EXPECT_FLOAT_EQ(rx, 5);
    EXPECT_FLOAT_EQ(ry, 5);
    EXPECT_NEAR(std::fabs(sweep), pi, 1e-5);
    // The centre is given in the unit-circle frame: (5, 0) / 5.
    EXPECT_NEAR(centre.x, 1, 1e-5);
    EXPECT_NEAR(centre.y, 0, 1e-5);
}

TEST(PathArcTest, TangentsPointAlongTheDirectionOfTravel)
{
    float rx = 10, ry = 10;
    PointF centre;
    LineF start, end;
    // This is the quarter circle around the origin from 0 to 90 degrees. Travel starts in
    // direction (0, 1) and ends in (-1, 0), and the tangent lines begin at the end points with
    // unit length.
    ASSERT_TRUE(pathArcParameters(PointF(10, 0), PointF(0, 10), rx, ry, 0, false, true, centre, nullptr, nullptr,
                                  nullptr, &start, &end));
    EXPECT_EQ(start.p1(), PointF(10, 0));
    EXPECT_NEAR(start.dx(), 0, 1e-5);
    EXPECT_NEAR(start.dy(), 1, 1e-5);
    EXPECT_EQ(end.p1(), PointF(0, 10));
    EXPECT_NEAR(end.dx(), -1, 1e-5);
    EXPECT_NEAR(end.dy(), 0, 1e-5);
}

TEST(PathArcTest, PieceCountFollowsTheSweep)
{
    struct Case {
        double sweep;
        std::size_t pieces;
    };
    // One piece covers a quarter turn, with a slack of about 0.001 so that rounding doesn't add a
    // tiny extra piece: 0.0009 over still gives one, 0.0011 over gives two.
    const Case cases[] = {{pi / 2, 1}, {pi / 2 + 0.0009, 1}, {pi / 2 + 0.0011, 2}, {pi, 2}, {2 * pi - 0.01, 4}};
    for (const Case &c : cases) {
        const PointF from(10, 0);
        const PointF to(static_cast<float>(10 * std::cos(c.sweep)), static_cast<float>(10 * std::sin(c.sweep)));
        // The flag must agree with the angle, or the end points would select the other, shorter or
        // longer arc.
        const bool large = c.sweep > pi;
        EXPECT_EQ(arcPieces(10, 10, 0, large, true, from, to).size(), c.pieces) << c.sweep;
    }
}

TEST(PathArcTest, FourArcTypesDrawTheFourArcs)
{
    // Radius 10 from (0, 0) to (10, 0): centres at (5, +-8.66). Clockwise
    // (sweep) from the left point to the right one passes above, either way.
    struct Case {
        bool large, sweep;
        float middleY; // sign of the arc's bulge
        bool longWay;
    };
    // Y grows downwards, so a bulge above the chord is negative.
    const Case cases[] = {
        {false, false, 1, false}, {false, true, -1, false}, {true, false, 1, true}, {true, true, -1, true}};
    for (const Case &c : cases) {
        float rx = 10, ry = 10, sweep = 0;
        PointF centre;
        ASSERT_TRUE(pathArcParameters(PointF(0, 0), PointF(10, 0), rx, ry, 0, c.large, c.sweep, centre, nullptr,
                                      nullptr, &sweep));
        EXPECT_EQ(sweep > 0, c.sweep);
        EXPECT_EQ(std::fabs(sweep) > pi, c.longWay);
        const auto pieces = arcPieces(10, 10, 0, c.large, c.sweep, PointF(0, 0), PointF(10, 0));
        ASSERT_FALSE(pieces.empty());
        // Some point of the arc lies on the bulging side, at y = +-1.34 (short) or +-18.66 (long).
        float extreme = 0;
        PointF start(0, 0);
        for (const Piece &p : pieces) {
            // The step of 0.125 is exact in binary, so t reaches 1 and the end of each piece is
            // sampled. The long arc has its extreme there: 300 degrees in four pieces puts the
            // middle at the end of the second.
            for (float t = 0; t <= 1; t += 0.125f) {
                const float y = bezierPoint(start, p, t).y;
                // Keeps the signed value with the largest distance from the chord, since the sign
                // is checked as well as the size.
                extreme = std::fabs(y) > std::fabs(extreme) ? y : extreme;
            }
            start = p.end;
        }
        EXPECT_EQ(extreme > 0 ? 1.f : -1.f, c.middleY) << c.large << c.sweep;
        // The centre is 8.66 from the chord, so the arc reaches 10 - 8.66 = 1.34 or 10 + 8.66 =
        // 18.66.
        EXPECT_NEAR(std::fabs(extreme), c.longWay ? 18.66 : 1.34, 0.02) << c.large << c.sweep;
    }
}

TEST(PathArcTest, PiecesOfARotatedEllipseEndOnItAndTheLastEndsAtTheEndPoint)
{
    const float rotation = 30;
    const PointF from(3, 4);
    const PointF to(25, 17);
    for (const bool large : {false, true}) {
        for (const bool sweep : {false, true}) {
            float rx = 20, ry = 10;
            PointF unitCentre;
            ASSERT_TRUE(pathArcParameters(from, to, rx, ry, rotation, large, sweep, unitCentre));
            const double phi = rotation * pi / 180;
            // The centre comes back in the unit-circle frame, so it is scaled by the radii first
            // and rotated afterwards. The other order would skew it, because the radii differ.
            const PointF centre(
                static_cast<float>(rx * std::cos(phi) * unitCentre.x - ry * std::sin(phi) * unitCentre.y),
                static_cast<float>(rx * std::sin(phi) * unitCentre.x + ry * std::cos(phi) * unitCentre.y));
            const auto pieces = arcPieces(20, 10, rotation, large, sweep, from, to);
            ASSERT_FALSE(pieces.empty());
            PointF start = from;
            for (const Piece &p : pieces) {
                EXPECT_NEAR(ellipseValue(p.end, centre, rx, ry, rotation), 1, 1e-4);
                // The tolerance is ten times wider than at the ends, because a cubic only
                // approximates the ellipse in between.
                EXPECT_NEAR(ellipseValue(bezierPoint(start, p, 0.5f), centre, rx, ry, rotation), 1, 1e-3);
                start = p.end;
            }
            // Compared exactly: the last piece has to end at the given point itself, so that the
            // next segment joins without a gap.
            EXPECT_EQ(pieces.back().end.x, to.x);
            EXPECT_EQ(pieces.back().end.y, to.y);
        }
    }
}
