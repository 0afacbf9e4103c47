// FreeRTOS awareness on synthetic target memory: frame layouts, the stack
// format rules, stored registers, list walks, names and states.
#include "gdbserver/session/rtos/freertos.h"
#include "tests/gdbserver/rtos/freertos_image.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Copies addresses into the import list by name. Symbols missing from the map keep the address
// they had, which is how a test withholds one.
void giveSymbols(IRTOS &rtos, const std::map<std::string, uint32_t> &symbols)
{
    _SymbolImportWrapper *list = rtos.GetSymbolsImportList();
    // Entry 0 is skipped; the lookup starts at the second entry.
    for (int e = 1; e < list->count; ++e) {
        const auto found = symbols.find(list->entries[e].name);
        if (found != symbols.end())
            list->entries[e].address = found->second;
    }
}

// The members are built in declaration order: the image needs the host's memory, and the awareness
// object takes the host's address. A test calls connect() itself, so it can first remove symbols
// or change the host.
class FreeRTOSTest : public ::testing::Test
{
protected:
    SyntheticHost host;
    FreeRTOSImage image{host.memory};
    FreeRTOS rtos{&host};

    void SetUp() override {}
    // Addresses are copied at this moment, so later changes to the map need another call, while
    // changes to the memory behind them don't.
    void connect() { giveSymbols(rtos, image.symbols); }
    std::string ids(int list)
    {
        char text[512] = {};
        // EXPECT is used because ASSERT can't return from a function with a result.
        EXPECT_EQ(rtos.FindThreadIDs(list, text, sizeof text), nullptr);
        return text;
    }
};

// Expected first slots per layout: r4, EXC_RETURN, s16, r0, r12, s0, FPSCR.
struct LayoutCase {
    int r4, exc, s16, r0, r12, s0, fpscr;
    unsigned frameSize;
};
// The frame size follows from the last stored word. Layout 0 ends with the status register at word
// 12 + 3 = 15, giving 16 words or 64 bytes; layout 3 ends with FPSCR at word 49, giving 200 bytes.
const LayoutCase LAYOUT_CASES[FreeRTOS::LAYOUT_COUNT] = {
    {0, -1, -1, 8, 12, -1, -1, 64},  {0, 8, -1, 9, 13, -1, -1, 68},   {1, 9, -1, 10, 14, -1, -1, 72},
    {0, 8, 9, 25, 29, 33, 49, 200},  {1, 9, 10, 26, 30, 34, 50, 204}, {2, 1, -1, 10, 14, -1, -1, 72},
    {2, 1, 10, 26, 30, 34, 50, 204}, {3, 2, -1, 11, 15, -1, -1, 76},  {3, 2, 11, 27, 31, 35, 51, 208},
    {4, 3, -1, 12, 16, -1, -1, 80},  {4, 3, 12, 28, 32, 36, 52, 212},
};

TEST(FreeRTOSLayouts, EveryRegisterHasItsSlot)
{
    for (int l = 0; l < FreeRTOS::LAYOUT_COUNT; ++l) {
        const LayoutCase &c = LAYOUT_CASES[l];
        // The slot table is indexed by position: 0 to 15 for the core registers, 16 for the status
        // register, 27 to 42 for s0-s15, 43 to 58 for s16-s31 and 59 for FPSCR.
        const signed char *slot = FreeRTOS::layouts[l].slot;
        SCOPED_TRACE("layout L" + std::to_string(l));
        EXPECT_EQ(FreeRTOS::layouts[l].frameSize, c.frameSize);
        for (int r = 0; r <= 3; ++r)
            EXPECT_EQ(slot[r], c.r0 + r);
        for (int r = 4; r <= 11; ++r)
            EXPECT_EQ(slot[r], c.r4 + r - 4);
        EXPECT_EQ(slot[12], c.r12);
        // The stack pointer has no slot because it is computed: saved SP plus frame size.
        EXPECT_EQ(slot[13], -1);
        EXPECT_EQ(slot[14], c.r12 + 1);
        EXPECT_EQ(slot[15], c.r12 + 2);
        EXPECT_EQ(slot[16], c.r12 + 3);
        for (int e = 17; e <= 26; ++e)
            EXPECT_EQ(slot[e], -1);
        for (int s = 0; s < 16; ++s) {
            // A start of -1 stands for the whole bank, so it must not be advanced by the register
            // number.
            EXPECT_EQ(slot[27 + s], c.s0 < 0 ? -1 : c.s0 + s);
            EXPECT_EQ(slot[43 + s], c.s16 < 0 ? -1 : c.s16 + s);
        }
        EXPECT_EQ(slot[59], c.fpscr);
    }
}

