// The declarative Timer element: a RawTimer driven by its own `running`
// property, observed through a change event.
#pragma once

#include "runtime/core/changeevent.h"
#include "runtime/core/object.h"
#include "runtime/core/property.h"
#include "runtime/core/rawtimer.h"
#include "runtime/core/signal.h"

namespace Oru::Private::Items {

class Timer : public RawTimer, public Oru::Object
{
public:
    struct RunningChanged {
        void operator()(Timer *timer) const;
    };

    Timer();
    ~Timer() override;

    void trigger() override;
    void stop() { running.setValue(false); }

    Oru::Property<int> interval{1000};
    Oru::Property<bool> running{false};
    Oru::Property<bool> repeat{false};
    Signal<void()> triggered;
    ChangedEvent<RunningChanged, bool> runningChanged{this, &running};
};

} // namespace Oru::Private::Items
