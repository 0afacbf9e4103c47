// FreeRTOS tasks: the scheduler state, the running task, the task lists and
// the names and states of their tasks.
#include "gdbserver/session/rtos/freertos.h"

#include <cstdio>
#include <cstring>

namespace {

// Debug configuration block bytes.
constexpr int DBG_CONFIG_MAJOR = 0;
// Bytes 10 and 11 are offsets into a task's control block; 13 and 14 are the name's length and the
// number of priorities.
constexpr int DBG_NAME_OFFSET = 10;
constexpr int DBG_NUMBER_OFFSET = 11;
constexpr int DBG_NAME_LENGTH = 13;
constexpr int DBG_PRIORITIES = 14;

constexpr unsigned LIST_WORDS = FreeRTOS::LIST_SIZE / 4;

// The lists searched for a task, in order.
constexpr int SEARCH_ORDER[] = {FreeRTOS::READY_LISTS, FreeRTOS::SUSPENDED,        FreeRTOS::DELAYED_1,
                                FreeRTOS::DELAYED_2,   FreeRTOS::OVERFLOW_DELAYED, FreeRTOS::PENDING_READY};

} // namespace

// The table is indexed by the Symbol enum and must keep its order: symbol(SUSPENDED) reads entry
// 3, xSuspendedTaskList. The last number of an entry marks it as required;
// xTasksWaitingTermination and portArch_Name are optional. wrapper_ points at this object's own
// symbols_, so a copied object would still refer to the first one's table.
FreeRTOS::FreeRTOS(RtosHost *host)
    : RtosCommon(host), symbols_{{nullptr, 0, 0, 0},
                                 {"pxReadyTasksLists", 0, 0, 1},
                                 {"xPendingReadyList", 0, 0, 1},
                                 {"xSuspendedTaskList", 0, 0, 1},
                                 {"xDelayedTaskList1", 0, 0, 1},
                                 {"xDelayedTaskList2", 0, 0, 1},
                                 {"pxDelayedTaskList", 0, 0, 1},
                                 {"pxOverflowDelayedTaskList", 0, 0, 1},
                                 {"xTasksWaitingTermination", 0, 0, 0},
                                 {"xSchedulerRunning", 0, 0, 1},
                                 {"uxCurrentNumberOfTasks", 0, 0, 1},
                                 {"pxCurrentTCB", 0, 0, 1},
                                 {"FreeRTOSDebugConfig", 0, 0, 1},
                                 {"portArch_Name", 0, 0, 0}},
      wrapper_{symbols_, SYMBOL_COUNT, 1, RTOS_FREERTOS, {nullptr, nullptr, nullptr}}
{
    // 0xFF marks the block as not read yet; ensureDebugBlock tests for it.
    std::memset(debugBlock_, 0xFF, sizeof debugBlock_);
}

// Loads the block once and keeps it. It counts as loaded only when both tested bytes differ from
// 0xFF, so a target that really holds 0xFF in one of them is read again on each call.
const char *FreeRTOS::ensureDebugBlock()
{
    if (debugBlock_[DBG_NUMBER_OFFSET] != 0xFF && debugBlock_[DBG_CONFIG_MAJOR] != 0xFF)
        return nullptr;
    if (!symbol(DEBUG_CONFIG))
        return rtos_errors::NO_THREAD_CONTEXT;
    // Reading into a local first keeps a failed read from leaving half a block in the cache.
    unsigned char block[DEBUG_BLOCK_SIZE];
    if (const char *error = host_->rtosRead(symbol(DEBUG_CONFIG), DEBUG_BLOCK_SIZE, 1, block))
        return error;
    std::memcpy(debugBlock_, block, sizeof block);
    return nullptr;
}

// The number lies at an offset the target supplies: with offset byte 0x44, a control block at
// 0x20000400 has its number at 0x20000444.
const char *FreeRTOS::taskNumberOf(uint32_t controlBlock, uint32_t *number)
{
    if (const char *error = ensureDebugBlock())
        return error;
    return readWord(controlBlock + debugBlock_[DBG_NUMBER_OFFSET], number);
}

