// Thread and symbol packets through the packet server, over FreeRTOS
// structures in the fake target's memory.
#include "gdbserver/session/gdb/gdb_sp_rem.h"
#include "tests/gdbserver/gdb/fake_target.h"
#include "tests/gdbserver/gdb/packet_text.h"
#include "tests/gdbserver/rtos/freertos_image.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The server's links are plain functions with no fixture pointer in use, so what they capture
// lives at file scope and must be cleared between tests.
std::vector<std::string> sent;
std::string logText;

bool record(void *, const char *data, unsigned length)
{
    sent.emplace_back(data, length);
    return true;
}

void output(FILE *, const char *text)
{
    logText += text;
}

// Iterating as unsigned char keeps bytes from 0x80 up from being sign-extended, which would print
// more than two digits.
std::string hex(const std::string &text)
{
    std::string out;
    char digits[3];
    for (unsigned char c : text) {
        std::snprintf(digits, sizeof digits, "%02x", c);
        out += digits;
    }
    return out;
}

// Expects hex text: std::stoi throws on a pair such as "OK", so a plain reply must not be passed
// here. An odd last digit is dropped.
std::string unhex(const std::string &text)
{
    std::string out;
    for (size_t i = 0; i + 1 < text.size(); i += 2)
        out += static_cast<char>(std::stoi(text.substr(i, 2), nullptr, 16));
    return out;
}

// Tasks are built in `memory` through `image` and become visible to the server when copied into
// the target. `memory` is declared before `image` because members are initialised in that order
// and `image` is constructed from it.
class ThreadPacketsTest : public ::testing::Test
{
protected:
    FakeTarget target;
    Gdb_sp_rem server{GdbServerLinks{&record, nullptr, &output}};
    SyntheticMemory memory;
    FreeRTOSImage image{memory};
    uint32_t mainTcb = 0, workerTcb = 0, workerSp = 0;

    void SetUp() override
    {
        sent.clear();
        logText.clear();
        server.MsgRegisterChipSupp(&target);
        server.MsgSetDebugLevel(4);
        // Gives the target zeroed memory of the same size as the synthetic one, so a test that
        // loads no tasks reads zeros.
        target.memory.assign(memory.bytes.size(), 0);
    }

    // Builds one task in each kind of list, numbered 1 to 6; those numbers are the thread ids the
    // tests expect. The worker is given a prepared stack, which the register tests read. Nothing
    // reaches the target until load() runs.
    void buildTasks()
    {
        mainTcb = image.addTask("main", 1, image.readyList(2));
        workerSp = image.stack(60, 8, 0xFFFFFFFD);
        workerTcb = image.addTask("Worker", 2, image.readyList(2), workerSp);
        image.addTask("IDLE", 3, image.readyList(0));
        image.addTask("Sleeper", 4, image.symbols["xDelayedTaskList1"]);
        image.addTask("Paused", 5, image.symbols["xSuspendedTaskList"]);
        image.addTask("Woken", 6, image.symbols["xPendingReadyList"]);
        image.setCurrent(mainTcb);
    }

    // Copies a snapshot. After a later change to the image, such as setCurrent, it has to be
    // called again.
    void load() { target.memory = memory.bytes; }

    // Sends one packet and gives the reply's body ("E22", "OK", ...).
    std::string ask(const std::string &body)
    {
        sent.clear();
        std::string bytes = packet(body);
        std::vector<char> buffer(bytes.begin(), bytes.end());
        // The terminator is added to the buffer but left out of `length`, which counts packet
        // bytes alone.
        buffer.push_back('\0');
        auto length = static_cast<unsigned>(bytes.size());
        server.MsgProcessCmd(buffer.data(), &length);
        std::string all;
        // A reply may be spread over several sends, so they are joined before the frame is
        // searched for.
        for (const auto &s : sent)
            all += s;
        const size_t dollar = all.find('$');
        const size_t hash = all.rfind('#');
        if (dollar == std::string::npos || hash == std::string::npos || hash < dollar)
            return "<none>";
        // Strips the framing and checksum: in "$OK#9a" the dollar is at 0 and the hash at 3,
        // leaving two characters.
        return all.substr(dollar + 1, hash - dollar - 1);
    }

