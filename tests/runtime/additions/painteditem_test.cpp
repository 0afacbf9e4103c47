// PaintedItem and its delegate: the node rectangle from the delegate through
// the item's transform, what the renderer hands paint, the delegates' item
// lists and repaint requests, and the fatal errors of broken list links.
#include "demos/runtime-additions/painteditem.h"

#include <gtest/gtest.h>

#include <vector>

#include "demos/runtime-additions/inlinetransform.h"
#include "runtime/core/changeevent.h"
#include "runtime/render/renderer.h"
#include "tests/runtime/additions/additionstestsupport.h"
#include "tests/runtime/render/rendertestsupport.h"

namespace {

using namespace RenderTest;
using Oru::Private::PaintedItemDelegate;
using Oru::Private::Items::InlineScaleRotation;
using Oru::Private::Items::PaintedItem;
using Oru::PlatformInterface::PointF;

// Remembers each paint call; its rectangle is the whole item.
class RecordingDelegate : public PaintedItemDelegate
{
public:
    // The field order matters: paint fills a Call from a braced list, so moving a field here
    // without moving it there would mix up the recorded arguments or stop the build.
    struct Call {
        Rect clip;
        Transform transform;
        Size size;
        float opacity;
    };

    // Rectangles include their last pixel, hence the minus one: a size of 30 by 20 gives (0,
    // 0)-(29, 19), which for an item at (10, 5) becomes (10, 5)-(39, 24).
    Rect boundingRect(Size size) const override { return Rect(0, 0, size.width - 1, size.height - 1); }
    void paint(DrawingDevice *, Rect clip, Transform transform, Size size, float opacity) const override
    {
        calls.push_back({clip, transform, size, opacity});
    }

    // Mutable because paint is const and still has to log its arguments.
    mutable std::vector<Call> calls;
};

// The links of a list node, as the node lays them out.
struct Links {
    void *next;
    void *backLink;
};
// The static_cast comes first so that the address moves to the list-node base inside the item;
// after that the two pointers of Links lie over the node's own. If the node's layout changes,
// Links has to follow, or the death tests would overwrite something else.
Links &linksOf(PaintedItem &item)
{
    return *reinterpret_cast<Links *>(static_cast<Oru::Private::LinkedListNode<PaintedItem> *>(&item));
}

class PaintedItemTest : public RenderFixture
{
protected:
    void place(PaintedItem &item, int x, int y, int w, int h)
    {
        item.x.setValue(x);
        item.y.setValue(y);
        item.width.setValue(w);
        item.height.setValue(h);
        ItemBase::appendChild(&layer, &item);
    }
    // Hands the renderer a range of one dirty rectangle: its start, its end one past it, and the
    // stride in bytes. Callers run prepare(layer) beforehand, because the node is fetched here
    // without a refresh.
    void draw(RecordingDevice &target, const Rect &dirty)
    {
        GraphicsDevice device(&target.device());
        RenderTree::Renderer renderer(&device);
        renderer.render(Point(), layer.getRenderNode(ItemBase::NodeAsItIs), &dirty, &dirty + 1, int(sizeof(Rect)));
    }
    std::vector<PaintedItem *> listOf(PaintedItemDelegate &delegate)
    {
        std::vector<PaintedItem *> list;
        // The qualified call follows the links of the delegate's list, whatever other next() the
        // item's bases offer.
        for (PaintedItem *i = delegate.items.first(); i; i = i->Oru::Private::LinkedListNode<PaintedItem>::next())
            list.push_back(i);
        return list;
    }

