/*
 * Checks how Row and Column place their children and derive their own size. Each test builds a
 * small item tree, then calls settle(), which alternates change events and queued layouts until
 * neither has work left; positions and sizes are read after that. Later changes to a child or to
 * the spacing need another settle() before the results are valid. The last tests look at the queue
 * of dirty layouts itself, including a layout that never comes to rest.
 */
#include "runtime/items/layoutitem.h"

#include <vector>

#include <gtest/gtest.h>

#include "tests/runtime/items/itemtestsupport.h"

using namespace ItemTest;

namespace {

class Positioners : public ItemFixture
{
};

// A Row with extras, so its implicit size is observable.
using RowWithExtras = WithExtras<Row>;
using ColumnWithExtras = WithExtras<Column>;

// These are explicit sizes, so calling this on a positioner also stops it from taking its size
// from its children.
void setSize(ItemBase &item, int w, int h)
{
    item.width.setValue(w);
    item.height.setValue(h);
}

} // namespace

TEST_F(Positioners, RowPlacesVisibleChildrenWithSpacingAndPadding)
{
    RowWithExtras row;
    Item a, b, c;
    setSize(a, 10, 8);
    setSize(b, 20, 12);
    setSize(c, 30, 5);
    row.spacing.setValue(5);
    row.padding.setValue(2);
    for (Item *child : {&a, &b, &c})
        ItemBase::appendChild(&row, child);
    settle();

    // Each child starts after the previous one plus the spacing: 2, then 2 + 10 + 5 = 17, then 17
    // + 20 + 5 = 42. The width adds the last child and the far padding: 42 + 30 + 2 = 74. Across
    // the row, the tallest child counts, with padding on both sides.
    EXPECT_EQ(a.x.value(), 2);
    EXPECT_EQ(b.x.value(), 17);
    EXPECT_EQ(c.x.value(), 42);
    for (Item *child : {&a, &b, &c})
        EXPECT_EQ(child->y.value(), 2);
    EXPECT_EQ(row.ext().implicitWidth.value(), 74);
    EXPECT_EQ(row.ext().implicitHeight.value(), 12 + 4);
    EXPECT_EQ(row.width.value(), 74);
    EXPECT_EQ(row.height.value(), 16);
}

TEST_F(Positioners, ColumnIsTheSameAlongTheOtherAxis)
{
    Column column;
    Item a, b;
    setSize(a, 7, 10);
    setSize(b, 9, 20);
    column.spacing.setValue(3);
    ItemBase::appendChild(&column, &a);
    ItemBase::appendChild(&column, &b);
    settle();
    EXPECT_EQ(a.y.value(), 0);
    EXPECT_EQ(b.y.value(), 13);
    EXPECT_EQ(column.height.value(), 33);
    EXPECT_EQ(column.width.value(), 9);
}

TEST_F(Positioners, InvisibleChildTakesNoSpaceUntilShown)
{
    Row row;
    Item a, hidden, c;
    setSize(a, 10, 1);
    setSize(hidden, 20, 1);
    setSize(c, 30, 1);
    row.spacing.setValue(5);
    hidden.visible.setValue(false);
    for (Item *child : {&a, &hidden, &c})
        ItemBase::appendChild(&row, child);
    settle();
    // A hidden child drops its spacing along with its width, so c follows a directly at 10 + 5 =
    // 15. Once shown, the hidden child takes 15 and pushes c to 15 + 20 + 5 = 40.
    EXPECT_EQ(c.x.value(), 15);
    EXPECT_EQ(row.width.value(), 45);

    hidden.visible.setValue(true);
    settle();
    EXPECT_EQ(hidden.x.value(), 15);
    EXPECT_EQ(c.x.value(), 40);
    EXPECT_EQ(row.width.value(), 70);
}

