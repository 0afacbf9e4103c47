/*
 * Checks events that observe properties, wait in one shared queue and run when emitChangeEvents()
 * is called. A change to an observed property queues the event, and one emission keeps making
 * passes while handlers queue more work, up to a fixed limit. Several handlers append a letter to
 * a shared log, so tests can check the order of runs as well as their number. Because the queue is
 * global, the fixture drains it before each of its tests.
 */
#include "runtime/core/changeevent.h"

#include <string>

#include <gtest/gtest.h>

#include "tests/runtime/core/propertytestsupport.h"

using namespace PropertyTest;

namespace {

std::string runLog;

struct Owner {
    char name = '?';
    int runs = 0;
};
struct Record {
    void operator()(Owner *owner) const
    {
        ++owner->runs;
        runLog += owner->name;
    }
};

class ChangeEvents : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Drain first, clear second: an event left in the queue would otherwise write its letter
        // into the fresh log.
        ChangeEventBase::emitChangeEvents();
        runLog.clear();
    }
};

} // namespace

TEST_F(ChangeEvents, EmittingAnEmptyListReturnsFalse)
{
    EXPECT_FALSE(ChangeEventBase::emitChangeEvents());
    EXPECT_EQ(runLog, "");
}

TEST_F(ChangeEvents, RepeatedWritesQueueTheEventOnce)
{
    Property<int> p;
    Owner owner;
    DirtyEvent<Record, 1> event(&owner, &p);
    p.setValue(1);
    p.setValue(2);
    // The first write queued the event and the next two found it queued already, so one emission
    // runs it once and the following one has nothing to do.
    p.setValue(3);
    EXPECT_TRUE(ChangeEventBase::emitChangeEvents());
    EXPECT_EQ(owner.runs, 1);
    EXPECT_FALSE(ChangeEventBase::emitChangeEvents());
}

TEST_F(ChangeEvents, OneRunPerPassHoweverManyObservedPropertiesChanged)
{
    Property<int> x, y, z;
    Owner owner;
    DirtyEvent<Record, 3> event(&owner, &x, &y, &z);
    x.setValue(1);
    y.setValue(1);
    z.setValue(1);
    ChangeEventBase::emitChangeEvents();
    EXPECT_EQ(owner.runs, 1);
}

TEST_F(ChangeEvents, ObservingADirtyBoundPropertyQueuesAtOnce)
{
    SumScope s;
    Owner owner;
    // c is bound but not yet evaluated, so it is dirty when the event attaches. The event is
    // queued from its constructor, without any write.
    DirtyEvent<Record, 1> event(&owner, &s.c);
    EXPECT_TRUE(event.isQueued());
    ChangeEventBase::emitChangeEvents();
    EXPECT_EQ(owner.runs, 1);
    // Reading c evaluates it and links it to its inputs, which lets the write to a below reach it.
    EXPECT_EQ(s.c.value(), 3);
    s.a.setValue(5); // the change reaches the event through c
    EXPECT_TRUE(event.isQueued());
    // Empties the queue while the event and its owner still exist.
    ChangeEventBase::emitChangeEvents();
}

namespace {

// Queues itself again from its own handler a set number of times.
struct SelfQueueing {
    // The handler runs once more than this number: starting from 2, it queues itself at 2 and at 1
    // and stops at 0, which makes three runs.
    int remaining = 0;
    int runs = 0;
    ChangeEventBase event{&SelfQueueing::handle};

    static void handle(ChangeEventBase *e, bool remember)
    {
        // A call with remember set is not a run; counting it would distort runs and use up
        // remaining.
        if (remember)
            return;
        // Computes the object from the address of its member, so this handler may only be given to
        // the event member of a SelfQueueing.
        SelfQueueing *self = ownerOfMember(e, &SelfQueueing::event);
        ++self->runs;
        if (self->remaining-- > 0)
            e->dirty();
    }
};

} // namespace

TEST_F(ChangeEvents, AnEventQueuedByItsOwnHandlerRunsInTheNextPass)
{
    SelfQueueing s;
    s.remaining = 999; // 1000 passes: the limit still holds
    s.event.dirty();
    // One call makes all 1000 passes, since the handler queues the event again while the emission
    // is still going on.
    EXPECT_TRUE(ChangeEventBase::emitChangeEvents());
    EXPECT_EQ(s.runs, 1000);
}

TEST(ChangeEventsDeathTest, A1001stPassIsFatal)
{
    EXPECT_DEATH(
        {
            SelfQueueing s;
            s.remaining = 1000;
            s.event.dirty();
            ChangeEventBase::emitChangeEvents();
        },
        "Orvia error: Core::26, line: 136, params: 0, 0, 0\\.");
}

namespace {

// An event whose handler destroys other owners' events.
struct Destroyer {
    // The handler deletes these and resets them to null, so running it again would delete nothing
    // twice.
    DirtyEvent<Record, 1> *victims[2] = {nullptr, nullptr};
    ChangeEventBase event{&Destroyer::handle};

    static void handle(ChangeEventBase *e, bool remember)
    {
        if (remember)
            return;
        Destroyer *self = ownerOfMember(e, &Destroyer::event);
        runLog += 'D';
        // A reference to the pointer is needed so that the reset reaches the array and not a copy.
        for (auto *&victim : self->victims) {
            delete victim;
            victim = nullptr;
        }
    }
};

} // namespace

