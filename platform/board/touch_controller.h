// The driver of the panel's touch controller: its start-up on the reset and
// interrupt lines, and one poll of its point records.
#pragma once

#include <cstdint>

namespace Oru::Platform::TouchController {

// The controller's interrupt line, an input of the board.
constexpr unsigned InterruptPort = 3, InterruptPin = 25;
constexpr std::uint32_t InterruptMask = 1u << InterruptPin;

// Resets the controller through its reset and interrupt lines, checks its
// product id and configuration and rewrites the configuration for one point
// and a rising-edge interrupt; false when the controller is not usable.
bool start();

// One poll after the controller's interrupt: true with the first point's
// position in x and y when a finger is down. When the controller has
// nothing new it answers `down`, leaving x and y as they are.
bool poll(bool down, int &x, int &y);

// Forgets the controller (tests, before each run on a fresh simulation).
void reset();

} // namespace Oru::Platform::TouchController
