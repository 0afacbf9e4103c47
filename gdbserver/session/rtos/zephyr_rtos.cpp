/*
 * Gives a debugger its view of Zephyr threads by reading target memory through the host.
 * TargetSuspended loads the kernel's published offset table once, and the thread walk, names,
 * states and registers find their fields through it. IsSchedulerActive caches a started kernel in
 * the host until DisableScheduler clears it. A switched-out thread's registers come from two
 * places: r4-r11 from a block inside the thread object, and the others from the exception frame at
 * its saved PSP. Methods returning const char * give null for success and an error text otherwise.
 */
#include "gdbserver/session/rtos/zephyr_rtos.h"

#include <cstdio>
#include <cstring>

namespace {

// Callee-saved block: r4-r11 in words 0-7, the saved PSP in word 8.
constexpr int calleeSlot(int reg)
{
    return reg >= 4 && reg <= 11 ? reg - 4 : -1;
}

const char *stateName(uint8_t state)
{
    switch (state) {
    case 1:
        return "Dummy";
    case 2:
        return "Pending";
    case 4:
        return "Prestart";
    case 8:
        return "Dead";
    case 16:
        return "Suspended";
    case 32:
        return "Aborting";
    case 128:
        return "Queued";
    default:
        return "Unknown"; // 0 (ready) and combinations included
    }
}

} // namespace

//                                                   r4  E   s16 r0 r12 s0  FPSCR
const StackLayout ZephyrRTOS::basicLayout = gdbstub::make_stack_layout({-1, -1, -1, 0, 4, -1, -1});
// With r0 at 0 and r12 at 4, LR, PC and xPSR take words 5 to 7. The s0-s15 block then fills words
// 8 to 23 and FPSCR is word 24, which makes the 25 words of FP_FRAME_WORDS.
const StackLayout ZephyrRTOS::fpLayout = gdbstub::make_stack_layout({-1, -1, -1, 0, 4, 8, 24});

// The rows must follow the Symbol enum, because symbol() indexes them by it: POST_KERNEL is 5, and
// row 5 is z_sys_post_kernel. Row 0 is an unnamed filler.
ZephyrRTOS::ZephyrRTOS(RtosHost *host)
    : RtosCommon(host), symbols_{{nullptr, 0, 0, 0},
                                 {"_kernel", 0, 0, 1},
                                 {"_kernel_thread_info_offsets", 0, 0, 1},
                                 {"_kernel_thread_info_num_offsets", 0, 0, 1},
                                 {"_kernel_thread_info_size_t_size", 0, 0, 1},
                                 {"z_sys_post_kernel", 0, 0, 1}},
      wrapper_{symbols_, SYMBOL_COUNT, 1, RTOS_ZEPHYR, {nullptr, nullptr, nullptr}}
{
    // All bits set marks an offset as absent. In VERSION it means the table has not been loaded,
    // and in THREAD_FP_AREA it means there is no floating-point area, so this must run before
    // either is tested.
    std::memset(offsets_, 0xFF, sizeof offsets_);
}

void ZephyrRTOS::TargetSuspended()
{
    if (!symbol(OFFSETS) || offsets_[VERSION] != 0xFFFFFFFF)
        return;
    // Read into a local first, so a failed read leaves offsets_ in its unloaded state and the next
    // call tries again.
    uint32_t table[OFFSET_WORDS];
    if (readWords(symbol(OFFSETS), OFFSET_WORDS, table) == nullptr)
        std::memcpy(offsets_, table, sizeof table);
}

bool ZephyrRTOS::IsSchedulerActive()
{
    // Runs ahead of the cache test, so a cached answer does not skip a table load that failed
    // earlier.
    TargetSuspended();
    bool &cache = host_->rtosSchedulerCache();
    if (cache)
        return true;
    uint8_t started = 0;
    if (!symbol(POST_KERNEL) || host_->rtosRead(symbol(POST_KERNEL), 1, 1, &started))
        return false;
    cache = started != 0;
    return cache;
}

bool ZephyrRTOS::DisableScheduler()
{
    if (host_->rtosKindInUse() != RTOS_ZEPHYR)
        return true;
    // Both the cache and the target's flag have to go: with the cache alone cleared, the next
    // IsSchedulerActive would read the old non-zero flag and cache true again.
    host_->rtosSchedulerCache() = false;
    const uint8_t zero = 0;
    return symbol(POST_KERNEL) && host_->rtosWrite(symbol(POST_KERNEL), 1, 1, &zero) == nullptr;
}

template <typename Visit>
void ZephyrRTOS::walkThreads(Visit visit)
{
    TargetSuspended(); // the offsets, once
    uint32_t head = 0;
    // Without a loaded table the offsets are all 0xFFFFFFFF and would form meaningless addresses,
    // so the walk visits nothing. Callers cannot tell this from an empty thread list.
    if (!symbol(KERNEL) || offsets_[VERSION] == 0xFFFFFFFF ||
        readWord(symbol(KERNEL) + offsets_[KERNEL_THREADS], &head) || head == 0)
        return;
    uint32_t thread = head;
    for (unsigned n = 0; n < MAX_THREADS; ++n) {
        if (!visit(thread))
            return;
        // Handles a list that ends in null as well as one that returns to its head. Links that
        // loop elsewhere are cut off after MAX_THREADS visits.
        if (readWord(thread + offsets_[THREAD_NEXT], &thread) || thread == 0 || thread == head)
            return;
    }
}

