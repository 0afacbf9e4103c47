#pragma once
// FreeRTOS awareness: tasks from the ready, delayed, suspended and pending
// lists, their names and states, and the registers each non-running task
// saved on its stack.

#include "gdbserver/session/rtos/rtos_common.h"
#include "gdbserver/session/rtos/stack_layout.h"

class FreeRTOS : public RtosCommon
{
public:
    // Symbol entries (also the list numbers 1-8).
    enum Symbol : int {
        READY_LISTS = 1,
        PENDING_READY = 2,
        SUSPENDED = 3,
        DELAYED_1 = 4,
        DELAYED_2 = 5,
        DELAYED_CURRENT = 6,
        OVERFLOW_DELAYED = 7,
        WAITING_TERMINATION = 8,
        SCHEDULER_RUNNING = 9,
        TASK_COUNT = 10,
        CURRENT_TCB = 11,
        DEBUG_CONFIG = 12,
        ARCH_NAME = 13,
        SYMBOL_COUNT = 14,
    };
    static constexpr int LAYOUT_COUNT = 11;
    static constexpr unsigned LIST_SIZE = 20;
    static constexpr unsigned ITEM_SIZE = 20;
    static constexpr unsigned END_MARKER_OFFSET = 8;
    static constexpr unsigned DEBUG_BLOCK_SIZE = 24;
    static constexpr unsigned NAME_LIMIT = 63;
    // A list walk never visits more owners than this, whatever the target holds.
    static constexpr unsigned MAX_LIST_ITEMS = 1024;

    // The eleven frame layouts L0-L10.
    static const StackLayout layouts[LAYOUT_COUNT];

    explicit FreeRTOS(RtosHost *host);

    const char *FindCurrentThread(uint32_t *controlBlock, uint64_t *threadId) override;
    const char *FindTCB(uint32_t *controlBlock, int *list, int32_t idHigh, int32_t idLow) override;
    const char *FindTCBInList(uint32_t *controlBlock, int list, int32_t idHigh, int32_t idLow) override;
    const char *FindThreadIDs(int list, char *text, unsigned size) override;
    bool GetStackFormat(uint32_t controlBlock, uint32_t stackPointer, bool *extendedFrame, bool *hasExcReturn,
                        uint32_t *excReturn, const signed char **layout) override;
    bool HasRegisterContext(uint32_t controlBlock, int reg) override;
    const char *GetTaskName(int32_t idHigh, int32_t idLow, char *text) override;
    const char *GetTaskState(int32_t idHigh, int32_t idLow, char *text) override;
    int GetNumberOfTasks() override;
    const char *GetRegisterContext(uint32_t controlBlock, int mode, int first, int last, uint32_t *values) override;
    const char *RemoveFromList(uint32_t listItem) override;
    bool IsSchedulerActive() override;
    bool DisableScheduler() override;
    _SymbolImportWrapper *GetSymbolsImportList() override { return &wrapper_; }
    void TargetSuspended() override {}

    // The FreeRTOS owner iteration: moves `iterator` to the next item of the
    // list at `list`, stepping over the end marker, and gives that item's
    // owner. A read error leaves `owner` unchanged.
    void ListNextOwner(uint32_t *owner, uint32_t list, uint32_t *iterator);

    uint32_t symbol(int entry) const { return symbols_[entry].address; }
    // Frame size in bytes of the layout that `slots` belongs to, 0 for none.
    static unsigned frameSizeOf(const signed char *slots);

private:
    // Visits the owners of symbol entry `list` (every ready list from the
    // highest priority down for entry 1); `visit` returns false to stop.
    template <typename Visit>
    const char *walkList(int list, Visit visit);
    template <typename Visit>
    const char *walkOneList(uint32_t listAddress, const uint32_t *header, Visit visit);
    const char *ensureDebugBlock();
    bool readPortName();
    const char *taskNumberOf(uint32_t controlBlock, uint32_t *number);
    const char *savedFrame(uint32_t controlBlock, uint32_t *savedSp, bool *extended, bool *hasExc, uint32_t *exc,
                           const StackLayout **layout);
    static bool frameRegisterIsSp(int reg, bool hasExc, uint32_t exc);
    const char *writeContext(uint32_t controlBlock, uint32_t savedSp, const StackLayout &layout, bool extended,
                             bool hasExc, uint32_t exc, int first, int last, const uint32_t *values);

    SymbolImport symbols_[SYMBOL_COUNT];
    _SymbolImportWrapper wrapper_;
    unsigned char debugBlock_[DEBUG_BLOCK_SIZE];
    int portNameState_ = 0; // 0 not read, 1 "Cortex-M33" kept, 2 not usable
};
