// Elapsed-time helpers over the monotonic clock (nanosecond counter).
#pragma once

#include <cstdint>

void TimerFrequency(std::uint64_t *frequency);
void TimerNow(std::uint64_t *counter);
// (end - start) * 1000 / frequency, in signed 64-bit arithmetic.
std::int64_t TimerElapsedMs(std::uint64_t frequency, std::uint64_t start, std::uint64_t end);

namespace gdbstub {

// The program clock, started once by the main program; rates are computed from it.
struct ProgramClock {
    std::uint64_t frequency = 1;
    std::uint64_t start = 0;
};

void start_program_clock();
const ProgramClock &program_clock();

} // namespace gdbstub