// Which layout and EXC_RETURN word each core, kernel and block select.
struct FormatCase {
    // One row sets up a host, a kernel image and a stack, and names the layout they must lead to.
    const char *what;
    uint32_t part;
    unsigned kernelMajor, kernelMinor;
    uint8_t configMajor, configMinor, flagA, flagB;
    const char *portName; // null: symbol not given
    int excWord;          // -1: no EXC_RETURN
    uint32_t exc;
    int layout;
};
// Bit 4 of EXC_RETURN decides the frame: clear means extended, as in 0xFFFFFFED and 0xFFFFFFAC,
// set means basic, as in 0xFFFFFFFD and 0xFFFFFFBC. In the rows named Cortex-M33, each set flag
// puts one more word in front, moving EXC_RETURN from word 1 to 2 or 3, unless the block version
// is 1.1. `excWord` has to match the EXC_RETURN slot of the expected layout, or the code would
// read a filler word.
const FormatCase FORMAT_CASES[] = {
    {"Cortex-M0+ always L0", 0xC60, 10, 4, 1, 0, 0, 0, nullptr, -1, 0, 0},
    {"Cortex-M3 always L0", 0xC23, 10, 4, 1, 0, 0, 0, nullptr, -1, 0, 0},
    {"M4 kernel 10.1 extended", 0xC24, 10, 1, 1, 0, 1, 0, nullptr, 8, 0xFFFFFFED, 3},
    {"M4 kernel 9.0 basic", 0xC24, 9, 0, 1, 0, 0, 0, nullptr, 8, 0xFFFFFFFD, 1},
    {"M7 10.4 flag A 0 basic", 0xC27, 10, 4, 1, 0, 0, 0, nullptr, 8, 0xFFFFFFFD, 1},
    {"M7 10.4 flag A 1 extended", 0xC27, 10, 4, 1, 0, 1, 0, nullptr, 9, 0xFFFFFFED, 4},
    {"M7 10.4 flag A 1 basic", 0xC27, 10, 4, 1, 0, 1, 0, nullptr, 9, 0xFFFFFFFD, 2},
    {"M33 without name symbol", 0xD21, 10, 4, 1, 0, 0, 0, nullptr, 1, 0xFFFFFFBC, 5},
    {"M33 Cortex-M33 A1 B0 basic", 0xD21, 10, 4, 1, 0, 1, 0, "Cortex-M33", 2, 0xFFFFFFBC, 7},
    {"M33 Cortex-M33 A0 B1 extended", 0xD21, 10, 4, 1, 0, 0, 1, "Cortex-M33", 2, 0xFFFFFFAC, 8},
    {"M33 Cortex-M33 A1 B1 extended", 0xD21, 10, 4, 1, 0, 1, 1, "Cortex-M33", 3, 0xFFFFFFAC, 10},
    {"M33 Cortex-M33 A0 B0", 0xD21, 10, 4, 1, 0, 0, 0, "Cortex-M33", 1, 0xFFFFFFBC, 5},
    {"M33 config 1.1 clears flags", 0xD21, 10, 4, 1, 1, 1, 1, "Cortex-M33", 1, 0xFFFFFFBC, 5},
    {"M33 other name: rule of old kernels", 0xD21, 10, 4, 1, 0, 1, 0, "Cortex-M23", 8, 0xFFFFFFAC, 3},
    {"M23 empty name", 0xD20, 10, 4, 1, 0, 1, 0, "", 8, 0xFFFFFFBC, 1},
};

