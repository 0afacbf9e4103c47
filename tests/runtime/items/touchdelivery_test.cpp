// Touch delivery: building the event from a sample, the walk from the top
// layer down, visibility, enabled state and clipping, and point mapping.
#include <gtest/gtest.h>

#include "runtime/items/itembufferbase.h"
#include "runtime/items/layerbase.h"
#include "runtime/items/transformbase.h"
#include "tests/runtime/items/touchtestsupport.h"

namespace {

using namespace TouchTest;
using Oru::PlatformInterface::Transform;

using Types = std::vector<int>;
// The event types are held as int because TouchBox records them in a vector of int, which the
// tests compare with these constants.
constexpr int Begin = TouchEvent::Begin;
constexpr int End = TouchEvent::End;
constexpr int Update = TouchEvent::Update;

class TouchDeliveryTest : public TouchFixture
{
};

// Records the whole event it receives.
class EventRecorder : public TouchBox
{
public:
    using TouchBox::TouchBox;
    // The event is copied before the base class runs, because TouchBox::touchEvent() writes
    // event.accepted. The stored copy therefore shows the event as it was delivered.
    void touchEvent(TouchEvent &event) override
    {
        events.push_back(event);
        TouchBox::touchEvent(event);
    }
    std::vector<TouchEvent> events;
};

TEST_F(TouchDeliveryTest, SampleStateSelectsTheEventType)
{
    struct Case {
        std::uint8_t state;
        Types expected;
    };
    // Stationary is the one state here that delivers nothing. The values 0 and 16 are expected to
    // be treated like Moved, so a state without a case of its own becomes an Update and is not
    // dropped.
    const Case cases[] = {
        {TouchPoint::Pressed, {Begin}},
        {TouchPoint::Released, {End}},
        {TouchPoint::Moved, {Update}},
        {TouchPoint::Stationary, {}},
        {0, {Update}},
        {16, {Update}},
    };
    for (const Case &c : cases) {
        // A new box for each case starts with an empty record, so the events of one state cannot
        // add up with those of the next.
        TouchBox box(10, 10, 100, 100);
        ItemBase::appendChild(&layer, &box);
        touch(50, 50, c.state);
        EXPECT_EQ(box.types, c.expected) << "state " << int(c.state);
    }
}

TEST_F(TouchDeliveryTest, EventCarriesTheSampleInScreenCoordinates)
{
    EventRecorder box(0, 0, 540, 960);
    ItemBase::appendChild(&layer, &box);
    // The x value is 65548, which is 0x1000C, so its low 16 bits are 12. The timestamp needs more
    // than 32 bits: narrowed on the way, it would arrive as 0x34567890.
    touch(0x10000 + 12, 34, TouchPoint::Pressed, 0x1234567890ull);

    ASSERT_EQ(box.events.size(), 1u);
    const TouchEvent &e = box.events[0];
    EXPECT_EQ(e.count, 1);
    EXPECT_EQ(e.pointCount, 1);
    // touch() passes a null screen, so this also shows that the event names the screen that was
    // found and not the null that came in.
    EXPECT_EQ(e.screen, screen.platformScreen);
    EXPECT_EQ(e.timestamp, 0x1234567890ull);
    EXPECT_EQ(e.points[0].id, 7);
    EXPECT_EQ(e.points[0].state, TouchPoint::Pressed);
    EXPECT_EQ(e.points[0].x, 12); // only the low 16 bits count
    EXPECT_EQ(e.points[0].y, 34);
}

TEST_F(TouchDeliveryTest, SamplesWithoutTargetAreDropped)
{
    TouchBox box(0, 0, 540, 960);
    ItemBase::appendChild(&layer, &box);
    // The point keeps its default values. The delivery further down depends on them counting as a
    // press, since it expects Begin.
    TouchPoint point;

    // A screen no Screen item shows.
    Oru::PlatformInterface::Screen other;
    Oru::PlatformInterface::handleTouchEvent(&other, 0, &point, 1);
    // No points.
    Oru::PlatformInterface::handleTouchEvent(nullptr, 0, &point, 0);
    // A null array must be dropped even though the count claims one point, before anything reads
    // from it.
    Oru::PlatformInterface::handleTouchEvent(nullptr, 0, nullptr, 1);
    EXPECT_TRUE(box.types.empty());

    // The named screen is the same as the default one.
    Oru::PlatformInterface::handleTouchEvent(screen.platformScreen, 0, &point, 1);
    EXPECT_EQ(box.types, Types{Begin});

    // No application.
    app->rootItem = nullptr;
    // With the application gone, the sample must be dropped without reaching for a root item. The
    // box keeps the single Begin from the delivery above.
    app.reset();
    touch(5, 5);
    EXPECT_EQ(box.types, Types{Begin});
    // TearDown() writes app->rootItem, so an application has to exist again before the test ends.
    // Otherwise that write would go through a null pointer.
    app = std::make_unique<Oru::Private::Application>();
    app->rootItem = &root;
}

TEST_F(TouchDeliveryTest, TopmostSiblingIsAskedFirst)
{
    // lower covers 0 to 100 and upper covers 50 to 150 on both axes. So (60, 60) lies in both,
    // while (10, 10) lies in lower alone.
    TouchBox lower(0, 0, 100, 100);
    TouchBox upper(50, 50, 100, 100);
    ItemBase::appendChild(&layer, &lower);
    ItemBase::appendChild(&layer, &upper);

    touch(60, 60);
    EXPECT_EQ(upper.types, Types{Begin});
    EXPECT_TRUE(lower.types.empty());

    // A refusing top item lets the event fall through.
    upper.acceptEvents = false;
    touch(60, 60);
    // The refusing item is still asked and records the event before it refuses, hence its second
    // Begin.
    EXPECT_EQ(upper.types, (Types{Begin, Begin}));
    EXPECT_EQ(lower.types, Types{Begin});

    // Outside the top item only the lower one is hit.
    touch(10, 10);
    EXPECT_EQ(lower.types, (Types{Begin, Begin}));
}

TEST_F(TouchDeliveryTest, HigherZWinsOverChildOrder)
{
    // front is appended first, so by child order alone back would lie on top of it and take the
    // touch. Only the z value of 1 turns this round.
    WithExtras<TouchBox> front;
    front.width.setValue(100);
    front.height.setValue(100);
    TouchBox back(0, 0, 100, 100);
    ItemBase::appendChild(&layer, &front);
    ItemBase::appendChild(&layer, &back);
    front.ext().z.setValue(1.0);
    settle();

    touch(10, 10);
    EXPECT_EQ(front.types, Types{Begin});
    EXPECT_TRUE(back.types.empty());
}

TEST_F(TouchDeliveryTest, HiddenOrDisabledParentHidesItsChildren)
{
    // Both runs go through the same steps and differ only in the property that is switched off on
    // the parent.
    for (const bool hide : {true, false}) {
        Item parent;
        parent.width.setValue(200);
        parent.height.setValue(200);
        TouchBox child(0, 0, 100, 100);
        ItemBase::appendChild(&parent, &child);
        ItemBase::appendChild(&layer, &parent);
        (hide ? parent.visible : parent.enabled).setValue(false);
        settle();

        touch(10, 10);
        // The child itself stays visible and enabled and lies under the point, so only the state
        // of its parent can keep the event away.
        EXPECT_TRUE(child.types.empty()) << (hide ? "hidden" : "disabled");
        (hide ? parent.visible : parent.enabled).setValue(true);
        settle();
        touch(10, 10);
        // Exactly one Begin shows two things: the blocked touch was not kept for later, and
        // switching the parent back on is enough to reach the child again.
        EXPECT_EQ(child.types, Types{Begin}) << (hide ? "hidden" : "disabled");
    }
}

TEST_F(TouchDeliveryTest, ClipOfTheParentLimitsItsChildren)
{
    // The parent covers 100 to 150 on screen. The child starts at 100 + 40 = 140 and reaches 240,
    // so a touch at 200 is outside the parent and at 200 - 140 = 60 in the child.
    WithExtras<Item> parent;
    parent.x.setValue(100);
    parent.y.setValue(100);
    parent.width.setValue(50);
    parent.height.setValue(50);
    TouchBox child(40, 40, 100, 100); // reaches beyond the parent
    ItemBase::appendChild(&parent, &child);
    ItemBase::appendChild(&layer, &parent);

    // Without clip the part outside the parent is touchable.
    touch(200, 200);
    ASSERT_EQ(child.types, Types{Begin});
    EXPECT_EQ(child.local[0], PointF(60.f, 60.f));

    parent.ext().clip.setValue(true);
    touch(200, 200);
    EXPECT_EQ(child.types, Types{Begin});
    touch(145, 145); // inside both
    EXPECT_EQ(child.types, (Types{Begin, Begin}));
}

TEST_F(TouchDeliveryTest, ItemsOutsideTheLayerCannotBeTouched)
{
    // The layer shrinks to 100 x 100 while the box covers 50 to 250. The point (150, 150) is
    // inside the box but outside the layer. Unlike an ordinary parent, the layer limits its
    // children without having clip set.
    layer.width.setValue(100);
    layer.height.setValue(100);
    TouchBox box(50, 50, 200, 200);
    ItemBase::appendChild(&layer, &box);

    touch(150, 150);
    EXPECT_TRUE(box.types.empty());
    touch(99, 99); // bounds are inclusive
    EXPECT_EQ(box.types, Types{Begin});
}

TEST_F(TouchDeliveryTest, UpperLayersAndSpriteLayersComeFirst)
{
    // A container that differs from a plain item only by its flags: IsLayer together with
    // SpriteLayerFlag in extraFlags. The layers placed in it are expected to be asked before the
    // screen's ordinary layer.
    class SpriteLayer : public Item
    {
    public:
        SpriteLayer()
        {
            setFlag(IsLayer);
            extraFlags = LayerBase::SpriteLayerFlag;
        }
    };
    SpriteLayer sprites;
    sprites.width.setValue(540);
    sprites.height.setValue(960);
    TestLayer spriteLow;
    TestLayer spriteHigh;
    for (TestLayer *l : {&spriteLow, &spriteHigh}) {
        l->width.setValue(540);
        l->height.setValue(960);
        ItemBase::appendChild(&sprites, l);
    }
    ItemBase::appendChild(&screen, &sprites);
    TouchBox inLayer(0, 0, 100, 100);
    TouchBox inLow(0, 0, 100, 100);
    TouchBox inHigh(0, 0, 50, 50);
    ItemBase::appendChild(&layer, &inLayer);
    ItemBase::appendChild(&spriteLow, &inLow);
    ItemBase::appendChild(&spriteHigh, &inHigh);

    // All three boxes contain (10, 10), and the one in the sprite layer appended last wins. At
    // (70, 70) the point is beyond the 50 pixels of inHigh, so inLow gets it. Once inLow refuses,
    // the event falls through to the ordinary layer.
    touch(10, 10);
    EXPECT_EQ(inHigh.types, Types{Begin});
    touch(70, 70);
    EXPECT_EQ(inLow.types, Types{Begin});
    inLow.acceptEvents = false;
    touch(70, 70);
    EXPECT_EQ(inLayer.types, Types{Begin});
}

// Scales both axes by one factor about the origin. A factor of 0 flattens everything to a point
// and cannot be inverted, which the mapping test uses on purpose.
class Scale : public TransformBase
{
public:
    explicit Scale(float factor) : m_factor(factor) {}
    TransformResult computeTransform() const override
    {
        return TransformResult::planar(Transform::fromScale(m_factor, m_factor));
    }

private:
    float m_factor;
};

class BufferItem : public ItemBufferBase
{
public:
    // Both arguments are ignored. The returned node is a member of the item, so it lives just as
    // long as the item does.
    RenderTree::Node *renderNode(RenderNodeUpdate, Rect *) override { return &node; }
    RenderTree::Node node{RenderTree::Node::PlainItem, this};
};

TEST_F(TouchDeliveryTest, PointsAreMappedThroughPositionsAndBufferTransforms)
{
    BufferItem buffer;
    buffer.x.setValue(100);
    buffer.y.setValue(20);
    buffer.width.setValue(400);
    buffer.height.setValue(400);
    Scale doubled(2.f);
    buffer.transform = &doubled;
    TouchBox box(10, 10, 50, 50);
    ItemBase::appendChild(&buffer, &box);
    ItemBase::appendChild(&layer, &buffer);

    // The box's origin is at 100 + 2 * 10, 20 + 2 * 10 on screen.
    touch(130, 60);
    // Going down the tree, (130, 60) less the buffer position (100, 20) is (30, 40). Undoing the
    // scale by 2 gives (15, 20), and less the box position (10, 10) that is (5, 10).
    ASSERT_EQ(box.types, Types{Begin});
    EXPECT_EQ(box.local[0], PointF(5.f, 10.f));

    // A degenerate transform leaves the point in screen coordinates.
    Scale flat(0.f);
    buffer.transform = &flat;
    // The event is built by hand and handed straight to the mapping, so no hit test can reject the
    // point before the flattened transform is reached.
    TouchEvent event;
    event.pointCount = 1;
    event.points[0].x = 30;
    event.points[0].y = 40;
    EXPECT_EQ(box.getFirstLocalTouchPoint(event), PointF(30.f, 40.f));
    // points[0] still holds (30, 40), but with a count of 0 it must not be read, and the result is
    // the origin.
    event.pointCount = 0;
    EXPECT_EQ(box.getFirstLocalTouchPoint(event), PointF(0.f, 0.f));
}

} // namespace
