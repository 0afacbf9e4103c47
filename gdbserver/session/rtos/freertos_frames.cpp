// The frames FreeRTOS ports save on a task's stack: which layout a task's
// frame has, and reading and writing the registers in it.
#include "gdbserver/session/rtos/freertos.h"

#include <cstring>

namespace {

// Debug configuration block bytes.
constexpr int DBG_CONFIG_MAJOR = 0;
constexpr int DBG_CONFIG_MINOR = 1;
constexpr int DBG_KERNEL_MAJOR = 2;
constexpr int DBG_KERNEL_MINOR = 3;
constexpr int DBG_FLAG_A = 15;
constexpr int DBG_FLAG_B = 17;

constexpr uint32_t PART_CM0 = 0xC20, PART_CM0PLUS = 0xC60, PART_CM3 = 0xC23, PART_CM4 = 0xC24, PART_CM7 = 0xC27,
                   PART_CM23 = 0xD20, PART_CM33 = 0xD21;

// This bit of EXC_RETURN is set for a basic frame and clear for one with floating-point registers:
// 0xFFFFFFFD is basic, 0xFFFFFFED is extended.
constexpr uint32_t EXC_RETURN_BASIC_FRAME = 0x10;
// Both read sizes cover the deepest layouts: L10 has FPSCR at word 52, and L9 has r12 at word 16
// with LR, PC and xPSR after it, up to word 19.
constexpr unsigned EXTENDED_READ_WORDS = 54;
constexpr unsigned BASIC_READ_WORDS = 20;

constexpr int L0 = 0, L1 = 1, L2 = 2, L3 = 3, L4 = 4, L5 = 5, L6 = 6, L7 = 7, L8 = 8, L9 = 9, L10 = 10;

bool inBlock(int reg, int first, int last)
{
    return reg >= first && reg <= last;
}

// Registers written as one run when consecutive: r4-r11 and s16-s31.
bool sameWriteBlock(int a, int b)
{
    return (inBlock(a, 4, 11) && inBlock(b, 4, 11)) || (inBlock(a, REG_S16, REG_S31) && inBlock(b, REG_S16, REG_S31));
}

} // namespace

//                                     r4  E   s16 r0  r12 s0  FPSCR
const StackLayout FreeRTOS::layouts[LAYOUT_COUNT] = {
    gdbstub::make_stack_layout({0, -1, -1, 8, 12, -1, -1}), // L0 basic, no EXC_RETURN
    gdbstub::make_stack_layout({0, 8, -1, 9, 13, -1, -1}),  // L1 basic
    gdbstub::make_stack_layout({1, 9, -1, 10, 14, -1, -1}), // L2 basic, lead 1
    gdbstub::make_stack_layout({0, 8, 9, 25, 29, 33, 49}),  // L3 extended
    gdbstub::make_stack_layout({1, 9, 10, 26, 30, 34, 50}), // L4 extended, lead 1
    gdbstub::make_stack_layout({2, 1, -1, 10, 14, -1, -1}), // L5 basic, lead 2
    gdbstub::make_stack_layout({2, 1, 10, 26, 30, 34, 50}), // L6 extended, lead 2
    gdbstub::make_stack_layout({3, 2, -1, 11, 15, -1, -1}), // L7 basic, lead 3
    gdbstub::make_stack_layout({3, 2, 11, 27, 31, 35, 51}), // L8 extended, lead 3
    gdbstub::make_stack_layout({4, 3, -1, 12, 16, -1, -1}), // L9 basic, lead 4
    gdbstub::make_stack_layout({4, 3, 12, 28, 32, 36, 52}), // L10 extended, lead 4
};

// The layout is found by the address of its slot table, not by its content, so only a pointer
// taken from layouts matches.
unsigned FreeRTOS::frameSizeOf(const signed char *slots)
{
    for (const StackLayout &layout : layouts)
        if (layout.slot == slots)
            return layout.frameSize;
    return 0;
}

