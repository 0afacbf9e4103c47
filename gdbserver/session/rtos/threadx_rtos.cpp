/*
 * Gives a debugger its view of ThreadX threads by reading target memory through the host. Kernel
 * variables are found through symbols_, the created ring is walked from one of them, and a control
 * block's address serves as the thread ID. Names, states and register access wait until
 * IsSchedulerActive sees a started kernel, an answer cached in the host until DisableScheduler
 * clears it. A switched-out thread's registers live in a 17-word frame at the stack pointer saved
 * in its control block. Methods returning const char * give null for success and an error text
 * otherwise.
 */
#include "gdbserver/session/rtos/threadx_rtos.h"

#include <cstdio>

namespace {

// Indexed directly by the state word read in GetTaskState, so the order is the mapping: 4 gives
// TX_SLEEP and 13 gives TX_MUTEX_SUSP. An entry inserted in the middle would rename the states
// after it.
constexpr const char *STATE_NAMES[] = {
    "TX_READY",      "TX_COMPLETED",      "TX_TERMINATED", "TX_SUSPENDED",    "TX_SLEEP",
    "TX_QUEUE_SUSP", "TX_SEMAPHORE_SUSP", "TX_EVENT_FLAG", "TX_BLOCK_MEMORY", "TX_BYTE_MEMORY",
    "TX_IO_DRIVER",  "TX_FILE",           "TX_TCP_IP",     "TX_MUTEX_SUSP",   "TX_PRIORITY_CHANGE",
};

bool inRun(int reg, int first, int last)
{
    return reg >= first && reg <= last;
}

} // namespace

// EXC_RETURN in word 0, then r4-r11, r0-r3, r12, lr, pc, xPSR.
const StackLayout ThreadXRTOS::layout = gdbstub::make_stack_layout({1, 0, -1, 9, 13, -1, -1});

// The rows must keep the order of the Symbol enum, because symbol() indexes them by it:
// CREATED_PTR is 3, and row 3 is _tx_thread_created_ptr. Row 0 has no name and fills the index
// before the first symbol. An address of 0 means unresolved, so readers test symbol() before using
// it.
ThreadXRTOS::ThreadXRTOS(RtosHost *host)
    : RtosCommon(host), symbols_{{nullptr, 0, 0, 0},
                                 {"_tx_thread_current_ptr", 0, 0, 1},
                                 {"_tx_thread_execute_ptr", 0, 0, 1},
                                 {"_tx_thread_created_ptr", 0, 0, 1},
                                 {"_tx_thread_created_count", 0, 0, 1},
                                 {"_tx_thread_system_state", 0, 0, 1},
                                 {"_tx_thread_priority_list", 0, 0, 1},
                                 {"_tx_build_options", 0, 0, 1}},
      wrapper_{symbols_, SYMBOL_COUNT, 1, RTOS_THREADX, {nullptr, nullptr, nullptr}}
{
}

template <typename Visit>
void ThreadXRTOS::walkRing(Visit visit)
{
    uint32_t start = 0;
    if (!symbol(CREATED_PTR) || readWord(symbol(CREATED_PTR), &start) || start == 0)
        return;
    uint32_t thread = start;
    // Besides the visitor, a failed read of the link, a null link or a return to the start ends
    // the walk, so the ring A, B, C, A visits A, B and C once each. The counter covers damaged
    // links that loop without meeting the start again, such as A, B, C, B.
    for (unsigned n = 0; n < MAX_THREADS; ++n) {
        if (!visit(thread))
            return;
        if (readWord(thread + GetTaskNextItemOffset(), &thread) || thread == 0 || thread == start)
            return;
    }
}

bool ThreadXRTOS::IsSchedulerActive()
{
    bool &cache = host_->rtosSchedulerCache();
    // Only a true answer is cached, so a kernel that is still starting is read again on the next
    // call. Once true, the answer holds even if the target later stops with a non-zero state word.
    if (cache)
        return true;
    uint32_t state = 0;
    if (!symbol(SYSTEM_STATE) || readWord(symbol(SYSTEM_STATE), &state))
        return false;
    cache = state == 0;
    return cache;
}

