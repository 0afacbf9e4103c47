/*
 * Reads the monotonic clock as a nanosecond count, converts tick differences to milliseconds and
 * keeps the start of the program clock.
 */
#include "gdbserver/common/timers.h"

#include <ctime>

void TimerFrequency(std::uint64_t *frequency)
{
    *frequency = 1000000000ull;
}

void TimerNow(std::uint64_t *counter)
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    *counter = static_cast<std::uint64_t>(now.tv_sec) * 1000000000ull + static_cast<std::uint64_t>(now.tv_nsec);
}

std::int64_t TimerElapsedMs(std::uint64_t frequency, std::uint64_t start, std::uint64_t end)
{
    if (frequency == 0)
        return 0;
    // The signed difference makes an end before the start come out negative.
    const std::int64_t delta = static_cast<std::int64_t>(end - start);
    // Split the product so that long runs on a nanosecond counter do not overflow.
    const std::int64_t freq = static_cast<std::int64_t>(frequency);
    // With 1000000000 ticks per second, 2500000000 ticks give 2 * 1000 + 500 = 2500 ms.
    return (delta / freq) * 1000 + ((delta % freq) * 1000) / freq;
}

namespace gdbstub {

namespace {
ProgramClock g_program_clock;
}

void start_program_clock()
{
    TimerFrequency(&g_program_clock.frequency);
    TimerNow(&g_program_clock.start);
}

const ProgramClock &program_clock()
{
    return g_program_clock;
}

} // namespace gdbstub