const char *ZephyrRTOS::FindCurrentThread(uint32_t *controlBlock, uint64_t *threadId)
{
    TargetSuspended();
    if (!symbol(KERNEL) || offsets_[VERSION] == 0xFFFFFFFF)
        return rtos_errors::NO_THREAD_CONTEXT;
    uint32_t thread = 0;
    if (const char *error = readWord(symbol(KERNEL) + offsets_[KERNEL_CURRENT], &thread))
        return error;
    // With no current thread, the head of the thread list stands in, and isRunning then treats
    // that thread as the running one.
    if (thread == 0)
        if (const char *error = readWord(symbol(KERNEL) + offsets_[KERNEL_THREADS], &thread))
            return error;
    if (thread == 0)
        return rtos_errors::NO_THREAD_CONTEXT;
    if (controlBlock)
        *controlBlock = thread;
    if (threadId)
        *threadId = threadIdOf(thread);
    return nullptr;
}

bool ZephyrRTOS::isRunning(uint32_t thread)
{
    uint32_t running = 0;
    return FindCurrentThread(&running, nullptr) == nullptr && running == thread;
}

// The ID's low half is matched against thread addresses. A miss or another list number leaves 0 in
// controlBlock and still returns null, so the output is what callers must test.
const char *ZephyrRTOS::FindTCBInList(uint32_t *controlBlock, int list, int32_t, int32_t idLow)
{
    *controlBlock = 0;
    if (list != THREAD_LIST)
        return nullptr;
    walkThreads([&](uint32_t thread) {
        if (thread != static_cast<uint32_t>(idLow))
            return true;
        *controlBlock = thread;
        return false;
    });
    return nullptr;
}

const char *ZephyrRTOS::FindTCB(uint32_t *controlBlock, int *list, int32_t idHigh, int32_t idLow)
{
    (void)FindTCBInList(controlBlock, THREAD_LIST, idHigh, idLow); // never fails: a miss leaves 0
    if (list)
        *list = *controlBlock ? THREAD_LIST : 0;
    return nullptr;
}

const char *ZephyrRTOS::FindThreadIDs(int list, char *text, unsigned size)
{
    if (list == THREAD_LIST)
        walkThreads([&](uint32_t thread) { return appendThreadId(text, size, thread); });
    return nullptr;
}

int ZephyrRTOS::GetNumberOfTasks()
{
    int count = 0;
    // The comma expression counts and then yields true, which keeps the walk going. A missing
    // table gives 0, and the visit limit caps the count at 1024.
    walkThreads([&](uint32_t) { return ++count, true; });
    return count;
}

const char *ZephyrRTOS::GetTaskName(int32_t, int32_t idLow, char *text)
{
    text[0] = '\0';
    if (!IsSchedulerActive())
        return rtos_errors::NO_THREAD_CONTEXT;
    char name[NAME_SIZE + 1];
    // The name is stored inside the thread object, so the offset leads straight to its characters
    // with no pointer to follow. An empty name leaves text empty and still succeeds.
    if (const char *error = readName(static_cast<uint32_t>(idLow) + offsets_[THREAD_NAME], NAME_SIZE, name))
        return error;
    if (name[0] != '\0')
        std::snprintf(text, RTOS_TASK_TEXT_SIZE, "\"%s\" : ", name);
    return nullptr;
}

const char *ZephyrRTOS::GetTaskState(int32_t, int32_t idLow, char *text)
{
    text[0] = '\0';
    if (!IsSchedulerActive())
        return rtos_errors::NO_THREAD_CONTEXT;
    const auto thread = static_cast<uint32_t>(idLow);
    // The running thread is described by whether the core is halted, and its state byte is not
    // read.
    if (isRunning(thread)) {
        std::snprintf(text, RTOS_TASK_TEXT_SIZE, "%s", host_->rtosCoreHalted() ? "Stopped" : "Running");
        return nullptr;
    }
    uint8_t state = 0;
    if (const char *error = host_->rtosRead(thread + offsets_[THREAD_STATE], 1, 1, &state))
        return error;
    std::snprintf(text, RTOS_TASK_TEXT_SIZE, "%s", stateName(state));
    return nullptr;
}

// The thread and stack pointer are not needed, since the offset table alone decides the layout. It
// has no slots for r4-r11, because those are kept in the thread object and not on the stack.
bool ZephyrRTOS::GetStackFormat(uint32_t, uint32_t, bool *extendedFrame, bool *hasExcReturn, uint32_t *excReturn,
                                const signed char **layout)
{
    *extendedFrame = hasFpArea();
    *hasExcReturn = false;
    *excReturn = 0;
    *layout = hasFpArea() ? fpLayout.slot : basicLayout.slot;
    return true;
}