    // Runs the qSymbol dialogue, answering from `symbols`; gives the names asked.
    std::vector<std::string> lookUp(const std::map<std::string, uint32_t> &symbols)
    {
        // Each reply names the next symbol in hex after the 8 characters of "qSymbol:", and the
        // answer to it prompts the following one. The loop ends at the first reply of another
        // form, which must be "OK".
        std::vector<std::string> asked;
        std::string answer = ask("qSymbol::");
        while (answer.rfind("qSymbol:", 0) == 0) {
            const std::string name = unhex(answer.substr(8));
            asked.push_back(name);
            const auto found = symbols.find(name);
            // Stays empty for an unknown name, giving "qSymbol::<name>", the protocol's way to say
            // that the symbol has no value.
            char value[16] = {};
            if (found != symbols.end())
                std::snprintf(value, sizeof value, "%x", found->second);
            answer = ask("qSymbol:" + std::string(value) + ":" + hex(name));
        }
        EXPECT_EQ(answer, "OK");
        return asked;
    }

    // Threads are reported once GDB has started the image from a known entry point.
    void startedFromEntryPoint()
    {
        // Sets the server's state directly instead of downloading and continuing. Both fields
        // matter: with the run flag alone the tasks stay hidden, as
        // TasksAreThreadsOnlyOnceTheImageStartedFromItsEntryPoint checks.
        server.load.entryPoint = 0x101;
        server.execution.hasRunSinceConnect = true;
    }
    void startRtos()
    {
        // The tasks must be built before load() copies them, and the copy is in place before the
        // symbols point the server at it.
        buildTasks();
        load();
        lookUp(image.symbols);
        startedFromEntryPoint();
    }
};

TEST_F(ThreadPacketsTest, WithoutSymbolsThereIsOneThread)
{
    const std::vector<std::string> asked = lookUp({});
    // The order is asserted as well as the names. With no symbol answered, the server still works
    // through the names of every group before it says "OK".
    const std::vector<std::string> expected = {"pxReadyTasksLists",
                                               "xPendingReadyList",
                                               "xSuspendedTaskList",
                                               "xDelayedTaskList1",
                                               "xDelayedTaskList2",
                                               "pxDelayedTaskList",
                                               "pxOverflowDelayedTaskList",
                                               "xTasksWaitingTermination",
                                               "xSchedulerRunning",
                                               "uxCurrentNumberOfTasks",
                                               "pxCurrentTCB",
                                               "FreeRTOSDebugConfig",
                                               "portArch_Name",
                                               "_tx_thread_current_ptr",
                                               "_tx_thread_execute_ptr",
                                               "_tx_thread_created_ptr",
                                               "_tx_thread_created_count",
                                               "_tx_thread_system_state",
                                               "_tx_thread_priority_list",
                                               "_tx_build_options",
                                               "_kernel",
                                               "_kernel_thread_info_offsets",
                                               "_kernel_thread_info_num_offsets",
                                               "_kernel_thread_info_size_t_size",
                                               "z_sys_post_kernel",
                                               "_kvr_version_number",
                                               "_kvr_vendor",
                                               "_kvr_kernel_data",
                                               "KVR_init_struct",
                                               "_kvr_debug_config"};
    EXPECT_EQ(asked, expected);
    EXPECT_EQ(server.rtos.kind, 0);
    EXPECT_EQ(ask("qSymbol::"), "OK") << "the lookup runs once";
    EXPECT_EQ(logText.find("Wc:"), std::string::npos) << logText;
    server.execution.hasRunSinceConnect = true;
    EXPECT_EQ(ask("qfThreadInfo"), "m1");
    EXPECT_EQ(ask("qsThreadInfo"), "l");
    EXPECT_EQ(ask("qC"), "QC1");
    EXPECT_EQ(ask("T1"), "OK");
    EXPECT_EQ(ask("T2"), "E22");
    // Without an RTOS, selecting an unknown thread with Hc is accepted but leaves the current
    // thread at 1, whereas T2 above is refused.
    EXPECT_EQ(ask("Hc5"), "OK");
    EXPECT_EQ(server.threads.current, 1u);
    EXPECT_EQ(unhex(ask("qThreadExtraInfo,1")), " ");
    EXPECT_EQ(ask("qThreadExtraInfo,2"), "");
    // After a kill the list is empty, so the first query already gets the end mark.
    server.execution.targetKilled = true;
    EXPECT_EQ(ask("qfThreadInfo"), "l");
}

