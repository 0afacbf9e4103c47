// Dirty-rectangle banks, their merging when full, and the render context's
// frame preparation steps.
#include <gtest/gtest.h>

#include "runtime/items/item.h"
#include "runtime/items/rendercontext.h"
#include "runtime/items/rendernode.h"

namespace {

using Oru::PlatformInterface::Rect;
using Oru::Private::RegionRepaintStrategy;
using Oru::Private::RenderContext;
using Oru::Private::RenderTree::Node;

// Corners are inclusive, so square(10, 0, 5) spans 10 to 14 and a size of 1 has equal corners.
Rect square(int x, int y, int size)
{
    return Rect(std::int16_t(x), std::int16_t(y), std::int16_t(x + size - 1), std::int16_t(y + size - 1));
}

TEST(RepaintStrategy, BanksFillTheirSlots)
{
    static RegionRepaintStrategy s;
    s.doubleBuffered = 1;
    s.currentBank = 0;
    s.addDirtyRect(square(0, 0, 1));
    s.addDirtyRect(square(1, 0, 1));
    s.currentBank = 1;
    s.addDirtyRect(square(2, 0, 1));
    EXPECT_EQ(s.bankCount(0), 2);
    EXPECT_EQ(s.bankCount(1), 1);
    // Both banks form one run of slots around the middle.
    int count = 0;
    const RegionRepaintStrategy::Slot *run = s.sweepInput(&count);
    ASSERT_EQ(count, 3);
    // Bank 0 grows downwards from the middle and bank 1 upwards, so bank 0's rectangles appear in
    // the reverse of the order they were added.
    EXPECT_EQ(run[0].rect, square(1, 0, 1));
    EXPECT_EQ(run[1].rect, square(0, 0, 1));
    EXPECT_EQ(run[2].rect, square(2, 0, 1));
}

TEST(RepaintStrategy, EmptyRectanglesAreNotStored)
{
    static RegionRepaintStrategy s;
    s.addDirtyRect(Rect());
    // The right edge 5 lies left of the left edge 10, so this is empty although its height is 10.
    s.addDirtyRect(Rect(10, 0, 5, 9));
    EXPECT_EQ(s.bankCount(0), 0);
}

struct MergeCase {
    const char *name;
    Rect added;
    int expectedEntry; // in the bank's own order
};

// A double-buffered bank of 90 ten-pixel squares along a row.
class FullBank : public ::testing::Test
{
protected:
    // Also called by the test itself to refill the bank between cases. The strategy is static and
    // shared, so the bank has to be cleared first.
    void SetUp() override
    {
        s.doubleBuffered = 1;
        s.currentBank = 1;
        s.clearBank(1);
        for (int i = 0; i < 90; ++i)
            s.addDirtyRect(square(i * 20, 0, 10));
        ASSERT_EQ(s.bankCount(1), 90);
    }
    static inline RegionRepaintStrategy s;
};

TEST_F(FullBank, MergesIntoTheCandidateWithTheSmallestUnion)
{
    // For the first case the union with entry 0 is 10 x 22 = 220 pixels, against 30 x 22 = 660
    // with entry 1. The last case spans the whole row, so each union is 1790 x 30 = 53700 and the
    // tie goes to entry 0.
    const MergeCase cases[] = {
        {"near the first", square(0, 12, 10), 0},
        {"near the middle", square(45 * 20, 12, 10), 45},
        {"near the last", square(89 * 20, 12, 10), 89},
        {"equal unions pick the first", Rect(0, 20, 1789, 29), 0},
    };
    for (const auto &c : cases) {
        SetUp();
        // Copied before the merge, which overwrites the entry.
        const Rect before = s.bankEntry(1, c.expectedEntry).rect;
        s.addDirtyRect(c.added);
        EXPECT_EQ(s.bankCount(1), 90) << c.name;
        EXPECT_EQ(s.bankEntry(1, c.expectedEntry).rect, before | c.added) << c.name;
    }
}

TEST(RepaintStrategy, UnionAreasBeyondSixteenBitsPickTheSmallest)
{
    // Entry 0's union is 300 x 300 = 90000 (24464 in 16 bits), entry 45's
    // 300 x 101 = 30300, entry 89's 300 x 100 = 30000. 16-bit areas would
    // pick entry 0.
    static RegionRepaintStrategy s;
    s.doubleBuffered = 1;
    s.currentBank = 0;
    for (int i = 0; i < 90; ++i)
        s.addDirtyRect(square(400 + i, 400, 1));
    s.bankEntry(0, 0).rect = Rect(0, 0, 0, 0);
    s.bankEntry(0, 45).rect = Rect(0, 399, 0, 399);
    s.bankEntry(0, 89).rect = Rect(0, 200, 0, 200);
    s.addDirtyRect(Rect(299, 299, 299, 299));
    EXPECT_EQ(s.bankEntry(0, 0).rect, Rect(0, 0, 0, 0));
    // Entry 1 would give a smaller union, 103 x 102 = 10506, so this result depends on the merge
    // weighing a few candidates and not the whole bank.
    EXPECT_EQ(s.bankEntry(0, 89).rect, Rect(0, 200, 299, 299));
}

// Without double buffering one bank has all 180 slots instead of 90. The last square at 360 makes
// a union 3 pixels wide with entry 179 but 361 wide with entry 0.
TEST(RepaintStrategy, SingleBufferedBankHolds180)
{
    static RegionRepaintStrategy s;
    for (int i = 0; i < 181; ++i)
        s.addDirtyRect(square(i * 2, 0, 1));
    EXPECT_EQ(s.bankCount(0), 180);
    EXPECT_EQ(s.bankEntry(0, 179).rect, Rect(358, 0, 360, 0)); // the 181st joined the last
}

// A node queued without an item layer around it.
struct LooseNode : Node {
    LooseNode() : Node(Node::Rectangle) {}
};

struct ContextFixture : public ::testing::Test {
    Oru::Private::Items::Item owner;
    RenderContext context{&owner};
    // One more than the 45 nodes the queue can hold.
    LooseNode nodes[46];

