// Kvr awareness on synthetic target memory: the TD queue with default
// offsets, the version lines, per-stop caches, the system task and the
// saved-frame registers.
#include "gdbserver/session/rtos/kvr_rtos.h"
#include "tests/gdbserver/rtos/synthetic_memory.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

// Fixture for the KVR tests. A test calls build to lay out a kernel in synthetic memory, may then
// patch single words through mem, and asks rtos what it makes of them. Because RTOS answers are
// cached, a patch made after the first query may need TargetSuspended before it shows.
class KvrTest : public ::testing::Test
{
protected:
    SyntheticHost host;
    // host must be declared before mem and rtos: members are initialised in declaration order, and
    // both refer to it.
    SyntheticMemory &mem = host.memory;
    KvrRTOS rtos{&host};
    std::map<std::string, uint32_t> symbols;
    uint32_t kd = 0, queue = 0;
    // TD addresses in creation order. build appends to this vector, so a test that builds again
    // and indexes from 0 has to clear it first.
    std::vector<uint32_t> tds;

    // Kernel data with default offsets (TD list at 324 or 332), tasks linked
    // through the queue element at TD + 116.
    void build(uint32_t version, std::initializer_list<std::pair<const char *, uint32_t>> tasks)
    {
        host.kind = RTOS_KVR;
        symbols["_kvr_version_number"] = mem.allocate(4);
        // The version is stored in the variable itself, one byte per part: 0x04020100 is printed
        // as v4.2.1.
        mem.put(symbols["_kvr_version_number"], version);
        const uint32_t vendorText = mem.allocate(16);
        mem.putText(vendorText, "Acme");
        symbols["_kvr_vendor"] = mem.allocate(4);
        // The vendor symbol is the address of a pointer, not of the text, so reaching "Acme" takes
        // two reads. _kvr_kernel_data is likewise a pointer variable that leads to kd.
        mem.put(symbols["_kvr_vendor"], vendorText);
        symbols["_kvr_kernel_data"] = mem.allocate(4);
        symbols["KVR_init_struct"] = mem.allocate(4);
        kd = mem.allocate(400);
        mem.put(symbols["_kvr_kernel_data"], kd);
        // The list head moves with the version: 0x04020100 lies below the limit and gives kd +
        // 324, while 0x05020000 equals it and gives kd + 332.
        queue = kd + (version < 0x5020000 ? 324 : 332);
        // An empty queue points to itself in both link words, forward at +0 and back at +4. With
        // no tasks, the loop below leaves it that way.
        mem.put(queue, queue);
        mem.put(queue + 4, queue);
        mem.put(kd + 80 + 12, KvrRTOS::SYSTEM_TASK_ID); // the embedded system TD
        uint32_t previous = queue;
        uint32_t id = 0x10001;
        for (const auto &[name, state] : tasks) {
            const uint32_t td = mem.allocate(128);
            const uint32_t templ = mem.allocate(32);
            const uint32_t text = mem.allocate(32);
            mem.putText(text, name);
            // A TD has no name of its own: TD + 112 points to the template, whose word at +16
            // points to the text.
            mem.put(templ + 16, text);
            mem.put(td + 8, state);
            mem.put(td + 12, id++);
            mem.put(td + 112, templ);
            // A saved frame of 38 words, word w holding 0x9900 + w, so a value read back tells
            // which slot it came from: 0x990B can only be word 11.
            const uint32_t sp = mem.allocate(38 * 4);
            for (uint32_t w = 0; w < 38; ++w)
                mem.put(sp + 4 * w, 0x9900 + w);
            mem.put(td + 20, sp);
            // Links hold the address of the queue element, not of the TD, so a walker has to
            // subtract 116 to get back to the TD.
            mem.put(previous, td + 116);
            mem.put(td + 116 + 4, previous);
            previous = td + 116;
            tds.push_back(td);
        }
        // The last forward link returns to the head, which is how a walk recognises the end of the
        // list.
        mem.put(previous, queue);
        // The task count sits right behind the two link words. It bounds the walk when the links
        // do not lead back to the head.
        mem.put(queue + 8, static_cast<uint32_t>(tds.size()));
        // The first task built becomes the active one, so tests read saved registers from tds[1]
        // instead.
        if (!tds.empty())
            mem.put(kd + 28, tds[0]);
        _SymbolImportWrapper *list = rtos.GetSymbolsImportList();
        // Entry 0 is skipped. A name that build did not define, such as _kvr_debug_config, keeps
        // the address it had, which leads to the "not found" lines.
        for (int e = 1; e < list->count; ++e)
            if (symbols.count(list->entries[e].name))
                list->entries[e].address = symbols[list->entries[e].name];
    }
    std::string ids()
    {
        // The zeroed buffer makes an untouched result read as an empty string, so "no threads" can
        // be compared with "".
        char text[1100] = {};
        EXPECT_EQ(rtos.FindThreadIDs(3, text, sizeof text), nullptr);
        return text;
    }
    std::string description(uint32_t id)
    {
        char text[RTOS_TASK_TEXT_SIZE];
        // IDs are passed as signed values. The system task's 0x80000000 becomes negative here but
        // keeps its bits.
        EXPECT_EQ(rtos.GetTaskDescription(0, static_cast<int32_t>(id), text), nullptr);
        return text;
    }
};

