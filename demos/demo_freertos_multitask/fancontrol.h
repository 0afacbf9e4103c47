// The multitask demo's back end: the fan speed (0 to 5) the GUI shows and
// hands to the LED task (Oru::Singleton<FanControl>::instance(), built on
// first use).
#pragma once

#include "runtime/core/object.h"
#include "runtime/core/property.h"

class FanControl : public Oru::Object
{
public:
    // Starts at speed 1 and tells the LED task so.
    FanControl();

    // Sends the speed to LedTask as its notification value, replacing one
    // not yet taken. LedTask must exist: a null handle is an RTOS assertion.
    void updateLedSpeed();

    Oru::Property<int> speed{0};
};