TEST_F(FreeRTOSTest, StackFormatFollowsCoreKernelAndBlock)
{
    for (const FormatCase &c : FORMAT_CASES) {
        SCOPED_TRACE(c.what);
        // A fresh host per row keeps memory, core and symbols of one case out of the next.
        SyntheticHost h;
        h.cpuPart = c.part;
        FreeRTOSImage img(h.memory, c.kernelMajor, c.kernelMinor);
        img.setDebugByte(0, c.configMajor);
        img.setDebugByte(1, c.configMinor);
        img.setDebugByte(15, c.flagA);
        img.setDebugByte(17, c.flagB);
        // The symbol is the address of a pointer to the text, so two allocations are needed. It
        // has to enter the map before giveSymbols copies the addresses.
        if (c.portName) {
            const uint32_t text = h.memory.allocate(16);
            h.memory.putText(text, c.portName);
            img.symbols["portArch_Name"] = h.memory.allocate(4);
            h.memory.put(img.symbols["portArch_Name"], text);
        }
        FreeRTOS object(&h);
        giveSymbols(object, img.symbols);
        // Sixty words are 240 bytes, enough for the largest frame of 212.
        const uint32_t sp = img.stack(60, c.excWord, c.exc);
        // Preset to values that differ from many expected results, so an output left unwritten
        // shows up as a failure.
        bool extended = true, hasExc = true;
        uint32_t exc = 1;
        const signed char *layout = nullptr;
        ASSERT_TRUE(object.GetStackFormat(0, sp, &extended, &hasExc, &exc, &layout));
        // Compares pointers: the function must return the shared table entry, not a copy with
        // equal content.
        EXPECT_EQ(layout, FreeRTOS::layouts[c.layout].slot);
        EXPECT_EQ(hasExc, c.excWord >= 0);
        EXPECT_EQ(exc, c.excWord >= 0 ? c.exc : 0);
        EXPECT_EQ(extended, c.excWord >= 0 && (c.exc & 0x10) == 0);
    }
}

TEST_F(FreeRTOSTest, WithoutDebugBlockTheFormatIsUnknown)
{
    // Removed before connect(), so the address is not handed over. The stack still carries a valid
    // EXC_RETURN at word 8, which shows that the refusal comes from the missing block.
    image.symbols.erase("FreeRTOSDebugConfig");
    connect();
    bool extended = true, hasExc = true;
    uint32_t exc = 7;
    // Starts non-null to prove that the failing call resets it.
    const signed char *layout = FreeRTOS::layouts[0].slot;
    EXPECT_FALSE(rtos.GetStackFormat(0, image.stack(20, 8, 0xFFFFFFFD), &extended, &hasExc, &exc, &layout));
    EXPECT_FALSE(extended);
    EXPECT_FALSE(hasExc);
    EXPECT_EQ(exc, 0u);
    EXPECT_EQ(layout, nullptr);
}

// A task the core is not running, with a saved frame.
struct StoredTask {
    uint32_t tcb, sp;
};

// Creates two tasks and makes number 1 current, because a stored frame is refused for the running
// task. The stored one is number 2, with a 60-word stack whose filler values reveal which slot was
// read.
StoredTask storedTask(FreeRTOSImage &image, int excWord, uint32_t exc)
{
    const uint32_t sp = image.stack(60, excWord, exc);
    const uint32_t running = image.addTask("run", 1, image.readyList(1));
    image.setCurrent(running);
    return {image.addTask("stored", 2, image.readyList(1), sp), sp};
}