// The symbol is a pointer to the name, hence two reads. The state is set to 2 before them, so a
// failed read or a different name is final and the target is not asked again.
bool FreeRTOS::readPortName()
{
    if (portNameState_ == 0) {
        portNameState_ = 2;
        uint32_t pointer = 0;
        // One byte more than is read, so a name that fills all 16 bytes still ends for strcmp.
        char name[17] = {};
        if (!readWord(symbol(ARCH_NAME), &pointer) && !host_->rtosRead(pointer, 16, 1, name) &&
            std::strcmp(name, "Cortex-M33") == 0)
            portNameState_ = 1;
    }
    return portNameState_ == 1;
}

// The core and the kernel version first choose the word that holds EXC_RETURN and a pair of
// layouts, basic and extended; the EXC_RETURN read from the stack then picks one of the pair. The
// three cores handled first use L0, which has no EXC_RETURN. False means that the debug block or
// the stack word could not be read.
bool FreeRTOS::GetStackFormat(uint32_t, uint32_t stackPointer, bool *extendedFrame, bool *hasExcReturn,
                              uint32_t *excReturn, const signed char **layout)
{
    *extendedFrame = false;
    *hasExcReturn = false;
    *excReturn = 0;
    *layout = nullptr;
    const uint32_t part = host_->rtosCpuPart();
    if (part == PART_CM0 || part == PART_CM0PLUS || part == PART_CM3) {
        *layout = layouts[L0].slot;
        return true;
    }
    if (ensureDebugBlock())
        return false;
    unsigned char *block = debugBlock_;
    // Kernel 10.1 counts as before, 10.2 and 11.0 do not.
    const bool before10_2 = block[DBG_KERNEL_MAJOR] < 10 ||
                            (block[DBG_KERNEL_MAJOR] == 10 && block[DBG_KERNEL_MINOR] < 2);
    int excWord = 8, basic = L1, extended = L3; // kernels before 10.2, and the fall-back
    if (!before10_2 && (part == PART_CM23 || part == PART_CM33)) {
        bool armv8Frame = true;
        if (block[DBG_CONFIG_MAJOR] == 1 && block[DBG_CONFIG_MINOR] == 1) {
            // block points at the cached copy, so the flags stay cleared for later calls. With
            // both at 0, EXC_RETURN is word 1 and the pair is L5 and L6.
            block[DBG_FLAG_A] = 0;
            block[DBG_FLAG_B] = 0;
        } else if (symbol(ARCH_NAME) && !readPortName()) {
            armv8Frame = false;
        }
        if (armv8Frame) {
            const bool a = block[DBG_FLAG_A] == 1;
            const bool b = block[DBG_FLAG_B] == 1;
            // Each set flag moves EXC_RETURN one word up: none gives word 1, one gives 2, both
            // give 3. With the Cortex-M33 name confirmed, these are the E entries of L5, L7 and
            // L9.
            excWord = 1 + (b ? 1 : 0) + (a ? 1 : 0);
            basic = L5;
            extended = L6;
            if (portNameState_ == 1 && a != b) {
                basic = L7;
                extended = L8;
            } else if (portNameState_ == 1 && a && b) {
                basic = L9;
                extended = L10;
            }
        }
    } else if (!before10_2) {
        // Cortex-M4 and Cortex-M7, and any other core with a floating-point
        // unit: the lead word of flag A.
        (void)PART_CM4, (void)PART_CM7;
        // Flag A stands for one word ahead of r4: r4 moves from word 0 to 1 and EXC_RETURN from
        // word 8 to 9.
        const bool a = block[DBG_FLAG_A] != 0;
        excWord = a ? 9 : 8;
        basic = a ? L2 : L1;
        extended = a ? L4 : L3;
    }
    uint32_t value = 0;
    if (readWord(stackPointer + static_cast<uint32_t>(excWord) * 4, &value))
        return false;
    *extendedFrame = (value & EXC_RETURN_BASIC_FRAME) == 0;
    *hasExcReturn = true;
    *excReturn = value;
    *layout = layouts[*extendedFrame ? extended : basic].slot;
    return true;
}

