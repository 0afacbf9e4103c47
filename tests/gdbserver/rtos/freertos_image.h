/*
 * Builds a small FreeRTOS kernel image for tests to inspect. The constructor lays out empty task
 * lists, the scheduler variables and the debug block, and records their addresses in `symbols`,
 * the map a test passes to the code being tested. Tests then create stacks, add tasks to lists and
 * choose the current one, all by writing words into the shared memory. A task's saved stack
 * pointer is an argument of addTask, so its stack has to be made first.
 */
#pragma once
// FreeRTOS kernel structures written into synthetic target memory as the
// kernel lays them out: 20-byte lists and items, control blocks with the
// stack pointer first, the debug block, and saved frames.

#include "tests/gdbserver/rtos/synthetic_memory.h"

#include <map>
#include <string>

struct FreeRTOSImage {
    // Control block: top of stack, state item at 4, event item at 24, name at
    // 52 (16 bytes), task number at 68.
    static constexpr uint32_t TCB_SIZE = 76, NAME_OFFSET = 52, NUMBER_OFFSET = 68, STATE_ITEM = 4;
    // Both the number of ready lists allocated and the count announced in byte 14 of the debug
    // block; the two must agree.
    static constexpr unsigned PRIORITIES = 5;

    SyntheticMemory &mem;
    std::map<std::string, uint32_t> symbols;

    explicit FreeRTOSImage(SyntheticMemory &memory, unsigned kernelMajor = 10, unsigned kernelMinor = 4,
                           unsigned nameLength = 16)
        : mem(memory)
    {
        // The ready lists form one array with a stride of 20 bytes, so one symbol serves them all.
        const uint32_t ready = mem.allocate(20 * PRIORITIES);
        for (unsigned p = 0; p < PRIORITIES; ++p)
            initList(ready + 20 * p);
        symbols["pxReadyTasksLists"] = ready;
        for (const char *name : {"xPendingReadyList", "xSuspendedTaskList", "xDelayedTaskList1", "xDelayedTaskList2",
                                 "xTasksWaitingTermination"})
            initList(symbols[name] = mem.allocate(20));
        // These two symbols name pointer variables, not lists: reaching a list through them takes
        // one more read. The current one starts at list 1, the overflow one at list 2.
        symbols["pxDelayedTaskList"] = mem.allocate(4);
        mem.put(symbols["pxDelayedTaskList"], symbols["xDelayedTaskList1"]);
        symbols["pxOverflowDelayedTaskList"] = mem.allocate(4);
        mem.put(symbols["pxOverflowDelayedTaskList"], symbols["xDelayedTaskList2"]);
        symbols["xSchedulerRunning"] = mem.allocate(4);
        mem.put(symbols["xSchedulerRunning"], 1);
        symbols["uxCurrentNumberOfTasks"] = mem.allocate(4);
        symbols["pxCurrentTCB"] = mem.allocate(4);
        const uint32_t block = symbols["FreeRTOSDebugConfig"] = mem.allocate(24);
        // Bytes 0 and 1 are the block's version, 2 and 3 the kernel's, 10 and 11 the name and
        // number offsets, 13 the name length. Bytes 15 to 23 start at zero.
        const uint8_t bytes[24] = {1,
                                   0,
                                   static_cast<uint8_t>(kernelMajor),
                                   static_cast<uint8_t>(kernelMinor),
                                   0,
                                   0,
                                   0,
                                   0,
                                   0,
                                   0,
                                   NAME_OFFSET,
                                   NUMBER_OFFSET,
                                   0,
                                   static_cast<uint8_t>(nameLength),
                                   PRIORITIES};
        std::memcpy(&mem.bytes[block - mem.base], bytes, sizeof bytes);
    }

    void setDebugByte(unsigned index, uint8_t value)
    {
        // The symbol must still be in the map, as operator[] would otherwise insert it with
        // address 0.
        mem.bytes[symbols["FreeRTOSDebugConfig"] - mem.base + index] = value;
    }

    void initList(uint32_t list)
    {
        mem.put(list, 0);
        // The index points at the end marker at list + 8, whose next and previous point back to
        // itself. For a list at 0x100, the words at 0x104, 0x10C and 0x110 all hold 0x108.
        mem.put(list + 4, list + 8);
        mem.put(list + 8, 0xFFFFFFFF);
        mem.put(list + 12, list + 8);
        mem.put(list + 16, list + 8);
    }

    // `priority` must be below PRIORITIES; priority 3 gives the array start plus 60.
    uint32_t readyList(unsigned priority) { return symbols["pxReadyTasksLists"] + 20 * priority; }

    // vListInsertEnd: the item goes just before the list's index.
    void insertEnd(uint32_t list, uint32_t tcb)
    {
        const uint32_t item = tcb + STATE_ITEM;
        const uint32_t index = mem.get(list + 4);
        // Must be read before the index's previous link is replaced below. In an empty list it is
        // the end marker itself, so the marker ends up linked to the new item in both directions.
        const uint32_t previous = mem.get(index + 8);
        mem.put(item + 12, tcb);
        mem.put(item + 4, index);
        mem.put(item + 8, previous);
        mem.put(previous + 4, item);
        mem.put(index + 8, item);
        mem.put(item + 16, list);
        mem.put(list, mem.get(list) + 1);
        // The task count is raised here, so a task added with list 0 isn't counted.
        mem.put(symbols["uxCurrentNumberOfTasks"], mem.get(symbols["uxCurrentNumberOfTasks"]) + 1);
    }

    uint32_t addTask(const std::string &name, uint32_t number, uint32_t list, uint32_t savedSp = 0)
    {
        const uint32_t tcb = mem.allocate(TCB_SIZE + 64);
        mem.put(tcb, savedSp);
        mem.putText(tcb + NAME_OFFSET, name.substr(0, 63));
        // Written after the name, because a text longer than the 16-byte field runs over this
        // word.
        mem.put(tcb + NUMBER_OFFSET, number);
        if (list)
            insertEnd(list, tcb);
        return tcb;
    }

    // A stack whose words hold 0x5000 + slot, with `exc` at `excWord`; the
    // saved SP is its start.
    uint32_t stack(unsigned words, int excWord, uint32_t exc)
    {
        const uint32_t sp = mem.allocate(words * 4 + 64);
        for (unsigned w = 0; w < words; ++w)
            mem.put(sp + 4 * w, 0x5000 + w);
        if (excWord >= 0)
            mem.put(sp + 4 * static_cast<uint32_t>(excWord), exc);
        return sp;
    }

    void setCurrent(uint32_t tcb) { mem.put(symbols["pxCurrentTCB"], tcb); }
};
