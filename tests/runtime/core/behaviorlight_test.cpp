/*
 * Checks what happens to a new value when a behavior sits between an int property and its binding:
 * it is either handed to an animation or written straight to the property. The usual path is to
 * bind c to a, install the behavior on c, write a, and then inspect c, the recorded targets and
 * the dependency links. Once installed, the behavior's own binding is the one c reports, and the
 * earlier one is kept as the original binding. The fixture clears the global allBehaviorDisabled
 * flag before a test and sets it again afterwards, so a test may change it midway.
 */
#include "runtime/core/behaviorlight.h"

#include <vector>

#include <gtest/gtest.h>

#include "tests/runtime/core/propertytestsupport.h"

using namespace PropertyTest;

namespace {

// Records what the Behavior hands it instead of animating.
struct FakeAnimation : BehaviorAnimation {
    // Holds declined values too, because applyValue records before it returns its verdict.
    std::vector<int> targets;
    int starts = 0;
    bool accept = true;

    bool applyValue(PropertyBase *, const void *value) override
    {
        // The value arrives untyped; the cast is valid because the fixture's behaviors are all for
        // int.
        targets.push_back(*static_cast<const int *>(value));
        return accept;
    }
    void start() override { ++starts; }
};

// c has an ordinary binding c = a + 10, and a second one to replace it with.
struct BehaviorScope;
struct PlusTen {
    int operator()(BehaviorScope *scope) const;
};
struct TimesTwo {
    int operator()(BehaviorScope *scope) const;
};
struct BehaviorScope {
    // With a at 1, plusTen gives 11 and timesTwo gives 2.
    Property<int> a{1};
    Property<int> c;
    // The member pointer must name this same member, since it is how the handler gets from the
    // binding to its scope. One static slot covers the single read of a.
    Binding<PlusTen, 1> plusTen{&handleInternalCallWithScopeObject<int, BehaviorScope, &BehaviorScope::plusTen>};
    Binding<TimesTwo, 1> timesTwo{&handleInternalCallWithScopeObject<int, BehaviorScope, &BehaviorScope::timesTwo>};
};
int PlusTen::operator()(BehaviorScope *scope) const
{
    return scope->a.value() + 10;
}
int TimesTwo::operator()(BehaviorScope *scope) const
{
    return scope->a.value() * 2;
}

class Behavior : public ::testing::Test
{
protected:
    void SetUp() override { allBehaviorDisabled = false; }
    void TearDown() override { allBehaviorDisabled = true; }

    // Behaviors outlive the property they are installed on, as they do as
    // members of one generated object.
    BehaviorLight<int> behavior;
    BehaviorLightWithEnabled<int> withEnabled;
    FakeAnimation animation;
    // Declared last so that it is destroyed first, while the behaviors and the animation still
    // exist.
    BehaviorScope scope;
};

} // namespace

TEST_F(Behavior, TakesOverAnInstalledBindingAndAnimatesItsNewValues)
{
    scope.c.setBindingImpl(&scope.plusTen);
    behavior.setAnimation(&animation);
    behavior.installOn(scope.c);
    EXPECT_EQ(scope.c.binding(), &behavior.binding);
    EXPECT_EQ(behavior.originalBinding(), &scope.plusTen);
    EXPECT_FALSE(scope.c.isDirty());
    EXPECT_EQ(scope.c.value(), 11); // evaluated while being installed

    scope.a.setValue(5);
    EXPECT_FALSE(scope.c.isDirty()); // evaluated at once, not marked dirty
    // Only 15 was recorded: the 11 computed during installation was written to c without going
    // through the animation.
    EXPECT_EQ(animation.targets, (std::vector<int>{15}));
    EXPECT_EQ(animation.starts, 1);
    EXPECT_EQ(scope.c.value(), 11); // the animation writes it over time
}

TEST_F(Behavior, AnAnimationThatDeclinesIsNotStarted)
{
    scope.c.setBindingImpl(&scope.plusTen);
    animation.accept = false;
    behavior.setAnimation(&animation);
    behavior.installOn(scope.c);
    scope.a.setValue(5);
    // The value is still offered once; it is the refusal that keeps start() from being called.
    EXPECT_EQ(animation.targets.size(), 1u);
    EXPECT_EQ(animation.starts, 0);
}

TEST_F(Behavior, WritesDirectlyWithoutAnimationOrWhileBehaviorsAreDisabled)
{
    scope.c.setBindingImpl(&scope.plusTen);
    behavior.installOn(scope.c);
    scope.a.setValue(5);
    EXPECT_EQ(scope.c.value(), 15);

    behavior.setAnimation(&animation);
    allBehaviorDisabled = true;
    // An animation is set by now, but the global flag takes precedence: 6 + 10 = 16 lands in c and
    // no target is recorded.
    scope.a.setValue(6);
    EXPECT_EQ(scope.c.value(), 16);
    EXPECT_TRUE(animation.targets.empty());
}

