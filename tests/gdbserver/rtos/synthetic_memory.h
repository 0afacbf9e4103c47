/*
 * Stands in for a debug target: 64 KiB of bytes from 0x20000000 and a host that serves them to the
 * RTOS objects. A test reserves structures with allocate and fills them with put and putText; the
 * RTOS code then reads them through rtosRead. What the RTOS code writes goes through rtosWrite and
 * is logged, while a test's own put is not. The host's other answers come from public fields,
 * which a test may change between calls.
 */
#pragma once
// Target memory for the RTOS tests: a byte array at a base address with
// word access, and a host that hands it to the RTOS objects.

#include "gdbserver/session/rtos/rtos_host.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

struct SyntheticMemory {
    uint32_t base = 0x20000000;
    std::vector<uint8_t> bytes = std::vector<uint8_t>(0x10000);
    uint32_t next = 0x20000100; // bump allocator for test structures

    bool inside(uint32_t address, uint64_t length) const
    {
        // The sum is formed in 64 bits, so a large length cannot wrap around and pass as inside.
        return address >= base && address - base + length <= bytes.size();
    }
    uint32_t allocate(unsigned size)
    {
        const uint32_t address = next;
        // Rounds up to whole words, so 5 bytes take 8 and the next structure stays aligned.
        next += (size + 3) & ~3u;
        return address;
    }
    void put(uint32_t address, uint32_t value) { std::memcpy(&bytes.at(address - base), &value, 4); }
    uint32_t get(uint32_t address) const
    {
        uint32_t value = 0;
        std::memcpy(&value, &bytes.at(address - base), 4);
        return value;
    }
    void putText(uint32_t address, const std::string &text)
    {
        // The extra byte copies the terminating zero.
        std::memcpy(&bytes.at(address - base), text.c_str(), text.size() + 1);
    }
};

class SyntheticHost : public RtosHost
{
public:
    SyntheticMemory memory;
    uint32_t cpuPart = 0xC27;
    bool halted = true;
    bool cache = false;
    int kind = 1;
    uint64_t selected = 0;
    int unloads = 0;
    std::vector<std::pair<uint32_t, unsigned>> writes; // address, bytes
    std::string printed;

    const char *rtosRead(uint32_t address, unsigned items, unsigned itemSize, void *destination) override
    {
        // An access outside the array, such as one to address 0, returns an error text; nullptr
        // means success.
        if (!memory.inside(address, uint64_t{items} * itemSize))
            return "Ee(24). Data abort on memory access.";
        std::memcpy(destination, &memory.bytes[address - memory.base], items * itemSize);
        return nullptr;
    }
    const char *rtosWrite(uint32_t address, unsigned items, unsigned itemSize, const void *source) override
    {
        if (!memory.inside(address, uint64_t{items} * itemSize))
            return "Ee(24). Data abort on memory access.";
        std::memcpy(&memory.bytes[address - memory.base], source, items * itemSize);
        // One entry per successful call, which lets tests check how registers are grouped into
        // blocks.
        writes.emplace_back(address, items * itemSize);
        return nullptr;
    }
    bool rtosCoreHalted() override { return halted; }
    uint32_t rtosCpuPart() override { return cpuPart; }
    const char *rtosUnloadFlashDrivers() override { return ++unloads, nullptr; }
    bool rtosMultiprocess() override { return false; }
    void rtosPrint(const char *text) override { printed += text; }
    // Handed out by reference: RTOS objects change the flag directly, and tests can read or reset
    // it.
    bool &rtosSchedulerCache() override { return cache; }
    int rtosKindInUse() override { return kind; }
    uint64_t rtosSelectedThread() override { return selected; }
};