TEST_F(FreeRTOSTest, Kernel10_1ExtendedFrameReadsS0AtWord33AndPcWithoutThumbBit)
{
    host.cpuPart = 0xC24;
    SyntheticHost &h = host;
    // A second image in the same memory, with kernel version 10.1; its symbols are used here
    // instead of the fixture's.
    FreeRTOSImage img(h.memory, 10, 1);
    FreeRTOS object(&h);
    giveSymbols(object, img.symbols);
    const StoredTask task = storedTask(img, 8, 0xFFFFFFED);
    // Bit 0 is set on purpose, so the reads of register 15 below must return 0x08000100.
    h.memory.put(task.sp + 31 * 4, 0x08000101); // pc slot of L3
    h.selected = 2;
    uint32_t value = 0;
    // Register numbers 50 to 82 cover s0-s31 and FPSCR, 23 above their table positions: 50 is
    // position 27, which layout 3 keeps at word 33, and 82 is position 59, at word 49.
    ASSERT_EQ(object.GetRegisterContext(task.tcb, 0, 50, 50, &value), nullptr);
    EXPECT_EQ(value, 0x5000u + 33);
    ASSERT_EQ(object.GetRegisterContext(task.tcb, 0, 82, 82, &value), nullptr);
    EXPECT_EQ(value, 0x5000u + 49);
    ASSERT_EQ(object.GetRegisterContext(task.tcb, 0, 15, 15, &value), nullptr);
    EXPECT_EQ(value, 0x08000100u);
    // A range read has to gather scattered slots: r0 comes from word 25, r4 from word 0, r12 from
    // word 29, the SP is computed as saved SP + 200, and the status register is word 32.
    uint32_t all[17] = {};
    ASSERT_EQ(object.GetRegisterContext(task.tcb, 0, 0, 16, all), nullptr);
    EXPECT_EQ(all[0], 0x5000u + 25);
    EXPECT_EQ(all[4], 0x5000u + 0);
    EXPECT_EQ(all[12], 0x5000u + 29);
    EXPECT_EQ(all[13], task.sp + 200);
    EXPECT_EQ(all[15], 0x08000100u);
    EXPECT_EQ(all[16], 0x5000u + 32);
}

TEST_F(FreeRTOSTest, CortexM0PlusStackPointerIsSavedSpPlus64)
{
    host.cpuPart = 0xC60;
    connect();
    const StoredTask task = storedTask(image, -1, 0);
    uint32_t sp = 0;
    ASSERT_EQ(rtos.GetRegisterContext(task.tcb, 0, 13, 13, &sp), nullptr);
    // The basic frame without EXC_RETURN has 16 words, hence 64 bytes; r0 follows the eight words
    // of r4-r11.
    EXPECT_EQ(sp, task.sp + 64);
    uint32_t r0 = 0;
    ASSERT_EQ(rtos.GetRegisterContext(task.tcb, 0, 0, 0, &r0), nullptr);
    EXPECT_EQ(r0, 0x5000u + 8);
    EXPECT_TRUE(rtos.HasRegisterContext(task.tcb, 17)); // no EXC_RETURN: MSP and PSP are the SP
    EXPECT_FALSE(rtos.HasRegisterContext(task.tcb, 50));
}

TEST_F(FreeRTOSTest, MainStackRegistersFollowTheExcReturnNibble)
{
    connect();
    const StoredTask task = storedTask(image, 8, 0xFFFFFFFD); // thread mode, PSP
    uint32_t value = 0;
    // HasRegisterContext answers true for register 17 although the read that follows fails:
    // availability is reported without applying the stack choice in EXC_RETURN.
    EXPECT_TRUE(rtos.HasRegisterContext(task.tcb, 17));
    EXPECT_STREQ(rtos.GetRegisterContext(task.tcb, 0, 17, 17, &value), rtos_errors::NO_THREAD_CONTEXT);
    ASSERT_EQ(rtos.GetRegisterContext(task.tcb, 0, 18, 18, &value), nullptr);
    // Layout 1 has 17 words, one of them EXC_RETURN, so the SP before the frame was saved lies 68
    // bytes up.
    EXPECT_EQ(value, task.sp + 68);
    // Changing this one word swaps the two answers without reconnecting, so EXC_RETURN has to be
    // read again for each request.
    image.mem.put(task.sp + 8 * 4, 0xFFFFFFF9); // handler mode, MSP
    ASSERT_EQ(rtos.GetRegisterContext(task.tcb, 0, 17, 17, &value), nullptr);
    EXPECT_EQ(value, task.sp + 68);
    EXPECT_STREQ(rtos.GetRegisterContext(task.tcb, 0, 18, 18, &value), rtos_errors::NO_THREAD_CONTEXT);
    // Floating-point registers only live in an extended frame.
    EXPECT_STREQ(rtos.GetRegisterContext(task.tcb, 0, 66, 66, &value), rtos_errors::NO_THREAD_CONTEXT);
}