TEST_F(Behavior, ADisabledBehaviorWritesDirectly)
{
    withEnabled.setAnimation(&animation);
    withEnabled.enabled.setValue(false);
    scope.c.setBindingImpl(&scope.plusTen);
    withEnabled.installOn(scope.c);
    scope.a.setValue(5);
    EXPECT_EQ(scope.c.value(), 15);
    EXPECT_TRUE(animation.targets.empty());

    // Enabling takes effect on the behavior already installed, so the next value, 6 + 10 = 16,
    // goes to the animation.
    withEnabled.enabled.setValue(true);
    scope.a.setValue(6);
    EXPECT_EQ(animation.targets, (std::vector<int>{16}));
}

TEST_F(Behavior, SetValueDropsTheOriginalBindingButKeepsTheBehavior)
{
    scope.c.setBindingImpl(&scope.plusTen);
    behavior.setAnimation(&animation);
    behavior.installOn(scope.c);

    scope.c.setValue(40);
    EXPECT_EQ(scope.c.binding(), &behavior.binding);
    EXPECT_EQ(behavior.originalBinding(), nullptr);
    EXPECT_EQ(animation.targets, (std::vector<int>{40}));
    EXPECT_EQ(dependentCount(scope.a), 0); // the original's slot was unlinked

    // With the link from a gone, this write evaluates nothing and 40 remains the only target.
    scope.a.setValue(7);
    EXPECT_EQ(animation.targets.size(), 1u);
}

TEST_F(Behavior, ANewBindingBecomesTheOriginalBinding)
{
    scope.c.setBindingImpl(&scope.plusTen);
    behavior.installOn(scope.c);
    EXPECT_EQ(scope.c.value(), 11);

    // The new binding goes behind the behavior instead of replacing it, and is evaluated at once:
    // 1 * 2 = 2, then 4 * 2 = 8 after the write to a.
    scope.c.setBindingImpl(&scope.timesTwo);
    EXPECT_EQ(scope.c.binding(), &behavior.binding);
    EXPECT_EQ(behavior.originalBinding(), &scope.timesTwo);
    EXPECT_FALSE(scope.c.isDirty());
    EXPECT_EQ(scope.c.value(), 2);
    scope.a.setValue(4);
    EXPECT_EQ(scope.c.value(), 8);
}

TEST_F(Behavior, InstalledOnAnUnboundPropertyItAnimatesWrites)
{
    behavior.setAnimation(&animation);
    behavior.installOn(scope.c);
    EXPECT_EQ(scope.c.binding(), &behavior.binding);
    EXPECT_EQ(scope.c.value(), 0);
    EXPECT_FALSE(scope.c.wasExplicitlySet());

    // Implicit and explicit writes both pass through the animation.
    scope.c.setImplicitly(3);
    scope.c.setValue(9);
    EXPECT_EQ(animation.targets, (std::vector<int>{3, 9}));

    // Unlike the evaluation during installation, a binding assigned later is animated: 1 + 10 = 11
    // is added to the targets.
    scope.c.setBindingImpl(&scope.plusTen);
    EXPECT_EQ(behavior.originalBinding(), &scope.plusTen);
    EXPECT_EQ(animation.targets, (std::vector<int>{3, 9, 11}));
    EXPECT_TRUE(scope.c.wasExplicitlySet()); // answered by the original binding
}

TEST_F(Behavior, DependentsOfThePropertyStillHearItsChanges)
{
    scope.c.setBindingImpl(&scope.plusTen);
    IndirectScope reader;
    reader.source = &scope.c;
    // This read links reader.out to c. It has to come before installOn, or there would be no
    // dependent to move.
    EXPECT_EQ(reader.out.value(), 11);

    behavior.installOn(scope.c);
    EXPECT_EQ(dependentCount(scope.c), 1); // moved to the Behavior's list
    scope.a.setValue(5);
    EXPECT_TRUE(reader.out.isDirty());
    EXPECT_EQ(reader.out.value(), 15);
}

TEST(BehaviorDeathTest, RequestsAbove6AreFatal)
{
    BehaviorLight<int> behavior;
    Property<int> p;
    // The cast produces a request number beyond the handled range. The expected text is a regular
    // expression, hence the escaped dot.
    EXPECT_DEATH(BindingBase::call(&behavior.binding, static_cast<BindingBase::InternalCall>(9), &p, nullptr),
                 "Orvia error: Core::124, line: 601, params: 0, 0, 0\\.");
}