TEST_F(KvrTest, AssumptionLinesOnceWithTheTdListOfTheVersion)
{
    const struct {
        uint32_t version;
        // The expected texts are the two list offsets in hex: 324 is 0x144 and 332 is 0x14c.
        const char *tdList;
    } cases[] = {{0x04020100, "TD_LIST     == 0x144\n"}, {0x05020000, "TD_LIST     == 0x14c\n"}};
    build(0x04020100, {{"main", 2}});
    EXPECT_TRUE(rtos.IsSchedulerActive());
    rtos.TargetSuspended();
    const std::string printed = host.printed;
    EXPECT_NE(printed.find("Wc: KVR RTOS v4.2.1 (vendor: Acme)\n"), std::string::npos) << printed;
    EXPECT_NE(printed.find("Wc: \"_kvr_debug_config\" not found. Assumptions on kernel data structures:\n"),
              std::string::npos);
    EXPECT_NE(printed.find("Wc: => struct kernel_data_struct *_kvr_kernel_data     =  (void *)0xffffffffUL;\n"),
              std::string::npos);
    EXPECT_NE(printed.find(cases[0].tdList), std::string::npos) << printed;
    EXPECT_NE(printed.find("Wc: => &((struct task_template_struct *) 0)->TASK_NAME == 0x10\n"), std::string::npos);
    // Looks for a second banner after the first. Both IsSchedulerActive and TargetSuspended have
    // run by now, and together they may print it one time.
    EXPECT_EQ(printed.find("KVR RTOS", printed.find("KVR RTOS") + 1), std::string::npos) << "once";

    // A second object on a newer kernel: the list moves to 332.
    host.printed.clear();
    // The cache flag belongs to the host and outlives an RTOS object. Left set, it would let the
    // new object rely on what the old one found.
    host.cache = false;
    KvrRTOS newer(&host);
    build(0x05020000, {{"main", 2}});
    _SymbolImportWrapper *list = newer.GetSymbolsImportList();
    // build filled the import list of rtos, not of this object. The map's operator[] yields 0 for
    // an undefined name, so that entry gets address 0.
    for (int e = 1; e < list->count; ++e)
        list->entries[e].address = symbols[list->entries[e].name];
    EXPECT_TRUE(newer.IsSchedulerActive());
    EXPECT_NE(host.printed.find(cases[1].tdList), std::string::npos) << host.printed;
    EXPECT_EQ(newer.GetOffsetInStruct(KvrRTOS::KD_TD_LIST), 332u);
}

TEST_F(KvrTest, NotStartedKernelIsInactiveWithoutThreads)
{
    build(0x04020100, {{"main", 2}});
    // 0xFFFFFFFF in the pointer variable means that the kernel has not started. It has to be
    // written after build, which stores kd there.
    mem.put(symbols["_kvr_kernel_data"], 0xFFFFFFFF);
    rtos.TargetSuspended();
    EXPECT_FALSE(rtos.IsSchedulerActive());
    // An inactive kernel lists no threads without reporting an error, whereas asking for the
    // current thread does fail.
    EXPECT_EQ(ids(), "");
    uint64_t id = 0;
    EXPECT_STREQ(rtos.FindCurrentThread(nullptr, &id), rtos_errors::NO_THREAD_CONTEXT);
}

