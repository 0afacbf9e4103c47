// The interrupt handler demo's hand-over point: an application event queue
// of ints (five, new events dropped when full) that re-emits every event as
// a signal in the GUI task (Oru::Singleton<HWButtonInput>::instance(), built
// with the root). Post from a task with postEvent, from an interrupt with
// postEventFromInterrupt. At exit the signal detaches its slots, then the
// queue returns its platform queue and leaves the list of event queues.
#pragma once

#include "runtime/core/eventqueue.h"
#include "runtime/core/signal.h"

class HWButtonInput : public Oru::EventQueue<int, Oru::DiscardNewEvent, 5>
{
public:
    void onEvent(const int &value) override { buttonEvent(value); }

    // The handler name onButtonEvent.
    Oru::Signal<void(int)> buttonEvent;
};
