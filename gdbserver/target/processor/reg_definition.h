// One entry of a register table (core registers or a peripheral block's
// registers); tables end with number -1.
#pragma once

#include <cstdint>

struct REG_DEFINITION {
    int number = -1;
    const char *name = nullptr;
    const char *alias = nullptr; // or short name
    const char *description = nullptr;
    const char *group = nullptr; // null for core registers
    int size = 4;                // bytes
    std::uint8_t reserved = 0;
    std::uint8_t read_only = 0;
    std::uint8_t read_volatile = 0;
    std::uint8_t is_bit_field = 0;
    const void *node = nullptr; // the description record (peripheral registers)
};

// Core register numbers.
namespace core_reg {
inline constexpr int kSp = 13, kLr = 14, kPc = 15, kXpsr = 16, kMsp = 17, kPsp = 18, kIsrNum = 19, kCfbp = 20;
inline constexpr int kCfbpNs = 30, kCfbpS = 35;
inline constexpr int kPrimask = 36, kBasepri = 37, kFaultmask = 38, kControl = 39;
inline constexpr int kCycle = 40, kCycleDelta = 41;
inline constexpr int kS0 = 50, kFpscr = 82, kFpccr = 83, kFpcar = 84, kFpdscr = 85, kMvfr0 = 86, kMvfr1 = 87;
inline constexpr int kCountNoFp = 50, kCountFp = 88;
} // namespace core_reg

namespace gdbstub {

// The core register table (numbers 0-87, then D0-D15 as 8-byte entries), ended by -1.
const REG_DEFINITION *CoreRegisterTable();
// DCRSR selector of a core register number; -1 when it has none.
int CoreRegisterSelector(int number);

} // namespace gdbstub
