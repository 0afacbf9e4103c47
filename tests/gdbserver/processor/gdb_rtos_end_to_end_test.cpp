// gdb-multiarch sees the tasks of an RTOS image as threads: each fixture
// lays its kernel's lists, control blocks and saved frames out in RAM and
// stops at a breakpoint in main, the running task.
#include "tests/gdbserver/processor/chain_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <sys/wait.h>

using namespace quiver::test;

namespace {

// Checks the thread view gdb-multiarch gives of an RTOS image, using nothing but the text gdb
// prints. A test passes its gdb commands to runGdb, which starts the simulated chain, writes a
// script, runs gdb on it and returns the whole output. The commands put echo markers in front of
// single values, so that after() can cut out the line behind a marker, while register dumps and
// backtraces are matched by regular expressions. Expected stack pointers are computed by gdb from
// the fixture's own symbols in the same session. The Kvr tests share one check and differ only in
// the row they pass to it.
std::string image(const char *name)
{
    return std::string(TARGETSIM_FIRMWARE_DIR) + "/" + name;
}

// The text after the first match of `pattern` up to the line end.
std::string after(const std::string &out, const std::string &pattern)
{
    // The pattern is searched as plain text, not as a regular expression. Markers are passed with
    // their newline, so the result is the line below: "SP-IS:\n" followed by "$1 = 0x20000400"
    // gives "$1 = 0x20000400". A marker that is absent gives an empty string.
    const size_t at = out.find(pattern);
    if (at == std::string::npos)
        return {};
    const size_t start = at + pattern.size();
    // On a last line without a newline, find gives npos; npos - start is still larger than what is
    // left, and substr cuts it to the end of the text.
    return out.substr(start, out.find('\n', start) - start);
}

// One gdb session on one image per test. The tests are expected to check gdbMissing() before
// runGdb, so a machine without gdb-multiarch skips them instead of failing.
class RtosChainTest : public ChainTest
{
protected:
    // Runs gdb-multiarch on the fixture `name` (.bin in flash, .elf for
    // symbols): connect, load the image (the stub reports threads once the
    // image has started from its known entry point), run to main, let main
    // reach its breakpoint, then `commands`. The flag main waits for is set
    // after start-up has cleared it.
    std::string runGdb(const std::string &name, const std::string &commands)
    {
        start_chain(image((name + ".bin").c_str()));
        // gdb starts the stub from this folder through the pipe in the target line, with the
        // client library beside it. The copies are made without an overwrite option, so a second
        // runGdb in the same folder would throw here.
        const std::filesystem::path bin = folder.path() / "bin";
        std::filesystem::create_directories(bin);
        std::filesystem::copy_file(STUB_PROGRAM, bin / "vyr_emu_cm_quiver");
        std::filesystem::copy_file(CLIENT_LIBRARY, bin / "libquiverclient.so");
        const std::string script = (folder.path() / "commands.gdb").string();
        // The stream is a temporary, closed at the end of this statement, so the script is
        // complete on disk before gdb reads it. The symbols come first because tbreak main and the
        // flag need them. The caller's commands must end in a newline, or the closing detach would
        // be joined to the last of them.
        std::ofstream(script) << "set pagination off\n"
                              << "set remotetimeout 60\n"
                              << "file " << image((name + ".elf").c_str()) << "\n"
                              << "target extended-remote | " << (bin / "vyr_emu_cm_quiver").string()
                              << " --quiver-port " << port << " -x " << CHIPDATA_DIR << " --flash-dir "
                              << FLASH_DRIVER_DIR << "\n"
                              << "load\n"
                              << "tbreak main\n"
                              << "continue\n"
                              << "set var debugger_attached = 1\n"
                              << "continue\n"
                              << commands << "detach\n";
        const std::string out_file = (folder.path() / "gdb.out").string();
        // A session that hangs is ended by timeout with a nonzero status, which the check below
        // reports with the output so far. Standard error goes into the same file, so gdb's error
        // messages appear in the failure text.
        const std::string command = "timeout 90 gdb-multiarch -nx -batch -x " + script + " > " + out_file + " 2>&1";
        const int status = std::system(command.c_str());
        std::ifstream in(out_file);
        std::string out((std::istreambuf_iterator<char>(in)), {});
        // system() returns a wait status, and WEXITSTATUS means something only after a normal
        // exit. These are EXPECTs so that the output still reaches the caller and its own checks
        // run as well.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
        // An error in a batch script ends the script, so this text from the final detach shows
        // that the commands before it were all carried out.
        EXPECT_NE(out.find("detached"), std::string::npos) << out;
        return out;
    }

