/*
 * Exercises the item tree: child lists and z order, inherited enabled and visible state, the
 * preparation of render nodes, hit testing, anchor lines and the queue of dirty nodes. Property
 * writes take effect in stages, so a test first writes, then delivers change events or settles,
 * and prepares the render nodes before it reads flags or layer rectangles. ItemTree tests mostly
 * build small trees on the stack, while DirtyQueue tests share a layer that has already been
 * prepared. Rectangles have inclusive right and bottom edges throughout.
 */
#include "runtime/items/itembase.h"

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/platforminterface/orumalloc.h"
#include "tests/runtime/items/itemtestsupport.h"

using namespace ItemTest;

namespace {

// Spells the current child order in letters, where a letter is the position in named and not the
// name of the variable. With named = {&a, &c}, c prints as 'b', so the order c, a reads "ba". A
// child that is not in named adds nothing to the string.
std::string childOrder(const ItemBase &parent, const std::vector<const ItemBase *> &named)
{
    std::string order;
    for (ItemBase *child : parent.children()) {
        for (std::size_t i = 0; i < named.size(); ++i) {
            if (named[i] == child)
                order += static_cast<char>('a' + i);
        }
    }
    return order;
}

class ItemTree : public ItemFixture
{
};

} // namespace

TEST_F(ItemTree, NewItemIsDirtyAndUnsortedUntilItsFirstFrame)
{
    TestLayer layer;
    Item child;
    EXPECT_EQ(child.flags, 0xE0);
    EXPECT_EQ(child.opacity.value(), 1.0);
    EXPECT_TRUE(child.opacity.wasExplicitlySet());
    EXPECT_TRUE(child.enabled.value());
    EXPECT_TRUE(child.visible.value());
    // An item without siblings is a ring of one: both links point to the item itself and not to
    // null.
    EXPECT_EQ(child.nextSibling(), &child);
    EXPECT_EQ(child.previousSibling(), &child);

    ItemBase::appendChild(&layer, &child);
    layer.prepareRenderNode(WholeLayer, Point(), 1.0, false);
    EXPECT_EQ(child.flags & (ItemBase::Dirty | ItemBase::SubtreeDirty | ItemBase::ChildOrderDirty), 0);
    EXPECT_EQ(layer.flags & (ItemBase::Dirty | ItemBase::SubtreeDirty | ItemBase::ChildOrderDirty), 0);
}

TEST_F(ItemTree, ChildrenIterateInInsertionOrderBothWays)
{
    Item parent, a, b, c;
    ItemBase::appendChild(&parent, &a);
    ItemBase::appendChild(&parent, &c);
    // The third argument names the sibling to insert behind, so b lands between a and c although
    // it is appended last.
    ItemBase::appendChild(&parent, &b, &a);
    EXPECT_EQ(childOrder(parent, {&a, &b, &c}), "abc");
    std::string backwards;
    // Walking backwards follows the previous links, which the forward walk does not touch, so an
    // insertion that updates only one direction shows up here.
    for (ItemBase *child : parent.reverseChildren())
        backwards += child == &a ? 'a' : child == &b ? 'b' : 'c';
    EXPECT_EQ(backwards, "cba");
    EXPECT_EQ(a.parentItem(), &parent);
    EXPECT_EQ(parent.parentItem(), nullptr);
    Item empty;
    EXPECT_FALSE(empty.children().begin() != empty.children().end());
}

TEST_F(ItemTree, ZSortIsStableAndFollowsLaterChanges)
{
    Item parent;
    WithExtras<> a, b, c;
    for (ItemBase *child : {static_cast<ItemBase *>(&a), static_cast<ItemBase *>(&b), static_cast<ItemBase *>(&c)})
        ItemBase::appendChild(&parent, child);
    a.ext().z.setValue(1);
    b.ext().z.setValue(1);
    c.ext().z.setValue(1);
    // The new z values reach the parent through change events. Without this call, the parent would
    // not yet have learned that its order is out of date.
    ChangeEventBase::emitChangeEvents();
    parent.prepareRenderNode(WholeLayer, Point(), 1.0, false);
    EXPECT_EQ(childOrder(parent, {&a, &b, &c}), "abc");

    // 0.5 is below the 1 of the others, so c moves to the front, while a and b tie and keep their
    // insertion order: "cab". The sort changes the sibling list itself, and with it firstChild().
    c.ext().z.setValue(0.5);
    ChangeEventBase::emitChangeEvents();
    EXPECT_TRUE(parent.testFlag(ItemBase::ChildOrderDirty));
    parent.prepareRenderNode(WholeLayer, Point(), 1.0, false);
    EXPECT_EQ(childOrder(parent, {&a, &b, &c}), "cab");
    EXPECT_EQ(parent.firstChild(), &c);
    EXPECT_FALSE(parent.testFlag(ItemBase::ChildOrderDirty));
}

