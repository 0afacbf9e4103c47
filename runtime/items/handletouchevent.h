// The port's entry for touch samples, called from the GUI task.
#pragma once

#include <cstdint>

#include "runtime/items/touchpoint.h"
#include "runtime/platforminterface/screen.h"

namespace Oru::PlatformInterface {

// Delivers the first point of the sample; a null screen means the
// platform's first screen. Stationary samples change nothing.
void handleTouchEvent(Screen *screen, std::uint64_t timestamp, const TouchPoint *points, unsigned count);

} // namespace Oru::PlatformInterface
