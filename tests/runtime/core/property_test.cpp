/*
 * Exercises properties and their bindings: reading a property inside an evaluation registers the
 * binding as a dependent, a write that counts as a change marks dependents dirty, and the next
 * read evaluates again. Small scope structs hold the properties together with the bindings that
 * compute them and count evaluations. Change events watch single properties; they wait in a queue
 * until emitChangeEvents() runs, so tests that queue one emit before their counters and events go
 * out of scope.
 */
#include "runtime/core/property.h"

#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/core/changeevent.h"
#include "runtime/core/stringvalue.h"
#include "runtime/platforminterface/rgba32.h"
#include "tests/runtime/core/propertytestsupport.h"

using namespace PropertyTest;

namespace {

// Counts emissions of a change event observing one property.
struct Counter {
    int runs = 0;
};
struct CountRun {
    void operator()(Counter *counter) const { ++counter->runs; }
};

} // namespace

TEST(Property, BindingEvaluatesLazilyAndOnlyAfterADependencyChanged)
{
    SumScope s;
    EXPECT_TRUE(s.c.isDirty());
    EXPECT_EQ(s.evaluations, 0);

    EXPECT_EQ(s.c.value(), 3);
    EXPECT_EQ(s.c.value(), 3);
    EXPECT_EQ(s.evaluations, 1);
    EXPECT_FALSE(s.c.isDirty());

    // The write marks c dirty but computes nothing. Both writes are then covered by one
    // evaluation, 10 + 20 = 30.
    s.a.setValue(10);
    EXPECT_TRUE(s.c.isDirty());
    EXPECT_EQ(s.evaluations, 1);
    s.b.setValue(20);
    EXPECT_EQ(s.c.value(), 30);
    EXPECT_EQ(s.evaluations, 2);
}

namespace {

// y = 2x, z = y + 1.
struct ChainScope;
struct Twice {
    int operator()(ChainScope *scope) const;
};
struct PlusOne {
    int operator()(ChainScope *scope) const;
};
// The bindings come after the properties, so they are destroyed first, and they are installed in
// the constructor body once all members exist. Each handler is given the binding member it serves,
// from which it gets back to the scope.
struct ChainScope {
    int zEvaluations = 0;
    Property<int> x{1};
    Property<int> y;
    Property<int> z;
    Binding<Twice, 1> yBinding{&handleInternalCallWithScopeObject<int, ChainScope, &ChainScope::yBinding>};
    Binding<PlusOne, 1> zBinding{&handleInternalCallWithScopeObject<int, ChainScope, &ChainScope::zBinding>};
    ChainScope()
    {
        y.setBindingImpl(&yBinding);
        z.setBindingImpl(&zBinding);
    }
};
// Defined here because the body needs the complete ChainScope.
int Twice::operator()(ChainScope *scope) const
{
    return 2 * scope->x.value();
}
int PlusOne::operator()(ChainScope *scope) const
{
    ++scope->zEvaluations;
    return scope->y.value() + 1;
}

// A binding outside any scope object: offset 0 gives it a null scope.
struct Constant {
    // Returns -1 for a scope that is not null, so a wrong scope shows up in the result.
    int operator()(void *scope) const { return scope ? -1 : 42; }
};
struct ConstantBinding {
    Binding<Constant, 0> binding{&handleInternalCallWithScopeObject<int, void, &ConstantBinding::binding>};
};

} // namespace

// With x = 1, y is 2 and z is 3. Writing x = 2 must reach z through y before either is read again;
// z then reads 5 after its second evaluation.
TEST(Property, DirtinessPropagatesThroughChainsOfBindings)
{
    ChainScope s;
    EXPECT_EQ(s.z.value(), 3);
    s.x.setValue(2);
    EXPECT_TRUE(s.y.isDirty());
    EXPECT_TRUE(s.z.isDirty());
    EXPECT_EQ(s.z.value(), 5);
    EXPECT_EQ(s.zEvaluations, 2);
}

TEST(Property, ReadingOutsideAnEvaluationRecordsNothing)
{
    Property<int> p{4};
    EXPECT_EQ(p.value(), 4);
    EXPECT_EQ(dependentCount(p), 0);
}

TEST(Property, EqualWritesNotifyNobody)
{
    SumScope s;
    // Reading c first makes it clean and a dependent of a and b; without that, the checks below
    // would say nothing about the writes.
    s.c.value();
    s.a.setValue(1);
    EXPECT_FALSE(s.c.isDirty());
    s.a.setValue(2);
    EXPECT_TRUE(s.c.isDirty());
}

namespace {

struct DoubleScope;
struct DoubleFunctor {
    double operator()(DoubleScope *scope) const;
};
struct DoubleScope {
    int evaluations = 0;
    Property<double> x;
    Property<double> y;
    Binding<DoubleFunctor, 1> yBinding{&handleInternalCallWithScopeObject<double, DoubleScope, &DoubleScope::yBinding>};
    DoubleScope() { y.setBindingImpl(&yBinding); }
};
double DoubleFunctor::operator()(DoubleScope *scope) const
{
    ++scope->evaluations;
    return scope->x.value();
}

struct DoubleWrite {
    double stored;
    double written;
    bool notifies;
};

} // namespace

