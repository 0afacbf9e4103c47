// gdb-multiarch runs the simulated target through vyr_emu_cm_quiver:
// breakpoints, steps, range steps, watchpoints, restarts and the cycle
// counter, checked in GDB's output and in its packet log.
#include "tests/gdbserver/processor/chain_fixture.h"
#include "tests/gdbserver/processor/elf_symbols.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <sys/wait.h>

using namespace quiver::test;

namespace {

// Runs gdb-multiarch in batch mode against the simulated target and judges the session by its
// printed text. Each test starts the chain, hands its commands to run_gdb, which logs the packets
// from the connection on, then checks the exit status left in the fixture before it searches the
// output. The log shows which packet gdb chose and what the stub answered, and gdb's own messages
// show what the user sees. Commands whose output is matched as plain text come after the log is
// switched off, so that packets do not break into it.
std::string image(const char *name)
{
    return std::string(TARGETSIM_FIRMWARE_DIR) + "/" + name;
}

// run_gdb checks nothing itself: it returns the output and leaves the exit status in a member, so
// a test has to look at both.
class GdbRunTest : public ChainTest
{
protected:
    // Runs gdb-multiarch in batch mode with `commands` after the connection;
    // its whole output (the packet log included).
    std::string run_gdb(const char *elf, const std::string &commands, int seconds = 90)
    {
        const std::filesystem::path bin = folder.path() / "bin";
        std::filesystem::create_directories(bin);
        // Overwriting lets a test call run_gdb more than once in the same folder.
        std::filesystem::copy_file(STUB_PROGRAM, bin / "vyr_emu_cm_quiver",
                                   std::filesystem::copy_options::overwrite_existing);
        std::filesystem::copy_file(CLIENT_LIBRARY, bin / "libquiverclient.so",
                                   std::filesystem::copy_options::overwrite_existing);
        const std::string script = (folder.path() / "commands.gdb").string();
        // Confirmation is off because run and delete would ask. The memory setting lets gdb read
        // addresses outside the target's memory map, such as the debug registers at 0xE0001020.
        // Packet logging starts after the connection, which keeps its exchange out of the output.
        // No detach is added here, so the commands have to end with their own.
        std::ofstream(script) << "set pagination off\n"
                              << "set confirm off\n"
                              << "set remotetimeout 60\n"
                              << "set mem inaccessible-by-default off\n"
                              << "file " << image(elf) << "\n"
                              << "target extended-remote | " << (bin / "vyr_emu_cm_quiver").string()
                              << " --quiver-port " << port << " -x " << CHIPDATA_DIR << " --flash-dir "
                              << FLASH_DRIVER_DIR << "\n"
                              << "set debug remote 1\n"
                              << commands;
        const std::string out_file = (folder.path() / "gdb.out").string();
        // If the time runs out, timeout returns a nonzero status and the caller's status check
        // fails with the output so far.
        const std::string command = "timeout " + std::to_string(seconds) + " gdb-multiarch -nx -batch -x " + script +
                                    " > " + out_file + " 2>&1";
        status = std::system(command.c_str());
        std::ifstream in(out_file);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    }
    static bool has(const std::string &out, const std::string &text) { return out.find(text) != std::string::npos; }

