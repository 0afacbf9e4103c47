#pragma once
// Zephyr awareness: the kernel's thread list, names and states from the
// offsets the kernel publishes, and the registers of a switched-out thread
// (callee-saved block in the thread, exception frame on its stack). A
// thread's ID is its address.

#include "gdbserver/session/rtos/rtos_common.h"
#include "gdbserver/session/rtos/stack_layout.h"

class ZephyrRTOS : public RtosCommon
{
public:
    enum Symbol : int {
        KERNEL = 1,
        OFFSETS = 2,
        NUM_OFFSETS = 3,
        SIZE_T_SIZE = 4,
        POST_KERNEL = 5,
        SYMBOL_COUNT = 6,
    };
    // Words of the offset table.
    enum Offset : int {
        VERSION = 0,
        KERNEL_CURRENT = 1,
        KERNEL_THREADS = 2,
        THREAD_NEXT = 4,
        THREAD_STATE = 5,
        THREAD_PSP = 8,
        THREAD_NAME = 9,
        THREAD_FP_AREA = 11,
        OFFSET_WORDS = 13,
    };
    static constexpr int THREAD_LIST = 2;
    static constexpr unsigned NAME_SIZE = 128;
    static constexpr unsigned BASIC_FRAME_WORDS = 8;
    static constexpr unsigned FP_FRAME_WORDS = 25;
    static constexpr unsigned CALLEE_SAVED_BYTES = 32;
    static constexpr unsigned MAX_THREADS = 1024;
    // The exception frames in the stack-layout form: basic and with s0-s15, FPSCR.
    static const StackLayout basicLayout;
    static const StackLayout fpLayout;

    explicit ZephyrRTOS(RtosHost *host);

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
    const char *RemoveFromList(uint32_t) override { return nullptr; }
    bool IsSchedulerActive() override;
    bool DisableScheduler() override;
    _SymbolImportWrapper *GetSymbolsImportList() override { return &wrapper_; }
    void TargetSuspended() override;

    uint32_t symbol(int entry) const { return symbols_[entry].address; }
    uint32_t offset(int word) const { return offsets_[word]; }

private:
    template <typename Visit>
    void walkThreads(Visit visit);
    bool hasFpArea() const { return offsets_[THREAD_FP_AREA] != 0xFFFFFFFF; }
    bool isRunning(uint32_t thread);

    SymbolImport symbols_[SYMBOL_COUNT];
    _SymbolImportWrapper wrapper_;
    uint32_t offsets_[OFFSET_WORDS];
};
