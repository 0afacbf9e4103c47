#pragma once
// ThreadX awareness: the ring of created threads, each thread's name and
// state, and the registers a thread saved on its stack. A thread's ID is the
// address of its control block.

#include "gdbserver/session/rtos/rtos_common.h"
#include "gdbserver/session/rtos/stack_layout.h"

class ThreadXRTOS : public RtosCommon
{
public:
    enum Symbol : int {
        CURRENT_PTR = 1,
        EXECUTE_PTR = 2,
        CREATED_PTR = 3,
        CREATED_COUNT = 4,
        SYSTEM_STATE = 5,
        PRIORITY_LIST = 6,
        BUILD_OPTIONS = 7,
        SYMBOL_COUNT = 8,
    };
    static constexpr int CREATED_LIST = 3;
    static constexpr uint32_t THREAD_ID = 0x54485244; // "THRD"
    static constexpr uint32_t SCHEDULER_DISABLED = 0xF0F0F0F0;
    static constexpr unsigned NAME_LIMIT = 256;
    static constexpr unsigned FRAME_WORDS = 17;
    // A ring walk never visits more threads than this, whatever the target holds.
    static constexpr unsigned MAX_THREADS = 1024;
    static const StackLayout layout;

    explicit ThreadXRTOS(RtosHost *host);

    const char *FindCurrentThread(uint32_t *controlBlock, uint64_t *threadId) override;
    const char *FindTCB(uint32_t *controlBlock, int *list, int32_t idHigh, int32_t idLow) override;
    const char *FindTCBInList(uint32_t *controlBlock, int list, int32_t idHigh, int32_t idLow) override;
    const char *FindThreadIDs(int list, char *text, unsigned size) override;
    bool GetStackFormat(uint32_t controlBlock, uint32_t stackPointer, bool *extendedFrame, bool *hasExcReturn,
                        uint32_t *excReturn, const signed char **layoutOut) override;
    bool HasRegisterContext(uint32_t controlBlock, int reg) override;
    const char *GetTaskName(int32_t idHigh, int32_t idLow, char *text) override;
    const char *GetTaskState(int32_t idHigh, int32_t idLow, char *text) override;
    int GetNumberOfTasks() override;
    const char *GetRegisterContext(uint32_t controlBlock, int mode, int first, int last, uint32_t *values) override;
    const char *RemoveFromList(uint32_t) override { return nullptr; }
    bool IsSchedulerActive() override;
    bool DisableScheduler() override;
    _SymbolImportWrapper *GetSymbolsImportList() override { return &wrapper_; }
    void TargetSuspended() override;

    uint32_t symbol(int entry) const { return symbols_[entry].address; }

private:
    static constexpr uint32_t GetTaskIdOffset() { return 0; }
    static constexpr uint32_t GetTaskStackOffset() { return 8; }
    static constexpr uint32_t GetTaskNameOffset() { return 40; }
    static constexpr uint32_t GetTaskStateOffset() { return 48; }
    static constexpr uint32_t GetTaskNextItemOffset() { return 136; }

    // Visits the created ring from its start; `visit` returns false to stop.
    template <typename Visit>
    void walkRing(Visit visit);
    bool isRunning(uint32_t controlBlock);
    static bool registerIsSavedSp(int reg, uint32_t exc);

    SymbolImport symbols_[SYMBOL_COUNT];
    _SymbolImportWrapper wrapper_;
};