// Tells whether reg names the stack the task was using. The low four bits of EXC_RETURN decide:
// 0x1 and 0x9 return to MSP, 0xD to PSP. Without an EXC_RETURN all three names are accepted.
bool FreeRTOS::frameRegisterIsSp(int reg, bool hasExc, uint32_t exc)
{
    const uint32_t nibble = exc & 0xF;
    switch (reg) {
    case REG_SP:
        return true;
    case REG_MSP:
        return !hasExc || nibble == 0x1 || nibble == 0x9;
    case REG_PSP:
        return !hasExc || nibble == 0xD;
    default:
        return false;
    }
}

// The first word of a control block is the task's saved stack pointer, which is the lowest address
// of its frame. *layout is set only on success.
const char *FreeRTOS::savedFrame(uint32_t controlBlock, uint32_t *savedSp, bool *extended, bool *hasExc, uint32_t *exc,
                                 const StackLayout **layout)
{
    if (const char *error = readWord(controlBlock, savedSp))
        return error;
    const signed char *slots = nullptr;
    if (!GetStackFormat(controlBlock, *savedSp, extended, hasExc, exc, &slots))
        return rtos_errors::NO_THREAD_CONTEXT;
    for (const StackLayout &candidate : layouts)
        if (candidate.slot == slots)
            *layout = &candidate;
    return nullptr;
}

// A range is served from one block read, a single register from one word. The running task is
// refused first, by thread ID or by control block. A zero controlBlock then returns nullptr with
// values untouched, so nullptr alone does not prove that values were filled.
const char *FreeRTOS::GetRegisterContext(uint32_t controlBlock, int mode, int first, int last, uint32_t *values)
{
    uint32_t runningTcb = 0;
    uint64_t runningId = 0;
    if (!FindCurrentThread(&runningTcb, &runningId) &&
        (static_cast<uint32_t>(runningId) == static_cast<uint32_t>(host_->rtosSelectedThread()) ||
         runningTcb == controlBlock))
        return rtos_errors::NO_THREAD_CONTEXT; // its registers are the core's
    if (controlBlock == 0)
        return nullptr;
    uint32_t savedSp = 0, exc = 0;
    bool extended = false, hasExc = false;
    const StackLayout *layout = nullptr;
    if (const char *error = savedFrame(controlBlock, &savedSp, &extended, &hasExc, &exc, &layout))
        return error;
    const uint32_t taskSp = savedSp + layout->frameSize;
    if (mode == 1)
        return writeContext(controlBlock, savedSp, *layout, extended, hasExc, exc, first, last, values);

    auto slotOf = [&](int reg) {
        const int entry = gdbstub::stack_layout_entry(reg);
        return entry < 0 ? -1 : layout->slot[entry];
    };
    if (last > first) {
        uint32_t words[EXTENDED_READ_WORDS] = {};
        const unsigned n = extended ? EXTENDED_READ_WORDS : BASIC_READ_WORDS;
        if (const char *error = readWords(savedSp, n, words))
            return error;
        // One register the frame cannot supply fails the whole range, even though earlier entries
        // of values are already filled.
        for (int reg = first; reg <= last; ++reg) {
            const int slot = slotOf(reg);
            uint32_t value = 0;
            if (slot >= 0 && static_cast<unsigned>(slot) < n)
                value = reg == REG_PC ? words[slot] & ~1u : words[slot];
            else if (frameRegisterIsSp(reg, hasExc, exc))
                value = taskSp;
            else
                return rtos_errors::NO_THREAD_CONTEXT;
            values[reg - first] = value;
        }
        return nullptr;
    }
    // A stack pointer is computed from the frame size rather than loaded from the frame, so it is
    // handled before the slot lookup.
    if (frameRegisterIsSp(first, hasExc, exc)) {
        values[0] = taskSp;
        return nullptr;
    }
    const int slot = slotOf(first);
    if (slot < 0 || (first > REG_XPSR && !extended))
        return rtos_errors::NO_THREAD_CONTEXT;
    if (const char *error = readWord(savedSp + static_cast<uint32_t>(slot) * 4, values))
        return error;
    if (first == REG_PC)
        values[0] &= ~1u;
    return nullptr;
}

