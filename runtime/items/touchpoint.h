// One touch sample as the port reads it from the touch controller.
#pragma once

#include <cstdint>

namespace Oru::PlatformInterface {

struct TouchPoint {
    enum State : std::uint8_t {
        Pressed = 1,
        Moved = 2,
        Stationary = 4,
        Released = 8,
    };

    int id = 0;
    // Screen coordinates; only the low 16 bits are used.
    int x = 0;
    int y = 0;
    std::uint8_t state = Pressed;
    // Not read by the runtime; the board reports 1.0.
    float pressure = 1.0f;
};

} // namespace Oru::PlatformInterface