TEST_F(FreeRTOSTest, TheRunningTaskHasNoStoredContext)
{
    connect();
    const StoredTask task = storedTask(image, 8, 0xFFFFFFFD);
    const uint32_t running = image.mem.get(image.symbols["pxCurrentTCB"]);
    uint32_t value = 0;
    // The selected thread matters as well as the TCB: with 1 selected, even the stored task's
    // frame is refused. With 2 selected, the running task's own TCB is refused.
    host.selected = 1;
    EXPECT_STREQ(rtos.GetRegisterContext(task.tcb, 0, 0, 0, &value), rtos_errors::NO_THREAD_CONTEXT);
    host.selected = 2;
    EXPECT_STREQ(rtos.GetRegisterContext(running, 0, 0, 0, &value), rtos_errors::NO_THREAD_CONTEXT);
    EXPECT_FALSE(rtos.HasRegisterContext(running, 4));
    EXPECT_TRUE(rtos.HasRegisterContext(task.tcb, 4));
    EXPECT_EQ(rtos.GetRegisterContext(0, 0, 0, 0, &value), nullptr); // no block: nothing to give
}

TEST_F(FreeRTOSTest, WritesGoToTheFrameAndReadBack)
{
    connect();
    const StoredTask task = storedTask(image, 8, 0xFFFFFFED); // extended L3
    host.selected = 2;
    // Drops what the setup may have logged, so the counts below cover one call.
    host.writes.clear();
    uint32_t values[8] = {0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB};
    ASSERT_EQ(rtos.GetRegisterContext(task.tcb, 1, 4, 11, values), nullptr);
    EXPECT_EQ(host.unloads, 1) << "flash drivers leave RAM before it changes";
    ASSERT_EQ(host.writes.size(), 1u) << "r4-r11 go in one transfer";
    // r4 is at word 0 of layout 3, and eight registers make 32 bytes.
    EXPECT_EQ(host.writes[0], std::make_pair(task.sp, 32u));
    uint32_t back = 0;
    ASSERT_EQ(rtos.GetRegisterContext(task.tcb, 0, 7, 7, &back), nullptr);
    EXPECT_EQ(back, 0x77u);

    // s16-s31 as one block ending at its last slot; s0-s15 and FPSCR are skipped.
    host.writes.clear();
    // Thirty-three values: s0-s31 and FPSCR, for registers 50 to 82.
    uint32_t fp[33] = {};
    for (uint32_t i = 0; i < 33; ++i)
        fp[i] = 0x1000 + i;
    ASSERT_EQ(rtos.GetRegisterContext(task.tcb, 1, 50, 82, fp), nullptr);
    ASSERT_EQ(host.writes.size(), 1u);
    // s16 is at word 9 and sixteen registers make 64 bytes. The null result above shows that
    // skipped registers aren't treated as an error.
    EXPECT_EQ(host.writes[0], std::make_pair(task.sp + 9 * 4, 64u));
    EXPECT_EQ(image.mem.get(task.sp + 33 * 4), 0x5000u + 33) << "s0 untouched";

    // A new SP moves the saved SP by the same amount; the SP read back is the new one.
    uint32_t sp = task.sp + 200 + 16;
    ASSERT_EQ(rtos.GetRegisterContext(task.tcb, 1, 13, 13, &sp), nullptr);
    EXPECT_EQ(image.mem.get(task.tcb), task.sp + 16);
    // Writing back the SP that was read leaves the saved SP alone.
    host.writes.clear();
    uint32_t same = 0;
    ASSERT_EQ(rtos.GetRegisterContext(task.tcb, 0, 13, 13, &same), nullptr);
    // The written value equals the computed SP, so the difference is zero and no memory write may
    // follow.
    ASSERT_EQ(rtos.GetRegisterContext(task.tcb, 1, 13, 13, &same), nullptr);
    EXPECT_TRUE(host.writes.empty());
}

TEST_F(FreeRTOSTest, NamesAreCutAt63Characters)
{
    connect();
    const std::string longName(80, 'n');
    // The block announces a length of 100, so the limit of 63 has to come from the code and not
    // from the target.
    image.setDebugByte(13, 100);
    image.setDebugByte(10, 72); // after the task number: room for a long name
    const uint32_t tcb = image.addTask("", 9, image.readyList(0));
    image.mem.putText(tcb + 72, longName);
    image.setCurrent(tcb);
    char text[RTOS_TASK_TEXT_SIZE];
    ASSERT_EQ(rtos.GetTaskName(0, 9, text), nullptr);
    // The closing quote and separator still follow the cut name; the state text comes from other
    // calls.
    EXPECT_EQ(std::string(text), "\"" + std::string(63, 'n') + "\" : ");
}

