// ThreadX and Zephyr awareness on synthetic target memory.
#include "gdbserver/session/rtos/threadx_rtos.h"
#include "gdbserver/session/rtos/zephyr_rtos.h"
#include "tests/gdbserver/rtos/synthetic_memory.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

// Copies the test's addresses into the object's import list, matching by name from entry 1 on.
// Entries without a match keep their address. It has to run before the object is asked anything
// that reads the target.
void giveSymbols(IRTOS &rtos, const std::map<std::string, uint32_t> &symbols)
{
    _SymbolImportWrapper *list = rtos.GetSymbolsImportList();
    for (int e = 1; e < list->count; ++e) {
        const auto found = symbols.find(list->entries[e].name);
        if (found != symbols.end())
            list->entries[e].address = found->second;
    }
}

// Returns the thread IDs of one list as text. The list number depends on the RTOS: threads are
// found in list 3 for ThreadX and in list 2 for Zephyr.
std::string ids(IRTOS &rtos, int list)
{
    char text[512] = {};
    EXPECT_EQ(rtos.FindThreadIDs(list, text, sizeof text), nullptr);
    return text;
}

// Formats an ID the way FindThreadIDs does, upper-case hex without a prefix and with a trailing
// comma: 0x20000100 gives "20000100,".
std::string hexId(uint32_t id)
{
    char text[16];
    std::snprintf(text, sizeof text, "%X,", id);
    return text;
}

// ---- ThreadX ----

class ThreadXTest : public ::testing::Test
{
protected:
    SyntheticHost host;
    SyntheticMemory &mem = host.memory;
    ThreadXRTOS rtos{&host};
    std::map<std::string, uint32_t> symbols;
    std::vector<uint32_t> threads;

    // Reserves one zeroed word for each kernel variable. Until a test writes to them, there is no
    // current thread and the system state is 0, which counts as active.
    void SetUp() override
    {
        host.kind = RTOS_THREADX;
        for (const char *name :
             {"_tx_thread_current_ptr", "_tx_thread_execute_ptr", "_tx_thread_created_ptr", "_tx_thread_created_count",
              "_tx_thread_system_state", "_tx_thread_priority_list", "_tx_build_options"})
            symbols[name] = mem.allocate(4);
    }

    // A ring of control blocks with names and states; each saved SP points
    // at 17 words holding 0x7000 + word, word 0 the EXC_RETURN.
    void buildRing(std::initializer_list<std::pair<const char *, uint32_t>> list)
    {
        for (const auto &[name, state] : list) {
            const uint32_t tcb = mem.allocate(160);
            const uint32_t text = mem.allocate(32);
            mem.putText(text, name);
            const uint32_t sp = mem.allocate(17 * 4);
            for (uint32_t w = 0; w < 17; ++w)
                mem.put(sp + 4 * w, 0x7000 + w);
            // Replaces the pattern value in word 0, so it has to follow the loop. This EXC_RETURN
            // value stands for a basic frame without floating-point registers.
            mem.put(sp, 0xFFFFFFFD);
            // The first word of a control block has to hold this ID; another value there causes
            // the warning tested below.
            mem.put(tcb, ThreadXRTOS::THREAD_ID);
            mem.put(tcb + 8, sp);
            mem.put(tcb + 40, text);
            mem.put(tcb + 48, state);
            threads.push_back(tcb);
        }
        // The modulo closes the ring: with three threads, index 2 links back to index 0, and a
        // single thread links to itself.
        for (size_t i = 0; i < threads.size(); ++i)
            mem.put(threads[i] + 136, threads[(i + 1) % threads.size()]);
        mem.put(symbols["_tx_thread_created_ptr"], threads[0]);
        mem.put(symbols["_tx_thread_created_count"], static_cast<uint32_t>(threads.size()));
        giveSymbols(rtos, symbols);
    }
};

