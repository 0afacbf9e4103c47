// The sweep of dirty rectangles into a region of disjoint rectangles.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "runtime/items/regionsweep.h"

namespace {

using Oru::PlatformInterface::Rect;
using Oru::Private::DirtyRegion;
using Oru::Private::RegionRepaintStrategy;
using Oru::Private::sweepIntoRegion;

// Copies the input into slots, sweeps them and returns the region's rectangles in the order they
// were stored. The input may hold at most SlotCount rectangles, as the copy does not check. After
// a failed sweep the entries stored so far are still returned.
std::vector<Rect> sweep(const std::vector<Rect> &input, bool *ok = nullptr)
{
    // Slots and region are static and keep their contents between calls, so each call also checks
    // that old entries do not leak into the new result.
    static RegionRepaintStrategy::Slot slots[RegionRepaintStrategy::SlotCount];
    for (std::size_t i = 0; i < input.size(); ++i)
        slots[i].rect = input[i];
    static DirtyRegion region;
    const bool done = sweepIntoRegion(slots, int(input.size()), region);
    if (ok)
        *ok = done;
    // The result is copied out because the next call overwrites the region.
    std::vector<Rect> out;
    for (const auto &e : region)
        out.push_back(e.rect);
    return out;
}

struct SweepCase {
    const char *name;
    std::vector<Rect> input;
    // Compared as a sequence, so the order counts: from top to bottom, and from left to right
    // within a band.
    std::vector<Rect> expected;
};

// Edges are inclusive. Columns 9 and 10 therefore touch and join, while 9 and 11 leave column 10
// uncovered and stay apart.
TEST(RegionSweep, KnownShapes)
{
    // In the overlap case the tops and bottoms cut the rows into 0 to 4, 5 to 9 and 10 to 14. In
    // the middle band 0 to 9 and 5 to 14 merge into 0 to 14, which gives three rectangles.
    const SweepCase cases[] = {
        {"touching intervals join", {{0, 0, 9, 9}, {10, 0, 19, 9}}, {{0, 0, 19, 9}}},
        {"vertical extension", {{0, 0, 9, 9}, {0, 10, 9, 19}}, {{0, 0, 9, 19}}},
        {"overlap makes three bands", {{0, 0, 9, 9}, {5, 5, 14, 14}}, {{0, 0, 9, 4}, {0, 5, 14, 9}, {5, 10, 14, 14}}},
        {"gap of one pixel keeps two", {{0, 0, 9, 9}, {11, 0, 19, 9}}, {{0, 0, 9, 9}, {11, 0, 19, 9}}},
        {"duplicate", {{3, 3, 8, 8}, {3, 3, 8, 8}}, {{3, 3, 8, 8}}},
        {"contained", {{0, 0, 19, 19}, {5, 5, 9, 9}}, {{0, 0, 19, 19}}},
        {"rows apart", {{0, 0, 4, 4}, {0, 10, 4, 14}}, {{0, 0, 4, 4}, {0, 10, 4, 14}}},
        {"empty and inverted rectangles are dropped",
         {Rect(), {5, 0, 2, 9}, {0, 9, 9, 3}, {0, 0, 9, 9}},
         {{0, 0, 9, 9}}},
        {"nothing", {}, {}},
    };
    for (const auto &c : cases) {
        // Starts as the opposite of the expected answer, so the check fails if the sweep's result
        // is not passed on.
        bool ok = false;
        EXPECT_EQ(sweep(c.input, &ok), c.expected) << c.name;
        EXPECT_TRUE(ok) << c.name;
    }
}

// Rows 0 to 4 store the left column as {0, 0, 4, 4}. Rows 5 to 9 then lengthen that entry to y = 9
// instead of adding another, so it stays in front of the right piece.
TEST(RegionSweep, ExtendedRectangleKeepsItsPlace)
{
    // The left column grows through both bands; the right piece appears
    // only in the second band and comes after it.
    EXPECT_EQ(sweep({{0, 0, 4, 9}, {10, 5, 14, 9}}), (std::vector<Rect>{{0, 0, 4, 9}, {10, 5, 14, 9}}));
}

TEST(RegionSweep, FullRegionFails)
{
    // 91 separate squares on a diagonal need 91 entries.
    std::vector<Rect> input;
    // Square i covers 3i to 3i + 1 in both directions, so rows and columns 2, 5, 8 and so on stay
    // free. Nothing can join or extend, and each square costs one entry.
    for (int i = 0; i < 91; ++i)
        input.push_back(
            Rect(std::int16_t(i * 3), std::int16_t(i * 3), std::int16_t(i * 3 + 1), std::int16_t(i * 3 + 1)));
    bool ok = true;
    // The region holds 90 entries. The 91st square makes the sweep fail but leaves the first 90 in
    // place.
    EXPECT_EQ(sweep(input, &ok).size(), 90u);
    EXPECT_FALSE(ok);
    // Exactly 90 still succeeds: a full region is no failure until one more entry is needed. This
    // also shows that a sweep works again after a failed one.
    input.pop_back();
    EXPECT_EQ(sweep(input, &ok).size(), 90u);
    EXPECT_TRUE(ok);
}

// The arguments are x, y, width and height. A zero width or a negative height stores nothing, yet
// returns true, since false is for a region that has run out of room.
TEST(RegionSpans, EmptySpansAreIgnored)
{
    DirtyRegion region;
    region.clear();
    EXPECT_TRUE(region.emitSpan(0, 0, 0, 5));
    EXPECT_TRUE(region.emitSpan(0, 0, 5, -1));
    EXPECT_EQ(region.count, 0);
    EXPECT_TRUE(region.undoExtensions());
}

TEST(RegionSpans, ExtensionNeedsSameEdgesAndAdjoiningBand)
{
    DirtyRegion region;
    region.clear();
    ASSERT_TRUE(region.emitSpan(0, 0, 10, 2));
    ASSERT_TRUE(region.emitSpan(20, 0, 10, 2));
    ASSERT_TRUE(region.emitSpan(20, 2, 10, 3)); // extends the second
    ASSERT_TRUE(region.emitSpan(0, 6, 10, 1));  // a line apart: new entry
    ASSERT_EQ(region.count, 3);
    EXPECT_EQ(region.entries[0].rect, Rect(0, 0, 9, 1));
    // Rows 0 and 1 grow by three to end at row 4, and x = 20 with width 10 ends at column 29.
    EXPECT_EQ(region.entries[1].rect, Rect(20, 0, 29, 4));
    EXPECT_EQ(region.entries[2].rect, Rect(0, 6, 9, 6));
}

// Random rectangles: the output never overlaps and covers exactly the
// union of the input, checked pixel by pixel.
TEST(RegionSweep, RandomInputsGiveDisjointExactCover)
{
    // Coordinates run from -4 to Size - 1, so the grids below have Size + 4 cells a side and add 4
    // to every index: -4 lands in cell 0 and 47 in cell 51.
    constexpr int Size = 48;
    std::mt19937 random(20261217);
    for (int round = 0; round < 400; ++round) {
        std::uniform_int_distribution<int> countOf(1, 12);
        std::uniform_int_distribution<int> coordinate(-4, Size - 1);
        std::vector<Rect> input;
        const int count = countOf(random);
        for (int i = 0; i < count; ++i) {
            int x1 = coordinate(random), x2 = coordinate(random), y1 = coordinate(random), y2 = coordinate(random);
            if (random() % 8 != 0) { // now and then an inverted one
                if (x2 < x1)
                    std::swap(x1, x2);
                if (y2 < y1)
                    std::swap(y1, y2);
            }
            input.push_back(Rect(std::int16_t(x1), std::int16_t(y1), std::int16_t(x2), std::int16_t(y2)));
        }
        bool ok = false;
        const std::vector<Rect> out = sweep(input, &ok);
        ASSERT_TRUE(ok);

        // Counts instead of marks, so a pixel covered by two output rectangles shows as 2.
        int covered[Size + 4][Size + 4] = {};
        bool wanted[Size + 4][Size + 4] = {};
        for (const Rect &r : input) {
            if (r.isEmpty())
                continue;
            for (int y = r.y1; y <= r.y2; ++y)
                for (int x = r.x1; x <= r.x2; ++x)
                    wanted[y + 4][x + 4] = true;
        }
        for (const Rect &r : out) {
            ASSERT_FALSE(r.isEmpty());
            for (int y = r.y1; y <= r.y2; ++y)
                for (int x = r.x1; x <= r.x2; ++x)
                    ++covered[y + 4][x + 4];
        }
        for (int y = 0; y < Size + 4; ++y) {
            for (int x = 0; x < Size + 4; ++x) {
                // Overlap is checked first; after that a count is 0 or 1 and can be compared with
                // the wanted cover.
                ASSERT_LE(covered[y][x], 1) << "overlap at " << x - 4 << "," << y - 4 << " round " << round;
                ASSERT_EQ(covered[y][x] == 1, wanted[y][x]) << "at " << x - 4 << "," << y - 4 << " round " << round;
            }
        }
        // The top edges may not decrease. An entry extended downwards keeps its top edge and its
        // place, so this holds for it as well.
        for (std::size_t i = 1; i < out.size(); ++i)
            ASSERT_LE(out[i - 1].y1, out[i].y1) << "order, round " << round;
    }
}

} // namespace
