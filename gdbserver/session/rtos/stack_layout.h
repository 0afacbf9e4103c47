#pragma once
// Where a task's registers lie in the frame its RTOS saved on the task's
// stack: one word slot (or -1) per register entry.
//   0-12 r0-r12, 13 sp, 14 lr, 15 pc, 16 xPSR, 17 MSP, 18 PSP, 19-26 unused,
//   27-42 s0-s15, 43-58 s16-s31, 59 FPSCR.

inline constexpr int STACK_LAYOUT_ENTRIES = 60;
inline constexpr int ENTRY_S0 = 27;
inline constexpr int ENTRY_S16 = 43;
inline constexpr int ENTRY_FPSCR = 59;

// Core register numbers of the processor model used by the RTOS objects.
inline constexpr int REG_SP = 13;
inline constexpr int REG_LR = 14;
inline constexpr int REG_PC = 15;
inline constexpr int REG_XPSR = 16;
inline constexpr int REG_MSP = 17;
inline constexpr int REG_PSP = 18;
inline constexpr int REG_S0 = 50;
inline constexpr int REG_S16 = 66;
inline constexpr int REG_S31 = 81;
inline constexpr int REG_FPSCR = 82;

// First slot of each block of a frame, -1 for a block the frame lacks.
struct StackLayoutColumns {
    int r4;        // r4-r11
    int excReturn; // the saved EXC_RETURN (not a register)
    int s16;       // s16-s31
    int r0;        // r0-r3
    int r12;       // r12, lr, pc, xPSR
    int s0;        // s0-s15
    int fpscr;
};

struct StackLayout {
    signed char slot[STACK_LAYOUT_ENTRIES];
    unsigned frameSize; // (highest slot + 1) x 4 bytes
};

namespace gdbstub {

constexpr StackLayout make_stack_layout(StackLayoutColumns c)
{
    StackLayout layout{};
    for (signed char &s : layout.slot)
        s = -1;
    int highest = c.excReturn;
    auto put = [&](int entry, int first, int n) {
        if (first < 0)
            return;
        for (int i = 0; i < n; ++i) {
            layout.slot[entry + i] = static_cast<signed char>(first + i);
            highest = first + i > highest ? first + i : highest;
        }
    };
    put(4, c.r4, 8);
    put(0, c.r0, 4);
    put(12, c.r12, 1);
    put(REG_LR, c.r12 < 0 ? -1 : c.r12 + 1, 3);
    put(ENTRY_S16, c.s16, 16);
    put(ENTRY_S0, c.s0, 16);
    put(ENTRY_FPSCR, c.fpscr, 1);
    layout.frameSize = static_cast<unsigned>(highest + 1) * 4;
    return layout;
}

// Layout entry of a register number: s0-s31 and FPSCR (50-82) map to
// 27-59, other numbers below 60 are their own entry; -1 for the rest.
constexpr int stack_layout_entry(int reg)
{
    if (reg >= REG_S0 && reg <= REG_FPSCR)
        return reg - (REG_S0 - ENTRY_S0);
    return reg >= 0 && reg < STACK_LAYOUT_ENTRIES ? reg : -1;
}

} // namespace gdbstub