TEST(Property, DoubleWritesCompareWithRelativeToleranceAndNeverEqualNanOrInfinity)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The difference is judged against the size of the values: 1e-5 on 1e6 is the same share as
    // 1e-11 on 1 and does not notify, while 1e-9 on 1 does. Against a stored zero the tolerance
    // shrinks to nothing, so even 1e-300 counts as a change.
    const DoubleWrite cases[] = {
        {1.0, 1.0, false},       {1.0, 1.0 + 1e-11, false}, {1e6, 1e6 + 1e-5, false},
        {1.0, 1.0 + 1e-9, true}, {0.0, 1e-300, true},       {1e-300, -1e-300, true}, // the sign differs
        {nan, nan, true},        {inf, inf, true},          {-inf, -inf, true},
    };
    for (const DoubleWrite &c : cases) {
        DoubleScope s;
        s.x.setValue(c.stored);
        // The read comes between the two writes: it makes y clean and dependent on x, so only the
        // second write can make it dirty.
        s.y.value();
        s.x.setValue(c.written);
        EXPECT_EQ(s.y.isDirty(), c.notifies) << c.stored << " -> " << c.written;
    }
}

TEST(Property, FloatWritesUseTheFloatTolerance)
{
    Property<float> f{1.0f};
    Counter counter;
    ChangedEvent<CountRun, float> event(&counter, &f);
    // Off by about one part in 100000, which is within the tolerance; 1.001 is off by one in 1000
    // and is not.
    f.setValue(1.00001f);
    EXPECT_FALSE(event.isQueued());
    f.setValue(1.001f);
    EXPECT_TRUE(event.isQueued());
    ChangeEventBase::emitChangeEvents();
}

TEST(Property, SetValueRemovesAnOrdinaryBinding)
{
    SumScope s;
    EXPECT_EQ(s.c.value(), 3);
    s.c.setValue(100);
    // The write both stores 100 and drops the binding, so a later change of a has nothing left to
    // mark.
    EXPECT_EQ(s.c.binding(), nullptr);
    EXPECT_TRUE(s.c.wasExplicitlySet());
    EXPECT_EQ(s.c.value(), 100);
    // The binding's static slots left the lists of a and b.
    EXPECT_EQ(dependentCount(s.a), 0);
    EXPECT_EQ(dependentCount(s.b), 0);
    s.a.setValue(7);
    EXPECT_EQ(s.c.value(), 100);
}

TEST(Property, SetImplicitlyLosesToAnExplicitValueOrABinding)
{
    Property<int> fresh;
    fresh.setImplicitly(5);
    EXPECT_EQ(fresh.value(), 5);
    EXPECT_FALSE(fresh.wasExplicitlySet());

    Property<int> explicitlySet;
    explicitlySet.setValue(1);
    explicitlySet.setImplicitly(5);
    EXPECT_EQ(explicitlySet.value(), 1);

    SumScope s;
    // The binding stays and its result wins: c reads 1 + 2 = 3, not 50.
    s.c.setImplicitly(50);
    EXPECT_NE(s.c.binding(), nullptr);
    EXPECT_EQ(s.c.value(), 3);
}

TEST(Property, WasExplicitlySetAsksTheInstalledBinding)
{
    SumScope s;
    EXPECT_FALSE(s.a.wasExplicitlySet()); // an initial value is not a write
    s.a.setValue(1);
    EXPECT_TRUE(s.a.wasExplicitlySet());
    EXPECT_TRUE(s.c.wasExplicitlySet()); // an ordinary binding counts as explicit
}

TEST(Property, InstallingTheInstalledBindingDoesNothing)
{
    SumScope s;
    s.c.value();
    // Installing a different binding would mark c dirty and cause a second evaluation on the next
    // read.
    s.c.setBindingImpl(&s.cBinding);
    EXPECT_FALSE(s.c.isDirty());
    EXPECT_EQ(s.evaluations, 1);
}

TEST(Property, InstallingABindingKeepsTheDependentsAndMarksThemDirty)
{
    ListScope<0> list;
    list.reads = 1;
    EXPECT_EQ(list.total.value(), 1);
    EXPECT_EQ(dependentCount(list.inputs[0]), 1);

    ConstantBinding constant;
    // The dependents belong to the property, not to its binding, so total stays registered and
    // turns from 1 to 42 on its next read.
    list.inputs[0].setBindingImpl(&constant.binding);
    EXPECT_EQ(dependentCount(list.inputs[0]), 1);
    EXPECT_TRUE(list.inputs[0].isDirty());
    EXPECT_TRUE(list.total.isDirty());
    EXPECT_EQ(list.total.value(), 42);
}

