/*
 * Turns small paths into FreeType outlines and checks the points, tags, contour ends and flags
 * against numbers worked out by hand. Each test builds a path, hands it to a mapper and calls
 * mapPathToOutline, with true for the fill and false for the stroke. A null answer can mean
 * nothing to draw or an outline refused; outlineRefused tells the two apart. The outlines are read
 * but not freed here, since the mapper's free() gives back their memory too. The heap tests switch
 * a failing state on that outlives the call, so they switch it off again before checking.
 */
#include "runtime/raster/outline_mapper.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/runtime/platforminterface/pathbuilder.h"
#include "tests/runtime/support/testheap.h"

using namespace Oru::PlatformInterface;
using Oru::Private::Graphics::OutlineMapper;
using Oru::Testing::PathBuilder;

namespace {

// A mapper freed at scope end.
struct Mapper {
    explicit Mapper(const PathData &path, PathFillRule rule = PathFillRule_NonZero)
        : mapper(OutlineMapper::create(&path, rule))
    {
    }
    ~Mapper()
    {
        // create() answers null when the heap is exhausted, so there may be nothing to free.
        if (mapper)
            mapper->free();
    }
    OutlineMapper *operator->() const { return mapper; }
    OutlineMapper *mapper;
};

std::vector<int> tags(const FT_Outline &outline)
{
    // Widened from characters to int, so that the tags compare with plain numbers and a failure
    // prints them legibly.
    return std::vector<int>(outline.tags, outline.tags + outline.n_points);
}

std::vector<int> contourEnds(const FT_Outline &outline)
{
    // Each entry is the index of a contour's last point, not a count: a lone contour of five
    // points gives {4}.
    return std::vector<int>(outline.contours, outline.contours + outline.n_contours);
}

} // namespace

TEST(OutlineMapperTest, CloseAddsThePointOnlyWhenTheContourIsOpen)
{
    PathBuilder closedByLine;
    // The last line already returns to the start, so close() has nothing to add; the second path
    // has four points and gets its fifth from close(). Both must end up the same.
    closedByLine.moveTo(0, 0).lineTo(10, 0).lineTo(10, 10).lineTo(0, 10).lineTo(0, 0).close();
    PathBuilder closedByClose;
    closedByClose.moveTo(0, 0).lineTo(10, 0).lineTo(10, 10).lineTo(0, 10).close();
    for (PathBuilder *b : {&closedByLine, &closedByClose}) {
        Mapper m(b->data());
        const FT_Outline *outline = m->mapPathToOutline(true);
        ASSERT_NE(outline, nullptr);
        EXPECT_EQ(outline->n_points, 5);
        EXPECT_EQ(contourEnds(*outline), std::vector<int>{4});
        EXPECT_EQ(outline->points[4].x, 0);
        EXPECT_EQ(outline->points[4].y, 0);
    }
}

TEST(OutlineMapperTest, CurveControlPointsCarryTheirTags)
{
    PathBuilder b;
    b.moveTo(0, 0).quadTo(5, 5, 10, 0).cubicTo(12, 2, 14, 4, 16, 0).separator().moveTo(20, 20).lineTo(30, 20);
    Mapper m(b.data());
    const FT_Outline *outline = m->mapPathToOutline(true);
    ASSERT_NE(outline, nullptr);
    // Tag 1 is a point on the curve, 0 a quadratic control point and 2 a cubic one. The separator
    // adds no point, and the second move ends the first contour at index 5 without closing it.
    EXPECT_EQ(tags(*outline), (std::vector<int>{1, 0, 1, 2, 2, 1, 1, 1}));
    EXPECT_EQ(contourEnds(*outline), (std::vector<int>{5, 7}));
}

TEST(OutlineMapperTest, PointsAreTransformedAndRoundedTo26Dot6)
{
    PathBuilder b;
    b.moveTo(1.5f, 2.25f).lineTo(0.004f, -0.01f);
    Mapper m(b.data());
    FT_Outline *outline = m->mapPathToOutline(true);
    ASSERT_NE(outline, nullptr);
    EXPECT_EQ(outline->points[0].x, 96);
    EXPECT_EQ(outline->points[0].y, 144);
    // 0.004 * 64 = 0.256 rounds to 0 and -0.01 * 64 = -0.64 to -1; cutting off the fraction would
    // give 0 for both.
    EXPECT_EQ(outline->points[1].x, 0);
    EXPECT_EQ(outline->points[1].y, -1);
    const Transform shifted = Transform::fromTranslation(10, 0);
    m->setTransform(&shifted);
    outline = m->mapPathToOutline(true);
    // The translation comes before the scaling to 26.6: (1.5 + 10) * 64 = 736.
    EXPECT_EQ(outline->points[0].x, 736);
    EXPECT_EQ(outline->points[0].y, 144);
}