    TestLayer layer;
};

TEST_F(PaintedItemTest, WithoutADelegateTheRectangleIsNullAndNothingIsPainted)
{
    PaintedItem item;
    place(item, 10, 5, 30, 20);
    // Starts out non-null, so the null result below proves that renderNode wrote to it.
    Rect rect(1, 2, 3, 4);
    EXPECT_EQ(item.renderNode(ItemBase::RefreshNode, &rect), &item.node);
    EXPECT_TRUE(rect.isNull());
    EXPECT_EQ(item.node.delegate, nullptr);
    EXPECT_EQ(item.node.kind(), RenderTree::Node::PaintedItem);

    RecordingDelegate delegate;
    prepare(layer);
    RecordingDevice target(64, 48);
    draw(target, Rect(0, 0, 63, 47));
    EXPECT_TRUE(delegate.calls.empty());
}

TEST_F(PaintedItemTest, PaintGetsTheClipThePlaceTheSizeAndTheOpacity)
{
    RecordingDelegate delegate;
    PaintedItem item;
    place(item, 10, 5, 30, 20);
    item.delegate.setValue(&delegate);
    item.opacity.setValue(0.5);
    Oru::Private::ChangeEventBase::emitChangeEvents();
    prepare(layer);
    EXPECT_EQ(item.node.rect, Rect(10, 5, 39, 24));
    EXPECT_EQ(item.node.delegate, &delegate);

    RecordingDevice target(64, 48);
    // The dirty rows are 0 to 15 and the item covers rows 5 to 24, so rows 5 to 15 remain, which
    // is where the 15 in the expected clip comes from.
    draw(target, Rect(0, 0, 63, 15));
    ASSERT_EQ(delegate.calls.size(), 1u);
    const RecordingDelegate::Call &call = delegate.calls[0];
    EXPECT_EQ(call.transform.map(PointF(0, 0)), PointF(10, 5));
    EXPECT_EQ(call.size, Size(30, 20));
    // The tolerance admits an opacity rounded to 8 bits: 128 / 255 is about 0.502, off by 0.002
    // where 1 / 256 allows 0.0039.
    EXPECT_NEAR(call.opacity, 0.5f, 1.f / 256);
    // The clip is the dirty rectangle within the item.
    EXPECT_EQ(call.clip & Rect(10, 5, 39, 24), Rect(10, 5, 39, 15));
}

TEST_F(PaintedItemTest, ATurnedItemGetsTheTurnedBox)
{
    RecordingDelegate delegate;
    PaintedItem item;
    place(item, 0, 0, 100, 40);
    InlineScaleRotation turn;
    item.transform.append(&turn);
    turn.rotation.setValue(90);
    item.delegate.setValue(&delegate);
    Oru::Private::ChangeEventBase::emitChangeEvents();
    Rect rect;
    item.renderNode(ItemBase::RefreshNode, &rect);
    // (0, 0)-(99, 39) turned about the centre (50, 20): (30, -30), 40 wide and 100 high.
    EXPECT_EQ(rect.width(), 40);
    EXPECT_EQ(rect.height(), 100);
    EXPECT_EQ(rect.x1, 30);
    EXPECT_EQ(rect.y1, -30);

    // The renderer draws through the turn too.
    prepare(layer);
    RecordingDevice target(160, 160);
    draw(target, Rect(0, 0, 159, 159));
    ASSERT_FALSE(delegate.calls.empty());
    // The origin lies (-50, -20) from the centre, and a quarter turn makes that (20, -50), so it
    // lands on (70, -30). That is the right edge of the box, one past its last column, 30 + 40 - 1
    // = 69.
    const PointF corner = delegate.calls[0].transform.map(PointF(0, 0));
    EXPECT_NEAR(corner.x, 70, 0.01);
    EXPECT_NEAR(corner.y, -30, 0.01);
}

TEST_F(PaintedItemTest, ChangingTheDelegateMovesTheItemToTheFrontOfTheNewList)
{
    RecordingDelegate a, b;
    PaintedItem first, second, moved;
    for (PaintedItem *item : {&first, &moved})
        item->delegate.setValue(&a);
    second.delegate.setValue(&b);
    Oru::Private::ChangeEventBase::emitChangeEvents();
    // A newcomer goes to the front, so the list reads in the reverse of the order in which the
    // delegates were set.
    EXPECT_EQ(listOf(a), (std::vector<PaintedItem *>{&moved, &first}));

    moved.delegate.setValue(&b);
    Oru::Private::ChangeEventBase::emitChangeEvents();
    EXPECT_EQ(listOf(a), (std::vector<PaintedItem *>{&first}));
    EXPECT_EQ(listOf(b), (std::vector<PaintedItem *>{&moved, &second}));

    for (PaintedItem *item : {&first, &second, &moved})
        ItemBase::appendChild(&layer, item);
    prepare(layer);
    a.requestRepaint();
    EXPECT_TRUE(first.testFlag(ItemBase::Dirty));
    EXPECT_FALSE(moved.testFlag(ItemBase::Dirty)); // A no longer reaches it

    // Preparing again clears the Dirty flag that a's request left on first; without it the last
    // check of this group would fail.
    prepare(layer);
    b.requestRepaint(); // shared: both of B's items
    EXPECT_TRUE(moved.testFlag(ItemBase::Dirty));
    EXPECT_TRUE(second.testFlag(ItemBase::Dirty));
    EXPECT_FALSE(first.testFlag(ItemBase::Dirty));

    // No delegate: out of every list, a null rectangle.
    moved.delegate.setValue(nullptr);
    Oru::Private::ChangeEventBase::emitChangeEvents();
    EXPECT_EQ(listOf(b), (std::vector<PaintedItem *>{&second}));
    Rect rect;
    moved.renderNode(ItemBase::RefreshNode, &rect);
    EXPECT_TRUE(rect.isNull());
}

TEST_F(PaintedItemTest, AnItemThatGoesLeavesItsDelegatesList)
{
    // Declared before the items, the delegate is destroyed after them, so an item that goes still
    // finds a live list head to unlink from.
    RecordingDelegate a;
    PaintedItem stays;
    stays.delegate.setValue(&a);
    {
        PaintedItem goes;
        goes.delegate.setValue(&a);
        Oru::Private::ChangeEventBase::emitChangeEvents();
        EXPECT_EQ(listOf(a), (std::vector<PaintedItem *>{&goes, &stays}));
    }
    EXPECT_EQ(listOf(a), (std::vector<PaintedItem *>{&stays}));
}

// EXPECT_DEATH runs its block in a child process, so the damaged lists do not reach the other
// tests. In the first block the list is newer, older; clearing older's back link makes the check
// fail when newer leaves. In the second the delegate is declared after the item and is therefore
// destroyed first, while its head still points to an item that no longer points back.
TEST(PaintedItemDeathTest, BrokenLinksAreFatal)
{
    // Unlinking an item whose follower does not link back.
    EXPECT_DEATH(
        {
            RecordingDelegate a;
            PaintedItem older;
            PaintedItem newer;
            older.delegate.setValue(&a);
            Oru::Private::ChangeEventBase::emitChangeEvents();
            newer.delegate.setValue(&a);
            Oru::Private::ChangeEventBase::emitChangeEvents();
            linksOf(older).backLink = nullptr;
            newer.delegate.setValue(nullptr);
            Oru::Private::ChangeEventBase::emitChangeEvents();
        },
        AdditionsTest::fatalReport(104, 72));
    // A delegate going while its first item does not link back to the head.
    EXPECT_DEATH(
        {
            PaintedItem item;
            RecordingDelegate a;
            item.delegate.setValue(&a);
            Oru::Private::ChangeEventBase::emitChangeEvents();
            linksOf(item).backLink = nullptr;
        },
        AdditionsTest::fatalReport(101, 110));
}

} // namespace
