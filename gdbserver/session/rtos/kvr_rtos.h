/*
 * Declares the Kvr side of the RTOS interface and the state it keeps between calls. The import
 * list carries the symbol addresses; the version and offsets are read through them and kept, while
 * the kernel data pointer is refreshed more often. Query methods start from that pointer and fill
 * the caches as they go. A new cache member therefore also needs a reset in TargetSuspended.
 */
#pragma once
// Kvr awareness: task descriptors (TDs) in the kernel data's TD queue, with
// structure offsets from the firmware's debug configuration table or from
// built-in defaults, and per-stop caches cleared whenever the target stops.

#include "gdbserver/session/rtos/rtos_common.h"

#include <map>
#include <string>

class KvrRTOS : public RtosCommon
{
public:
    enum Symbol : int {
        VERSION_NUMBER = 1,
        VENDOR = 2,
        KERNEL_DATA = 3,
        INIT_STRUCT = 4,
        DEBUG_CONFIG = 5,
        SYMBOL_COUNT = 6,
    };
    // Entries of the debug configuration table (index = value - 1).
    enum eKVRDebugConfigInfo : int {
        // Unlike the entries after it this is no offset, but the content of the kernel data
        // variable before the kernel starts.
        KERNEL_NOT_STARTED = 3,
        KD_TD_LIST = 4,
        KD_ACTIVE_PTR = 5,
        KD_FP_ACTIVE_PTR = 6,
        KD_SYSTEM_TD = 7,
        QUEUE_NEXT = 8,
        QUEUE_PREV = 9,
        QUEUE_SIZE = 10,
        TD_STATE = 11,
        TD_TASK_ID = 12,
        TD_STACK_PTR = 13,
        TD_FLAGS = 14,
        TD_TEMPLATE_PTR = 15,
        TD_LIST_LINK = 16,
        TEMPLATE_NAME_PTR = 17,
        // Equals the last entry because the numbering starts at 1: 17 words cover indexes 0 to 16.
        CONFIG_WORDS = 17,
    };
    static constexpr int TD_LIST = 3;
    static constexpr uint32_t SYSTEM_TASK_ID = 0x80000000;
    static constexpr unsigned THREAD_LIST_LIMIT = 1024;
    static constexpr unsigned MAX_TASKS = 1024;
    // Length of the block read from a task's saved stack pointer; the slots in use end well below
    // it, at 18.
    static constexpr unsigned FRAME_WORDS = 38;
    static constexpr int REG_SPECIAL = 20, REG_PRIMASK = 36, REG_BASEPRI = 37;

    explicit KvrRTOS(RtosHost *host);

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

    // An address of 0 stands for a symbol that is not available, so callers test it before
    // reading.
    uint32_t symbol(int entry) const { return symbols_[entry].address; }
    uint32_t GetOffsetInStruct(int info) const;
    uint32_t GetKernelDataPtr();
    uint32_t GetKernelDataPtrDefaultVal() const;

private:
    void ReadDebugStructOffsetsInfo();
    void IdentifyVersion();
    void CacheBasicData();
    // Word slot of a register in the saved frame of this core, -1 for none.
    int slotOf(int reg) const;
    bool kernelDataValid();
    bool isRunning(uint32_t td);

    SymbolImport symbols_[SYMBOL_COUNT];
    _SymbolImportWrapper wrapper_;
    uint32_t config_[CONFIG_WORDS];
    bool configRead_ = false;
    bool versionIdentified_ = false;
    uint32_t version_ = 0;
    char vendor_[256] = {};
    uint32_t kernelData_;
    // Per-stop caches.
    int taskCount_ = -1;
    uint32_t currentTd_ = 0;
    uint32_t currentId_ = 0;
    // Needed because 0 in currentTd_ or currentId_ cannot by itself tell whether they were read.
    bool currentKnown_ = false;
    // Filled as lookups succeed, so an absent ID means not found so far, not that the task does
    // not exist.
    std::map<uint32_t, uint32_t> idToTd_;
    std::map<uint32_t, std::string> idToState_;
    std::string threadList_;
    bool threadListKnown_ = false;
};