TEST(OutlineMapperTest, FillRuleSetsTheEvenOddFlagOfFillsOnly)
{
    PathBuilder b;
    b.polygon({{0, 0}, {10, 0}, {10, 10}});
    Mapper evenOdd(b.data(), PathFillRule_OddEven);
    EXPECT_EQ(evenOdd->mapPathToOutline(true)->flags, FT_OUTLINE_EVEN_ODD_FILL);
    // Asked of the mapper that has just set the flag for a fill, so the flag must not carry over.
    // A stroke's outline can overlap itself, and even-odd would leave holes there.
    EXPECT_EQ(evenOdd->mapPathToOutline(false)->flags, 0);
    Mapper nonZero(b.data(), PathFillRule_NonZero);
    EXPECT_EQ(nonZero->mapPathToOutline(true)->flags, 0);
}

TEST(OutlineMapperTest, EmptyPathAndSingleMoveGiveNoOutline)
{
    PathBuilder empty;
    PathBuilder move;
    move.moveTo(3, 3);
    for (PathBuilder *b : {&empty, &move}) {
        Mapper m(b->data());
        EXPECT_EQ(m->mapPathToOutline(true), nullptr);
        EXPECT_EQ(m->mapPathToOutline(false), nullptr);
        // Null here means nothing to draw, not a failure, so a caller need not report it.
        EXPECT_FALSE(m->outlineRefused());
    }
}

TEST(OutlineMapperTest, StrokedOpenLineIsOneClosedContour)
{
    PathBuilder b;
    b.moveTo(0, 0).lineTo(10, 0);
    Mapper m(b.data(), PathFillRule_OddEven);
    m->setStrokeProperties(StrokeProperties{2, 4, FlatCap, MiterJoin});
    const FT_Outline *outline = m->mapPathToOutline(false);
    ASSERT_NE(outline, nullptr);
    EXPECT_EQ(outline->n_contours, 1);
    EXPECT_EQ(outline->n_points, 5);
    EXPECT_EQ(outline->flags, 0);
    // Half the pen's width of 2 lies on either side of the line: 1 pixel, or 64 units, above y =
    // 0.
    EXPECT_EQ(outline->points[0].y, -64);
}

TEST(OutlineMapperTest, ArcsAreCopiedPieceByPiece)
{
    // A full circle of two half arcs, a degenerate arc and a zero-radius arc.
    PathBuilder b;
    b.moveTo(0, 10)
        .arcTo(10, 10, 0, false, true, 20, 10)
        .arcTo(10, 10, 0, false, true, 0, 10)
        .arcTo(5, 5, 0, false, true, 0, 10)
        .arcTo(0, 0, 0, false, true, 5, 5)
        .close();
    Mapper m(b.data());
    const FT_Outline *outline = m->mapPathToOutline(true);
    ASSERT_NE(outline, nullptr);
    // Move, 2 x 2 pieces, nothing, one straight piece, the close back to the start.
    EXPECT_EQ(outline->n_points, 1 + 12 + 3 + 1);
    // Three points for each of five cubic pieces: four from the half circles and one from the
    // zero-radius arc. The arc ending where it starts adds none.
    EXPECT_EQ(m->arcControlPoints().size(), 15u);
    const std::vector<int> expected = {1, 2, 2, 1, 2, 2, 1, 2, 2, 1, 2, 2, 1, 2, 2, 1, 1};
    EXPECT_EQ(tags(*outline), expected);
    // Index 12 is the end of the second half circle, after the move and four pieces of three
    // points; index 15 ends the straight piece at (5, 5).
    EXPECT_EQ(outline->points[12].x, 0);
    EXPECT_EQ(outline->points[12].y, 640);
    EXPECT_EQ(outline->points[15].x, 320);
    EXPECT_EQ(outline->points[15].y, 320);
}

TEST(OutlineMapperTest, PathsBeyondTheRasterizerLimitsAreRefused)
{
    PathBuilder manyPoints;
    manyPoints.moveTo(0, 0);
    for (int i = 0; i < 40000; ++i) {
        const int row = i / 100;
        // The coordinates stay below 400, so it is the count of 40001 points that is refused, not
        // their range.
        manyPoints.lineTo(float(i % 100), float(row));
    }
    Mapper points(manyPoints.data());
    EXPECT_EQ(points->mapPathToOutline(true), nullptr);
    EXPECT_TRUE(points->outlineRefused());

    PathBuilder manyContours;
    // Moves that draw nothing count as well: were they reduced to the last one, a line of two
    // points would remain and give an outline.
    for (int i = 0; i < 33000; ++i)
        manyContours.moveTo(0, 0);
    manyContours.lineTo(1, 1);
    Mapper contours(manyContours.data());
    EXPECT_EQ(contours->mapPathToOutline(true), nullptr);

    PathBuilder justFits;
    // The move and 32766 lines make 32767 points, the largest value a signed 16-bit count holds.
    // The contour is left open, as a closing point would be one too many.
    justFits.moveTo(0, 0);
    for (int i = 0; i < 32766; ++i)
        justFits.lineTo(float(i % 100), 1);
    Mapper fits(justFits.data());
    const FT_Outline *outline = fits->mapPathToOutline(true);
    ASSERT_NE(outline, nullptr);
    EXPECT_EQ(outline->n_points, 32767);
    EXPECT_FALSE(fits->outlineRefused());
}