// Only a true answer is cached. A scheduler that has not started is asked again each time, and a
// missing symbol or a failed read counts as inactive.
bool FreeRTOS::IsSchedulerActive()
{
    bool &cache = host_->rtosSchedulerCache();
    if (cache)
        return true;
    uint32_t running = 0;
    if (!symbol(SCHEDULER_RUNNING) || readWord(symbol(SCHEDULER_RUNNING), &running))
        return false;
    cache = running == 1;
    return cache;
}

// The cached answer is dropped before the write, so IsSchedulerActive reads the target again even
// if the write fails. With another RTOS kind in use there is nothing to do, which counts as
// success.
bool FreeRTOS::DisableScheduler()
{
    if (host_->rtosKindInUse() != RTOS_FREERTOS)
        return true;
    host_->rtosSchedulerCache() = false;
    if (!symbol(SCHEDULER_RUNNING))
        return false;
    (void)host_->rtosUnloadFlashDrivers(); // a driver left loaded only costs a reload
    return writeWord(symbol(SCHEDULER_RUNNING), 0) == nullptr;
}

const char *FreeRTOS::FindCurrentThread(uint32_t *controlBlock, uint64_t *threadId)
{
    uint32_t tcb = 0;
    if (symbol(CURRENT_TCB))
        if (const char *error = readWord(symbol(CURRENT_TCB), &tcb))
            return error;
    // No running task (the scheduler has not picked one): no thread to name.
    if (tcb == 0)
        return rtos_errors::NO_THREAD_CONTEXT;
    uint32_t number = 0;
    if (const char *error = taskNumberOf(tcb, &number))
        return error;
    if (controlBlock)
        *controlBlock = tcb;
    if (threadId)
        *threadId = threadIdOf(number);
    return nullptr;
}

// Starts from the list's index, so the owners come in rotated order. An owner of 0 means the step
// failed. Seeing the first owner again means the ring has closed: a count of 5 over owners A, B, C
// visits those three and stops at the second A. A count of 0 visits nothing.
template <typename Visit>
const char *FreeRTOS::walkOneList(uint32_t listAddress, const uint32_t *header, Visit visit)
{
    const uint32_t count = header[0];
    const uint32_t limit = count < MAX_LIST_ITEMS ? count : MAX_LIST_ITEMS;
    uint32_t iterator = header[1];
    uint32_t first = 0;
    for (uint32_t i = 0; i < limit; ++i) {
        uint32_t owner = 0;
        ListNextOwner(&owner, listAddress, &iterator);
        if (owner == 0 || (i > 0 && owner == first))
            break;
        if (i == 0)
            first = owner;
        if (!visit(owner))
            return nullptr;
    }
    return nullptr;
}

template <typename Visit>
const char *FreeRTOS::walkList(int list, Visit visit)
{
    if (list < READY_LISTS || list > WAITING_TERMINATION || !symbol(list))
        return nullptr;
    uint32_t address = symbol(list);
    if (list == READY_LISTS) {
        if (const char *error = ensureDebugBlock())
            return error;
        const unsigned priorities = debugBlock_[DBG_PRIORITIES];
        // The priority count is one byte, so 255 headers is the most that can be asked for, and
        // the buffer holds them.
        uint32_t headers[255 * LIST_WORDS];
        if (const char *error = readWords(address, priorities * LIST_WORDS, headers))
            return error;
        bool go_on = true;
        // walkOneList returns nullptr both at the end of a list and when the visitor stops it, so
        // go_on carries the stop out to the loop over priorities.
        auto visitor = [&](uint32_t owner) { return go_on = visit(owner); };
        for (unsigned p = priorities; p-- > 0 && go_on;)
            if (const char *error = walkOneList(address + p * LIST_SIZE, headers + p * LIST_WORDS, visitor))
                return error;
        return nullptr;
    }
    // These two symbols are pointers to a list, so the list's address has to be fetched first.
    if (list == DELAYED_CURRENT || list == OVERFLOW_DELAYED)
        if (const char *error = readWord(address, &address))
            return error;
    uint32_t header[LIST_WORDS];
    if (const char *error = readWords(address, LIST_WORDS, header))
        return error;
    return walkOneList(address, header, visit);
}

