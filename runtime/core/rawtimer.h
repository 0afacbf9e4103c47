// The base of every timer: an entry in one global list of armed timers,
// sorted by deadline and fired by the engine update.
#pragma once

#include <cstdint>

namespace Oru::Private {

class RawTimer
{
public:
    static constexpr std::uint64_t NotArmed = ~std::uint64_t(0);

    RawTimer() = default;
    RawTimer(const RawTimer &) = delete;
    RawTimer &operator=(const RawTimer &) = delete;
    virtual ~RawTimer();
    virtual void trigger() = 0;

    // Sorted insertion after every expired timer and every timer due no
    // later, so equal deadlines fire in arming order.
    static void addTimer(RawTimer *timer);
    static void removeTimer(RawTimer *timer);

    // The engine update: marks the timers due at now, then pops and
    // triggers them one by one. Timers armed meanwhile wait for a later update.
    static void fireExpired(std::uint64_t now);

    static RawTimer *activeTimerList;

    RawTimer *next = nullptr;
    std::uint64_t deadline = NotArmed;
    std::uint8_t expired = 0;
    std::uint8_t inList = 0;
};

} // namespace Oru::Private
