// Repeater over integer and list models: delegates built once under the
// parent right after the placeholder, renumbered on refresh, destroyed when
// the model or the parent goes; and the list model's signal lists.
#include "demos/runtime-additions/repeater.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "demos/runtime-additions/listmodel.h"
#include "runtime/core/behaviorlight.h"
#include "runtime/core/propertyanimation.h"
#include "tests/runtime/additions/additionstestsupport.h"
#include "tests/runtime/core/enginetestsupport.h"

namespace {

using Oru::ListModel;
using Oru::Property;
using Oru::Signal;
using Oru::Private::allBehaviorDisabled;
using Oru::Private::BehaviorLight;
using Oru::Private::ConstIntegerModel;
using Oru::Private::NumberAnimation;
using Oru::Private::RolelessModelData;
using Oru::Private::Slot;
using Oru::Private::Items::Item;
using Oru::Private::Items::ItemBase;
using Oru::Private::Items::Repeater;

// The enclosing component: what its delegates did.
struct Scope {
    int constructed = 0;
    // Filled in the order of destruction, so tests can check which delegate went first as well as
    // how many.
    std::vector<int> destroyedIndices;
};

// A delegate that counts its constructions and destructions and animates its
// index with a Behavior, as an application might.
class CountingDelegate : public Item
{
public:
    // The index is still 0 here, and the Behavior is in place before the Repeater numbers the
    // delegate. That is what lets a test see whether the build's own writes get animated.
    explicit CountingDelegate(Scope *scope) : m_scope(scope)
    {
        ++scope->constructed;
        animation.duration.setValue(1000);
        animation.setProperty(&index);
        behavior.setAnimation(&animation);
        behavior.installOn(index);
    }
    ~CountingDelegate() override { m_scope->destroyedIndices.push_back(index.storedValue()); }

    // Declared before the animation and the Behavior that refer to it, so it is destroyed after
    // them.
    Property<int> index{0};
    NumberAnimation<int> animation;
    BehaviorLight<int> behavior;

private:
    Scope *m_scope;
};

// Two rows; counts the row reads.
class CountingModel : public ListModel<RolelessModelData<int>>
{
public:
    int count() const override { return rows; }
    RolelessModelData<int> data(int row) const override
    {
        // Counted in a const method, hence the mutable counter. The row number doubles as the
        // row's data.
        ++reads;
        return RolelessModelData<int>(row);
    }
    int rows = 2;
    mutable int reads = 0;
};

template <typename Model>
using TestRepeater = Repeater<Model, CountingDelegate, Scope>;

class RepeaterTest : public EngineTest::EngineFixture
{
protected:
    // The application's set-up order: parent, placeholder, a sibling after
    // it, a refresh with no model, then the model.
    template <typename Model>
    void setUp(TestRepeater<Model> &repeater, Model *model)
    {
        // The parent is a plain field and has to be set before the model arrives, because a
        // refresh without a parent builds nothing.
        repeater.common.parentItem = &parent;
        ItemBase::appendChild(&parent, &repeater.common.placeholder);
        ItemBase::appendChild(&parent, &sibling);
        repeater.refreshModel();
        EXPECT_EQ(scope.constructed, 0);
        repeater.model.setValue(model);
        EXPECT_EQ(scope.constructed, 0); // built when the change events run
        // Setting the model takes effect here, when the change events run; the model's own
        // signals, by contrast, reach the Repeater at once.
        emitChanges();
    }

    std::vector<ItemBase *> children() const
    {
        std::vector<ItemBase *> list;
        for (ItemBase *child : parent.children())
            list.push_back(child);
        return list;
    }

    // Lists the numbers in child order, not storage order. The cast holds because the placeholder
    // and the sibling are skipped and the tests give the parent no other children besides the
    // delegates; a further kind of child would have to be skipped too.
    template <typename Model>
    std::vector<int> indices(TestRepeater<Model> &repeater)
    {
        std::vector<int> list;
        for (ItemBase *child : parent.children()) {
            if (child != &repeater.common.placeholder && child != &sibling)
                list.push_back(static_cast<CountingDelegate *>(child)->index.storedValue());
        }
        return list;
    }