TEST_F(Positioners, ExplicitCrossPositionIsKeptExplicitMainPositionIsNot)
{
    Row row;
    Item child;
    setSize(child, 10, 10);
    row.padding.setValue(3);
    child.x.setValue(50);
    child.y.setValue(40);
    ItemBase::appendChild(&row, &child);
    settle();
    // The row owns the position along its axis and overwrites 50 with the padding. Across the
    // axis, a y set by hand wins over the padding.
    EXPECT_EQ(child.x.value(), 3);
    EXPECT_EQ(child.y.value(), 40);
}

TEST_F(Positioners, ExplicitlySizedRowKeepsItsSize)
{
    Row row;
    Item a;
    setSize(a, 10, 10);
    setSize(row, 5, 6);
    ItemBase::appendChild(&row, &a);
    settle();
    EXPECT_EQ(row.width.value(), 5);
    EXPECT_EQ(row.height.value(), 6);
}

TEST_F(Positioners, EmptyPaddedColumnIsTwicePaddingBothWays)
{
    ColumnWithExtras column;
    column.padding.setValue(3);
    settle();
    EXPECT_EQ(column.ext().implicitHeight.value(), 6);
    EXPECT_EQ(column.ext().implicitWidth.value(), 6);
    EXPECT_EQ(column.height.value(), 6);
    EXPECT_EQ(column.width.value(), 6);
}

TEST_F(Positioners, ChangesOfChildSizeOrSpacingRelayout)
{
    Row row;
    Item a, b;
    setSize(a, 10, 1);
    setSize(b, 10, 1);
    ItemBase::appendChild(&row, &a);
    ItemBase::appendChild(&row, &b);
    settle();
    EXPECT_EQ(b.x.value(), 10);

    // Only the child is touched here; its size change must queue the row for layout by itself.
    a.width.setValue(25);
    settle();
    EXPECT_EQ(b.x.value(), 25);

    row.spacing.setValue(4);
    settle();
    EXPECT_EQ(b.x.value(), 29);
    EXPECT_FALSE(LayoutItem::processDirtyLayouts()) << "a settled layout has nothing to do";
}

TEST_F(Positioners, NestedPositionersSettle)
{
    Column outer;
    Row inner1, inner2;
    Item a, b, c;
    setSize(a, 10, 10);
    setSize(b, 20, 15);
    setSize(c, 5, 5);
    ItemBase::appendChild(&outer, &inner1);
    ItemBase::appendChild(&outer, &inner2);
    ItemBase::appendChild(&inner1, &a);
    ItemBase::appendChild(&inner1, &b);
    ItemBase::appendChild(&inner2, &c);
    settle();
    // Sizes travel from the inside out: inner1 becomes 10 + 20 = 30 wide and 15 high, which puts
    // inner2 at 15 and makes outer 15 + 5 = 20 high.
    EXPECT_EQ(inner1.width.value(), 30);
    EXPECT_EQ(inner2.y.value(), 15);
    EXPECT_EQ(outer.height.value(), 20);
    EXPECT_EQ(outer.width.value(), 30);
}

TEST_F(Positioners, APositionerIsQueuedFromConstructionAndLeavesTheListWhenDestroyed)
{
    {
        Row row;
        EXPECT_TRUE(row.dirtyListNode.isQueued());
    }
    // Destroying a row that is still queued has to unlink it, or the next pass would visit a dead
    // object.
    EXPECT_TRUE(LayoutItem::dirtyLayoutItems.isEmpty());
}

namespace {

// Lays out again every time: the drain never settles.
class Restless : public LayoutItem
{
public:
    bool doLayout() override
    {
        // Requeuing itself during its own layout means the list is never empty when a pass ends.
        dirtyLayoutItems.dirty(this);
        return true;
    }
};

} // namespace

TEST_F(Positioners, LayoutsThatNeverSettleAreFatal)
{
    // The pass must stop with a fatal error instead of looping forever. The item is created inside
    // the death statement, so it exists in the child process and never enters this process's
    // queue.
    EXPECT_DEATH(
        {
            Restless restless;
            LayoutItem::processDirtyLayouts();
        },
        "Orvia error: Core::26, line: 136, params: 0, 0, 0\\.");
}
