// The board's LED for the multitask demo: GPIO at 0x40C64000 (port 1), pin 15.
#pragma once

namespace Multitask {

constexpr unsigned kLedPort = 1;
constexpr unsigned kLedPin = 15;

} // namespace Multitask

// Drives the pin high, then makes it an output.
void initLED();
// Writes the inverse of the pin's output level.
void toggleLED();

class BoardUtils
{
public:
    static void initLED() { ::initLED(); }
    static void toggleLED() { ::toggleLED(); }
};
