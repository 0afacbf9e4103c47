// Runs a test body as a task on the simulated board, so that vertical
// blanks (timed interrupts) fire while it waits.
#pragma once

#include <functional>

namespace BoardTest {

// The body runs in a task of priority 2; the run ends when it returns.
void runOnBoard(const std::function<void()> &body);
// Waits in the task until `blanks` more vertical blanks have passed.
void waitVerticalBlanks(unsigned blanks);

} // namespace BoardTest