    // Cleared because queueNode() keeps nothing while a full repaint is requested, and the tests
    // below need their nodes queued.
    void SetUp() override { context.fullRepaintRequested = 0; }
};

TEST_F(ContextFixture, FortySixthNodeAsksForFullRepaint)
{
    for (int i = 0; i < 45; ++i)
        context.queueNode(&nodes[i]);
    EXPECT_EQ(context.dirtyNodeCount(), 45);
    // Overflow empties the queue as well as setting the request, and nodes queued afterwards are
    // dropped, since a full repaint covers them.
    context.queueNode(&nodes[45]);
    EXPECT_EQ(context.dirtyNodeCount(), 0);
    EXPECT_TRUE(context.fullRepaintRequested);
    context.queueNode(&nodes[0]);
    EXPECT_EQ(context.dirtyNodeCount(), 0);
}

TEST_F(ContextFixture, RemovedNodeLeavesItsArea)
{
    nodes[0].rect = square(0, 0, 5);
    nodes[1].rect = square(10, 0, 5);
    context.queueNode(&nodes[0]);
    context.queueNode(&nodes[1]);
    // Queued a second time on purpose: one removal must still leave nodes[1] alone in the queue.
    context.queueNode(&nodes[0]);
    context.removeNode(&nodes[0]);
    ASSERT_EQ(context.dirtyNodeCount(), 1);
    EXPECT_EQ(context.dirtyNode(0), &nodes[1]);
    EXPECT_EQ(context.removedArea, square(0, 0, 5));
}

TEST_F(ContextFixture, FrameWithoutRectanglesDrawsItsBoundingRectangle)
{
    context.beginFrame(false);
    context.buildRegion();
    EXPECT_TRUE(context.useBoundingRect);
    EXPECT_TRUE(context.strategy.boundingRect.isNull());
}

TEST_F(ContextFixture, QueuedNodesBecomeTheRegion)
{
    nodes[0].rect = Rect(0, 0, 9, 9);
    nodes[1].rect = Rect(5, 5, 14, 14);
    nodes[2].rect = Rect(); // never drawn yet
    for (int i = 0; i < 3; ++i)
        context.queueNode(&nodes[i]);
    context.beginFrame(false);
    context.addDirtyRects();
    context.buildRegion();
    ASSERT_FALSE(context.useBoundingRect);
    // The two squares overlap in 5 to 9 and split into three disjoint pieces, for example rows
    // 0-4, 5-9 and 10-14 with widths 10, 15 and 10. The empty node adds nothing.
    EXPECT_EQ(context.region.count, 3);
    EXPECT_EQ(context.strategy.boundingRect, Rect(0, 0, 14, 14));
}

TEST_F(ContextFixture, RegionOverflowFallsBackToTheBoundingRectangle)
{
    context.beginFrame(true);
    // Square i covers 3i to 3i + 1 on both axes, so neighbours never touch and the sweep cannot
    // join them into fewer entries.
    for (int i = 0; i < 91; ++i)
        context.addDirtyArea(square(i * 3, i * 3, 2));
    // 91 squares in a bank of 90 merge two of them; with this frame's one
    // rectangle in the other bank the sweep needs 91 entries.
    context.switchBank();
    context.beginFrame(true);
    context.addDirtyArea(square(1000, 1000, 2));
    context.buildRegion();
    EXPECT_TRUE(context.useBoundingRect);
    // Double buffered: the next frame repaints this frame's bounding area.
    EXPECT_EQ(context.strategy.bankCount(context.currentBank()), 1);
    EXPECT_EQ(context.strategy.bankEntry(context.currentBank(), 0).rect, square(1000, 1000, 2));
}

TEST_F(ContextFixture, DoubleBufferedFrameRepaintsThePreviousFrameToo)
{
    context.beginFrame(true);
    context.addDirtyArea(Rect(0, 0, 9, 9));
    context.buildRegion();
    context.switchBank();
    ASSERT_EQ(context.region.count, 1);

    context.beginFrame(true);
    context.addDirtyArea(Rect(20, 0, 29, 9));
    context.buildRegion();
    context.switchBank();
    ASSERT_FALSE(context.useBoundingRect);
    ASSERT_EQ(context.region.count, 2);
    // The first rectangle comes from the previous frame's bank, although this frame added the
    // second one alone.
    EXPECT_EQ(context.region.entries[0].rect, Rect(0, 0, 9, 9));
    EXPECT_EQ(context.region.entries[1].rect, Rect(20, 0, 29, 9));

    // A frame with nothing new still repaints the last frame's area once.
    context.beginFrame(true);
    // The bank used two frames ago is taken again for this frame, so the rectangle at 0 is gone
    // and the one at 20 remains.
    context.buildRegion();
    ASSERT_EQ(context.region.count, 1);
    EXPECT_EQ(context.region.entries[0].rect, Rect(20, 0, 29, 9));
}

} // namespace
