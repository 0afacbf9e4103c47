/*
 * Pins down how a signal walks its slots: the calling order, what happens when a slot unlinks
 * itself or links another during an emission, and how a destroyed slot drops out. Handlers append
 * to a log string that the test owns, so a whole sequence of calls is compared as one text.
 */
#include "runtime/core/signal.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Oru::Signal;
using Oru::Private::Slot;

struct Listener {
    std::string name;
    std::string *log;
    Slot<Listener, void(int)> slot{this, [](Listener *self, int v) { *self->log += self->name + std::to_string(v); }};
};

TEST(SignalTest, EmittingWithoutSlotsDoesNothing)
{
    Signal<void()> signal;
    signal();
    Signal<void(int)> withArgument;
    withArgument(3);
    EXPECT_TRUE(withArgument.isEmpty());
}

TEST(SignalTest, SlotConnectedLastIsCalledFirst)
{
    std::string log;
    Signal<void(int)> signal;
    Listener a{"A", &log};
    Listener b{"B", &log};
    signal.connect(a.slot);
    signal.connect(b.slot);
    signal(7);
    EXPECT_EQ(log, "B7A7");
    b.slot.remove();
    log.clear();
    signal(1);
    EXPECT_EQ(log, "A1");
}

struct SelfRemover {
    std::string *log;
    Slot<SelfRemover, void()> slot{this, [](SelfRemover *self) {
                                       *self->log += "S";
                                       self->slot.remove();
                                   }};
};

// `remover` is connected last and so runs first; its removal ends the walk before `plain` is
// reached. The second emission finds only `plain`, and the uncleared log grows from "S" to "SP".
TEST(SignalTest, SlotThatUnlinksItselfEndsTheEmission)
{
    std::string log;
    Signal<void(int)> numbers;
    Signal<void()> signal;
    struct Plain {
        std::string *log;
        Slot<Plain, void()> slot{this, [](Plain *self) { *self->log += "P"; }};
    } plain{&log};
    SelfRemover remover{&log};
    signal.connect(plain.slot);
    signal.connect(remover.slot);
    signal();
    EXPECT_EQ(log, "S");
    EXPECT_FALSE(remover.slot.isLinked());
    signal();
    EXPECT_EQ(log, "SP");
}

struct LateConnector {
    Signal<void()> *signal;
    std::string *log;
    Slot<LateConnector, void()> late{this, [](LateConnector *self) { *self->log += "L"; }};
    Slot<LateConnector, void()> first{this, [](LateConnector *self) {
                                          *self->log += "F";
                                          // The check keeps the second emission from connecting a
                                          // slot that is already linked.
                                          if (!self->late.isLinked())
                                              self->signal->connect(self->late);
                                      }};
};

// The second emission adds "LF", since `late` was connected last and is called first.
TEST(SignalTest, SlotsLinkedDuringEmissionWaitForTheNextOne)
{
    std::string log;
    Signal<void()> signal;
    LateConnector c{&signal, &log};
    signal.connect(c.first);
    signal();
    EXPECT_EQ(log, "F");
    signal();
    EXPECT_EQ(log, "FLF");
}

TEST(SignalTest, DestroyedSlotLeavesTheSignal)
{
    std::string log;
    Signal<void(int)> signal;
    Listener a{"A", &log};
    {
        // `b` is connected before `a`, so its destruction takes out the slot called last, not the
        // first one.
        Listener b{"B", &log};
        signal.connect(b.slot);
        signal.connect(a.slot);
    }
    signal(2);
    EXPECT_EQ(log, "A2");
}

} // namespace
