/*
 * Keeps armed timers in one intrusive list sorted by deadline and fires those that are due. An
 * update first marks the due timers at the front, then unlinks and triggers them; insertion skips
 * marked entries, so a timer armed by a trigger cannot join the running batch.
 */
#include "runtime/core/rawtimer.h"

namespace Oru::Private {

RawTimer *RawTimer::activeTimerList = nullptr;

RawTimer::~RawTimer()
{
    removeTimer(this);
}

void RawTimer::addTimer(RawTimer *timer)
{
    timer->expired = 0;
    const auto deadline = static_cast<std::int64_t>(timer->deadline);
    RawTimer **link = &activeTimerList;
    while (*link && ((*link)->expired || static_cast<std::int64_t>((*link)->deadline) <= deadline))
        link = &(*link)->next;
    timer->next = *link;
    *link = timer;
    timer->inList = 1;
}

void RawTimer::removeTimer(RawTimer *timer)
{
    timer->expired = 0;
    if (!timer->inList)
        return;
    for (RawTimer **link = &activeTimerList; *link; link = &(*link)->next) {
        if (*link == timer) {
            *link = timer->next;
            break;
        }
    }
    timer->next = nullptr;
    timer->inList = 0;
}

void RawTimer::fireExpired(std::uint64_t now)
{
    const auto signedNow = static_cast<std::int64_t>(now);
    for (RawTimer *t = activeTimerList; t && static_cast<std::int64_t>(t->deadline) <= signedNow; t = t->next)
        t->expired = 1;
    // The head is read again each round and unlinked before its trigger, so a trigger may arm or
    // remove timers, itself included.
    while (RawTimer *head = activeTimerList) {
        if (!head->expired)
            break;
        activeTimerList = head->next;
        head->next = nullptr;
        head->inList = 0;
        head->trigger();
        head->expired = 0;
    }
}

} // namespace Oru::Private