TEST_F(ThreadXTest, RingNamesStatesAndCurrentThread)
{
    buildRing({{"main", 0}, {"worker", 4}, {"waiter", 13}, {"odd", 99}});
    // Makes "worker" current. Its own state 4 is then hidden, and it shows as STOPPED while the
    // core is halted and as RUNNING otherwise.
    mem.put(symbols["_tx_thread_current_ptr"], threads[1]);
    // A ThreadX thread is identified by the address of its control block, so the IDs are the TCB
    // addresses in ring order.
    EXPECT_EQ(ids(rtos, 3), hexId(threads[0]) + hexId(threads[1]) + hexId(threads[2]) + hexId(threads[3]));
    EXPECT_EQ(ids(rtos, 2), "");
    EXPECT_EQ(rtos.GetNumberOfTasks(), 4);
    const std::pair<uint32_t, const char *> cases[] = {
        {threads[0], "\"main\" : TX_READY"},
        {threads[1], "\"worker\" : STOPPED"},
        {threads[2], "\"waiter\" : TX_MUTEX_SUSP"},
        {threads[3], "\"odd\" : UNKNOWN"},
    };
    for (const auto &[id, text] : cases) {
        char out[RTOS_TASK_TEXT_SIZE];
        ASSERT_EQ(rtos.GetTaskDescription(0, static_cast<int32_t>(id), out), nullptr);
        EXPECT_STREQ(out, text);
    }
    host.halted = false;
    char out[RTOS_TASK_TEXT_SIZE];
    ASSERT_EQ(rtos.GetTaskState(0, static_cast<int32_t>(threads[1]), out), nullptr);
    EXPECT_STREQ(out, "RUNNING");
    uint32_t tcb = 0;
    int list = 0;
    ASSERT_EQ(rtos.FindTCB(&tcb, &list, 0, static_cast<int32_t>(threads[2])), nullptr);
    EXPECT_EQ(tcb, threads[2]);
    EXPECT_EQ(list, 3);
    // An unknown ID is not an error here: the call succeeds and sets the TCB to 0, so callers must
    // check the result for 0.
    ASSERT_EQ(rtos.FindTCB(&tcb, &list, 0, 0x1234), nullptr);
    EXPECT_EQ(tcb, 0u);
}

TEST_F(ThreadXTest, BeforeAnyThreadRanTheFirstCreatedIsCurrent)
{
    buildRing({{"first", 0}, {"second", 0}});
    uint32_t tcb = 0;
    uint64_t id = 0;
    // The current pointer is still 0, so the answer comes from the created pointer.
    ASSERT_EQ(rtos.FindCurrentThread(&tcb, &id), nullptr);
    EXPECT_EQ(tcb, threads[0]);
    EXPECT_EQ(id, threads[0]);
    // With both pointers 0 there is nothing left to fall back on, and the call fails.
    mem.put(symbols["_tx_thread_created_ptr"], 0);
    EXPECT_STREQ(rtos.FindCurrentThread(&tcb, &id), rtos_errors::NO_THREAD_CONTEXT);
}

TEST_F(ThreadXTest, BadIdWordsWarnOncePerStopAndTheWalkGoesOn)
{
    buildRing({{"a", 0}, {"b", 0}, {"c", 0}});
    mem.put(threads[1], 0xDEADBEEF);
    rtos.TargetSuspended();
    char expected[128];
    std::snprintf(expected, sizeof expected, "Wc: Thread stored at 0x%8x does not have expected ID (0x%8x != 0x%8x)",
                  threads[1], 0xDEADBEEFu, ThreadXRTOS::THREAD_ID);
    // Compares the complete output, so a second warning during the same stop would fail the test.
    EXPECT_EQ(host.printed, expected);
    // The thread with the bad ID word stays in the list, and the walk still follows its next link
    // to "c".
    EXPECT_EQ(ids(rtos, 3), hexId(threads[0]) + hexId(threads[1]) + hexId(threads[2]));
    host.printed.clear();
    rtos.TargetSuspended();
    EXPECT_EQ(host.printed, expected) << "again at the next stop";
}

TEST_F(ThreadXTest, ALoopingRingStopsAtTheLimit)
{
    buildRing({{"a", 0}, {"b", 0}, {"c", 0}});
    // The walk ends on returning to its first thread, which cannot happen here, so MAX_THREADS has
    // to end it.
    mem.put(threads[2] + 136, threads[1]); // c -> b: never back to a
    char text[16384] = {};
    ASSERT_EQ(rtos.FindThreadIDs(3, text, sizeof text), nullptr);
    // The IDs are eight hex digits and a comma, so the expected length is MAX_THREADS times 9. The
    // buffer has to hold that much plus the terminating zero.
    EXPECT_EQ(std::string(text).size(), ThreadXRTOS::MAX_THREADS * hexId(threads[0]).size());
    rtos.TargetSuspended(); // ends too
}