    // The shell's own lookup answers without starting gdb; it returns nonzero if the name is not
    // on the PATH.
    static bool gdbMissing() { return std::system("command -v gdb-multiarch >/dev/null 2>&1") != 0; }
    void SetUp() override
    {
        // The variable is dropped from this process after the base set-up, so gdb and the stub
        // started by it inherit an environment without it.
        ChainTest::SetUp();
        ::unsetenv("VYR_DEBUG_TRACE");
    }
};

// The "Wc: <RTOS> stack backtrace is enabled" line, exactly once.
void expectEnabledOnce(const std::string &out, const std::string &rtos)
{
    const std::string enabled = "Wc: " + rtos + " stack backtrace is enabled";
    // A failed ASSERT leaves only this helper; the calling test goes on with its other checks. It
    // also keeps npos out of the next line, where npos + 1 would wrap to 0.
    ASSERT_NE(out.find(enabled), std::string::npos) << out;
    EXPECT_EQ(out.find(enabled, out.find(enabled) + 1), std::string::npos) << "once: " << out;
}

// Covers reading a stacked frame, writing a register of a task that is not running, and going back
// to the live registers of the running one.
TEST_F(RtosChainTest, GdbListsFreeRTOSTasksAndReadsTheirStackedRegisters)
{
    if (gdbMissing())
        GTEST_SKIP() << "gdb-multiarch not installed";
    // GDB numbers threads as it meets them: 1 main (the stop), then the
    // list order 2 Worker, 3 IDLE, 4 Paused, 5 Sleeper.
    std::ostringstream commands;
    // The cast makes the sum count bytes; on the pointer itself, + 68 would step 68 stack words.
    // 68 bytes are 17 words: the eight of a basic exception frame and nine saved below it, R4
    // lowest. The task's SP is the address above them all.
    commands << "info threads\n"
             << "thread 2\n"
             << "info registers\n"
             << "echo SP-IS:\\n\n"
             << "p/x $sp\n"
             << "echo SP-EXPECTED:\\n\n"
             << "p/x (unsigned)tcb_worker.pxTopOfStack + 68\n"
             << "bt\n"
             << "set $r4 = 0x12345678\n"
             << "echo R4-STACK:\\n\n"
             << "p/x tcb_worker.pxTopOfStack[0]\n"
             << "thread 3\n"
             << "echo IDLE-R0:\\n\n"
             << "p/x $r0\n"
             << "bt\n"
             << "thread 1\n"
             << "echo MAIN-PC:\\n\n"
             << "p $pc\n";
    const std::string out = runGdb("rtos_freertos", commands.str());
    expectEnabledOnce(out, "FreeRTOS");
    // Name and state are searched as one string, so the right task in the wrong state fails too.
    for (const char *task : {"\"main\" : Stopped", "\"Worker\" : Ready", "\"IDLE\" : Ready", "\"Paused\" : Suspended",
                             "\"Sleeper\" : Delayed"})
        EXPECT_NE(out.find(task), std::string::npos) << task << "\n" << out;
    // Worker's basic frame holds 0xA0000000 + n in register n.
    EXPECT_TRUE(std::regex_search(out, std::regex("r0 +0xa0000000"))) << out;
    // R11 and R12 come from different parts of the frame: the core stacks R0-R3 and R12 on
    // exception entry, while R4-R11 are saved by software. Register 11 must read 0xA000000B and
    // register 12 0xA000000C.
    EXPECT_TRUE(std::regex_search(out, std::regex("r11 +0xa000000b"))) << out;
    EXPECT_TRUE(std::regex_search(out, std::regex("r12 +0xa000000c"))) << out;
    // The closing bracket right after the name asks for the task's first instruction; an address
    // further in would print as <worker_task+n>.
    EXPECT_TRUE(std::regex_search(out, std::regex("pc +0x[0-9a-f]+ +0x[0-9a-f]+ <worker_task>"))) << out;
    const std::string sp = after(out, "SP-IS:\n");
    const std::string expected = after(out, "SP-EXPECTED:\n");
    ASSERT_FALSE(sp.empty()) << out;
    // gdb numbers its printed values, so the two lines start with different $n. Only the part from
    // the equals sign on can be compared.
    EXPECT_EQ(sp.substr(sp.find('=')), expected.substr(expected.find('='))) << out;
    // gdb leaves out the address of a frame that stands at the start of a source line, hence the
    // optional part.
    EXPECT_TRUE(std::regex_search(out, std::regex("#0 +(0x[0-9a-f]+ in )?worker_task"))) << out;
    // The new R4 must have reached the task's saved frame in RAM, where R4 is word 0, and not the
    // register of the running core.
    EXPECT_NE(after(out, "R4-STACK:\n").find("= 0x12345678"), std::string::npos) << out;
    // IDLE's frame uses another base than Worker's, so values kept from the thread selected before
    // would be noticed.
    EXPECT_NE(after(out, "IDLE-R0:\n").find("= 0xb0000000"), std::string::npos) << out;
    EXPECT_TRUE(std::regex_search(out, std::regex("#0 +(0x[0-9a-f]+ in )?idle_task"))) << out;
    // The offset shows a stop inside main: thread 1 has the core's live PC again after two stacked
    // threads were shown.
    EXPECT_NE(after(out, "MAIN-PC:\n").find("<main+"), std::string::npos) << out;
}

// Only reads registers; the write path is covered by the tests of the other kernels.
TEST_F(RtosChainTest, GdbListsThreadXThreadsAndReadsTheirStackedRegisters)
{
    if (gdbMissing())
        GTEST_SKIP() << "gdb-multiarch not installed";
    // Thread 1 (no RTOS before the run) has gone; then ring order: 2 main
    // thread (the stop), 3 worker, 4 waiter.
    const std::string out = runGdb("rtos_threadx", "info threads\n"
                                                   "thread 3\n"
                                                   "info registers\n"
                                                   "bt\n"
                                                   "echo SP-EXPECTED:\\n\n"
                                                   "p/x (unsigned)thread_worker.tx_thread_stack_ptr\n"
                                                   "echo SP-IS:\\n\n"
                                                   "p/x $sp\n"
                                                   "thread 4\n"
                                                   "echo WAITER-R4:\\n\n"
                                                   "p/x $r4\n"
                                                   "bt\n");
    expectEnabledOnce(out, "Azure RTOS ThreadX");
    // The state texts differ by kernel and the search is case-sensitive: STOPPED here, Stopped for
    // FreeRTOS.
    for (const char *thread : {"\"main thread\" : STOPPED", "\"worker\" : TX_SLEEP", "\"waiter\" : TX_SEMAPHORE_SUSP"})
        EXPECT_NE(out.find(thread), std::string::npos) << thread << "\n" << out;
    EXPECT_TRUE(std::regex_search(out, std::regex("r0 +0xa0000000"))) << out;
    EXPECT_TRUE(std::regex_search(out, std::regex("r11 +0xa000000b"))) << out;
    EXPECT_TRUE(std::regex_search(out, std::regex("#0 +(0x[0-9a-f]+ in )?worker_entry"))) << out;
    const std::string sp = after(out, "SP-IS:\n");
    const std::string expected = after(out, "SP-EXPECTED:\n");
    ASSERT_FALSE(sp.empty()) << out;
    // The pointer from the control block is expected unchanged, with no frame size added, unlike
    // the + 68 of the FreeRTOS test.
    EXPECT_EQ(sp.substr(sp.find('=')), expected.substr(expected.find('='))) << "the saved SP: " << out;
    // Register 4 on the waiter's own base 0xB0000000, which tells its frame from the worker's.
    EXPECT_NE(after(out, "WAITER-R4:\n").find("= 0xb0000004"), std::string::npos) << out;
    EXPECT_TRUE(std::regex_search(out, std::regex("#0 +(0x[0-9a-f]+ in )?waiter_entry"))) << out;
}

// This kernel keeps R4 and up in the thread's control block and the exception frame on its stack,
// so one register view has to be joined from two places.
TEST_F(RtosChainTest, GdbListsZephyrThreadsAndReadsTheirSavedRegisters)
{
    if (gdbMissing())
        GTEST_SKIP() << "gdb-multiarch not installed";
    // Thread 1 (no RTOS before the run) has gone; then list order: 2 main
    // (the stop), 3 blinky, 4 sleepy.
    const std::string out = runGdb("rtos_zephyr", "info threads\n"
                                                  "thread 3\n"
                                                  "info registers\n"
                                                  "bt\n"
                                                  "echo SP-EXPECTED:\\n\n"
                                                  "p/x thread_blinky.psp + 32\n"
                                                  "echo SP-IS:\\n\n"
                                                  "p/x $sp\n"
                                                  "set $r5 = 0x55aa55aa\n"
                                                  "echo R5-SAVED:\\n\n"
                                                  "p/x thread_blinky.callee_saved[1]\n"
                                                  "thread 4\n"
                                                  "bt\n");
    expectEnabledOnce(out, "Zephyr");
    for (const char *thread : {"\"main\" : Stopped", "\"blinky\" : Pending", "\"sleepy\" : Suspended"})
        EXPECT_NE(out.find(thread), std::string::npos) << thread << "\n" << out;
    EXPECT_TRUE(std::regex_search(out, std::regex("r0 +0xc0000000"))) << out;
    // R4 is read from callee_saved, R0 and R12 around it from the stack; the common base
    // 0xC0000000 shows that both belong to blinky.
    EXPECT_TRUE(std::regex_search(out, std::regex("r4 +0xc0000004"))) << out;
    EXPECT_TRUE(std::regex_search(out, std::regex("r12 +0xc000000c"))) << out;
    EXPECT_TRUE(std::regex_search(out, std::regex("#0 +(0x[0-9a-f]+ in )?blinky_entry"))) << out;
    const std::string sp = after(out, "SP-IS:\n");
    const std::string expected = after(out, "SP-EXPECTED:\n");
    ASSERT_FALSE(sp.empty()) << out;
    // 32 bytes are the eight words of the exception frame at PSP; the thread's SP is the address
    // above it.
    EXPECT_EQ(sp.substr(sp.find('=')), expected.substr(expected.find('='))) << "PSP + 32: " << out;
    // callee_saved starts at R4, so R5 is element 1. The write must land in the control block.
    EXPECT_NE(after(out, "R5-SAVED:\n").find("= 0x55aa55aa"), std::string::npos) << out;
    EXPECT_TRUE(std::regex_search(out, std::regex("#0 +(0x[0-9a-f]+ in )?sleepy_entry"))) << out;
}

// The three Kvr images: default offsets before 5.2.0 (assumption lines, TD
// queue at 0x144), 5.2.0 (queue at 0x14c), and an image that publishes its
// offsets table and lays its structures out by it, away from the defaults.
struct KvrCase {
    // Base name only; runGdb adds .bin for the flash and .elf for the symbols.
    const char *image;
    const char *versionLine;
    const char *configLine; // a fragment of the line about the offsets table
    const char *tdList;     // the assumption line naming the queue, or null
};

class KvrChainTest : public RtosChainTest
{
protected:
    // The frame layout and the tasks are the same in each image, so only the lines about version
    // and offsets come from the row.
    void check(const KvrCase &c)
    {
        // The skip returns from check alone, so a test must do nothing after calling it.
        if (gdbMissing())
            GTEST_SKIP() << "gdb-multiarch not installed";
        // Thread 1 (no RTOS before the run) has gone; then queue order:
        // 2 main (the stop), 3 rx, 4 waiter.
        const std::string out = runGdb(c.image, "info threads\n"
                                                "thread 3\n"
                                                "info registers\n"
                                                "bt\n"
                                                "echo SP-EXPECTED:\\n\n"
                                                "p/x (unsigned)&stack_rx[64 - 38]\n"
                                                "echo SP-IS:\\n\n"
                                                "p/x $sp\n"
                                                "set $r5 = 0x55aa55aa\n"
                                                "echo R5-SAVED:\\n\n"
                                                "p/x stack_rx[64 - 38 + 3]\n"
                                                "thread 4\n"
                                                "echo WAITER-R2:\\n\n"
                                                "p/x $r2\n"
                                                "bt\n");
        expectEnabledOnce(out, "KVR");
        EXPECT_NE(out.find(c.versionLine), std::string::npos) << out;
        // The search text stops before the number, so a second line with another version counts as
        // a repeat too. With no version line at all, npos + 1 wraps to 0 and this check passes;
        // the one above reports the failure.
        EXPECT_EQ(out.find("KVR RTOS v", out.find("KVR RTOS v") + 1), std::string::npos) << "once: " << out;
        EXPECT_NE(out.find(c.configLine), std::string::npos) << out;
        // A null tdList asks for more than the missing queue line: the heading of the assumptions
        // must not appear either.
        if (c.tdList)
            EXPECT_NE(out.find(c.tdList), std::string::npos) << out;
        else
            EXPECT_EQ(out.find("Assumptions on kernel data structures"), std::string::npos) << out;
        for (const char *task : {"\"main\" : STOPPED", "\"rx\" : RCV_SPECIFIC_BLOCKED", "\"waiter\" : SEM_BLOCKED"})
            EXPECT_NE(out.find(task), std::string::npos) << task << "\n" << out;
        // rx's saved frame holds 0xA0000000 + n in register n.
        EXPECT_TRUE(std::regex_search(out, std::regex("r0 +0xa0000000"))) << out;
        EXPECT_TRUE(std::regex_search(out, std::regex("r4 +0xa0000004"))) << out;
        EXPECT_TRUE(std::regex_search(out, std::regex("r11 +0xa000000b"))) << out;
        EXPECT_TRUE(std::regex_search(out, std::regex("r12 +0xa000000c"))) << out;
        EXPECT_TRUE(std::regex_search(out, std::regex("#0 +(0x[0-9a-f]+ in )?rx_task"))) << out;
        const std::string sp = after(out, "SP-IS:\n");
        const std::string expected = after(out, "SP-EXPECTED:\n");
        ASSERT_FALSE(sp.empty()) << out;
        // The saved SP is the address of element 64 - 38 = 26 of the stack array.
        EXPECT_EQ(sp.substr(sp.find('=')), expected.substr(expected.find('='))) << "the saved SP: " << out;
        // R5 lies three words above the saved SP, at element 29.
        EXPECT_NE(after(out, "R5-SAVED:\n").find("= 0x55aa55aa"), std::string::npos) << out;
        EXPECT_NE(after(out, "WAITER-R2:\n").find("= 0xb0000002"), std::string::npos) << out;
        EXPECT_TRUE(std::regex_search(out, std::regex("#0 +(0x[0-9a-f]+ in )?waiter_task"))) << out;
    }
};

TEST_F(KvrChainTest, DefaultOffsetsBeforeVersion52)
{
    check({"rtos_kvr", "Wc: KVR RTOS v4.2.1 (vendor: Torvane)", "\"_kvr_debug_config\" not found",
           "TD_LIST     == 0x144"});
}

// From this version the queue is expected 8 bytes further on, 0x14c instead of 0x144.
TEST_F(KvrChainTest, DefaultOffsetsFromVersion52)
{
    check({"rtos_kvr52", "Wc: KVR RTOS v5.2.0 (vendor: Torvane)", "\"_kvr_debug_config\" not found",
           "TD_LIST     == 0x14c"});
}

// The version is the same as in the first case, so the different result comes from the table. The
// fragment ends at 0x because the address depends on the image.
TEST_F(KvrChainTest, OffsetsFromTheImagesTable)
{
    check({"rtos_kvr_config", "Wc: KVR RTOS v4.2.1 (vendor: Torvane)", "\"_kvr_debug_config\" found at 0x", nullptr});
}

} // namespace