bool ThreadXRTOS::DisableScheduler()
{
    // With another RTOS in use there is nothing to disable here, and that counts as success.
    if (host_->rtosKindInUse() != RTOS_THREADX)
        return true;
    // Cleared before the symbol check, so a cached true goes away even when the state word cannot
    // be written.
    host_->rtosSchedulerCache() = false;
    if (!symbol(SYSTEM_STATE))
        return false;
    (void)host_->rtosUnloadFlashDrivers();
    // The marker is non-zero, so IsSchedulerActive reports false until 0 is stored there again.
    return writeWord(symbol(SYSTEM_STATE), SCHEDULER_DISABLED) == nullptr;
}

void ThreadXRTOS::TargetSuspended()
{
    if (!IsSchedulerActive())
        return;
    // Diagnostic only: an unreadable or unexpected ID word is printed and the walk goes on, so one
    // bad ID does not hide the threads after it.
    walkRing([&](uint32_t thread) {
        uint32_t id = 0;
        char text[128];
        if (readWord(thread + GetTaskIdOffset(), &id)) {
            std::snprintf(text, sizeof text, "Wc: Cannot retrieve thread ID for thread stored at 0x%8x", thread);
            host_->rtosPrint(text);
        } else if (id != THREAD_ID) {
            std::snprintf(text, sizeof text, "Wc: Thread stored at 0x%8x does not have expected ID (0x%8x != 0x%8x)",
                          thread, id, THREAD_ID);
            host_->rtosPrint(text);
        }
        return true;
    });
}

// Either output pointer may be null, and both are left untouched on failure.
const char *ThreadXRTOS::FindCurrentThread(uint32_t *controlBlock, uint64_t *threadId)
{
    uint32_t thread = 0;
    if (symbol(CURRENT_PTR))
        if (const char *error = readWord(symbol(CURRENT_PTR), &thread))
            return error;
    // Stopped before any thread ran: the first created thread stands in.
    if (thread == 0 && symbol(CREATED_PTR))
        if (const char *error = readWord(symbol(CREATED_PTR), &thread))
            return error;
    if (thread == 0)
        return rtos_errors::NO_THREAD_CONTEXT;
    if (controlBlock)
        *controlBlock = thread;
    if (threadId)
        *threadId = threadIdOf(thread);
    return nullptr;
}

// A failed lookup counts as not running. Through the fallback in FindCurrentThread, the first
// created thread passes as running while the current pointer is null.
bool ThreadXRTOS::isRunning(uint32_t controlBlock)
{
    uint32_t running = 0;
    return FindCurrentThread(&running, nullptr) == nullptr && running == controlBlock;
}

// The low half of the ID is compared with each control block address, so this confirms that an ID
// is still in the ring. A miss or another list number leaves 0 in controlBlock and still returns
// null, so callers must test the output, not the result.
const char *ThreadXRTOS::FindTCBInList(uint32_t *controlBlock, int list, int32_t, int32_t idLow)
{
    *controlBlock = 0;
    if (list != CREATED_LIST)
        return nullptr;
    walkRing([&](uint32_t thread) {
        if (thread != static_cast<uint32_t>(idLow))
            return true;
        *controlBlock = thread;
        return false;
    });
    return nullptr;
}

const char *ThreadXRTOS::FindTCB(uint32_t *controlBlock, int *list, int32_t idHigh, int32_t idLow)
{
    (void)FindTCBInList(controlBlock, CREATED_LIST, idHigh, idLow); // never fails: a miss leaves 0
    if (list)
        *list = *controlBlock ? CREATED_LIST : 0;
    return nullptr;
}

const char *ThreadXRTOS::FindThreadIDs(int list, char *text, unsigned size)
{
    if (list == CREATED_LIST)
        walkRing([&](uint32_t thread) { return appendThreadId(text, size, thread); });
    return nullptr;
}