TEST_F(ChangeEvents, DestroyingQueuedEventsBehindTheCurrentOneSkipsThem)
{
    Property<int> p;
    Owner next{'n'}, later{'l'}, survivor{'s'};
    Destroyer destroyer;
    // Created before the victims, so it ends up behind them in the list of p and runs last.
    DirtyEvent<Record, 1> kept(&survivor, &p);
    destroyer.victims[0] = new DirtyEvent<Record, 1>(&next, &p);
    destroyer.victims[1] = new DirtyEvent<Record, 1>(&later, &p);

    // Queued by hand ahead of the write, so that D runs before the events it destroys.
    destroyer.event.dirty();
    // New dependents go to the front: the pass runs D, later, next, survivor.
    // D destroys next (further down the pass) and then later (the cursor).
    p.setValue(1);
    ChangeEventBase::emitChangeEvents();
    // Neither victim left a letter, and the survivor was still reached although the cursor's event
    // had been deleted.
    EXPECT_EQ(runLog, "Ds");
}

TEST_F(ChangeEvents, ChangedEventOnAnUnboundPropertyReactsOnEveryEmission)
{
    Property<int> p{1};
    Owner owner;
    ChangedEvent<Record, int> event(&owner, &p);
    // An unbound property is not dirty, so attaching queues nothing, in contrast to a bound one
    // not yet evaluated.
    EXPECT_FALSE(event.isQueued());
    p.setValue(2);
    p.setValue(1); // back to the remembered value: still reacts, no binding
    ChangeEventBase::emitChangeEvents();
    EXPECT_EQ(owner.runs, 1);
    p.setValue(3);
    ChangeEventBase::emitChangeEvents();
    EXPECT_EQ(owner.runs, 2);
}

TEST_F(ChangeEvents, ChangedEventOnABoundPropertyIgnoresAnEqualRecomputation)
{
    SumScope s;
    Owner owner;
    ChangedEvent<Record, int> event(&owner, &s.c);
    ChangeEventBase::emitChangeEvents(); // first evaluation: reacts and remembers 3
    EXPECT_EQ(owner.runs, 1);

    // 2 + 1 is 3 again: the writes dirty c and queue the event, but the comparison with the
    // remembered 3 during emission suppresses the handler.
    s.a.setValue(2);
    s.b.setValue(1);
    EXPECT_TRUE(event.isQueued());
    ChangeEventBase::emitChangeEvents();
    EXPECT_EQ(owner.runs, 1);

    // 2 + 5 = 7 differs from the remembered 3, so the handler runs.
    s.b.setValue(5);
    ChangeEventBase::emitChangeEvents();
    EXPECT_EQ(owner.runs, 2);
}

namespace {

// Owns a static-dependency event on its own property.
struct Watched {
    int handled = 0;
    Property<int> size;
    DirtyEventStaticDependency<Watched> sizeChanged;

    Watched()
    {
        // The two member pointers tell the event how to get from its own address to the Watched
        // object and which method to call there.
        sizeChanged.setHandler<&Watched::sizeChanged, &Watched::onSizeChanged>();
        sizeChanged.registerOn(size);
    }
    void onSizeChanged()
    {
        ++handled;
        runLog += 'S';
    }
};

} // namespace

TEST_F(ChangeEvents, StaticDependencyEventRunsOncePerChangeAfterOrdinaryDependents)
{
    Watched w;
    Owner ordinary{'o'};
    // Attached after the static event, yet it runs first: the log reads "oS".
    DirtyEvent<Record, 1> event(&ordinary, &w.size);
    w.size.setValue(4);
    w.size.setValue(5);
    ChangeEventBase::emitChangeEvents();
    EXPECT_EQ(runLog, "oS");
    EXPECT_EQ(w.handled, 1);

    // 5 is already stored, so this write is no change and queues nothing.
    w.size.setValue(5);
    EXPECT_FALSE(w.sizeChanged.isQueued());
}

TEST_F(ChangeEvents, StaticDependencyEventFollowsTheListOntoABinding)
{
    Watched w;
    // Bind size: the static link moves to the binding's list.
    SumScope s;
    w.size.setBindingImpl(&s.cBinding);
    // Assigning the binding counts as a change by itself; size has not been read yet.
    EXPECT_TRUE(w.sizeChanged.isQueued());
    ChangeEventBase::emitChangeEvents();
    EXPECT_EQ(w.handled, 1);
}

TEST_F(ChangeEvents, StaticLinkRegisteredLateStillGoesLast)
{
    // Covers the opposite registration order to Watched: here the ordinary event is in the list
    // before the static link arrives.
    struct Late {
        int handled = 0;
        DirtyEventStaticDependency<Late> changed;
        void onChanged() { runLog += 'L'; }
    };
    Property<int> p;
    Owner ordinary{'o'};
    DirtyEvent<Record, 1> event(&ordinary, &p);
    Late late;
    late.changed.setHandler<&Late::changed, &Late::onChanged>();
    late.changed.registerOn(p);
    // The count includes the static link: one ordinary dependent plus one static.
    EXPECT_EQ(dependentCount(p), 2);
    p.setValue(1);
    ChangeEventBase::emitChangeEvents();
    EXPECT_EQ(runLog, "oL");
}