TEST_F(ThreadPacketsTest, QueryThreadNameWithAndWithoutNameBit)
{
    // mode 8 (name wanted), thread 1: mode, id, mode again, length 4, "solo".
    EXPECT_EQ(ask("qP000000080000000000000001"), "08000000010000000000000008000000"
                                                 "04" +
                                                     hex("solo"));
    // Mode 7 lacks the name bit, so the reply ends after a zero mode and the id. The request
    // carries its numbers most significant byte first, the reply least significant first.
    EXPECT_EQ(ask("qP000000070000000000000001"), "000000000100000000000000");
    EXPECT_EQ(ask("qP000000080000000000000002"), "E22");
    // Too short to hold a mode and a full thread id.
    EXPECT_EQ(ask("qP0000000800"), "E22");
    startRtos();
    // The length byte 0b is 11: eight characters for the quoted name and three for " : ".
    EXPECT_EQ(ask("qP000000080000000000000002"), "08000000020000000000000008000000"
                                                 "0b" +
                                                     hex("\"Worker\" : "));
    // Once tasks are known, id 0x63, which matches none of them, is answered with the default name
    // instead of an error.
    EXPECT_EQ(ask("qP000000080000000000000063"), "08000000630000000000000008000000"
                                                 "04" +
                                                     hex("solo"));
}

TEST_F(ThreadPacketsTest, TasksAreThreadsOnlyOnceTheImageStartedFromItsEntryPoint)
{
    buildTasks();
    load();
    lookUp(image.symbols);
    // Proves that the RTOS was recognised, so the single thread reported next is due to the
    // missing entry point and not to a failed lookup.
    ASSERT_EQ(server.rtos.kind, 1);
    server.execution.hasRunSinceConnect = true; // continued without a download: no entry point
    EXPECT_EQ(ask("qfThreadInfo"), "m1");
    EXPECT_EQ(ask("qC"), "QC1");
    EXPECT_STREQ(server.StopSignal('S', "05"), "$S05");
    server.load.entryPoint = 0x101;
    // Tasks 1 and 2 share ready list 2, 3 is in list 0, 5 is suspended, 4 delayed and 6 pending
    // ready. The answer changes without a new symbol lookup.
    EXPECT_EQ(ask("qfThreadInfo"), "m1,2,3,5,4,6");
    EXPECT_STREQ(server.StopSignal('S', "05"), "$T05thread:1;");
}

TEST_F(ThreadPacketsTest, FreeRTOSTasksBecomeThreads)
{
    // Must precede startRtos(), which answers the lookup from this map.
    image.symbols.erase("xTasksWaitingTermination"); // optional
    startRtos();
    EXPECT_EQ(server.rtos.kind, 1);
    EXPECT_NE(logText.find("Lg: FreeRTOS symbol(s) found:\n"), std::string::npos) << logText;
    EXPECT_NE(logText.find("Lg: - \"pxReadyTasksLists\"\t\t0x2000"), std::string::npos) << logText;
    EXPECT_NE(logText.find("Lg: - \"pxCurrentTCB\"\t\t0x2000"), std::string::npos) << logText;
    EXPECT_NE(logText.find("Lg: - \"xTasksWaitingTermination\"\tnot required\n"), std::string::npos) << logText;
    EXPECT_NE(logText.find("Lg: - \"portArch_Name\"\t\tnot required\n"), std::string::npos) << logText;
    EXPECT_EQ(logText.find("symbols(s) not found"), std::string::npos) << "entry 1 was found";
    const std::string enabled = "Wc: FreeRTOS stack backtrace is enabled\n";
    ASSERT_NE(logText.find(enabled), std::string::npos) << logText;
    // Searching again from one character past the first match finds a second copy of the line if
    // there is one.
    EXPECT_EQ(logText.find(enabled, logText.find(enabled) + 1), std::string::npos) << "once";

    // Ready lists from the highest priority, then suspended, delayed, pending ready.
    EXPECT_EQ(ask("qfThreadInfo"), "m1,2,3,5,4,6");
    EXPECT_EQ(ask("qsThreadInfo"), "l");
    EXPECT_EQ(ask("qC"), "QC1");
    EXPECT_EQ(ask("T2"), "OK");
    EXPECT_EQ(ask("T63"), "E22");
    // The running task is reported as "Stopped" even though it sits in a ready list; the others
    // take their state from the list that holds them.
    EXPECT_EQ(unhex(ask("qThreadExtraInfo,1")), "\"main\" : Stopped");
    EXPECT_EQ(unhex(ask("qThreadExtraInfo,2")), "\"Worker\" : Ready");
    EXPECT_EQ(unhex(ask("qThreadExtraInfo,4")), "\"Sleeper\" : Delayed");
    EXPECT_EQ(unhex(ask("qThreadExtraInfo,5")), "\"Paused\" : Suspended");
    EXPECT_EQ(unhex(ask("qThreadExtraInfo,6")), "\"Woken\" : Pending Ready");

    EXPECT_STREQ(server.StopSignal('S', "05"), "$T05thread:1;");
    // The thread field is placed before the caller's formatted text. An exit report ('W') carries
    // no thread, as the next check shows.
    EXPECT_STREQ(server.StopSignal('T', "05", "watch:%08X;", 0x20000100u), "$T05thread:1;watch:20000100;");
    EXPECT_STREQ(server.StopSignal('W', "00"), "$W00");
    // The server has to read the current task from target memory again when it builds a stop
    // reply, and that reply also moves the current thread to 2.
    image.setCurrent(workerTcb);
    load();
    EXPECT_STREQ(server.StopSignal('S', "02"), "$T02thread:2;");
    EXPECT_EQ(server.threads.current, 2u);
}

