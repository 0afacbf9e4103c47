// The page cache between GDB's memory reads and the target: four blocks of
// 4096 bytes over the chip's ROM, flash, EEPROM and RAM regions, least
// recently used replaced first. Blocks read from ROM and flash kinds stay
// usable after the target has run; the others are read again.
#pragma once

#include "gdbserver/session/gdb/gdb_seams.h"

#include <cstdint>

class GdbPageCache
{
public:
    static constexpr unsigned BLOCK_SIZE = 4096;
    static constexpr unsigned BLOCK_COUNT = 4;
    static constexpr unsigned LEAD = BLOCK_SIZE / 4; // bytes read ahead of the address
    static constexpr int REGIONS_PER_KIND = 8;

    struct Block {
        uint32_t start = 1; // held range, inclusive; start > end holds nothing
        uint32_t end = 0;
        uint32_t regionStart = 0;
        uint32_t regionEnd = 0;
        bool invalid = true;
        bool keep = false;
        unsigned char data[BLOCK_SIZE] = {};
    };

    // A new target starts with every block empty.
    void setTarget(GdbTargetAccess *target);

    // n items of size bytes each; the error text or null.
    const char *read(uint32_t address, unsigned items, unsigned size, void *destination);
    const char *write(uint32_t address, unsigned items, unsigned size, const void *source);
    // Every block is marked invalid; blocks with the keep flag stay usable.
    void invalidateAll();

    const Block &block(unsigned index) const { return blocks_[index]; }
    // Block indexes, most recently used first.
    const uint8_t *order() const { return order_; }

private:
    const char *readBytes(uint32_t address, uint32_t length, unsigned size, unsigned char *out);
    const char *fill(Block &block, uint32_t start, uint32_t end, unsigned size);
    bool findRegion(uint32_t address, uint32_t *first, uint32_t *last, bool *keep);
    void touch(unsigned index);

    GdbTargetAccess *target_ = nullptr;
    uint8_t order_[BLOCK_COUNT] = {3, 2, 1, 0};
    Block blocks_[BLOCK_COUNT];
};