TEST_F(ThreadXTest, StoredRegistersReadAndWrite)
{
    buildRing({{"run", 0}, {"stored", 0}});
    // The running thread's registers are in the CPU. Making the first thread current leaves the
    // second with a frame that can be read from memory.
    mem.put(symbols["_tx_thread_current_ptr"], threads[0]);
    host.selected = threads[1];
    const uint32_t sp = mem.get(threads[1] + 8);
    mem.put(sp + 15 * 4, 0x08000201); // pc with the Thumb bit
    mem.put(sp + 14 * 4, 0x08000301); // lr
    uint32_t all[17] = {};
    ASSERT_EQ(rtos.GetRegisterContext(threads[1], 0, 0, 16, all), nullptr);
    // Slots in the 17 words: EXC_RETURN in word 0, r4 to r11 in 1 to 8, r0 to r3 in 9 to 12, then
    // r12, lr, pc and xPSR in 13 to 16.
    for (int r = 0; r <= 3; ++r)
        EXPECT_EQ(all[r], 0x7000u + 9 + r);
    for (int r = 4; r <= 11; ++r)
        EXPECT_EQ(all[r], 0x7000u + 1 + r - 4);
    EXPECT_EQ(all[12], 0x7000u + 13);
    EXPECT_EQ(all[13], sp) << "the saved SP itself";
    // The Thumb bit is stripped from lr as well as from pc.
    EXPECT_EQ(all[14], 0x08000300u);
    EXPECT_EQ(all[15], 0x08000200u);
    EXPECT_EQ(all[16], 0x7000u + 16);
    uint32_t value = 0;
    EXPECT_STREQ(rtos.GetRegisterContext(threads[1], 0, 17, 17, &value), rtos_errors::NO_THREAD_CONTEXT);
    ASSERT_EQ(rtos.GetRegisterContext(threads[1], 0, 18, 18, &value), nullptr);
    // Register 18 gives the same saved SP as register 13, while its neighbours 17 and 19 are not
    // available.
    EXPECT_EQ(value, sp);
    EXPECT_STREQ(rtos.GetRegisterContext(threads[1], 0, 19, 19, &value), rtos_errors::NO_THREAD_CONTEXT);
    EXPECT_TRUE(rtos.HasRegisterContext(threads[1], 13));
    EXPECT_FALSE(rtos.HasRegisterContext(threads[1], 17));
    EXPECT_FALSE(rtos.HasRegisterContext(threads[0], 4)) << "the running thread";

    host.writes.clear();
    uint32_t regs[13] = {};
    for (uint32_t r = 0; r < 13; ++r)
        regs[r] = 0x100 + r;
    ASSERT_EQ(rtos.GetRegisterContext(threads[1], 1, 0, 12, regs), nullptr);
    // The flash drivers are unloaded once for the whole call, not once per block written.
    EXPECT_EQ(host.unloads, 1);
    // Blocks follow register order. r12 in word 13 lies right behind r3 in word 12, but r4 to r11
    // come between them in that order, so it gets its own write.
    ASSERT_EQ(host.writes.size(), 3u) << "r0-r3, r4-r11, r12";
    EXPECT_EQ(host.writes[0], std::make_pair(sp + 9 * 4, 16u));
    EXPECT_EQ(host.writes[1], std::make_pair(sp + 1 * 4, 32u));
    EXPECT_EQ(host.writes[2], std::make_pair(sp + 13 * 4, 4u));
    ASSERT_EQ(rtos.GetRegisterContext(threads[1], 0, 7, 7, &value), nullptr);
    EXPECT_EQ(value, 0x107u);
    uint32_t newSp = sp + 8;
    ASSERT_EQ(rtos.GetRegisterContext(threads[1], 1, 13, 13, &newSp), nullptr);
    // Writing sp changes the saved pointer in the control block at +8; no frame is moved. Later
    // reads of this thread would start at the new address.
    EXPECT_EQ(mem.get(threads[1] + 8), sp + 8);
}

