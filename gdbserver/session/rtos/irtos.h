#pragma once
// The interface every RTOS awareness object implements, and the symbol
// import lists through which the packet server learns the RTOS's addresses.

#include "gdbserver/session/rtos/rtos_host.h"

#include <cstdint>

namespace rtos_errors {
inline constexpr const char *NO_THREAD_CONTEXT = "Eg(12). No stored thread context.";
} // namespace rtos_errors

// RTOS kind codes.
enum RtosKind : int {
    RTOS_NONE = 0,
    RTOS_FREERTOS = 1,
    RTOS_RTX = 2,
    RTOS_UCOSII = 3,
    RTOS_THREADX = 4,
    RTOS_ZEPHYR = 5,
    RTOS_KVR = 6,
};

namespace gdbstub {

// Name of an RTOS kind in log lines.
const char *rtos_kind_name(int kind);

} // namespace gdbstub

// One symbol GDB is asked for. Entry 0 of a list is a placeholder without a name.
struct SymbolImport {
    const char *name;
    uint32_t address; // from GDB's answers, 0 while unknown
    uint32_t spare;
    int required; // 1: the RTOS object needs it
};

// NOLINTNEXTLINE(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp): the name the stub's code knows it by
struct _SymbolImportWrapper {
    SymbolImport *entries;
    int count; // entries, placeholder included
    int one;
    int kind;
    const char *words[3]; // RTOS-specific
};

// Room every task text (name, state, description) gets from callers.
inline constexpr unsigned RTOS_TASK_TEXT_SIZE = 384;

class IRTOS
{
public:
    virtual ~IRTOS() = default;

    virtual const char *FindCurrentThread(uint32_t *controlBlock, uint64_t *threadId) = 0;
    virtual const char *FindTCB(uint32_t *controlBlock, int *list, int32_t idHigh, int32_t idLow) = 0;
    virtual const char *FindTCBInList(uint32_t *controlBlock, int list, int32_t idHigh, int32_t idLow) = 0;
    // Appends the IDs of the list's tasks to the NUL-terminated `text` of
    // `size` bytes; IDs that would not fit are left out whole.
    virtual const char *FindThreadIDs(int list, char *text, unsigned size) = 0;
    virtual bool GetStackFormat(uint32_t controlBlock, uint32_t stackPointer, bool *extendedFrame, bool *hasExcReturn,
                                uint32_t *excReturn, const signed char **layout) = 0;
    virtual bool HasRegisterContext(uint32_t controlBlock, int reg) = 0;
    // Task texts: `text` has RTOS_TASK_TEXT_SIZE bytes.
    virtual const char *GetTaskName(int32_t idHigh, int32_t idLow, char *text) = 0;
    virtual const char *GetTaskState(int32_t idHigh, int32_t idLow, char *text) = 0;
    virtual const char *GetTaskDescription(int32_t idHigh, int32_t idLow, char *text) = 0;
    virtual int GetNumberOfTasks() = 0;
    // mode 0 reads registers first..last into values, 1 writes them from values.
    virtual const char *GetRegisterContext(uint32_t controlBlock, int mode, int first, int last, uint32_t *values) = 0;
    virtual const char *RemoveFromList(uint32_t listItem) = 0;
    virtual bool IsSchedulerActive() = 0;
    virtual bool DisableScheduler() = 0;
    virtual _SymbolImportWrapper *GetSymbolsImportList() = 0;
    virtual void TargetSuspended() = 0;
};
