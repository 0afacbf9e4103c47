// The transfer channel of one programming run: page slots in the driver's RAM
// buffer, filled by the host while the driver programs earlier pages; and the
// progress record of the run.
#pragma once

#include "gdbserver/target/flash/flash_driver_params.h"

#include <cstdint>

class FlashChip;
class Flash_torvane;

struct FlashProgress {
    FlashChip *chip = nullptr;
    Flash_torvane *driver = nullptr;
    char letter = 's';
    const char *unit = "bytes";
    std::uint32_t total = 0;
    std::uint32_t done = 0;
    std::uint32_t done_at_last_line = 0;

    // kind 'P' programmed, 'N' verified.
    void Step(char kind, std::uint32_t address, std::uint32_t bytes);
};

struct FlashChannel {
    FlashChip *chip = nullptr;
    Flash_torvane *driver = nullptr;
    FlashDriverParams params;
    const char *params_error = nullptr;
    std::uint32_t base = 0; // flash address of the run
    std::uint32_t page = 0;
    std::uint32_t slots = 0;
    std::uint32_t pages_total = 0;
    std::uint32_t pages_sent = 0;
    std::uint32_t pages_flashed = 0;
    std::uint32_t pages_erased = 0;
    const unsigned char *data = nullptr;
    std::uint32_t total = 0;
    std::uint32_t cursor = 0;
    std::uint32_t left = 0;
    bool multi_page = false;
    std::int32_t quantum = 1;
    std::uint32_t idle_ms = 0;
    std::uint32_t idle_us = 0; // below a whole ms, carried

    FlashChannel(FlashChip *chip, Flash_torvane *driver, std::uint32_t base, const void *data, std::uint32_t length,
                 bool all_erased);
    // One send step: pages into free slots. *did: whether anything was sent.
    const char *Send(bool *did);
    // Whether the next send step has pages to send.
    bool CanSend() const;
    // The next buffer the driver may program; *length 0 when nothing is left.
    const char *NextFlashable(std::uint32_t *offset, std::uint32_t *slot_address, std::uint32_t *length);
    void End();
};
