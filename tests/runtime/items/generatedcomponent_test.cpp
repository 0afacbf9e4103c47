/*
 * Exercises a component class, toolbar_demo, from construction to destruction. Static asserts pin
 * the types of its members, a fixture builds a fresh instance around a test, and the tests then
 * read its tree links, property state, signal connections and completion handler. Construction
 * evaluates no bindings, so tests that check geometry call settle() first and again after changing
 * an input. The destruction test stands outside the fixture and ends the object's life itself with
 * an inner block.
 */
#include <memory>
#include <string>
#include <type_traits>

#include <gtest/gtest.h>

#include "tests/runtime/items/itemtestsupport.h"
#include "tests/runtime/items/toolbar_demo.h"

using namespace ItemTest;

// Unnamed objects are named after their type, the second one with "_2".
static_assert(std::is_same_v<decltype(toolbar_demo::item_), toolbar_demo::item__Item>);
static_assert(std::is_same_v<decltype(toolbar_demo::item__2), toolbar_demo::item__2_Item>);
static_assert(std::is_base_of_v<Row, toolbar_demo::toolbar_Row>);
static_assert(std::is_base_of_v<Item, toolbar_demo>);

namespace {

class GeneratedComponent : public ItemFixture
{
protected:
    // Built after the fixture has drained what earlier tests left queued.
    void SetUp() override
    {
        ItemFixture::SetUp();
        owned = std::make_unique<toolbar_demo>();
        demo = owned.get();
    }
    void TearDown() override
    {
        // The component goes before the base TearDown, the reverse of the order in SetUp.
        owned.reset();
        ItemFixture::TearDown();
    }

    std::unique_ptr<toolbar_demo> owned;
    // Borrowed from owned, so it dangles once TearDown has reset that pointer.
    toolbar_demo *demo = nullptr;
};

std::string handlerLog;

void recordLater(ItemBase *)
{
    handlerLog += "later ";
}

} // namespace

TEST_F(GeneratedComponent, TreeIsAssembledInSourceOrder)
{
    EXPECT_EQ(demo->firstChild(), &demo->toolbar);
    EXPECT_EQ(demo->toolbar.nextSibling(), &demo->panel);
    // Siblings form a ring: the last child links back to the first instead of to null.
    EXPECT_EQ(demo->panel.nextSibling(), &demo->toolbar);
    EXPECT_EQ(demo->toolbar.firstChild(), &demo->item_);
    EXPECT_EQ(demo->item_.nextSibling(), &demo->item__2);
    EXPECT_EQ(demo->item__2.parentItem(), &demo->toolbar);
    EXPECT_EQ(demo->timer.parentObject(), static_cast<Oru::Object *>(demo));
    EXPECT_TRUE(demo->toolbar.dirtyListNode.isQueued());
}

TEST_F(GeneratedComponent, LiteralsAreExplicitAndBindingsWaitForTheFirstRead)
{
    EXPECT_TRUE(demo->width.wasExplicitlySet());
    EXPECT_TRUE(demo->toolbar.spacing.wasExplicitlySet());
    EXPECT_FALSE(demo->toolbar.x.wasExplicitlySet());
    for (Oru::Private::PropertyBase *bound : {static_cast<Oru::Private::PropertyBase *>(&demo->item__2.height),
                                              static_cast<Oru::Private::PropertyBase *>(&demo->panel.x),
                                              static_cast<Oru::Private::PropertyBase *>(&demo->panel.width),
                                              static_cast<Oru::Private::PropertyBase *>(&demo->panel.height)})
        EXPECT_TRUE(bound->isDirty()) << "nothing is evaluated while constructing";
}

TEST_F(GeneratedComponent, SettledTreeFollowsLayoutBindingsAndAnchors)
{
    settle();
    EXPECT_EQ(demo->item_.x.value(), 0);
    EXPECT_EQ(demo->item__2.x.value(), 14);
    EXPECT_EQ(demo->toolbar.width.value(), 34);
    EXPECT_EQ(demo->toolbar.height.value(), 12);
    // The panel starts where the toolbar ends, at 34, and fills the rest of the component: 34 +
    // 166 = 200. With the width raised to 300 below, 300 - 34 leaves 266.
    EXPECT_EQ(demo->panel.x.value(), 34);
    EXPECT_EQ(demo->panel.width.value(), 166);

    demo->barHeight.setValue(30);
    demo->width.setValue(300);
    settle();
    EXPECT_EQ(demo->toolbar.height.value(), 30);
    EXPECT_EQ(demo->panel.height.value(), 30);
    EXPECT_EQ(demo->panel.width.value(), 266);
}

TEST_F(GeneratedComponent, LiteralThenBindingEndsBoundAndALaterWriteUnbinds)
{
    settle();
    EXPECT_EQ(demo->panel.height.binding(), &demo->panel_height_binding);
    EXPECT_EQ(demo->panel.height.value(), 12);

    // A plain write drops the binding, so the later barHeight of 40 no longer reaches the panel
    // and 5 stays.
    demo->panel.height.setValue(5);
    EXPECT_EQ(demo->panel.height.binding(), nullptr);
    demo->barHeight.setValue(40);
    settle();
    EXPECT_EQ(demo->panel.height.value(), 5);
}

TEST_F(GeneratedComponent, WritesToAnchoredGeometryDoNotShow)
{
    settle();
    demo->panel.width.setValue(50);
    // Unlike the height above, this width keeps its binding after a write, and reads still give
    // the anchored 166.
    EXPECT_EQ(demo->panel.width.binding(), &demo->panel_width_binding);
    EXPECT_EQ(demo->panel.width.value(), 166);
}

TEST_F(GeneratedComponent, SignalHandlersRunOnTheScopeObjectLatestConnectionFirst)
{
    handlerLog.clear();
    // The extra slot writes to handlerLog while the component's own handler counts in ticks, so
    // one trigger has to reach both. Removing the slot leaves the component's handler connected,
    // and ticks goes on to 2.
    Oru::Private::Slot<ItemBase, void()> later(demo, &recordLater);
    demo->timer.triggered.connect(later);
    demo->timer.trigger();
    EXPECT_EQ(handlerLog, "later ");
    EXPECT_EQ(demo->ticks.value(), 1);
    later.remove();
    demo->timer.trigger();
    EXPECT_EQ(demo->ticks.value(), 2);
}

TEST_F(GeneratedComponent, CompletionHandlerRunsWhenTheEngineCompletesComponents)
{
    settle();
    // Settling alone does not run the completion handler: barHeight stays 12 until
    // emitCompleted(), then becomes 16, and the bound panel height follows after another settle().
    EXPECT_EQ(demo->barHeight.value(), 12);
    EXPECT_TRUE(Oru::Private::Items::Component::emitCompleted());
    settle();
    EXPECT_EQ(demo->barHeight.value(), 16);
    EXPECT_EQ(demo->panel.height.value(), 16);
    EXPECT_FALSE(Oru::Private::Items::Component::emitCompleted()) << "each component completes once";
}

TEST(GeneratedComponentLifetime, DestructionLeavesNoQueuedWork)
{
    {
        toolbar_demo demo;
        settle();
        // No settle() follows these writes, so the object is destroyed with changes pending and
        // its destructor has to take them out of the global queues checked below.
        demo.barHeight.setValue(3);
        demo.panel.width.setValue(1);
    }
    EXPECT_TRUE(LayoutItem::dirtyLayoutItems.isEmpty());
    EXPECT_FALSE(ChangeEventBase::emitChangeEvents());
}