TEST_F(ThreadXTest, SchedulerStateAndDisable)
{
    buildRing({{"a", 0}});
    mem.put(symbols["_tx_thread_system_state"], 3);
    char text[RTOS_TASK_TEXT_SIZE];
    // A system state other than 0 means that threads are not being scheduled, so names and
    // registers are refused as well.
    EXPECT_FALSE(rtos.IsSchedulerActive());
    EXPECT_STREQ(rtos.GetTaskName(0, static_cast<int32_t>(threads[0]), text), rtos_errors::NO_THREAD_CONTEXT);
    uint32_t value = 0;
    EXPECT_STREQ(rtos.GetRegisterContext(threads[0], 0, 0, 0, &value), rtos_errors::NO_THREAD_CONTEXT);
    mem.put(symbols["_tx_thread_system_state"], 0);
    // The inactive answer was not cached: changing the word is enough, with no TargetSuspended
    // between.
    EXPECT_TRUE(rtos.IsSchedulerActive());
    host.writes.clear();
    EXPECT_TRUE(rtos.DisableScheduler());
    EXPECT_FALSE(host.cache);
    ASSERT_EQ(host.writes.size(), 1u);
    // The marker is not 0, so the system state now counts as inactive.
    EXPECT_EQ(mem.get(symbols["_tx_thread_system_state"]), 0xF0F0F0F0u);
    EXPECT_EQ(rtos.RemoveFromList(threads[0]), nullptr);
}

// ---- Zephyr ----

class ZephyrTest : public ::testing::Test
{
protected:
    SyntheticHost host;
    SyntheticMemory &mem = host.memory;
    ZephyrRTOS rtos{&host};
    std::map<std::string, uint32_t> symbols;
    std::vector<uint32_t> threads;
    // Offsets: current at 8, list head at 44 in _kernel; next at 100, state
    // byte at 13, saved PSP at 72 (r4-r11 at 40..71), name at 120, FP area
    // at 200 when present.
    uint32_t table[13] = {1, 8, 44, 0xFFFFFFFF, 100, 13, 0, 0, 72, 120, 0, 0xFFFFFFFF, 0};

    void build(bool fp, std::initializer_list<std::pair<const char *, uint8_t>> list)
    {
        host.kind = RTOS_ZEPHYR;
        if (fp)
            table[11] = 200;
        symbols["_kernel"] = mem.allocate(64);
        // 13 words of 4 bytes.
        symbols["_kernel_thread_info_offsets"] = mem.allocate(52);
        for (int w = 0; w < 13; ++w)
            mem.put(symbols["_kernel_thread_info_offsets"] + 4 * w, table[w]);
        symbols["_kernel_thread_info_num_offsets"] = mem.allocate(4);
        symbols["_kernel_thread_info_size_t_size"] = mem.allocate(4);
        symbols["z_sys_post_kernel"] = mem.allocate(4);
        // A value other than 0 marks the kernel as up; DisableScheduler works on this variable.
        mem.put(symbols["z_sys_post_kernel"], 1);
        for (const auto &[name, state] : list) {
            const uint32_t thread = mem.allocate(260);
            mem.putText(thread + 120, name);
            // The state is a single byte at an odd offset. put would write four bytes and
            // overwrite the three after it.
            mem.bytes[thread + 13 - mem.base] = state;
            // r4 to r11 are kept in the thread structure, not on its stack. They get 0x4400 + r
            // and stack words get 0x8800 + w, so a value shows which of the two places it came
            // from.
            for (uint32_t r = 4; r <= 11; ++r)
                mem.put(thread + 40 + 4 * (r - 4), 0x4400 + r);
            // Room for the larger frame. A basic frame uses the first 8 words; with an FP area,
            // registers are also read from words 8 to 24.
            const uint32_t psp = mem.allocate(25 * 4);
            for (uint32_t w = 0; w < 25; ++w)
                mem.put(psp + 4 * w, 0x8800 + w);
            mem.put(thread + 72, psp);
            threads.push_back(thread);
        }
        // The list is open, unlike the ThreadX ring: the last thread's next word stays 0 and ends
        // the walk.
        for (size_t i = 0; i + 1 < threads.size(); ++i)
            mem.put(threads[i] + 100, threads[i + 1]);
        mem.put(symbols["_kernel"] + 44, threads[0]);
        giveSymbols(rtos, symbols);
    }
};

