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
    // A touch script's line (0: not from a script), and whether the event
    // puts the finger down (a press, a drag's first event) rather than
    // moving it.
    int line = 0;
    bool press = false;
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

// Script lines whose points, played while the controller answered and the
// display was up, lay off the screen: how many lines, the first one and the
// screen's size.
struct TouchOffScreen {
    unsigned lines = 0;
    int firstLine = 0;
    int width = 0, height = 0;
};
const TouchOffScreen &touchEventsOffScreen();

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