TEST(OutlineMapperTest, ExhaustedHeapGivesNoMapperAndNoOutline)
{
    PathBuilder b;
    b.polygon({{0, 0}, {10, 0}, {10, 10}});
    Oru::Testing::setHeapFailing(true);
    OutlineMapper *none = OutlineMapper::create(&b.data(), PathFillRule_NonZero);
    Oru::Testing::setHeapFailing(false);
    EXPECT_EQ(none, nullptr);

    // Created while the heap works, so that only the mapping meets the failure.
    Mapper m(b.data());
    Oru::Testing::setHeapFailing(true);
    const FT_Outline *outline = m->mapPathToOutline(true);
    Oru::Testing::setHeapFailing(false);
    EXPECT_EQ(outline, nullptr);
    EXPECT_TRUE(m->outlineRefused());
}

TEST(OutlineMapperTest, FreeReturnsEveryBlock)
{
    PathBuilder b;
    b.moveTo(0, 0).arcTo(5, 5, 0, false, true, 10, 0).close();
    // Counted after the path is built, so the path's own blocks do not enter the comparison.
    const long before = Oru::Testing::liveHeapBlocks();
    OutlineMapper *m = OutlineMapper::create(&b.data(), PathFillRule_NonZero);
    ASSERT_NE(m->mapPathToOutline(true), nullptr);
    m->setStrokeProperties(StrokeProperties{2, 4, RoundCap, RoundJoin});
    // Mapped both as a fill and as a stroke, so that free() has the blocks of both to return.
    ASSERT_NE(m->mapPathToOutline(false), nullptr);
    m->free();
    EXPECT_EQ(Oru::Testing::liveHeapBlocks(), before);
}

namespace {

std::vector<std::pair<long, long>> pointsOf(const FT_Outline &outline)
{
    // FT_Vector has no comparison of its own; pairs can be compared as a whole list.
    std::vector<std::pair<long, long>> points;
    for (int i = 0; i < outline.n_points; ++i)
        points.emplace_back(outline.points[i].x, outline.points[i].y);
    return points;
}

} // namespace

// Within the rasterizer's range the outline is the path itself, however far
// it reaches beyond the clip; a point beyond that range has the outline
// clipped to the clip with 8 pixels around it (or, without a clip, to the
// range), its edges cut where they leave the box and run along its sides.
TEST(OutlineMapperTest, OnlyOutlinesBeyondTheRasterizersRangeAreClipped)
{
    PathBuilder near;
    near.polygon({{-5000, -5000}, {5000, -5000}, {5000, 5000}, {-5000, 5000}});
    Mapper unclipped(near.data());
    unclipped->setClip(Rect(0, 0, 99, 99));
    const FT_Outline *outline = unclipped->mapPathToOutline(true);
    ASSERT_NE(outline, nullptr);
    // 5000 * 64 = 320000: the corners come through uncut although the clip is only 100 pixels
    // wide.
    EXPECT_EQ(pointsOf(*outline),
              (std::vector<std::pair<long, long>>{
                  {-320000, -320000}, {320000, -320000}, {320000, 320000}, {-320000, 320000}, {-320000, -320000}}));

    PathBuilder far;
    far.polygon({{-1e6f, 10}, {1e6f, 10}, {1e6f, 20.5f}, {-1e6f, 20.5f}});
    Mapper clipped(far.data());
    clipped->setClip(Rect(0, 0, 99, 99));
    outline = clipped->mapPathToOutline(true);
    ASSERT_NE(outline, nullptr);
    // The clip's last column 99 is inclusive, so the box runs from -8 to 100 + 8 = 108 pixels:
    // -512 to 6912 in 26.6. The rows 10 and 20.5 lie inside it and stay at 640 and 1312.
    EXPECT_EQ(pointsOf(*outline),
              (std::vector<std::pair<long, long>>{{-512, 640}, {6912, 640}, {6912, 1312}, {-512, 1312}, {-512, 640}}));
    EXPECT_EQ(contourEnds(*outline), std::vector<int>{4});

    Mapper unset(far.data());
    outline = unset->mapPathToOutline(true);
    ASSERT_NE(outline, nullptr);
    EXPECT_EQ(outline->points[0].x, -262143 * 64);
    EXPECT_EQ(outline->points[1].x, 262143 * 64);
    // Cutting a horizontal edge moves its end in x alone; y stays at 10 * 64.
    EXPECT_EQ(outline->points[1].y, 640);
}