    // The fixture's members outlive the repeaters, which are local to the tests. Delegates write
    // to the scope as they are destroyed, so it must still exist then.
    Scope scope;
    Item parent;
    Item sibling;
};

TEST_F(RepeaterTest, DelegatesStandAfterThePlaceholderNumberedInOrder)
{
    ConstIntegerModel<2> model;
    EXPECT_EQ(model.get(1).modelData, 1);
    TestRepeater<ConstIntegerModel<2>> repeater(&scope);
    EXPECT_EQ(repeater.common.placeholder.itemType, ItemBase::RepeaterPlaceholderType);
    EXPECT_FALSE(repeater.common.placeholder.visible.value());
    setUp(repeater, &model);

    ASSERT_EQ(repeater.delegates.count(), 2);
    // Storage runs against child order: with two rows, slot 1 holds index 0 and stands first, slot
    // 0 holds index 1. Tests that pick a delegate with at() have to allow for this.
    EXPECT_EQ(children(), (std::vector<ItemBase *>{&repeater.common.placeholder, repeater.delegates.at(1),
                                                   repeater.delegates.at(0), &sibling}));
    EXPECT_EQ(indices(repeater), (std::vector<int>{0, 1}));
}

TEST_F(RepeaterTest, ARefreshKeepsTheDelegatesAndRenumbersThem)
{
    ConstIntegerModel<2> model;
    TestRepeater<ConstIntegerModel<2>> repeater(&scope);
    setUp(repeater, &model);
    // Wrong numbers on purpose: in child order they read 8, 7, so 0, 1 afterwards shows that the
    // refresh wrote both, while the unchanged construction count shows that it kept the objects.
    repeater.delegates.at(0)->index.setValueAndBypassBinding(7);
    repeater.delegates.at(1)->index.setValueAndBypassBinding(8);

    repeater.refreshModel();
    EXPECT_EQ(scope.constructed, 2);
    EXPECT_TRUE(scope.destroyedIndices.empty());
    EXPECT_EQ(indices(repeater), (std::vector<int>{0, 1}));

    // The model's reset signal reaches the Repeater at once.
    repeater.delegates.at(0)->index.setValueAndBypassBinding(7);
    // No change events run between this call and the check.
    model.modelReset();
    EXPECT_EQ(indices(repeater), (std::vector<int>{0, 1}));
    EXPECT_EQ(scope.constructed, 2);
}

TEST_F(RepeaterTest, SettingTheSameModelAgainDoesNotRefresh)
{
    ConstIntegerModel<2> model;
    TestRepeater<ConstIntegerModel<2>> repeater(&scope);
    setUp(repeater, &model);
    repeater.delegates.at(0)->index.setValueAndBypassBinding(7);
    repeater.model.setValue(&model);
    emitChanges();
    // Slot 0 is the second child, so its 7 comes last. A refresh would have put 1 back there.
    EXPECT_EQ(indices(repeater), (std::vector<int>{0, 7}));
}

TEST_F(RepeaterTest, DataChangedReadsOnlyRowsInRange)
{
    CountingModel model;
    TestRepeater<CountingModel> repeater(&scope);
    setUp(repeater, &model);
    // Taken after the set-up, so that reads made by the build do not count. With two rows the
    // valid ones are 0 and 1, which puts -1 and 2 just outside either end.
    const int before = model.reads;
    model.dataChanged(-1);
    model.dataChanged(2);
    EXPECT_EQ(model.reads, before);
    model.dataChanged(1);
    EXPECT_EQ(model.reads, before + 1);

    // A new model takes over both connections.
    CountingModel other;
    repeater.model.setValue(&other);
    emitChanges();
    EXPECT_TRUE(model.dataChanged.isEmpty());
    EXPECT_TRUE(model.modelReset.isEmpty());
    const int otherBefore = other.reads;
    other.dataChanged(0);
    EXPECT_EQ(other.reads, otherBefore + 1);
}

TEST_F(RepeaterTest, NoParentOrNoModelDestroysTheDelegatesLastFirst)
{
    ConstIntegerModel<2> model;
    TestRepeater<ConstIntegerModel<2>> repeater(&scope);
    setUp(repeater, &model);
    repeater.common.parentItem = nullptr;
    // Clearing the plain parent field tells nobody, so the refresh is called by hand; a changed
    // model is picked up by the change events instead.
    repeater.refreshModel();
    EXPECT_EQ(repeater.delegates.count(), 0);
    // Array slot 1 (index 0) goes first.
    EXPECT_EQ(scope.destroyedIndices, (std::vector<int>{0, 1}));
    EXPECT_EQ(children(), (std::vector<ItemBase *>{&repeater.common.placeholder, &sibling}));

    repeater.common.parentItem = &parent;
    repeater.refreshModel();
    // Two from the first build and two new ones: destroyed delegates are not reused when the
    // parent comes back.
    EXPECT_EQ(scope.constructed, 4);
    repeater.model.setValue(nullptr);
    emitChanges();
    EXPECT_EQ(scope.destroyedIndices.size(), 4u);
    EXPECT_EQ(children(), (std::vector<ItemBase *>{&repeater.common.placeholder, &sibling}));
}

TEST_F(RepeaterTest, BehaviorsDoNotAnimateWhatTheBuildWrites)
{
    // Sets the global switch to a known state, so that the later check can tell that the build put
    // it back.
    allBehaviorDisabled = false;
    ConstIntegerModel<2> model;
    TestRepeater<ConstIntegerModel<2>> repeater(&scope);
    updateAt(0);
    setUp(repeater, &model);
    // An animated write would still be on its way, since the animation lasts 1000, and the second
    // delegate would not show 1 yet.
    EXPECT_EQ(indices(repeater), (std::vector<int>{0, 1})); // written at once
    EXPECT_TRUE(app.runningAnimations.isEmpty());
    EXPECT_FALSE(allBehaviorDisabled); // restored

    // Outside the build the Behavior animates.
    repeater.delegates.at(0)->index.setValue(5);
    EXPECT_EQ(app.runningAnimations.first(), &repeater.delegates.at(0)->animation);
    // Stopped by hand so that the animation is not left running when its delegate is destroyed.
    repeater.delegates.at(0)->animation.stop(Oru::Private::Animation::StopRequested);
}

// Writes to the console when built: the refusal must come first.
class LoudDelegate : public CountingDelegate
{
public:
    explicit LoudDelegate(Scope *scope) : CountingDelegate(scope) { std::fputs("delegate built\n", stderr); }
};

// A three-row model under a Repeater with room for two.
void refreshThreeRows()
{
    Scope scope;
    Item parent;
    ConstIntegerModel<3> model;
    Repeater<ConstIntegerModel<3>, LoudDelegate, Scope> repeater(&scope);
    repeater.common.parentItem = &parent;
    ItemBase::appendChild(&parent, &repeater.common.placeholder);
    repeater.model.setValue(&model);
    // Called directly, as there is no fixture here to run the change events.
    repeater.refreshModel();
}

TEST(RepeaterDeathTest, AModelLargerThanTheStorageIsRefusedBeforeAnyBuild)
{
    // The pattern is anchored to the start of the error output, so a "delegate built" line printed
    // earlier would make it fail. The params are the model's 3 rows and the room for 2.
    EXPECT_DEATH(refreshThreeRows(), "^Orvia error: Core::210, line: 471, params: 3, 2,");
}

// The slot counter of the list-model tests.
struct Listener {
    static void onReset(Listener *self) { ++self->resets; }
    static void onData(Listener *self, int row) { self->rows.push_back(row); }
    int resets = 0;
    std::vector<int> rows;
    // Two slots for the same signal give its list more than one node, so the tests cover a slot
    // that has a neighbour as well as a lone one.
    Slot<Listener, void()> reset1{this, &Listener::onReset};
    Slot<Listener, void()> reset2{this, &Listener::onReset};
    Slot<Listener, void(int)> data{this, &Listener::onData};
};

TEST(ListModelTest, DestructionDetachesTheConnectedSlots)
{
    Listener listener;
    {
        CountingModel model;
        model.modelReset.connect(listener.reset1);
        model.modelReset.connect(listener.reset2);
        model.dataChanged.connect(listener.data);
        model.modelReset();
        EXPECT_EQ(listener.resets, 2);
    }
    EXPECT_FALSE(listener.reset2.isLinked()); // the first of its list
    EXPECT_FALSE(listener.data.isLinked());
    // Reconnecting touches nothing of the dead model (checked by the sanitizer).
    listener.reset1.remove();
    CountingModel next;
    next.modelReset.connect(listener.reset1);
    next.dataChanged.connect(listener.data);
    next.modelReset();
    next.dataChanged(3);
    // Two calls from the first model and one from the second, where reset1 alone is connected. The
    // data signal passes its argument on as given, even though 3 is beyond the model's two rows.
    EXPECT_EQ(listener.resets, 3);
    EXPECT_EQ(listener.rows, (std::vector<int>{3}));
}

// Locals go in reverse order: other first, then the model, whose list still starts at reset1
// although that slot's back link was overwritten by insertInto. The model's destructor finds the
// mismatch and stops with the same report as a PaintedItemDelegate whose first item does not link
// back.
TEST(ListModelDeathTest, ACorruptedSlotListIsFatal)
{
    EXPECT_DEATH(
        {
            Listener listener;
            CountingModel model;
            Signal<void()> other;
            model.modelReset.connect(listener.reset1);
            // Linked elsewhere without leaving: the model's list no longer points back.
            listener.reset1.insertInto(other);
        },
        AdditionsTest::fatalReport(101, 110));
}

} // namespace