// Takes the kernel's own counter instead of walking the ring, so it can differ from the number of
// threads a walk reaches when a link is damaged. An inactive scheduler, an unresolved symbol or a
// failed read gives 0.
int ThreadXRTOS::GetNumberOfTasks()
{
    uint32_t count = 0;
    if (!IsSchedulerActive() || !symbol(CREATED_COUNT) || readWord(symbol(CREATED_COUNT), &count))
        return 0;
    return static_cast<int>(count);
}

const char *ThreadXRTOS::GetTaskName(int32_t, int32_t idLow, char *text)
{
    text[0] = '\0';
    if (!IsSchedulerActive())
        return rtos_errors::NO_THREAD_CONTEXT;
    uint32_t pointer = 0;
    if (const char *error = readWord(static_cast<uint32_t>(idLow) + GetTaskNameOffset(), &pointer))
        return error;
    char name[NAME_LIMIT + 1];
    // A name near the end of memory is read shorter rather than not at all.
    unsigned limit = NAME_LIMIT;
    // The limits tried are 256, 128, 64 and so on down to 1. If that fails too, the limit becomes
    // 0 and name cannot be relied on, which the next test checks before it looks at name[0]. An
    // unreadable name leaves text empty and is not an error.
    while (limit > 0 && readName(pointer, limit, name))
        limit /= 2;
    if (pointer && limit > 0 && name[0] != '\0')
        std::snprintf(text, RTOS_TASK_TEXT_SIZE, "\"%s\" : ", name);
    return nullptr;
}

const char *ThreadXRTOS::GetTaskState(int32_t, int32_t idLow, char *text)
{
    text[0] = '\0';
    if (!IsSchedulerActive())
        return rtos_errors::NO_THREAD_CONTEXT;
    const auto thread = static_cast<uint32_t>(idLow);
    if (isRunning(thread)) {
        std::snprintf(text, RTOS_TASK_TEXT_SIZE, "%s", host_->rtosCoreHalted() ? "STOPPED" : "RUNNING");
        return nullptr;
    }
    uint32_t state = 0;
    if (const char *error = readWord(thread + GetTaskStateOffset(), &state))
        return error;
    // The bound keeps a damaged state word from indexing past the 15 names: 14 is the last valid
    // index, and 15 prints UNKNOWN.
    std::snprintf(text, RTOS_TASK_TEXT_SIZE, "%s",
                  state < sizeof STATE_NAMES / sizeof STATE_NAMES[0] ? STATE_NAMES[state] : "UNKNOWN");
    return nullptr;
}

// stackPointer must be the value saved in the control block, because the word it points to is
// taken as EXC_RETURN. The outputs are cleared first, so a failed read returns false with a null
// layout.
bool ThreadXRTOS::GetStackFormat(uint32_t, uint32_t stackPointer, bool *extendedFrame, bool *hasExcReturn,
                                 uint32_t *excReturn, const signed char **layoutOut)
{
    *extendedFrame = false;
    *hasExcReturn = false;
    *excReturn = 0;
    *layoutOut = nullptr;
    uint32_t exc = 0;
    if (readWord(stackPointer, &exc))
        return false;
    *extendedFrame = exc == 0xFFFFFFFD;
    *hasExcReturn = true;
    *excReturn = exc;
    *layoutOut = layout.slot;
    return true;
}

// SP always names the saved stack pointer; MSP or PSP does so when the low four bits of EXC_RETURN
// select that stack. 0xFFFFFFF9 gives 9 and picks MSP, while 0xFFFFFFFD gives 0xD and picks PSP.
// Masking the rest lets 0xFFFFFFED count like 0xFFFFFFFD.
bool ThreadXRTOS::registerIsSavedSp(int reg, uint32_t exc)
{
    const uint32_t nibble = exc & 0xF;
    return reg == REG_SP || (reg == REG_MSP && (nibble == 0x1 || nibble == 0x9)) || (reg == REG_PSP && nibble == 0xD);
}