TEST_F(ThreadPacketsTest, SelectedThreadServesRegisterPackets)
{
    startRtos();
    // A value unlike anything in the saved stack, so a read from the core instead of the task's
    // frame is recognisable.
    target.registers[4] = 0xC0DE0004;
    // Continuing a task that is not running is refused, while Hg may select it for register
    // access.
    EXPECT_EQ(ask("Hc2"), "E22");
    EXPECT_EQ(ask("Hc0"), "OK");
    EXPECT_EQ(ask("Hg2"), "OK");
    EXPECT_EQ(server.threads.current, 2u);
    // L1: r4-r11 at words 0-7, r0-r3 at 9-12; the stack words hold 0x5000 + word.
    const std::string g = ask("g");
    // Sixteen registers of four bytes, two hex digits each, make 128 characters.
    ASSERT_EQ(g.size(), 128u) << "r0-r15, as for the core: " << g;
    EXPECT_EQ(g.substr(0, 8), "09500000");     // r0 = 0x5009
    EXPECT_EQ(g.substr(4 * 8, 8), "00500000"); // r4 = 0x5000
    char sp[9];
    // The saved frame is 17 words: r0 starts at word 9 and the processor's exception frame has
    // eight words. The task's own stack pointer is thus 17 * 4 = 68 bytes above the saved one.
    const uint32_t taskSp = workerSp + 68;
    std::snprintf(sp, sizeof sp, "%02x%02x%02x%02x", taskSp & 0xFF, (taskSp >> 8) & 0xFF, (taskSp >> 16) & 0xFF,
                  taskSp >> 24);
    EXPECT_EQ(g.substr(13 * 8, 8), sp);
    EXPECT_EQ(ask("p4"), "00500000");
    // The write goes to the selected task's saved r4, so reading it back shows the new value while
    // the core register keeps its own.
    EXPECT_EQ(ask("P4=78563412"), "OK");
    EXPECT_EQ(ask("p4"), "78563412");
    EXPECT_EQ(target.registers[4], 0xC0DE0004u) << "the core's r4 is untouched";
    EXPECT_EQ(ask("Hg1"), "OK");
    EXPECT_EQ(ask("p4"), "0400dec0") << "thread 1 runs: the core's registers";
}

