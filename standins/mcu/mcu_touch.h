// The simulated touch controller on the panel's I2C bus (test equipment
// interface: the port talks to it over I2C and GPIO only).
#pragma once

#include <cstdint>
#include <vector>

namespace McuSim {

struct TouchEvent {
    std::uint64_t atMs;
    bool pressed;
    int x, y;
};

constexpr std::uint8_t kTouchAddress = 0x5D;
// Where the model watches its reset and interrupt lines.
constexpr unsigned kTouchResetPort = 1, kTouchResetPin = 2;
constexpr unsigned kTouchIntPort = 3, kTouchIntPin = 25;

// Events are played at their virtual times: each updates the controller's
// state and pulses the interrupt pin.
void setTouchScript(const std::vector<TouchEvent> &events);
// Script events that came while the controller was not answering (never
// started, or the board has none): they reach nobody.
unsigned touchEventsIgnored();

enum class TouchFault {
    None,
    NoAnswer,      // never acknowledges its address
    WrongId,       // product id "912"
    BadChecksum,   // configuration checksum does not add up
    ReportFifteen, // the status reports 15 points
};
void setTouchFault(TouchFault fault);
// The next `reads` register reads fail (after the start-up).
void failTouchReads(unsigned reads);

// The configuration as written back, empty when never written.
const std::vector<std::uint8_t> &touchConfigurationWritten();
// Register reads of the point records so far, and their byte counts.
const std::vector<unsigned> &touchRecordReads();

} // namespace McuSim
