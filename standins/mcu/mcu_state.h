// State shared by the stand-in's peripherals (not part of the driver API).
#pragma once

#include <cstdint>

namespace Mcu::Detail {

// Raises an interrupt line: runs its handler now when enabled (the caller
// is in interrupt context), else leaves it pending.
void raiseIrq(unsigned irq);
void resetIrqs();
void resetDisplay();
void resetDsi();
void resetBoard();
void resetVideo();

} // namespace Mcu::Detail