// Mode 1 writes values into the saved context, and other modes read it out. The range includes
// last, and values[0] belongs to register first.
const char *ZephyrRTOS::GetRegisterContext(uint32_t controlBlock, int mode, int first, int last, uint32_t *values)
{
    if (controlBlock == 0 || !IsSchedulerActive())
        return rtos_errors::NO_THREAD_CONTEXT;
    // A thread that is running but not the selected one passes this test and is served from its
    // saved context.
    if (isRunning(controlBlock) && static_cast<uint32_t>(host_->rtosSelectedThread()) == controlBlock)
        return rtos_errors::NO_THREAD_CONTEXT; // its registers are the core's
    const uint32_t pspAddress = controlBlock + offsets_[THREAD_PSP];
    // The callee-saved block ends right where the saved PSP begins. With the PSP word at thread +
    // 0x50, r4 is at thread + 0x30 and r11 at thread + 0x4C.
    const uint32_t calleeAddress = pspAddress - CALLEE_SAVED_BYTES;
    uint32_t psp = 0;
    if (const char *error = readWord(pspAddress, &psp))
        return error;
    const unsigned frameWords = hasFpArea() ? FP_FRAME_WORDS : BASIC_FRAME_WORDS;
    const StackLayout &layout = hasFpArea() ? fpLayout : basicLayout;
    // Register numbers are first translated to layout entries, and the negative result for an
    // unmapped register must be caught before it is used as an index.
    auto frameSlot = [&](int reg) {
        const int entry = gdbstub::stack_layout_entry(reg);
        return entry < 0 ? -1 : layout.slot[entry];
    };

    if (mode != 1) {
        uint32_t callee[CALLEE_SAVED_BYTES / 4];
        uint32_t frame[FP_FRAME_WORDS];
        if (const char *error = readWords(calleeAddress, CALLEE_SAVED_BYTES / 4, callee))
            return error;
        if (const char *error = readWords(psp, frameWords, frame))
            return error;
        for (int reg = first; reg <= last; ++reg) {
            uint32_t value = 0;
            // The saved PSP points at the exception frame, so the thread's own stack pointer lies
            // above it. With a basic frame of 8 words, a PSP of 0x20001000 reads as 0x20001020.
            if (reg == REG_SP || reg == REG_PSP)
                value = psp + frameWords * 4;
            else if (calleeSlot(reg) >= 0)
                value = callee[calleeSlot(reg)];
            else if (frameSlot(reg) >= 0)
                value = frame[frameSlot(reg)];
            else
                return rtos_errors::NO_THREAD_CONTEXT;
            values[reg - first] = value;
        }
        return nullptr;
    }

    // Done before the first write, so a failure here leaves the saved context unchanged.
    if (const char *error = host_->rtosUnloadFlashDrivers())
        return error;
    for (int reg = first; reg <= last; ++reg) {
        const uint32_t value = values[reg - first];
        if (reg == REG_SP || reg == REG_PSP) {
            // The reverse of the read: writing 0x20001020 with a basic frame stores 0x20001000.
            if (const char *error = writeWord(pspAddress, value - frameWords * 4))
                return error;
        } else if (calleeSlot(reg) >= 0) {
            int end = reg;
            // Neighbouring registers go out in one write that stops at r11, the end of the block.
            // Writing r6 to r12 sends r6-r11 as six words at calleeAddress + 8, and r12 then goes
            // to the frame.
            while (end < last && end < 11)
                ++end;
            if (const char *error = host_->rtosWrite(calleeAddress + static_cast<uint32_t>(calleeSlot(reg)) * 4,
                                                     static_cast<unsigned>(end - reg + 1), 4, values + (reg - first)))
                return error;
            // The loop's own increment moves on to the register after the run.
            reg = end;
        } else if (frameSlot(reg) >= 0) {
            if (const char *error = writeWord(psp + static_cast<uint32_t>(frameSlot(reg)) * 4, value))
                return error;
        } else {
            return rtos_errors::NO_THREAD_CONTEXT;
        }
    }
    return nullptr;
}

bool ZephyrRTOS::HasRegisterContext(uint32_t controlBlock, int reg)
{
    if (!IsSchedulerActive() || isRunning(controlBlock))
        return false;
    // The register numbers the reader serves: SP and PSP from the saved PSP,
    // r4-r11 from the callee-saved block, the rest from the exception frame.
    if (reg == REG_SP || reg == REG_PSP || calleeSlot(reg) >= 0)
        return true;
    // Mirrors the reader's lookup, so a register reported here is one that GetRegisterContext has
    // a slot for.
    const int entry = gdbstub::stack_layout_entry(reg);
    const StackLayout &layout = hasFpArea() ? fpLayout : basicLayout;
    return entry >= 0 && layout.slot[entry] >= 0;
}