TEST_F(KvrTest, TasksStatesAndTheSystemTask)
{
    build(0x04020100, {{"main", 2}, {"rx", 4}, {"sem", 33}, {"odd", 0x51}});
    EXPECT_TRUE(rtos.IsSchedulerActive());
    EXPECT_EQ(ids(), "10001,10002,10003,10004,");
    // "main" is the active task, so it shows as STOPPED at a halted core whatever its state word
    // says.
    EXPECT_EQ(description(0x10001), "\"main\" : STOPPED");
    EXPECT_EQ(description(0x10002), "\"rx\" : RCV_SPECIFIC_BLOCKED");
    EXPECT_EQ(description(0x10003), "\"sem\" : SEM_BLOCKED");
    // Bit 0 is dropped before the state is named, so 0x51 is reported as 0x50.
    EXPECT_EQ(description(0x10004), "\"odd\" : UNKNOWN [0x50]");

    // The states and the list are cached until the next stop.
    mem.put(tds[1] + 8, 8);
    EXPECT_EQ(description(0x10002), "\"rx\" : RCV_SPECIFIC_BLOCKED");
    rtos.TargetSuspended();
    EXPECT_EQ(description(0x10002), "\"rx\" : DYING");

    // The system task runs: it is listed last though not in the TD list.
    mem.put(kd + 28, kd + 80);
    rtos.TargetSuspended();
    EXPECT_TRUE(rtos.IsSchedulerActive()) << "the cache from before";
    EXPECT_EQ(ids(), "10001,10002,10003,10004,80000000,");
    EXPECT_EQ(description(KvrRTOS::SYSTEM_TASK_ID), "\"SYSTEM_TASK\" : STOPPED");
}

TEST_F(KvrTest, ALoopingListStopsAtTheTaskCount)
{
    build(0x04020100, {{"a", 2}, {"b", 2}, {"c", 2}});
    // A walk that waits for the head would circle between b and c forever. The count of 3 ends it
    // after each task was seen once.
    mem.put(tds[2] + 116, tds[1] + 116); // c -> b, never back to the queue
    EXPECT_TRUE(rtos.IsSchedulerActive());
    EXPECT_EQ(ids(), "10001,10002,10003,");
    uint32_t td = 0;
    // Searching for an ID that is not there forces the full walk, the case in which a loop would
    // hang.
    EXPECT_STREQ(rtos.FindTCBInList(&td, 3, 0, 0x777), rtos_errors::NO_THREAD_CONTEXT);
    // With a garbage count the bound itself is useless, so MAX_TASKS takes over. The stop that
    // follows is needed to drop the count cached earlier.
    mem.put(queue + 8, 0xFFFFFFFF);
    rtos.TargetSuspended();
    EXPECT_EQ(rtos.GetNumberOfTasks(), static_cast<int>(KvrRTOS::MAX_TASKS));
    EXPECT_STREQ(rtos.FindTCBInList(&td, 3, 0, 0x777), rtos_errors::NO_THREAD_CONTEXT);
}

TEST_F(KvrTest, RegistersOfAStoredTaskOnCortexM4)
{
    host.cpuPart = 0xC24;
    build(0x04020100, {{"main", 2}, {"other", 4}});
    host.selected = 0x10002;
    const uint32_t sp = mem.get(tds[1] + 20);
    mem.put(sp + 4, 0x40); // BASEPRI word
    // Word 17 is the pc slot on this core. The stored value has the Thumb bit set, and the read
    // below returns it cleared.
    mem.put(sp + 17 * 4, 0x08000401);
    uint32_t all[17] = {};
    ASSERT_EQ(rtos.GetRegisterContext(tds[1], 0, 0, 16, all), nullptr);
    for (int r = 0; r <= 3; ++r)
        EXPECT_EQ(all[r], 0x9900u + 11 + r);
    // r4 to r11 lie in words 2 to 9, below r0 to r3 in words 11 to 14; r7, for example, reads
    // 0x9905.
    for (int r = 4; r <= 11; ++r)
        EXPECT_EQ(all[r], 0x9900u + 2 + r - 4);
    EXPECT_EQ(all[12], 0x9900u + 15);
    EXPECT_EQ(all[13], sp);
    EXPECT_EQ(all[15], 0x08000400u);
    EXPECT_EQ(all[16], 0x9900u + 18);
    uint32_t value = 0;
    ASSERT_EQ(rtos.GetRegisterContext(tds[1], 0, 20, 20, &value), nullptr);
    // Register 20 packs the stored 0x40 into its second byte, 0x40 << 8 = 0x4000, while register
    // 37 returns the same word unshifted.
    EXPECT_EQ(value, 0x4000u) << "BASEPRI in bits 8-15";
    ASSERT_EQ(rtos.GetRegisterContext(tds[1], 0, 37, 37, &value), nullptr);
    EXPECT_EQ(value, 0x40u);
    EXPECT_STREQ(rtos.GetRegisterContext(tds[1], 0, 36, 36, &value), rtos_errors::NO_THREAD_CONTEXT);
    EXPECT_STREQ(rtos.GetRegisterContext(tds[1], 0, 17, 17, &value), rtos_errors::NO_THREAD_CONTEXT);
    EXPECT_FALSE(rtos.HasRegisterContext(tds[1], 17));
    EXPECT_TRUE(rtos.HasRegisterContext(tds[1], 20));
    // The active task's registers are in the CPU, so its old frame in memory must not be offered.
    EXPECT_FALSE(rtos.HasRegisterContext(tds[0], 4)) << "running";

    host.writes.clear();
    uint32_t pc = 0x08000500;
    ASSERT_EQ(rtos.GetRegisterContext(tds[1], 1, 15, 15, &pc), nullptr);
    EXPECT_EQ(mem.get(sp + 17 * 4), 0x08000501u) << "stored with the Thumb bit";
    uint32_t special = 0x2000;
    ASSERT_EQ(rtos.GetRegisterContext(tds[1], 1, 20, 20, &special), nullptr);
    // The reverse of the read: 0x2000 >> 8 = 0x20 goes into the BASEPRI word.
    EXPECT_EQ(mem.get(sp + 4), 0x20u);
    uint32_t regs[4] = {1, 2, 3, 4};
    host.writes.clear();
    ASSERT_EQ(rtos.GetRegisterContext(tds[1], 1, 0, 3, regs), nullptr);
    // r0 to r3 are neighbours in the frame, words 11 to 14, so they go out as one block of 16
    // bytes at sp + 44.
    ASSERT_EQ(host.writes.size(), 1u);
    EXPECT_EQ(host.writes[0], std::make_pair(sp + 11 * 4, 16u));
}