// Changes the saved frame, from which the kernel loads the registers when it next switches to the
// task. Flash drivers are unloaded before the first write. An error ends the loop with the earlier
// registers already written.
const char *FreeRTOS::writeContext(uint32_t controlBlock, uint32_t savedSp, const StackLayout &layout, bool extended,
                                   bool hasExc, uint32_t exc, int first, int last, const uint32_t *values)
{
    if (const char *error = host_->rtosUnloadFlashDrivers())
        return error;
    const uint32_t taskSp = savedSp + layout.frameSize;
    auto slotOf = [&](int reg) {
        const int entry = gdbstub::stack_layout_entry(reg);
        return entry < 0 ? -1 : layout.slot[entry];
    };
    for (int reg = first; reg <= last; ++reg) {
        const uint32_t value = values[reg - first];
        // With a frame of 0x40 bytes and a saved SP of 0x20000FC0, taskSp is 0x20001000; writing
        // 0x20001020 stores 0x20000FE0. A stack register the task was not using is passed over
        // without an error.
        if (reg == REG_SP || reg == REG_MSP || reg == REG_PSP) {
            // The task's SP is the saved SP above its frame: a new one moves
            // the saved SP by the same amount.
            if (frameRegisterIsSp(reg, hasExc, exc) && value != taskSp)
                if (const char *error = writeWord(controlBlock, value - layout.frameSize))
                    return error;
            continue;
        }
        if ((reg >= 19 && reg < REG_S16) || reg == REG_FPSCR)
            continue; // s0-s15 and FPSCR belong to the exception frame, not to the task
        const int slot = slotOf(reg);
        if (slot < 0 || (reg > REG_XPSR && !extended))
            return rtos_errors::NO_THREAD_CONTEXT;
        int end = reg;
        // The run grows while the registers share a block and their slots are adjacent: r4 to r11
        // in L1 fill words 0 to 7 and go out as one write of eight words. r0 is in neither block
        // and is written alone.
        while (end < last && sameWriteBlock(reg, end + 1) && slotOf(end + 1) == slotOf(end) + 1)
            ++end;
        if (const char *error = host_->rtosWrite(savedSp + static_cast<uint32_t>(slot) * 4,
                                                 static_cast<unsigned>(end - reg + 1), 4, values + (reg - first)))
            return error;
        reg = end;
    }
    return nullptr;
}

// The running task gets false, because its registers are in the core and not on its stack.
bool FreeRTOS::HasRegisterContext(uint32_t controlBlock, int reg)
{
    const int entry = gdbstub::stack_layout_entry(reg);
    if (entry < 0)
        return false;
    uint32_t runningTcb = 0;
    if (!FindCurrentThread(&runningTcb, nullptr) && runningTcb == controlBlock)
        return false;
    uint32_t savedSp = 0;
    if (readWord(controlBlock, &savedSp))
        return true;
    bool extended = false, hasExc = false;
    uint32_t exc = 0;
    const signed char *slots = nullptr;
    const bool known = GetStackFormat(controlBlock, savedSp, &extended, &hasExc, &exc, &slots);
    // Stack pointers are computed from the layout's frame size, so the answer depends on a layout
    // having been found and not on a slot.
    if (reg == REG_SP || reg == REG_MSP || reg == REG_PSP)
        return known;
    // A slot of -1 marks a register the layout does not store, such as s16 in a basic frame.
    return known && slots[entry] != -1;
}