TEST_F(FreeRTOSTest, ListsAreWalkedInOrderWithTheirStates)
{
    connect();
    // Numbers are handed out in creation order except for the last task, which gets 10 to show
    // that ids are printed in hexadecimal.
    const uint32_t idle = image.addTask("IDLE", 1, image.readyList(0));
    const uint32_t main = image.addTask("main", 2, image.readyList(3));
    image.addTask("Worker", 3, image.readyList(3));
    image.addTask("Hi", 4, image.readyList(4));
    image.addTask("Sleeper", 5, image.symbols["xDelayedTaskList1"]);
    image.addTask("Later", 6, image.symbols["xDelayedTaskList2"]);
    image.addTask("Paused", 7, image.symbols["xSuspendedTaskList"]);
    image.addTask("Woken", 8, image.symbols["xPendingReadyList"]);
    image.addTask("Dying", 10, image.symbols["xTasksWaitingTermination"]);
    image.setCurrent(main);
    (void)idle;
    // Ready lists go from the highest priority down, and tasks of equal priority keep their
    // insertion order: 4 from list 4, then 2 and 3 from list 3, then 1 from list 0.
    EXPECT_EQ(ids(FreeRTOS::READY_LISTS), "4,2,3,1,");
    EXPECT_EQ(ids(FreeRTOS::DELAYED_CURRENT), "5,");
    EXPECT_EQ(ids(FreeRTOS::OVERFLOW_DELAYED), "6,");
    EXPECT_EQ(ids(FreeRTOS::WAITING_TERMINATION), "A,");
    EXPECT_EQ(rtos.GetNumberOfTasks(), 9);

    // The current task is in a ready list too, but being current takes precedence and reads as
    // Stopped while the core is halted. A task awaiting termination and an unknown id both give an
    // empty text without an error.
    const struct {
        int32_t id;
        const char *text;
    } cases[] = {
        {2, "\"main\" : Stopped"},
        {3, "\"Worker\" : Ready"},
        {5, "\"Sleeper\" : Delayed"},
        {6, "\"Later\" : Delayed"},
        {7, "\"Paused\" : Suspended"},
        {8, "\"Woken\" : Pending Ready"},
        {10, ""},
        {99, ""},
    };
    for (const auto &c : cases) {
        char text[RTOS_TASK_TEXT_SIZE];
        ASSERT_EQ(rtos.GetTaskDescription(0, c.id, text), nullptr);
        EXPECT_EQ(std::string(text), c.text) << c.id;
    }
    // The same task now reads as Running: the word depends on the core's state, not on target
    // memory.
    host.halted = false;
    char text[RTOS_TASK_TEXT_SIZE];
    ASSERT_EQ(rtos.GetTaskState(0, 2, text), nullptr);
    EXPECT_STREQ(text, "Running");

    uint32_t tcb = 0;
    int list = 0;
    // The overflow list is one of the two delayed lists, found as that one first.
    ASSERT_EQ(rtos.FindTCB(&tcb, &list, 0, 6), nullptr);
    EXPECT_EQ(list, FreeRTOS::DELAYED_2);
    uint64_t current = 0;
    ASSERT_EQ(rtos.FindCurrentThread(&tcb, &current), nullptr);
    EXPECT_EQ(tcb, main);
    EXPECT_EQ(current, 2u);
}