TEST_F(ZephyrTest, TheOffsetTableIsReadFirst)
{
    build(false, {{"main", 0}});
    // Before the first query of the target an offset reads as 0xFFFFFFFF, although the table
    // already holds 1 for the version. IsSchedulerActive loads the table.
    EXPECT_EQ(rtos.offset(ZephyrRTOS::VERSION), 0xFFFFFFFFu);
    EXPECT_TRUE(rtos.IsSchedulerActive());
    EXPECT_EQ(rtos.offset(ZephyrRTOS::KERNEL_THREADS), 44u);
    // Read once: a later change in the target is not seen.
    mem.put(symbols["_kernel_thread_info_offsets"] + 8, 48);
    // Even a stop, which refreshes other data, does not reload the offsets.
    rtos.TargetSuspended();
    EXPECT_EQ(rtos.offset(ZephyrRTOS::KERNEL_THREADS), 44u);
}

TEST_F(ZephyrTest, ThreadsNamesAndStates)
{
    build(false, {{"main", 0}, {"blinky", 2}, {"sleepy", 16}, {"odd", 18}});
    mem.put(symbols["_kernel"] + 8, threads[0]);
    EXPECT_TRUE(rtos.IsSchedulerActive());
    EXPECT_EQ(ids(rtos, 2), hexId(threads[0]) + hexId(threads[1]) + hexId(threads[2]) + hexId(threads[3]));
    EXPECT_EQ(rtos.GetNumberOfTasks(), 4);
    const std::pair<uint32_t, const char *> cases[] = {
        {threads[0], "\"main\" : Stopped"},
        {threads[1], "\"blinky\" : Pending"},
        {threads[2], "\"sleepy\" : Suspended"},
        {threads[3], "\"odd\" : Unknown"},
    };
    for (const auto &[id, text] : cases) {
        // threads[0] has state 0 but is current, hence "Stopped"; below, the same state gives
        // "Unknown" once another thread is current.
        char out[RTOS_TASK_TEXT_SIZE];
        ASSERT_EQ(rtos.GetTaskDescription(0, static_cast<int32_t>(id), out), nullptr);
        EXPECT_STREQ(out, text);
    }
    // A ready thread (state 0) that is not running.
    mem.put(symbols["_kernel"] + 8, threads[1]);
    char out[RTOS_TASK_TEXT_SIZE];
    ASSERT_EQ(rtos.GetTaskState(0, static_cast<int32_t>(threads[0]), out), nullptr);
    EXPECT_STREQ(out, "Unknown");
    // Without a current pointer the list head is current.
    mem.put(symbols["_kernel"] + 8, 0);
    uint64_t id = 0;
    ASSERT_EQ(rtos.FindCurrentThread(nullptr, &id), nullptr);
    EXPECT_EQ(id, threads[0]);
}