TEST_F(ThreadPacketsTest, AwarenessOffOrNonStopDisablesBacktraces)
{
    // The four combinations tell a reported refusal from silence: with every flag false no "Wc:"
    // line is expected, while `given` or non-stop mode with awareness off brings a "disabled"
    // line.
    struct Case {
        bool awareness, given, nonStop;
        const char *line; // null: no line
        int kind;
    } cases[] = {
        {true, false, false, "Wc: FreeRTOS stack backtrace is enabled\n", 1},
        {false, true, false, "Wc: FreeRTOS stack backtrace is disabled\n", 0},
        {false, false, true, "Wc: FreeRTOS stack backtrace is disabled in Non-stop mode (use All-stop)\n", 0},
        {false, false, false, nullptr, 0},
    };
    buildTasks();
    for (const Case &c : cases) {
        // The symbol lookup runs once per server, so each case needs a new one. Its flags are set
        // before any symbol packet arrives.
        Gdb_sp_rem fresh(GdbServerLinks{&record, nullptr, &output});
        fresh.MsgRegisterChipSupp(&target);
        fresh.rtos.awareness = c.awareness;
        fresh.rtos.given = c.given;
        fresh.nonStop.mode = c.nonStop;
        load();
        // Lines logged by the previous case would otherwise satisfy or spoil the checks below.
        logText.clear();
        // Answer every name at once: values arrive without being asked in turn.
        for (const auto &[name, address] : image.symbols) {
            char value[16];
            std::snprintf(value, sizeof value, "%x", address);
            std::string bytes = packet("qSymbol:" + std::string(value) + ":" + hex(name));
            std::vector<char> buffer(bytes.begin(), bytes.end());
            buffer.push_back('\0');
            auto length = static_cast<unsigned>(bytes.size());
            fresh.MsgProcessCmd(buffer.data(), &length);
        }
        // Empty answers carry the lookup past names that were not supplied. The limit of 40 ends
        // the loop if the server never reports completion.
        for (int i = 0; i < 40 && !fresh.rtos.symbolLookupDone; ++i) {
            std::string bytes = packet("qSymbol::");
            std::vector<char> buffer(bytes.begin(), bytes.end());
            buffer.push_back('\0');
            auto length = static_cast<unsigned>(bytes.size());
            fresh.MsgProcessCmd(buffer.data(), &length);
        }
        EXPECT_EQ(fresh.rtos.kind, c.kind);
        if (c.line)
            EXPECT_NE(logText.find(c.line), std::string::npos) << logText;
        else
            EXPECT_EQ(logText.find("Wc:"), std::string::npos) << logText;
    }
}

TEST_F(ThreadPacketsTest, MissingRequiredSymbolLeavesNoRtos)
{
    buildTasks();
    load();
    // Works on a copy, leaving the image's own symbol map complete.
    std::map<std::string, uint32_t> symbols = image.symbols;
    symbols.erase("pxReadyTasksLists");
    lookUp(symbols);
    EXPECT_EQ(server.rtos.kind, 0);
    EXPECT_NE(logText.find("Lg: FreeRTOS symbols(s) not found:\n"), std::string::npos) << logText;
    EXPECT_NE(logText.find("Lg: - \"pxReadyTasksLists\"\t\trequired\n"), std::string::npos) << logText;
    EXPECT_NE(logText.find("Wc: FreeRTOS stack backtrace is disabled\n"), std::string::npos) << logText;
}

TEST_F(ThreadPacketsTest, ALongThreadListArrivesInPieces)
{
    const uint32_t main = image.addTask("main", 0x10000000, image.readyList(1));
    // Eight-digit ids make the list long: 120 ids and 119 commas take 1079 characters. At most 57
    // ids (57 * 9 - 1 = 512) fit in one reply, so at least three pieces are needed.
    for (uint32_t i = 1; i < 120; ++i)
        image.addTask("t", 0x10000000 + i, image.symbols["xSuspendedTaskList"]);
    image.setCurrent(main);
    load();
    lookUp(image.symbols);
    startedFromEntryPoint();
    std::string joined;
    std::string piece = ask("qfThreadInfo");
    int pieces = 0;
    while (piece != "l") {
        ASSERT_EQ(piece[0], 'm') << piece;
        // The leading 'm' is not counted towards the 512 characters.
        EXPECT_LE(piece.size() - 1, 512u);
        // A piece neither starts nor ends with a comma, so the separator between pieces is put
        // back here.
        joined += (joined.empty() ? "" : ",") + piece.substr(1);
        piece = ask("qsThreadInfo");
        // Stops the test if the server keeps sending pieces without reaching "l".
        ASSERT_LT(++pieces, 10);
    }
    EXPECT_GT(pieces, 1);
    std::string expected;
    // The running task is in a ready list and comes first; the suspended ones follow in the order
    // they were added. Ids are in upper-case hex.
    for (uint32_t i = 0; i < 120; ++i) {
        char id[16];
        std::snprintf(id, sizeof id, "%s%X", i ? "," : "", 0x10000000 + i);
        expected += id;
    }
    EXPECT_EQ(joined, expected);
}