// Where each core keeps r0-r12, lr, pc and xPSR in the 38-word frame.
TEST_F(KvrTest, EveryRegistersSlotPerCoreLayout)
{
    const struct {
        uint32_t part;
        // Word numbers within the frame. For 0xC60, r4 to r11 are words 1 to 8, r0 to r3 words 9
        // to 12, r12 word 13, and lr, pc and xPSR words 14 to 16.
        int r4, r0, r12; // lr, pc and xPSR follow r12
    } layouts[] = {{0xC60, 1, 9, 13}, {0xC24, 2, 11, 15}, {0xC27, 2, 11, 15}, {0xC23, 0, 8, 12}};
    for (const auto &layout : layouts) {
        SCOPED_TRACE(layout.part);
        host.cpuPart = layout.part;
        host.cache = false;
        KvrRTOS fresh(&host);
        // Without this, tds[1] would still be the task of the previous layout.
        tds.clear();
        build(0x04020100, {{"main", 2}, {"other", 4}});
        _SymbolImportWrapper *list = fresh.GetSymbolsImportList();
        for (int e = 1; e < list->count; ++e)
            list->entries[e].address = symbols.count(list->entries[e].name) ? symbols[list->entries[e].name] : 0;
        host.selected = 0x10002;
        uint32_t all[17] = {};
        ASSERT_EQ(fresh.GetRegisterContext(tds[1], 0, 0, 16, all), nullptr);
        for (int r = 0; r <= 3; ++r)
            EXPECT_EQ(all[r], 0x9900u + uint32_t(layout.r0 + r)) << "r" << r;
        for (int r = 4; r <= 11; ++r)
            EXPECT_EQ(all[r], 0x9900u + uint32_t(layout.r4 + r - 4)) << "r" << r;
        EXPECT_EQ(all[12], 0x9900u + uint32_t(layout.r12));
        EXPECT_EQ(all[13], mem.get(tds[1] + 20)) << "sp is the saved stack pointer";
        EXPECT_EQ(all[14], (0x9900u + uint32_t(layout.r12 + 1)) & ~1u) << "lr";
        // Bit 0 is masked in the expectation because slot values can be odd: on 0xC24 the pc is
        // word 17, holding 0x9911, and reads as 0x9910.
        EXPECT_EQ(all[15], (0x9900u + uint32_t(layout.r12 + 2)) & ~1u) << "pc";
        EXPECT_EQ(all[16], 0x9900u + uint32_t(layout.r12 + 3)) << "xPSR";
    }
}

TEST_F(KvrTest, DisableSchedulerWritesOnlyTheKernelDataVariable)
{
    build(0x04020100, {{"main", 2}});
    EXPECT_TRUE(rtos.IsSchedulerActive());
    host.writes.clear();
    // The return value is false although the write succeeds; the ThreadX and Zephyr objects return
    // true here.
    EXPECT_FALSE(rtos.DisableScheduler());
    ASSERT_EQ(host.writes.size(), 1u);
    EXPECT_EQ(host.writes[0], std::make_pair(symbols["_kvr_kernel_data"], 4u));
    // The same value that NotStartedKernelIsInactiveWithoutThreads uses for a kernel that has not
    // started. kd and the task list stay as they were.
    EXPECT_EQ(mem.get(symbols["_kvr_kernel_data"]), 0xFFFFFFFFu);
    EXPECT_FALSE(host.cache);
}

} // namespace