// Mode 1 writes values into the saved context, and other modes read the context into values. The
// range includes last, and values[0] belongs to register first.
const char *ThreadXRTOS::GetRegisterContext(uint32_t controlBlock, int mode, int first, int last, uint32_t *values)
{
    if (controlBlock == 0 || !IsSchedulerActive())
        return rtos_errors::NO_THREAD_CONTEXT;
    uint32_t running = 0;
    if (FindCurrentThread(&running, nullptr) == nullptr && running == controlBlock &&
        static_cast<uint32_t>(host_->rtosSelectedThread()) == controlBlock)
        return rtos_errors::NO_THREAD_CONTEXT; // its registers are the core's
    uint32_t savedSp = 0;
    if (const char *error = readWord(controlBlock + GetTaskStackOffset(), &savedSp))
        return error;
    uint32_t frame[FRAME_WORDS];
    // Writes need the frame too, since its word 0 decides which stack pointer register may be
    // changed.
    if (const char *error = readWords(savedSp, FRAME_WORDS, frame))
        return error;
    const uint32_t exc = frame[0];
    auto slotOf = [](int reg) { return reg >= 0 && reg <= REG_XPSR ? layout.slot[reg] : -1; };

    if (mode != 1) {
        for (int reg = first; reg <= last; ++reg) {
            uint32_t value = 0;
            // LR and PC lose bit 0, the Thumb bit, so a stored 0x08000123 reads as 0x08000122. A
            // register without a slot fails the call after earlier values were already filled in.
            if (registerIsSavedSp(reg, exc))
                value = savedSp;
            else if (slotOf(reg) >= 0)
                value = frame[slotOf(reg)] & (reg == REG_LR || reg == REG_PC ? ~1u : ~0u);
            else
                return rtos_errors::NO_THREAD_CONTEXT;
            values[reg - first] = value;
        }
        return nullptr;
    }

    if (const char *error = host_->rtosUnloadFlashDrivers())
        return error;
    for (int reg = first; reg <= last; ++reg) {
        const uint32_t value = values[reg - first];
        if (reg == REG_SP || reg == REG_MSP || reg == REG_PSP) {
            // A stack pointer register that EXC_RETURN did not select is skipped silently, so its
            // presence in the range does not fail the write.
            if (registerIsSavedSp(reg, exc))
                if (const char *error = writeWord(controlBlock + GetTaskStackOffset(), value))
                    return error;
            continue;
        }
        if (slotOf(reg) < 0)
            return rtos_errors::NO_THREAD_CONTEXT;
        // r0-r3 and r4-r11 go as runs that stay inside their block.
        int end = reg;
        // The frame holds r4-r11 before r0-r3, so r3 and r4 are not neighbours. Writing r2 to r6
        // takes two writes: r2-r3 as two words at slot 11, then r4-r6 as three words at slot 1.
        const int blockEnd = inRun(reg, 0, 3) ? 3 : inRun(reg, 4, 11) ? 11 : reg;
        while (end < last && end < blockEnd)
            ++end;
        if (const char *error = host_->rtosWrite(savedSp + static_cast<uint32_t>(slotOf(reg)) * 4,
                                                 static_cast<unsigned>(end - reg + 1), 4, values + (reg - first)))
            return error;
        reg = end;
    }
    return nullptr;
}

bool ThreadXRTOS::HasRegisterContext(uint32_t controlBlock, int reg)
{
    // The range test also protects the slots lookup at the end, which uses reg as its index.
    if (!IsSchedulerActive() || reg < 0 || reg > REG_XPSR || isRunning(controlBlock))
        return false;
    uint32_t savedSp = 0;
    if (readWord(controlBlock + GetTaskStackOffset(), &savedSp))
        return false;
    bool extended = false, hasExc = false;
    uint32_t exc = 0;
    const signed char *slots = nullptr;
    const bool known = GetStackFormat(controlBlock, savedSp, &extended, &hasExc, &exc, &slots);
    // SP comes from the control block and not from a frame slot, so a readable frame is enough.
    if (reg == REG_SP)
        return known;
    return known && slots[reg] != -1;
}