// A target whose core registers r0-r15 also answer by name, with a core display.
class RegisterTarget : public FakeTarget
{
public:
    bool lookupRegister(const char *name, int *number, int *size) override
    {
        // Accepts 'r' followed by a digit, so "r4" gives 4. For "r16" the outputs are written but
        // the result is false, so callers must check it first.
        if (name[0] != 'r' || name[1] < '0' || name[1] > '9')
            return false;
        *number = std::atoi(name + 1);
        *size = 4;
        return *number < 16;
    }
    bool registerValueFromText(int, const char *text, uint64_t *value) override
    {
        *value = std::strtoull(text, nullptr, 0);
        return true;
    }
    // Reads the array that stands for the core, so a selected task's values cannot come from here
    // unless that array holds them. Null means success.
    const char *readRegisterValue(int number, int, uint64_t *value) override
    {
        *value = registers[static_cast<unsigned>(number)];
        return nullptr;
    }
    const char *writeRegisterValue(int number, int, uint64_t value) override
    {
        registers[static_cast<unsigned>(number)] = static_cast<uint32_t>(value);
        return nullptr;
    }
    bool formatCoreRegisters(int, char *buffer, unsigned size) override
    {
        std::snprintf(buffer, size, "[Core Registers]\nR0 =0x%08X  R4 =0x%08X  \n", registers[0], registers[4]);
        return true;
    }
};

// Repeats the task setup on a target whose registers can be looked up by name, which the monitor
// commands need.
class ThreadMonitorTest : public ThreadPacketsTest
{
protected:
    RegisterTarget cpu;

    void SetUp() override
    {
        ThreadPacketsTest::SetUp();
        // Takes the place of the target registered by the base SetUp, so this step must come after
        // it.
        server.MsgRegisterChipSupp(&cpu);
        buildTasks();
        // load() fills the base fixture's `target`, which the server no longer uses here, so the
        // snapshot is copied into `cpu` directly.
        cpu.memory = memory.bytes;
        lookUp(image.symbols);
        startedFromEntryPoint();
    }
    // Decodes the reply as hex, so it suits commands that print text. One answered with a plain
    // "OK" has to go through ask() instead.
    std::string monitor(const std::string &command) { return unhex(ask("qRcmd," + hex(command))); }
};

TEST_F(ThreadMonitorTest, RegisterDisplayAndModifyUseTheSelectedThreadsContext)
{
    // Core values that differ from the worker's frame, so each display below shows whose registers
    // were used.
    cpu.registers[0] = 0xC0DE0000;
    cpu.registers[4] = 0xC0DE0004;
    ASSERT_EQ(ask("Hg2"), "OK");
    // The worker's saved frame: r4 = 0x5000, r0 = 0x5009.
    EXPECT_EQ(monitor("register_display r4"), "r4=0x00005000\n");
    EXPECT_EQ(monitor("register_display core"), "[Core Registers]\nR0 =0x00005009  R4 =0x00005000  \n");
    EXPECT_EQ(ask("qRcmd," + hex("register_modify r4=0x11")), "OK");
    // The changed value is seen by the register packet too, least significant byte first, so both
    // routes share the selected task's context.
    EXPECT_EQ(ask("p4"), "11000000");
    EXPECT_EQ(cpu.registers[4], 0xC0DE0004u) << "the core's r4 is untouched";
    // Thread 1 is the running one: the core's own registers.
    ASSERT_EQ(ask("Hg1"), "OK");
    EXPECT_EQ(monitor("register_display r4"), "r4=0xC0DE0004\n");
    EXPECT_EQ(monitor("register_display core"), "[Core Registers]\nR0 =0xC0DE0000  R4 =0xC0DE0004  \n");
}

} // namespace
