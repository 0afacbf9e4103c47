/*
 * Arms a timer when its running property turns true, and after it fires either arms it again for
 * the next period or sets running back to false.
 */
#include "runtime/core/timer.h"

#include "runtime/core/application.h"
#include "runtime/platforminterface/platformcontext.h"

namespace Oru::Private::Items {

namespace {

std::uint64_t engineTime()
{
    if (Private::Application *application = Private::Application::self)
        return application->currentTimeStamp();
    return Platform::getPlatformInstance()->currentTimestamp();
}

} // namespace

Timer::Timer() : Object(PlainObject) {}

Timer::~Timer()
{
    removeTimer(this);
}

void Timer::RunningChanged::operator()(Timer *timer) const
{
    // Removing first means a timer that was already added is not added twice.
    removeTimer(timer);
    if (!timer->running.value())
        return;
    timer->deadline = engineTime() + static_cast<std::uint64_t>(static_cast<std::int64_t>(timer->interval.value()));
    addTimer(timer);
}

void Timer::trigger()
{
    triggered();
    // Read after the handlers have run, so a handler that calls stop() prevents re-arming.
    if (running.value() && repeat.value()) {
        // Counting from the old deadline avoids drift: with deadline 1000, interval 100 and now
        // 1030 the next is 1100, but at now 1350 it becomes 1350.
        deadline += static_cast<std::uint64_t>(static_cast<std::int64_t>(interval.value()));
        // Missed periods are not replayed: never re-armed in the past.
        const std::uint64_t now = engineTime();
        if (static_cast<std::int64_t>(deadline) < static_cast<std::int64_t>(now))
            deadline = now;
        addTimer(this);
        return;
    }
    running.setValue(false);
}

} // namespace Oru::Private::Items
