// Controls of the microcontroller stand-in for tests and the host runner:
// register reads by offset, the composed frames, recorded DSI transfers and
// expander pins, interrupt lines and failure injection.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "standins/mcu/mcu_display.h"
#include "standins/mcu/mcu_video.h"

namespace McuSim {

// Everything back to power-on; call after RtosSim::reset().
void reset();

// A display-controller register by offset from the controller's base.
std::uintptr_t displayRegister(unsigned offset);
// The active (latched) copy of a layer register.
std::uintptr_t activeLayerRegister(unsigned layer, unsigned offset);

// Vertical blanks since clock 0 (blank n at n x 1000/60 ms).
std::uint64_t verticalBlankTime(std::uint64_t blank); // microseconds
std::uint64_t verticalBlankCount();
int displayWidth();
int displayHeight();

// Called at every vertical blank with the composed frame, 3 bytes per pixel
// (red, green, blue), row by row.
using FrameHook = std::function<void(std::uint64_t blank, const std::uint8_t *rgb, int width, int height)>;
void setFrameHook(FrameHook hook);
// The last composed frame.
const std::vector<std::uint8_t> &lastFrame();
// Whether it showed any layer (before the first one is presented a frame is
// the background only).
bool lastFrameShowsLayer();

struct RecordedDsi {
    std::uint8_t virtualChannel;
    std::uint8_t dataType;
    std::vector<std::uint8_t> tx;
};
const std::vector<RecordedDsi> &dsiTransfers();
// The next DSI transfer after `successes` more fails with `status`.
void failDsiTransfer(int status, unsigned successes = 0);

// What Mcu::halt does at the end of a run that reached its time limit (the
// host runner's report); without one, or for any other halt, it aborts.
void setHaltHandler(void (*handler)());

// Everything written to the UART since the reset.
const std::string &uartOutput();

// The next panel or display-controller driver start-up fails with status.
void failPanelInit(int status);
void failDisplayDriverInit(int status);

// Interrupt lines raised and not run (disabled) stay pending.
bool irqPending(unsigned irq);

// The display controller's start-up timing (zero before it).
const Mcu::DisplayTiming &displayTiming();

// What the video path was given and reached.
struct VideoRecord {
    Mcu::VideoPllConfig pll{};
    std::uint32_t pllHz = 0;
    std::uint32_t rootHz[3] = {}; // by Mcu::ClockRoot
    std::uint32_t lanes = 0;
    std::uint32_t requestedBitClockHz = 0;
    std::uint32_t bitClockHz = 0;
    Mcu::DsiPixelInterface pixelInterface{};
    std::uint32_t dpiClockHz = 0;
    std::uint32_t hsyncBytes = 0, hfpBytes = 0, hbpBytes = 0;
    Mcu::BridgeMode bridgeMode{};
    std::uint32_t bridgeFlags = 0;
    std::uint32_t bridgeLanes = 0;
    bool bridgeUp = false;
    unsigned resets = 0;
};
const VideoRecord &videoRecord();
// The next bridge start-up fails with status.
void failBridgeInit(int status);

// The boot word's value after power-on (any value but 2).
constexpr std::uint32_t kPowerOnBootWord = 0xA5A5A5A5u;
// The word survives McuSim::reset, as SDRAM survives a system reset.
void setBootWord(std::uint32_t word);
std::uint32_t bootWord();
// Runs on a system reset request with the boot word; without one (or when
// it returns) the run ends as if the scheduler were ended.
void setSystemResetHandler(void (*handler)(std::uint32_t bootWord));

// An address as the event trace shows it, the same in every run: heap#N+0xO
// (offset O into the Nth RTOS heap block allocated), <program>+0xO (its own
// data, such as the arrays that stand in for the memory map's regions) or
// host-memory.
std::string traceAddress(const void *address);

// Data-cache clean-invalidate calls since the reset. The trace shows calls
// over consecutive addresses with nothing else between them as one line
// ("dcache clean-invalidate <first address> <bytes> bytes"): a flush that
// cleans a buffer line by line is one line, its first 32-byte line and the
// bytes of all its lines.
std::uint64_t cleanInvalidateCalls();

// Board events with virtual times (GPIO, resets, frames), one per line.
const std::vector<std::string> &events();
void event(const std::string &text);

} // namespace McuSim