TEST_F(ItemTree, ZSortTable)
{
    struct Case {
        std::vector<double> z;
        const char *order;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Equal values keep their order: for {1, -1, 1, -1} the two -1 items come first as b, d, then
    // a, c. In {nan, 1, 0, -1} the first item stays put and the three behind it are sorted among
    // themselves, giving d, c, b after a.
    const Case cases[] = {
        {{0, 0, 0, 0}, "abcd"},
        {{3, 2, 1, 0}, "dcba"},
        {{1, -1, 1, -1}, "bdac"},
        // A NaN never moves, and nothing moves past it.
        {{0, nan, -1, 0}, "abcd"},
        {{nan, 1, 0, -1}, "adcb"},
    };
    for (const Case &c : cases) {
        Item parent;
        WithExtras<> items[4];
        for (int i = 0; i < 4; ++i) {
            ItemBase::appendChild(&parent, &items[i]);
            items[i].ext().z.setValue(c.z[i]);
        }
        // Sorts at once, with no change events and no render pass in between.
        parent.ensureChildZOrder();
        EXPECT_EQ(childOrder(parent, {&items[0], &items[1], &items[2], &items[3]}), c.order);
        // Delivers the events of this round while its items still exist, so the next round starts
        // with none left over.
        ChangeEventBase::emitChangeEvents();
    }
}

TEST_F(ItemTree, EnabledFollowsTheParentUnlessExplicitlyDisabled)
{
    Item parent, child, explicitlyOff;
    ItemBase::appendChild(&parent, &child);
    ItemBase::appendChild(&parent, &explicitlyOff);
    settle();

    // Writing false on the item itself is remembered in the ExplicitlyDisabled flag. That is what
    // separates this child from one that is off only because its parent is.
    explicitlyOff.enabled.setValue(false);
    parent.enabled.setValue(false);
    settle();
    EXPECT_FALSE(child.enabled.value());

    child.enabled.setValue(true);
    settle();
    EXPECT_FALSE(child.enabled.value()) << "a disabled parent wins over an explicit true";

    // Enabling the parent again brings back the child that merely inherited the state; the one
    // with the explicit false stays off.
    parent.enabled.setValue(true);
    settle();
    EXPECT_TRUE(child.enabled.value());
    EXPECT_FALSE(explicitlyOff.enabled.value());
    EXPECT_TRUE(explicitlyOff.testFlag(ItemBase::ExplicitlyDisabled));
}

TEST_F(ItemTree, EnabledPropagatesThroughGenerations)
{
    Item grandparent, parent, child;
    ItemBase::appendChild(&grandparent, &parent);
    ItemBase::appendChild(&parent, &child);
    // The middle item is never written to, so the leaf can change only if the inherited state is
    // passed on from level to level.
    grandparent.enabled.setValue(false);
    settle();
    EXPECT_FALSE(child.enabled.value());
    grandparent.enabled.setValue(true);
    settle();
    EXPECT_TRUE(child.enabled.value());
}

TEST_F(ItemTree, VisibleFollowsTheParentUnlessExplicitlyHidden)
{
    Item parent, child, explicitlyHidden;
    ItemBase::appendChild(&parent, &child);
    ItemBase::appendChild(&parent, &explicitlyHidden);
    settle();

    // Visibility follows the same rule as enabled: a child's own false survives when the parent is
    // shown again, an inherited false does not.
    explicitlyHidden.visible.setValue(false);
    parent.visible.setValue(false);
    settle();
    EXPECT_FALSE(child.visible.value());

    child.visible.setValue(true);
    settle();
    EXPECT_FALSE(child.visible.value()) << "a hidden parent wins over an explicit true";

    parent.visible.setValue(true);
    settle();
    EXPECT_TRUE(child.visible.value());
    EXPECT_FALSE(explicitlyHidden.visible.value());
}

TEST_F(ItemTree, VisibilityChangeOfAPositionerChildRelayouts)
{
    Row row;
    Item a, b;
    a.width.setValue(10);
    b.width.setValue(20);
    ItemBase::appendChild(&row, &a);
    ItemBase::appendChild(&row, &b);
    settle();
    EXPECT_EQ(b.x.value(), 10);
    // A hidden child takes no room in the row: b moves from 10 to 0, and the row shrinks to b's
    // own width of 20.
    a.visible.setValue(false);
    settle();
    EXPECT_EQ(b.x.value(), 0);
    EXPECT_EQ(row.width.value(), 20);
}

TEST_F(ItemTree, HiddenOrTransparentChildrenAreCulledWithoutBeingVisited)
{
    Item root;
    TestBox hidden, transparent, shown;
    Item grandchild;
    for (TestBox *box : {&hidden, &transparent, &shown}) {
        box->width.setValue(10);
        box->height.setValue(10);
        ItemBase::appendChild(&root, box);
    }
    ItemBase::appendChild(&hidden, &grandchild);
    hidden.visible.setValue(false);
    transparent.opacity.setValue(0.0);
    settle();

    root.prepareRenderNode(WholeLayer, Point(), 1.0, false);
    EXPECT_TRUE(hidden.testFlag(ItemBase::Culled));
    EXPECT_TRUE(transparent.testFlag(ItemBase::Culled));
    EXPECT_FALSE(shown.testFlag(ItemBase::Culled));
    // The culled item itself has been dealt with, so its Dirty flag is gone. The grandchild keeps
    // its flag because the walk stopped above it, and it still has to be prepared once the branch
    // is shown.
    EXPECT_FALSE(hidden.testFlag(ItemBase::Dirty));
    EXPECT_TRUE(grandchild.testFlag(ItemBase::Dirty)) << "the hidden subtree was not visited";
}

TEST_F(ItemTree, PreparedNodesCarryLayerRectanglesAndOpacity)
{
    Item root;
    TestBox parent, child;
    parent.x.setValue(5);
    parent.y.setValue(7);
    parent.width.setValue(20);
    parent.height.setValue(10);
    parent.opacity.setValue(0.5);
    child.x.setValue(30);
    child.width.setValue(4);
    child.height.setValue(4);
    child.opacity.setValue(0.5);
    ItemBase::appendChild(&root, &parent);
    ItemBase::appendChild(&parent, &child);
    root.prepareRenderNode(WholeLayer, Point(), 1.0, false);

    // Positions add up along the tree: x is 5 + 30 = 35 and y is 7 + 0, and a size of 4 x 4 ends
    // at 38 and 10. Opacity multiplies on a scale of 256: 0.5 * 0.5 * 256 = 64.
    EXPECT_EQ(child.node.rect, Rect(35, 7, 38, 10));
    EXPECT_EQ(child.node.opacity(), 64);
    // The parent's own area is 5 to 24 by 7 to 16. The union with the child stretches only the
    // right edge, to 38.
    EXPECT_EQ(parent.node.rect, Rect(5, 7, 38, 16)) << "grown by the child";
    EXPECT_EQ(parent.node.opacity(), 128);
    // Moved is expected on the parent alone, although the child's layer position depends on it
    // too.
    EXPECT_TRUE(parent.node.testFlag(RenderTree::Node::Moved));
    EXPECT_FALSE(child.node.testFlag(RenderTree::Node::Moved));
}

TEST_F(ItemTree, ClippingItemLimitsItsChildren)
{
    Item root;
    WithExtras<TestBox> clipper;
    TestBox child;
    clipper.width.setValue(10);
    clipper.height.setValue(10);
    clipper.ext().clip.setValue(true);
    child.x.setValue(5);
    child.width.setValue(20);
    child.height.setValue(20);
    ItemBase::appendChild(&root, &clipper);
    ItemBase::appendChild(&clipper, &child);
    root.prepareRenderNode(WholeLayer, Point(), 1.0, false);
    // Unclipped, the child would cover 5 to 24 by 0 to 19. The clipper ends at 9 both ways, which
    // leaves 5 to 9 by 0 to 9.
    EXPECT_EQ(child.node.rect, Rect(5, 0, 9, 9));
}

TEST_F(ItemTree, HugeChildrenDoNotOverflowTheCoveredArea)
{
    Item root;
    TestBox a, b;
    for (TestBox *box : {&a, &b}) {
        // The edges, -30000 and 29999, fit into 16 bits, but the area does not fit into 32: one
        // box covers 3,600,000,000 pixels and both together 7,200,000,000. A sum that wrapped
        // could make the union look sparsely covered.
        box->x.setValue(-30000);
        box->y.setValue(-30000);
        box->width.setValue(60000);
        box->height.setValue(60000);
        ItemBase::appendChild(&root, box);
    }
    RenderTree::Node *node = root.prepareRenderNode(WholeLayer, Point(), 1.0, false);
    EXPECT_FALSE(root.testFlag(ItemBase::NothingPainted));
    EXPECT_FALSE(node->testFlag(RenderTree::Node::SparseUnion)) << "the children cover the union twice over";
}

TEST_F(ItemTree, SparseUnionWhenChildrenLeaveMoreThan40PixelsUncovered)
{
    struct Case {
        int secondX;
        bool sparse;
    };
    // Two 10x1 boxes: the union grows with the gap between them.
    for (const Case &c : {Case{10, false}, Case{50, false}, Case{51, true}}) {
        Item root;
        TestBox a, b;
        for (TestBox *box : {&a, &b}) {
            box->width.setValue(10);
            box->height.setValue(1);
            ItemBase::appendChild(&root, box);
        }
        b.x.setValue(c.secondX);
        RenderTree::Node *node = root.prepareRenderNode(WholeLayer, Point(), 1.0, false);
        EXPECT_EQ(node->testFlag(RenderTree::Node::SparseUnion), c.sparse) << c.secondX;
        ChangeEventBase::emitChangeEvents();
    }
}

TEST_F(ItemTree, PositionAndSizeSaturateInsteadOfWrapping)
{
    struct Case {
        int value;
        std::int16_t expected;
    };
    // Cutting 65536 + 5 down to 16 bits would give 5, a plausible but wrong position, so the value
    // has to stop at 32767. Negative sizes are kept as they are, as -12 shows.
    for (const Case &c : {Case{40000, 32767}, Case{-40000, -32768}, Case{65536 + 5, 32767}, Case{-12, -12}}) {
        Item item;
        item.x.setValue(c.value);
        item.height.setValue(c.value);
        EXPECT_EQ(item.position().x, c.expected) << c.value;
        EXPECT_EQ(item.size().height, c.expected) << c.value;
        ChangeEventBase::emitChangeEvents();
    }
}

TEST_F(ItemTree, FarScrolledContentClampsToTheLayerEdge)
{
    Item root;
    Item content;
    TestBox far;
    // 65486 pixels above the layer; cut to 16 bits that would be y = 50.
    content.y.setValue(-65486);
    far.width.setValue(10);
    far.height.setValue(20);
    ItemBase::appendChild(&root, &content);
    ItemBase::appendChild(&content, &far);
    root.prepareRenderNode(Rect(0, 0, 99, 99), Point(), 1.0, false);
    EXPECT_TRUE(far.testFlag(ItemBase::Culled));
}

TEST_F(ItemTree, ContentScrolledBeyond16BitsStillPlacesItsChildren)
{
    Item root;
    Item content;
    TestBox near;
    // The sum is -70000 + 69990 = -10, so rows 0 to 9 of the 20-pixel box are inside the layer.
    // Clamping the content's offset to 16 bits before adding would give 37222 and wrongly cull the
    // box.
    content.y.setValue(-70000);
    near.y.setValue(69990);
    near.width.setValue(10);
    near.height.setValue(20);
    ItemBase::appendChild(&root, &content);
    ItemBase::appendChild(&content, &near);
    root.prepareRenderNode(Rect(0, 0, 99, 99), Point(), 1.0, false);
    EXPECT_EQ(near.node.rect, Rect(0, 0, 9, 9)) << "the box starts 10 pixels above the layer";
}

TEST_F(ItemTree, ExtremeCoordinatesClampWithoutOverflow)
{
    Item root, outer;
    TestBox inner;
    // Adding the two offsets, or an offset and the width, would exceed the range of int, which is
    // undefined behaviour for signed values. The sums have to be clamped or done in a wider type.
    outer.x.setValue(std::numeric_limits<int>::max());
    inner.x.setValue(std::numeric_limits<int>::max());
    inner.width.setValue(std::numeric_limits<int>::max());
    inner.height.setValue(5);
    ItemBase::appendChild(&root, &outer);
    ItemBase::appendChild(&outer, &inner);
    root.prepareRenderNode(Rect(0, 0, 99, 99), Point(), 1.0, false);
    EXPECT_TRUE(inner.testFlag(ItemBase::Culled));
    // Hit testing uses the item's own coordinates, so the huge offset has no part in it, and the
    // point lies within the huge width and the height of 5.
    EXPECT_TRUE(inner.contains(PointF(1000, 1)));
}

TEST_F(ItemTree, ContainsNothingAtZeroSize)
{
    struct Case {
        int w, h;
        PointF p;
        bool inside;
    };
    // The results agree with rounding to the nearest pixel: 9.4 counts as 9 and is inside a width
    // of 10, 9.5 counts as 10 and is outside, -0.6 counts as -1. A negative width reaches to the
    // left of the origin, so -5 is inside -10. A zero in either direction contains nothing, not
    // even the origin.
    const Case cases[] = {
        {0, 10, PointF(0, 0), false},  {10, 0, PointF(0, 0), false},       {0, 0, PointF(0, 0), false},
        {10, 10, PointF(0, 0), true},  {10, 10, PointF(9.4f, 9.4f), true}, {10, 10, PointF(9.5f, 0), false},
        {-10, 5, PointF(-5, 2), true}, {10, 10, PointF(-0.6f, 0), false},
    };
    for (const Case &c : cases) {
        Item item;
        item.width.setValue(c.w);
        item.height.setValue(c.h);
        EXPECT_EQ(item.contains(c.p), c.inside) << c.w << "x" << c.h << " at " << c.p.x << "," << c.p.y;
        ChangeEventBase::emitChangeEvents();
    }
}

TEST_F(ItemTree, AnchorLineValues)
{
    Item parent, anchored, sibling, stranger;
    ItemBase::appendChild(&parent, &anchored);
    ItemBase::appendChild(&parent, &sibling);
    // The two numbers differ so that the result tells which one was picked: the first for a
    // sibling, the second for the parent. Without a target the value is 0.
    EXPECT_EQ((ItemBase::AnchorLine{nullptr, 1, 2}.valueFor(&anchored)), 0);
    EXPECT_EQ((ItemBase::AnchorLine{&sibling, 1, 2}.valueFor(&anchored)), 1);
    EXPECT_EQ((ItemBase::AnchorLine{&parent, 1, 2}.valueFor(&anchored)), 2);
    // An item that is neither parent nor sibling is fatal. EXPECT_DEATH runs the statement in a
    // child process, so this test goes on afterwards.
    EXPECT_DEATH((ItemBase::AnchorLine{&stranger, 1, 2}.valueFor(&anchored)),
                 "Orvia error: Core::98, line: 269, params: 0, 0, 0\\.");
}

TEST_F(ItemTree, ItemsWithoutAParentAnchorAsSiblings)
{
    Item anchored, target, parent, child;
    // Both items have a null parent and so count as siblings, which selects the first number.
    EXPECT_EQ((ItemBase::AnchorLine{&target, 1, 2}.valueFor(&anchored)), 1);
    // A parentless item anchored to a child of some parent is still fatal.
    ItemBase::appendChild(&parent, &child);
    EXPECT_DEATH((ItemBase::AnchorLine{&child, 1, 2}.valueFor(&anchored)),
                 "Orvia error: Core::98, line: 269, params: 0, 0, 0\\.");
}

TEST_F(ItemTree, AppendingALinkedChildMovesIt)
{
    Item first, second, a, b, c, d;
    ItemBase::appendChild(&first, &a);
    ItemBase::appendChild(&first, &b);
    ItemBase::appendChild(&first, &c);
    ItemBase::appendChild(&second, &d);

    // b is still linked into first. Appending it elsewhere has to unlink it there and update both
    // counts, with no removal by the caller.
    ItemBase::appendChild(&second, &b);
    EXPECT_EQ(childOrder(first, {&a, &b, &c}), "ac");
    EXPECT_EQ(first.childCount(), 2);
    EXPECT_EQ(childOrder(second, {&d, &b}), "ab");
    EXPECT_EQ(second.childCount(), 2);
    EXPECT_EQ(b.parentItem(), &second);

    // Again into the list it is in: it moves to the end, nothing is lost.
    ItemBase::appendChild(&first, &a);
    EXPECT_EQ(childOrder(first, {&a, &c}), "ba");
    EXPECT_EQ(first.firstChild(), &c);
    // a is already last, so moving it to the end must leave the order unchanged.
    ItemBase::appendChild(&first, &a);
    EXPECT_EQ(childOrder(first, {&a, &c}), "ba");

    // Behind a given sibling, behind itself (kept in place), and the only child.
    ItemBase::appendChild(&first, &b, &c);
    EXPECT_EQ(childOrder(first, {&a, &b, &c}), "cba");
    ItemBase::appendChild(&first, &c, &c);
    EXPECT_EQ(childOrder(first, {&a, &b, &c}), "cba");
    EXPECT_EQ(first.firstChild(), &c);
    ItemBase::appendChild(&second, &d);
    EXPECT_EQ(childOrder(second, {&d}), "a");
    EXPECT_EQ(second.childCount(), 1);

    std::string backwards;
    // Repeats the final order through the previous links, to show that the moves kept both
    // directions in step.
    for (ItemBase *child : first.reverseChildren())
        backwards += child == &a ? 'a' : child == &b ? 'b' : child == &c ? 'c' : '?';
    EXPECT_EQ(backwards, "abc");
}

TEST_F(ItemTree, TouchAndBufferFlagsPropagateOnAppend)
{
    Item root, filter, middle, leaf, touchable;
    filter.setFlag(ItemBase::FiltersChildTouch);
    // The leaf is attached before its branch comes under the filter, so the later append has to
    // hand UnderTouchFilter down the whole branch and not just to the item being appended.
    ItemBase::appendChild(&middle, &leaf);
    ItemBase::appendChild(&root, &filter);
    ItemBase::appendChild(&filter, &middle);
    EXPECT_TRUE(middle.testFlag(ItemBase::UnderTouchFilter));
    EXPECT_TRUE(leaf.testFlag(ItemBase::UnderTouchFilter));
    EXPECT_FALSE(root.testFlag(ItemBase::UnderTouchFilter));

    // This flag travels the other way: appending an item that accepts touch marks its ancestors up
    // to the root. It is set before the append, which is the step that passes it on.
    touchable.setFlag(ItemBase::AcceptsTouch);
    ItemBase::appendChild(&leaf, &touchable);
    for (ItemBase *item : {static_cast<ItemBase *>(&leaf), static_cast<ItemBase *>(&middle),
                           static_cast<ItemBase *>(&filter), static_cast<ItemBase *>(&root)})
        EXPECT_TRUE(item->testFlag(ItemBase::SubtreeAcceptsTouch));
}

TEST_F(ItemTree, ImplicitSizeFillsUnsetGeometryOnly)
{
    WithExtras<> sized, fixed;
    // Width and height are decided separately: the explicit 7 stays, while the height of the same
    // item takes the implicit 40.
    fixed.width.setValue(7);
    sized.setImplicitSizes(30, 40);
    fixed.setImplicitSizes(30, 40);
    settle();
    EXPECT_EQ(sized.width.value(), 30);
    EXPECT_EQ(sized.height.value(), 40);
    EXPECT_EQ(fixed.width.value(), 7);
    EXPECT_EQ(fixed.height.value(), 40);

    // The width is still not explicitly set, so it keeps following the implicit one, here from 30
    // to 50.
    sized.ext().implicitWidth.setValue(50);
    settle();
    EXPECT_EQ(sized.width.value(), 50);
}

TEST_F(ItemTree, DestructionUnlinksFromParentAndReleasesChildren)
{
    Item parent, a, c, grandchild;
    // The optionals allow these two items to be destroyed in the middle of the test, while the
    // parent and the other children live on.
    std::optional<Item> b(std::in_place), first(std::in_place);
    ItemBase::appendChild(&parent, &*first);
    ItemBase::appendChild(&parent, &a);
    ItemBase::appendChild(&parent, &*b);
    ItemBase::appendChild(&parent, &c);
    ItemBase::appendChild(&*b, &grandchild);

    b.reset();
    EXPECT_EQ(childOrder(parent, {&*first, &a, &c}), "abc");
    // Destroying b does not destroy its child. The grandchild is left without a parent and linked
    // only to itself, ready to be appended elsewhere.
    EXPECT_EQ(grandchild.parentItem(), nullptr);
    EXPECT_EQ(grandchild.nextSibling(), &grandchild);
    EXPECT_EQ(grandchild.previousSibling(), &grandchild);

    first.reset();
    // The parent refers to its first child directly, so destroying that child has to move the
    // reference on to the next one.
    EXPECT_EQ(parent.firstChild(), &a);
    EXPECT_EQ(childOrder(parent, {&a, &c}), "ab");
}

// Gives the tests a layer that has been prepared once, with a root and 46 boxes, one more than its
// dirty queue holds. SetUp prepares the nodes to clear the Dirty flags and then empties the queue,
// so an entry found later comes from the test's own steps.
class DirtyQueue : public ItemFixture
{
protected:
    void SetUp() override
    {
        ItemFixture::SetUp();
        ItemBase::appendChild(&layer, &root);
        for (TestBox &box : boxes)
            ItemBase::appendChild(&root, &box);
        layer.prepareRenderNode(WholeLayer, Point(), 1.0, false);
        // As after the layer's first drawing.
        layer.context.fullRepaintRequested = 0;
        layer.context.clearDirtyNodes();
    }

    // Nodes are queued only while an Application exists. Members are destroyed in reverse order,
    // so declaring it first keeps it alive until the items are gone.
    Oru::Application application;
    TestLayer layer;
    Item root;
    TestBox boxes[46];
};

TEST_F(DirtyQueue, FortySixthDirtyItemForcesAFullRepaint)
{
    for (int i = 0; i < 45; ++i)
        boxes[i].update();
    EXPECT_EQ(layer.context.dirtyNodeCount(), 45);
    EXPECT_EQ(layer.context.dirtyNode(44), &boxes[44].node);
    EXPECT_FALSE(layer.context.fullRepaintRequested);

    // The queue is full at 45 entries. The next one does not replace an older entry: the queue is
    // emptied, and a full repaint is requested in its place.
    boxes[45].update();
    EXPECT_EQ(layer.context.dirtyNodeCount(), 0);
    EXPECT_TRUE(layer.context.fullRepaintRequested);
}

TEST_F(DirtyQueue, AnItemAlreadyDirtyIsNotQueuedAgain)
{
    boxes[0].update();
    // The first update() sets Dirty, and the second finds it set and adds nothing, so the queue
    // holds one entry for the item.
    boxes[0].update();
    EXPECT_EQ(layer.context.dirtyNodeCount(), 1);
    EXPECT_TRUE(root.testFlag(ItemBase::SubtreeDirty));
}

TEST_F(DirtyQueue, PropertyChangesRepaintThroughChangeEvents)
{
    boxes[3].x.setValue(100);
    boxes[4].opacity.setValue(0.5);
    EXPECT_EQ(layer.context.dirtyNodeCount(), 0) << "changes wait for the change events";
    ChangeEventBase::emitChangeEvents();
    EXPECT_EQ(layer.context.dirtyNodeCount(), 2);
}

TEST_F(DirtyQueue, UpdatingALayerOnlyFlagsItForTheLayerEngine)
{
    // The flag is cleared first so that update() has to be what sets it. A layer is not marked
    // Dirty like an ordinary item.
    layer.clearFlag(ItemBase::LayerChanged);
    layer.update();
    EXPECT_TRUE(layer.testFlag(ItemBase::LayerChanged));
    EXPECT_FALSE(layer.testFlag(ItemBase::Dirty));
}

TEST_F(DirtyQueue, DestroyedItemsLeaveTheQueueAndTheirAreaIsRepainted)
{
    {
        TestBox transient;
        transient.width.setValue(5);
        transient.height.setValue(5);
        ItemBase::appendChild(&root, &transient);
        // Records the rectangle that has to be repainted later and clears Dirty, so the update()
        // below can queue the item a second time. The queue itself is not emptied by preparing.
        layer.prepareRenderNode(WholeLayer, Point(), 1.0, false);
        transient.update();
        boxes[1].update();
        // Queued when appended and again when updated.
        EXPECT_EQ(layer.context.dirtyNodeCount(), 3);
    }
    // Both entries of the destroyed item are gone, not just the first one found. The area it last
    // covered, 5 x 5 from the origin, is kept in removedArea.
    EXPECT_EQ(layer.context.dirtyNodeCount(), 1);
    EXPECT_EQ(layer.context.dirtyNode(0), &boxes[1].node);
    EXPECT_EQ(layer.context.removedArea, Rect(0, 0, 4, 4));
}

TEST_F(DirtyQueue, AMovedItemRepaintsItsOldAreaAndIsQueuedInItsNewPlace)
{
    Item other;
    ItemBase::appendChild(&layer, &other);
    boxes[2].x.setValue(10);
    boxes[2].width.setValue(5);
    boxes[2].height.setValue(5);
    settle();
    layer.prepareRenderNode(WholeLayer, Point(), 1.0, false);
    // Queue and area are emptied after the new geometry has been prepared, so the checks below see
    // only the effects of the move.
    layer.context.clearDirtyNodes();
    layer.context.removedArea = Rect();

    boxes[2].update();
    boxes[3].update();
    ItemBase::appendChild(&other, &boxes[2]);
    // The old place is x = 10 with a width of 5, so columns 10 to 14. The moved box loses its
    // earlier entry and is queued again at the end, behind boxes[3].
    EXPECT_EQ(layer.context.removedArea, Rect(10, 0, 14, 4));
    ASSERT_EQ(layer.context.dirtyNodeCount(), 2);
    EXPECT_EQ(layer.context.dirtyNode(0), &boxes[3].node);
    EXPECT_EQ(layer.context.dirtyNode(1), &boxes[2].node);
    EXPECT_EQ(root.childCount(), 45);
    EXPECT_TRUE(other.testFlag(ItemBase::SubtreeDirty));
}

TEST(ItemWithoutApplication, MarkDirtyQueuesNothing)
{
    TestLayer layer;
    layer.context.fullRepaintRequested = 0;
    TestBox box;
    ItemBase::appendChild(&layer, &box);
    // A new item is already dirty, and update() would have nothing to do. Clearing the flag makes
    // it start from a clean item.
    box.clearFlag(ItemBase::Dirty);
    box.update();
    EXPECT_TRUE(box.testFlag(ItemBase::Dirty));
    EXPECT_EQ(layer.context.dirtyNodeCount(), 0);
    ChangeEventBase::emitChangeEvents();
}

TEST_F(DirtyQueue, ItemsInsideAnItemBufferDirtyTheBufferInstead)
{
    Item buffer, inner, leaf;
    buffer.itemType = ItemBase::ItemBufferType;
    // The branch is put together under the buffer before it joins the root. InItemBuffer has to
    // reach the leaf, while the buffer itself, which is drawn like other items, stays without it.
    ItemBase::appendChild(&buffer, &inner);
    ItemBase::appendChild(&inner, &leaf);
    ItemBase::appendChild(&root, &buffer);
    EXPECT_TRUE(inner.testFlag(ItemBase::InItemBuffer));
    EXPECT_TRUE(leaf.testFlag(ItemBase::InItemBuffer));
    EXPECT_FALSE(buffer.testFlag(ItemBase::InItemBuffer));

    layer.prepareRenderNode(WholeLayer, Point(), 1.0, false);
    // Clears what building and preparing the tree left behind, so that BufferContentsDirty below
    // can only come from the leaf's update().
    buffer.extraFlags = 0;
    layer.context.clearDirtyNodes();
    leaf.clearFlag(ItemBase::Dirty);
    leaf.update();
    EXPECT_TRUE(buffer.extraFlags & ItemBase::BufferContentsDirty);
    ASSERT_EQ(layer.context.dirtyNodeCount(), 1) << "only the buffer item itself is queued";
    // The change climbs from the leaf to the nearest buffer, whose node is queued in place of the
    // leaf's.
    EXPECT_EQ(layer.context.dirtyNode(0), buffer.getRenderNode(ItemBase::NodeAsItIs));
}

TEST_F(ItemTree, OwnedExtrasAreFreedWithTheItem)
{
    Item item;
    void *block = oru_malloc(sizeof(ItemExtraProperties));
    // Passing true hands the block over to the item, and the test never frees it. It is therefore
    // taken from oru_malloc and filled by placement new, not created with plain new.
    item.setExtras(new (block) ItemExtraProperties(&item), true);
    item.extras()->z.setValue(2);
    EXPECT_EQ(item.zValue(), 2);
}
