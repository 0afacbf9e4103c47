// State shared by the stand-in's peripherals (not part of the driver API).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace Mcu::Detail {

// Raises an interrupt line: runs its handler now when enabled (the caller
// is in interrupt context), else leaves it pending.
void raiseIrq(unsigned irq);
void resetIrqs();
void resetDisplay();
void resetDsi();
// The GPIO, touch controller, UART and bring-up state (board.cpp).
void resetBoard();
void resetGpio();
void resetTouch();
void resetUart();
void resetVideo();

// Adds a line to the board's event trace.
void record(const char *format, ...) __attribute__((format(printf, 1, 2)));
// The trace's lines so far, and its last line (time stamp first) to rewrite
// in place; there is one when recordCount() > 0.
std::size_t recordCount();
std::string &lastRecord();

// The touch controller's side of its wires: the reset line changed level.
void touchResetLine(bool level);
// The controller's pulse on an input line: flags and raises the line's
// interrupt when the pin is an input configured for one.
void pulseGpioInput(unsigned port, unsigned pin);

} // namespace Mcu::Detail
