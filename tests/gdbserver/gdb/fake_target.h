/*
 * Implements the target interface of the packet server on plain arrays, so tests can set the
 * processor's state directly and read back what the server did. Register and memory calls check
 * their range first and return an error text, or null after copying. The other calls report or
 * change the public flags, and derived classes add running and stopping.
 */
#pragma once
// A processor stand-in for the packet server tests: a halted flag, the attach
// and flash-driver states the pre-checks read, and registers and memory held
// in plain arrays.

#include "gdbserver/session/gdb/gdb_seams.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

class FakeTarget : public GdbTargetAccess
{
public:
    static constexpr uint32_t MEMORY_BASE = 0x20000000;
    static constexpr uint32_t MEMORY_SIZE = 0x1000;

    bool halted = true;
    bool attach = false;
    bool flashDriverOpen = false;
    const char *closeError = nullptr;
    int closeAllCalls = 0;
    std::array<uint32_t, 88> registers{};
    std::vector<uint8_t> memory = std::vector<uint8_t>(MEMORY_SIZE);

    uint32_t cpuPart = 0xC27;

    bool isHalted() override { return halted; }
    uint32_t cpuPartNumber() override { return cpuPart; }
    bool attachMode() override { return attach; }
    const char *closeAllFlashDrivers() override
    {
        ++closeAllCalls;
        // The driver counts as closed even when closeError is returned.
        flashDriverOpen = false;
        return closeError;
    }
    bool someFlashDriverOpen() override { return flashDriverOpen; }

    const char *readCoreRegisters(unsigned first, unsigned count, uint32_t *values) override
    {
        // The whole span has to fit: 80 + 8 = 88 is accepted, 80 + 9 is refused and nothing is
        // copied.
        if (first + count > registers.size())
            return "Ep(01). No such register.";
        std::memcpy(values, registers.data() + first, count * sizeof(uint32_t));
        return nullptr;
    }
    const char *writeCoreRegister(unsigned number, uint32_t value) override
    {
        if (number >= registers.size())
            return "Ep(01). No such register.";
        registers[number] = value;
        return nullptr;
    }
    const char *readMemory(uint32_t address, unsigned items, unsigned itemSize, void *destination) override
    {
        if (!inside(address, items * itemSize))
            return "Ee(24). Data abort on memory access.";
        std::memcpy(destination, memory.data() + (address - MEMORY_BASE), items * itemSize);
        return nullptr;
    }
    const char *writeMemory(uint32_t address, unsigned items, unsigned itemSize, const void *source) override
    {
        if (!inside(address, items * itemSize))
            return "Ee(24). Data abort on memory access.";
        std::memcpy(memory.data() + (address - MEMORY_BASE), source, items * itemSize);
        return nullptr;
    }

private:
    bool inside(uint32_t address, uint64_t length) const
    {
        // The base is checked first because the subtraction would wrap below it. Four bytes at
        // 0x20000FFC end exactly at 0x1000 and fit; eight do not.
        return address >= MEMORY_BASE && address - MEMORY_BASE + length <= memory.size();
    }
};