TEST_F(ZephyrTest, RegistersOfABasicFrame)
{
    build(false, {{"main", 0}, {"other", 2}});
    mem.put(symbols["_kernel"] + 8, threads[0]);
    host.selected = threads[1];
    const uint32_t psp = mem.get(threads[1] + 72);
    uint32_t all[17] = {};
    ASSERT_EQ(rtos.GetRegisterContext(threads[1], 0, 0, 16, all), nullptr);
    // r0 to r3, r12, lr, pc and xPSR are words 0 to 7 at the saved PSP, the order in which the
    // core stacks them on an exception.
    for (int r = 0; r <= 3; ++r)
        EXPECT_EQ(all[r], 0x8800u + r);
    for (int r = 4; r <= 11; ++r)
        EXPECT_EQ(all[r], 0x4400u + r);
    EXPECT_EQ(all[12], 0x8804u);
    // Unlike the ThreadX object, this one reports sp as it will be once the basic frame is popped:
    // 8 words, or 32 bytes, above the saved PSP.
    EXPECT_EQ(all[13], psp + 32);
    // lr keeps bit 0 here; nothing is masked as it is for ThreadX.
    EXPECT_EQ(all[14], 0x8805u);
    EXPECT_EQ(all[15], 0x8806u);
    EXPECT_EQ(all[16], 0x8807u);
    uint32_t value = 0;
    EXPECT_STREQ(rtos.GetRegisterContext(threads[1], 0, 17, 17, &value), rtos_errors::NO_THREAD_CONTEXT);
    // Register 50 needs an FP area, so it is refused here but can be read in the floating-point
    // test.
    EXPECT_STREQ(rtos.GetRegisterContext(threads[1], 0, 50, 50, &value), rtos_errors::NO_THREAD_CONTEXT);
    EXPECT_TRUE(rtos.HasRegisterContext(threads[1], 4));
    EXPECT_TRUE(rtos.HasRegisterContext(threads[1], 13));
    EXPECT_FALSE(rtos.HasRegisterContext(threads[1], 17));
    EXPECT_FALSE(rtos.HasRegisterContext(threads[1], 50));
    EXPECT_FALSE(rtos.HasRegisterContext(threads[0], 4)) << "running";

    host.writes.clear();
    uint32_t regs[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    ASSERT_EQ(rtos.GetRegisterContext(threads[1], 1, 4, 11, regs), nullptr);
    ASSERT_EQ(host.writes.size(), 1u);
    // r4 to r11 go out as one block of 32 bytes into the thread structure at +40, leaving the
    // stack alone.
    EXPECT_EQ(host.writes[0], std::make_pair(threads[1] + 40, 32u));
    uint32_t sp = psp + 32 + 16;
    ASSERT_EQ(rtos.GetRegisterContext(threads[1], 1, 13, 13, &sp), nullptr);
    // Writing sp takes the frame size off again: psp + 48 - 32 = psp + 16 is stored.
    EXPECT_EQ(mem.get(threads[1] + 72), psp + 16);
}

TEST_F(ZephyrTest, RegistersOfAFloatingPointFrame)
{
    build(true, {{"main", 0}, {"other", 2}});
    // Keeps threads[0] current so that threads[1] is read from its saved frame.
    mem.put(symbols["_kernel"] + 8, threads[0]);
    const uint32_t psp = mem.get(threads[1] + 72);
    uint32_t value = 0;
    ASSERT_EQ(rtos.GetRegisterContext(threads[1], 0, 13, 13, &value), nullptr);
    EXPECT_EQ(value, psp + 100);
    ASSERT_EQ(rtos.GetRegisterContext(threads[1], 0, 50, 50, &value), nullptr);
    // Registers 50 to 65 follow the basic frame: 50 is word 8 and 65 is word 8 + 15 = 23. Register
    // 82 comes next in word 24.
    EXPECT_EQ(value, 0x8808u);
    ASSERT_EQ(rtos.GetRegisterContext(threads[1], 0, 65, 65, &value), nullptr);
    EXPECT_EQ(value, 0x8800u + 23);
    ASSERT_EQ(rtos.GetRegisterContext(threads[1], 0, 82, 82, &value), nullptr);
    EXPECT_EQ(value, 0x8800u + 24);
    EXPECT_STREQ(rtos.GetRegisterContext(threads[1], 0, 66, 66, &value), rtos_errors::NO_THREAD_CONTEXT);
    EXPECT_TRUE(rtos.HasRegisterContext(threads[1], 50));
    // The outputs start with the opposite of the expected values, so the checks below prove that
    // the call sets them.
    bool extended = false, hasExc = true;
    uint32_t exc = 1;
    const signed char *layout = nullptr;
    ASSERT_TRUE(rtos.GetStackFormat(threads[1], psp, &extended, &hasExc, &exc, &layout));
    EXPECT_TRUE(extended);
    EXPECT_FALSE(hasExc);
    EXPECT_EQ(exc, 0u);
}

TEST_F(ZephyrTest, ALoopingListStopsAndDisableWritesOneByte)
{
    build(false, {{"a", 0}, {"b", 0}, {"c", 0}});
    // Zephyr gives no thread count to compare with, so a list that never reaches 0 is cut off at
    // MAX_THREADS, and that limit is also the number reported.
    mem.put(threads[2] + 100, threads[1]);
    EXPECT_EQ(rtos.GetNumberOfTasks(), static_cast<int>(ZephyrRTOS::MAX_THREADS));
    EXPECT_TRUE(rtos.IsSchedulerActive());
    host.writes.clear();
    EXPECT_TRUE(rtos.DisableScheduler());
    ASSERT_EQ(host.writes.size(), 1u);
    // One byte is written although build reserved a word, so bytes behind the flag are left alone.
    EXPECT_EQ(host.writes[0], std::make_pair(symbols["z_sys_post_kernel"], 1u));
    // The change shows at once, without a stop in between.
    EXPECT_FALSE(rtos.IsSchedulerActive());
}

} // namespace