TEST(Property, RemovingABindingKeepsTheDependentsAndTheValue)
{
    SumScope s;
    ListScope<1> list;
    list.reads = 1;
    list.inputs[0].setBindingImpl(&s.cBinding);
    EXPECT_EQ(list.total.value(), 3);
    EXPECT_EQ(list.inputs[0].removeBindingImpl(), &s.cBinding);
    EXPECT_EQ(list.inputs[0].binding(), nullptr);
    EXPECT_EQ(dependentCount(list.inputs[0]), 1);
    // total is still a dependent after the removal, so this write reaches it and its value goes
    // from 3 to 9.
    list.inputs[0].setValue(9);
    EXPECT_EQ(list.total.value(), 9);
}

TEST(Property, AliasesFollowTheirChainToTheTarget)
{
    SumScope s;
    Oru::PropertyAlias<int> direct(&s.c);
    Oru::PropertyAlias<int> further(&direct);
    // The target is the property at the end of the chain, not the alias in between.
    EXPECT_EQ(further.target(), &s.c);
    EXPECT_EQ(further.value(), 3);
}

TEST(Property, GetPropertyValueReadsRawOrEvaluates)
{
    SumScope s;
    // A raw read returns the stored 0 without evaluating, so c stays dirty. The extra parentheses
    // keep the comma in the template arguments from splitting the macro's arguments.
    EXPECT_EQ((getPropertyValue<int, int>(&s.c, true)), 0);
    EXPECT_TRUE(s.c.isDirty());
    EXPECT_EQ((getPropertyValue<int, int>(&s.c, false)), 3);
    EXPECT_FALSE(s.c.isDirty());
}

// The source lives on the heap so that it can end before the scope that reads it. Its end has to
// unlink the slot that the evaluation filled, or the binding would keep a link into freed memory.
TEST(Property, DestroyedPropertyCutsOffItsDependents)
{
    IndirectScope scope;
    auto *source = new Property<int>(4);
    scope.source = source;
    EXPECT_EQ(scope.out.value(), 4);
    DependencyNode &slot = scope.outBinding.dependencies.slots[0];
    EXPECT_TRUE(slot.isLinked());

    delete source;
    // Cleared so that the scope holds no pointer to the deleted property.
    scope.source = nullptr;
    EXPECT_FALSE(slot.hasDependent());
    EXPECT_FALSE(slot.isLinked());
}

namespace {

// A value type that counts references like images and fonts do.
struct Counted {
    int id = 0;
};
std::vector<int> hookLog;

} // namespace

// The specialization has to appear before the first use of Property<Counted>, which would
// otherwise instantiate the general traits.
template <>
struct Oru::Private::PropertyTraits<Counted> {
    // The two results are separate: changed decides whether dependents are notified, assign
    // whether the value is stored and the hooks run.
    static void valueEquality(const Counted &oldValue, const Counted &newValue, bool &changed, bool &assign)
    {
        changed = oldValue.id != newValue.id;
        assign = changed || newValue.id < 0; // negative ids: reassign without a change
    }
    static void valueWasSetHook(PropertyBase *, const Counted &v) { hookLog.push_back(v.id); }
    // Logged as -100 - id to tell it from a set: letting go of id 0 gives -100, of id 3 gives
    // -103.
    static void valueWasUnsetHook(PropertyBase *, const Counted &v) { hookLog.push_back(-100 - v.id); }
};

TEST(Property, TraitsDecideAssignmentHooksAndNotification)
{
    hookLog.clear();
    Property<Counted> p;
    Counter counter;
    DirtyEvent<CountRun, 1> event(&counter, &p);
    p.setValue(Counted{3});
    // The default value with id 0 is let go before the new one is announced, hence -100 and then
    // 3.
    EXPECT_EQ(hookLog, (std::vector<int>{-100, 3}));
    EXPECT_TRUE(event.isQueued());
    ChangeEventBase::emitChangeEvents();

    hookLog.clear();
    p.setValue(Counted{3});
    EXPECT_TRUE(hookLog.empty());
    EXPECT_FALSE(event.isQueued());
}

TEST(Property, StringsAndColoursCompareByValue)
{
    Property<String> text{String("abc")};
    Counter counter;
    DirtyEvent<CountRun, 1> event(&counter, &text);
    text.setValue(String::fromOwnedCopy("abc", 3)); // another kind, the same text
    EXPECT_FALSE(event.isQueued());
    text.setValue(String("abd"));
    EXPECT_TRUE(event.isQueued());
    ChangeEventBase::emitChangeEvents();

    Property<Oru::PlatformInterface::Rgba32> colour{Oru::PlatformInterface::Rgba32(0xff102030u)};
    DirtyEvent<CountRun, 1> colourEvent(&counter, &colour);
    colour.setValue(Oru::PlatformInterface::Rgba32(0xff102030u));
    EXPECT_FALSE(colourEvent.isQueued());
    // Differs from the stored colour by one in the lowest bit, which is enough to count as a
    // change.
    colour.setValue(Oru::PlatformInterface::Rgba32(0xff102031u));
    EXPECT_TRUE(colourEvent.isQueued());
    ChangeEventBase::emitChangeEvents();
}