TEST_F(FreeRTOSTest, AShortListStopsAtItsFirstOwnerAndALoopAtTheBound)
{
    connect();
    const uint32_t list = image.symbols["xSuspendedTaskList"];
    image.addTask("a", 1, list);
    const uint32_t b = image.addTask("b", 2, list);
    // Seven are announced but two are linked, so the walk must stop when it comes round to the
    // owner it began with.
    image.mem.put(list, 7); // count larger than the linked items
    EXPECT_EQ(ids(FreeRTOS::SUSPENDED), "1,2,");

    // b's next skips the end marker and points back at b itself: the walk
    // never meets the first owner again and must end at the count.
    image.mem.put(b + FreeRTOSImage::STATE_ITEM + 4, b + FreeRTOSImage::STATE_ITEM);
    // The largest count possible, so the walk's own limit is what ends it.
    image.mem.put(list, 0xFFFFFFFF);
    char text[8192] = {};
    ASSERT_EQ(rtos.FindThreadIDs(FreeRTOS::SUSPENDED, text, sizeof text), nullptr);
    // "1," appears once and "2," for the remaining steps, two characters each.
    EXPECT_EQ(std::string(text).size(), 2 + 2 * (FreeRTOS::MAX_LIST_ITEMS - 1));

    // A text too small takes whole ids only.
    char small[5] = {};
    ASSERT_EQ(rtos.FindThreadIDs(FreeRTOS::SUSPENDED, small, sizeof small), nullptr);
    EXPECT_STREQ(small, "1,2,");
}

TEST_F(FreeRTOSTest, WithoutRunningSchedulerNamesFail)
{
    connect();
    image.mem.put(image.symbols["xSchedulerRunning"], 0);
    char text[RTOS_TASK_TEXT_SIZE];
    // The inactive answer isn't cached: once the word becomes 1 below, the next call already
    // reports true.
    EXPECT_FALSE(rtos.IsSchedulerActive());
    EXPECT_STREQ(rtos.GetTaskName(0, 1, text), rtos_errors::NO_THREAD_CONTEXT);
    EXPECT_EQ(rtos.GetNumberOfTasks(), 0);
    image.mem.put(image.symbols["xSchedulerRunning"], 1);
    EXPECT_TRUE(rtos.IsSchedulerActive());
    EXPECT_TRUE(host.cache);
    // Changed behind the cache's back, to show that a positive answer is reused without reading
    // the target.
    image.mem.put(image.symbols["xSchedulerRunning"], 0);
    EXPECT_TRUE(rtos.IsSchedulerActive()) << "the cache answers until it is cleared";
}

TEST_F(FreeRTOSTest, DisableSchedulerWritesZeroOnlyForFreeRTOSInUse)
{
    connect();
    host.cache = true;
    // With this kind the call reports success but writes nothing.
    host.kind = 4;
    EXPECT_TRUE(rtos.DisableScheduler());
    EXPECT_TRUE(host.writes.empty());
    host.kind = 1;
    EXPECT_TRUE(rtos.DisableScheduler());
    // The cached "active" answer must go along with the write, or later queries would still see a
    // running scheduler.
    EXPECT_FALSE(host.cache);
    ASSERT_EQ(host.writes.size(), 1u);
    EXPECT_EQ(host.writes[0], std::make_pair(image.symbols["xSchedulerRunning"], 4u));
    EXPECT_EQ(image.mem.get(image.symbols["xSchedulerRunning"]), 0u);
    EXPECT_EQ(host.unloads, 1);
}

TEST_F(FreeRTOSTest, RemoveFromListUnlinksAsTheKernelDoes)
{
    connect();
    const uint32_t list = image.symbols["xSuspendedTaskList"];
    image.addTask("a", 1, list);
    // The middle item is the one removed, so both neighbours have to be relinked.
    const uint32_t b = image.addTask("b", 2, list);
    image.addTask("c", 3, list);
    // Takes the address of the list item, not of the control block. The list is found through the
    // item's container word at offset 16, which must be 0 afterwards.
    ASSERT_EQ(rtos.RemoveFromList(b + FreeRTOSImage::STATE_ITEM), nullptr);
    EXPECT_EQ(image.mem.get(list), 2u);
    EXPECT_EQ(image.mem.get(b + FreeRTOSImage::STATE_ITEM + 16), 0u);
    EXPECT_EQ(ids(FreeRTOS::SUSPENDED), "1,3,");
}

TEST_F(FreeRTOSTest, ListNextOwnerLeavesTheOwnerOnAReadError)
{
    connect();
    // A recognisable value that must survive, since the call has no return value to check.
    uint32_t owner = 0x1234;
    uint32_t iterator = 0x10; // outside memory
    rtos.ListNextOwner(&owner, image.symbols["xSuspendedTaskList"], &iterator);
    EXPECT_EQ(owner, 0x1234u);
}

} // namespace