// Only idLow is compared, as a task number is one word. Finding no match is not an error: the
// result is nullptr with *controlBlock at 0, so callers must test the block too.
const char *FreeRTOS::FindTCBInList(uint32_t *controlBlock, int list, int32_t, int32_t idLow)
{
    *controlBlock = 0;
    return walkList(list, [&](uint32_t owner) {
        uint32_t number = 0;
        if (taskNumberOf(owner, &number))
            return true; // an unreadable block is passed over
        if (number != static_cast<uint32_t>(idLow))
            return true;
        *controlBlock = owner;
        return false;
    });
}

const char *FreeRTOS::FindTCB(uint32_t *controlBlock, int *list, int32_t idHigh, int32_t idLow)
{
    *controlBlock = 0;
    if (list)
        *list = 0;
    // A list that cannot be read is treated like one without the task, and the search goes on.
    for (const int candidate : SEARCH_ORDER) {
        uint32_t tcb = 0;
        if (FindTCBInList(&tcb, candidate, idHigh, idLow) == nullptr && tcb != 0) {
            *controlBlock = tcb;
            if (list)
                *list = candidate;
            return nullptr;
        }
    }
    return nullptr;
}

const char *FreeRTOS::FindThreadIDs(int list, char *text, unsigned size)
{
    return walkList(list, [&](uint32_t owner) {
        uint32_t number = 0;
        if (taskNumberOf(owner, &number))
            return true;
        return appendThreadId(text, size, number);
    });
}

// An unknown ID gives nullptr and an empty text. A task named IDLE gives "IDLE" in quotes,
// followed by a colon with a space on each side.
const char *FreeRTOS::GetTaskName(int32_t idHigh, int32_t idLow, char *text)
{
    text[0] = '\0';
    if (!IsSchedulerActive())
        return rtos_errors::NO_THREAD_CONTEXT;
    uint32_t tcb = 0;
    if (const char *error = FindTCB(&tcb, nullptr, idHigh, idLow))
        return error;
    if (tcb == 0)
        return nullptr;
    if (const char *error = ensureDebugBlock())
        return error;
    // The target's length is cut to fit the buffer with its terminator: 16 stays 16, 200 becomes
    // 63.
    const unsigned length = debugBlock_[DBG_NAME_LENGTH] < NAME_LIMIT ? debugBlock_[DBG_NAME_LENGTH] : NAME_LIMIT;
    char name[NAME_LIMIT + 1];
    if (const char *error = readName(tcb + debugBlock_[DBG_NAME_OFFSET], length, name))
        return error;
    if (name[0] != '\0')
        std::snprintf(text, RTOS_TASK_TEXT_SIZE, "\"%s\" : ", name);
    return nullptr;
}

const char *FreeRTOS::GetTaskState(int32_t idHigh, int32_t idLow, char *text)
{
    text[0] = '\0';
    if (!IsSchedulerActive())
        return rtos_errors::NO_THREAD_CONTEXT;
    // If the running task cannot be found this stays 0, which matches no listed task, so a ready
    // task is then shown as Ready.
    uint32_t running = 0;
    if (FindCurrentThread(&running, nullptr))
        running = 0;
    uint32_t tcb = 0;
    int list = 0;
    if (const char *error = FindTCB(&tcb, &list, idHigh, idLow))
        return error;
    const char *state = nullptr;
    switch (list) {
    case 0:
        return nullptr;
    case READY_LISTS:
        // FreeRTOS keeps the running task in its ready list, so only the control block tells it
        // apart from the tasks waiting there.
        state = tcb != running ? "Ready" : host_->rtosCoreHalted() ? "Stopped" : "Running";
        break;
    case PENDING_READY:
        state = "Pending Ready";
        break;
    case SUSPENDED:
        state = "Suspended";
        break;
    case DELAYED_1:
    case DELAYED_2:
    case DELAYED_CURRENT:
        state = "Delayed";
        break;
    case OVERFLOW_DELAYED:
        state = "Overflow Delayed";
        break;
    case WAITING_TERMINATION:
        state = "Waiting Termination";
        break;
    default:
        state = "Unknown";
        break;
    }
    std::snprintf(text, RTOS_TASK_TEXT_SIZE, "%s", state);
    return nullptr;
}

// 0 also stands for an inactive scheduler, a missing symbol or a failed read.
int FreeRTOS::GetNumberOfTasks()
{
    uint32_t count = 0;
    if (!IsSchedulerActive() || !symbol(TASK_COUNT) || readWord(symbol(TASK_COUNT), &count))
        return 0;
    return static_cast<int>(count);
}
