// The runtime's touch event: one sample of a screen, built on the stack for
// each delivery and handed to the items' touchEvent handlers.
#pragma once

#include <cstdint>

#include "runtime/platforminterface/screen.h"

namespace Oru::Private {

struct EventPoint {
    std::int32_t id = 0;
    // The port's state as is: 1 pressed, 2 moved, 4 stationary, 8 released.
    std::uint8_t state = 0;
    // Screen coordinates.
    std::int16_t x = 0;
    std::int16_t y = 0;
};

struct TouchEvent {
    enum Type : std::int32_t {
        Begin = 1,
        End = 2,
        Cancel = 3,
        Update = 4,
    };
    // Events are built from one sample of one finger.
    static constexpr int MaxPoints = 1;

    // Set by the handler that consumed the event; stops further delivery.
    bool accepted = false;
    std::int32_t type = Begin;
    std::int32_t count = 1;
    PlatformInterface::Screen *screen = nullptr;
    std::uint64_t timestamp = 0;
    std::int32_t pointCount = 0;
    EventPoint points[MaxPoints];
};

} // namespace Oru::Private