    // A wait status as system() returns it, to be read with WIFEXITED and WEXITSTATUS. The initial
    // -1 does not count as a normal exit, so a check before any run fails.
    int status = -1;
};

// Follows one session through each kind of stop, then reads the comparator registers to see that
// gdb's deletes reached the hardware.
TEST_F(GdbRunTest, BreakStepRangeStepAndWatchpoints)
{
    if (std::system("command -v gdb-multiarch >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "gdb-multiarch not installed";
    ::unsetenv("VYR_DEBUG_TRACE");
    start_chain(image("counter.bin"));
    const ElfSymbols symbols(image("counter.elf"));
    char counter[16];
    // Eight digits with leading zeros, the form in which the stop replies below carry the address.
    std::snprintf(counter, sizeof counter, "%08x", symbols.address("counter"));
    // Each delete leaves one watchpoint at a time, so a stop has a single possible cause. gdb does
    // not reuse numbers, which is why the three watchpoints are 2, 3 and 4.
    const std::string out = run_gdb("counter.elf", "break counter_loop\n"
                                                   "continue\n"
                                                   "stepi\n"
                                                   "next\n"
                                                   "delete\n"
                                                   "watch counter\n"
                                                   "continue\n"
                                                   "delete\n"
                                                   "rwatch counter\n"
                                                   "continue\n"
                                                   "delete\n"
                                                   "awatch counter\n"
                                                   "continue\n"
                                                   "delete\n"
                                                   "set debug remote 0\n"
                                                   "echo FPB:\\n\n"
                                                   "x/8wx 0xE0002008\n"
                                                   "echo DWT:\\n\n"
                                                   "x/16wx 0xE0001020\n"
                                                   "detach\n");
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
    EXPECT_TRUE(has(out, "Breakpoint 1, ")) << out;
    // Software or hardware breakpoint is gdb's choice from the memory map, so both are accepted;
    // the 2 is the size of a 16-bit Thumb instruction.
    EXPECT_TRUE(std::regex_search(out, std::regex("Sending packet: \\$Z[01],[0-9a-f]+,2"))) << out;
    EXPECT_TRUE(has(out, "Packet received: S05")) << out;
    // The r action carries a start and an end address, so the stub steps through the source line
    // without a packet for each instruction.
    EXPECT_TRUE(std::regex_search(out, std::regex("Sending packet: \\$vCont;r[0-9a-f]+,[0-9a-f]+")))
        << "next is a range step: " << out;
    EXPECT_TRUE(has(out, "Hardware watchpoint 2: counter")) << out;
    EXPECT_TRUE(has(out, std::string("Packet received: T05watch:") + counter + ";")) << out;
    EXPECT_TRUE(has(out, "Old value = ")) << out;
    EXPECT_TRUE(has(out, std::string("Packet received: T05rwatch:") + counter + ";")) << out;
    EXPECT_TRUE(has(out, "Hardware read watchpoint 3: counter")) << out;
    EXPECT_TRUE(has(out, std::string("Packet received: T05awatch:") + counter + ";")) << out;
    EXPECT_TRUE(has(out, "Hardware access (read/write) watchpoint 4: counter")) << out;
    // Nothing is left in the comparators: FP_COMP0-7 and each DWT FUNCTION word.
    const std::string fpb = out.substr(out.find("FPB:"), out.find("DWT:") - out.find("FPB:"));
    // Bit 0 enables an FPB comparator, so an enabled one prints with an odd last digit. The row
    // addresses end in 8 and cannot match.
    EXPECT_FALSE(std::regex_search(fpb, std::regex("0x[0-9a-f]{7}[13579bdf]\\b"))) << fpb;
    const std::string dwt = out.substr(out.find("DWT:"));
    // gdb prints four words a row, and each DWT comparator takes four: COMP, MASK, FUNCTION and a
    // reserved one. The third group is therefore FUNCTION, whose low four bits are 0 when the
    // comparator is off.
    const std::regex line("0xe00010[0-9a-f]{2}:\\s+0x([0-9a-f]+)\\s+0x([0-9a-f]+)\\s+0x([0-9a-f]+)\\s+0x([0-9a-f]+)");
    int functions = 0;
    for (auto it = std::sregex_iterator(dwt.begin(), dwt.end(), line); it != std::sregex_iterator(); ++it) {
        EXPECT_EQ(std::stoul((*it)[3].str(), nullptr, 16) & 0xF, 0u) << dwt;
        ++functions;
    }
    // Without this count the loop would pass on output that has no matching row.
    EXPECT_EQ(functions, 4) << dwt;
}

TEST_F(GdbRunTest, RunRestartsAndTheCycleCounterAndCatchesAnswerTheMonitor)
{
    if (std::system("command -v gdb-multiarch >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "gdb-multiarch not installed";
    ::unsetenv("VYR_DEBUG_TRACE");
    start_chain(image("counter.bin"));
    // The counter is set to 5000 before run so that a restart can be told from a plain continue:
    // only the start-up code brings it back to 0.
    const std::string out = run_gdb("counter.elf", "set var counter = 5000\n"
                                                   "break counter_loop\n"
                                                   "run\n"
                                                   "p counter\n"
                                                   "delete\n"
                                                   "set debug remote 0\n"
                                                   "monitor counter set=0\n"
                                                   "monitor counter\n"
                                                   "monitor counter watch=20000\n"
                                                   "continue\n"
                                                   "monitor counter\n"
                                                   "monitor counter clear\n"
                                                   "monitor catch\n"
                                                   "monitor catch set=reset,fault\n"
                                                   "monitor catch set=hardf,check\n"
                                                   "monitor catch\n"
                                                   "monitor catch clear=all\n"
                                                   "detach\n");
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
    // run: vRun gets the empty answer, then the restart goes out as R.
    EXPECT_TRUE(has(out, "Sending packet: $vRun;")) << out;
    // The # ends the packet data, so this is R0 and nothing longer.
    EXPECT_TRUE(has(out, "Sending packet: $R0#")) << out;
    EXPECT_TRUE(has(out, "Breakpoint 1, ")) << out;
    // set var adds nothing to gdb's value history, so $1 is the p counter after the restart.
    EXPECT_TRUE(has(out, "$1 = 0")) << "the restart ran the start-up code again: " << out;
    EXPECT_TRUE(has(out, "Counter was 0x")) << out;
    // The single decimal digit narrows the range: after being set to 0 the counter may read 0 to
    // 9.
    EXPECT_TRUE(std::regex_search(out, std::regex("Counter is 0x0000000[0-9A-F] \\(\\d\\)"))) << out;
    // A few cycles may have passed since the counter was set to 0, so 19990 to 20000 are accepted
    // as the distance to 20000.
    EXPECT_TRUE(std::regex_search(out, std::regex("Set cycle counter watchpoint for (1999\\d|20000) cycles from now.")))
        << out;
    // The watch stops the core at the count.
    EXPECT_TRUE(std::regex_search(out, std::regex("Counter is 0x00004E2[0-9A-F] \\(2000\\d\\)"))) << out;
    EXPECT_TRUE(has(out, "There are 8 events for catching\nName\tStops\tDefault\tCurrent\tDescription\nRESET\t"))
        << out;
    // The unknown name is answered as console text, not as a gdb error, which would have ended the
    // script before the commands below.
    EXPECT_TRUE(has(out, "Error: Unknown event name: fault")) << out;
    // The names were given in lower case. The default stays Dis and only the current column
    // changes to Ena.
    EXPECT_TRUE(has(out, "HARDF\tYes\tDis\tEna\t")) << out;
    EXPECT_TRUE(has(out, "CHECK\tYes\tDis\tEna\t")) << out;
}

// The flash holds another program; load puts this one in RAM and continue starts it there. The
// first stop is gdb's breakpoint at main, the second the BKPT in the program itself.
TEST_F(GdbRunTest, RamLinkedLoadRunsToItsBkptPastABreakInRam)
{
    if (std::system("command -v gdb-multiarch >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "gdb-multiarch not installed";
    ::unsetenv("VYR_DEBUG_TRACE");
    start_chain(image("counter.bin"));
    const std::string out = run_gdb("breakpoint_ram.elf", "load\n"
                                                          "break main\n"
                                                          "continue\n"
                                                          "continue\n"
                                                          "set debug remote 0\n"
                                                          "p/x reached\n"
                                                          "p/x $r0\n"
                                                          "p/x $r3\n"
                                                          "detach\n");
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
    EXPECT_TRUE(has(out, "Transfer rate")) << out;
    // RAM is no flash: the break is a software one.
    EXPECT_TRUE(std::regex_search(out, std::regex("Sending packet: \\$Z0,2000[0-9a-f]{4},2"))) << out;
    EXPECT_TRUE(has(out, "Breakpoint 1, ")) << out;
    // No breakpoint of gdb's is at this address, so it reports the stop as a signal.
    EXPECT_TRUE(has(out, "Program received signal SIGTRAP")) << out;
    // The history numbers follow the order of the three prints: reached, then R0, then R3.
    EXPECT_TRUE(has(out, "$1 = 0x600df00d")) << out;
    EXPECT_TRUE(has(out, "$2 = 0x11111111")) << out;
    EXPECT_TRUE(has(out, "$3 = 0x44444444")) << out;
}

} // namespace
