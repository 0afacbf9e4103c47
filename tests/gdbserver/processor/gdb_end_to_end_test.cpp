// Debian's gdb-multiarch drives vyr_emu_cm_quiver over a pipe; the stub reaches
// the simulated target through libquiverclient and the quiverserv it starts.
#include "tests/gdbserver/processor/chain_fixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>

using namespace quiver::test;

namespace {

// Runs gdb-multiarch as a batch program against the simulated target and judges each session by
// the text it leaves behind. Each test starts the chain, copies the stub and its client library
// into the fixture's folder, writes a GDB script there, runs it through the shell and searches the
// captured output. Two tests let GDB start the stub on a pipe; the third runs the stub as a TCP
// server beside GDB. The script holds the chain's port, so it is written after the chain is set
// up. The helper builds the paths of the firmware images.
std::string image(const char *name)
{
    return std::string(TARGETSIM_FIRMWARE_DIR) + "/" + name;
}

TEST_F(ChainTest, GdbReadsRegistersAndMemoryAndWritesAVariable)
{
    // The shell's lookup fails when GDB isn't installed. The test skips here, before it starts a
    // chain or creates a file.
    if (std::system("command -v gdb-multiarch >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "gdb-multiarch not installed";
    ::unsetenv("VYR_DEBUG_TRACE");
    start_chain(image("counter.bin"));
    const std::filesystem::path bin = folder.path() / "bin";
    std::filesystem::create_directories(bin);
    // copy_file throws if the destination exists, so this relies on a folder that no earlier test
    // has filled.
    std::filesystem::copy_file(STUB_PROGRAM, bin / "vyr_emu_cm_quiver");
    std::filesystem::copy_file(CLIENT_LIBRARY, bin / "libquiverclient.so");
    // The stream below is a temporary: it is destroyed at the end of its statement, which flushes
    // and closes the script before GDB opens it.
    const std::string commands = (folder.path() / "commands.gdb").string();
    // The stub connects to the target before it reads GDB's first packet:
    // under load that takes longer than GDB's default 2 s.
    std::ofstream(commands) << "set pagination off\n"
                            << "set remotetimeout 60\n"
                            << "file " << image("counter.elf") << "\n"
                            << "target extended-remote | " << (bin / "vyr_emu_cm_quiver").string() << " --quiver-port "
                            << port << " -x " << CHIPDATA_DIR << " --flash-dir " << FLASH_DRIVER_DIR << "\n"
                            << "info registers pc\n"
                            << "p/x $xpsr\n"
                            << "x/2wx &counter\n"
                            << "set var counter = 1234\n"
                            << "p counter\n"
                            << "detach\n";
    const std::string out_file = (folder.path() / "gdb.out").string();
    // GDB's standard error joins its output in one file, so the stub's messages can be searched
    // along with GDB's replies. If the session hangs, timeout ends it with status 124, and the
    // exit status check below fails with the text so far.
    const std::string command = "timeout 60 gdb-multiarch -nx -batch -x " + commands + " > " + out_file + " 2>&1";
    const int status = std::system(command.c_str());
    std::ifstream in(out_file);
    const std::string out((std::istreambuf_iterator<char>(in)), {});
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
    EXPECT_NE(out.find("Nc: debug interface type      = CoreSight DP (DAP DP ID 2BA01477) over SWD TAP 0"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("<main+"), std::string::npos) << "pc is inside main: " << out;
    // The Thumb bit is bit 24 of xPSR, and 1 << 24 is 0x1000000; p/x prints no leading zeros. The
    // condition flags must be clear too: with Z and C set the value would read 0x61000000 and not
    // match.
    EXPECT_NE(out.find("= 0x1000000"), std::string::npos) << "xpsr with the Thumb bit: " << out;
    EXPECT_NE(out.find("<counter>:"), std::string::npos) << out;
    // Only the p commands enter GDB's value history: p/x $xpsr is $1 and p counter is $2, while
    // info registers, x and set var take no number. Another p command placed before this one in
    // the script would shift the number.
    EXPECT_NE(out.find("$2 = 1234"), std::string::npos) << out;
    EXPECT_NE(out.find("detached"), std::string::npos) << out;
}

TEST_F(ChainTest, GdbStepsBreaksContinuesAndWatches)
{
    if (std::system("command -v gdb-multiarch >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "gdb-multiarch not installed";
    ::unsetenv("VYR_DEBUG_TRACE");
    start_chain(image("counter.bin"));
    const std::filesystem::path bin = folder.path() / "bin";
    std::filesystem::create_directories(bin);
    std::filesystem::copy_file(STUB_PROGRAM, bin / "vyr_emu_cm_quiver");
    std::filesystem::copy_file(CLIENT_LIBRARY, bin / "libquiverclient.so");
    // The checks below rely on the script's order. Its p commands become $1 and $2 (counter at two
    // breakpoint stops), $3 (the pc) and $4 (counter after the watchpoint). The delete removes
    // breakpoint 1 before the watch, so that the last continue can't stop there instead of at the
    // write.
    const std::string commands = (folder.path() / "commands.gdb").string();
    std::ofstream(commands) << "set pagination off\n"
                            << "set remotetimeout 60\n"
                            << "file " << image("counter.elf") << "\n"
                            << "target extended-remote | " << (bin / "vyr_emu_cm_quiver").string() << " --quiver-port "
                            << port << " -x " << CHIPDATA_DIR << " --flash-dir " << FLASH_DRIVER_DIR << "\n"
                            << "set var counter = 100\n"
                            << "break counter_loop\n"
                            << "continue\n"
                            << "p counter\n"
                            << "continue\n"
                            << "p counter\n"
                            << "delete\n"
                            << "stepi\n"
                            << "p $pc\n"
                            << "watch counter\n"
                            << "continue\n"
                            << "p counter\n"
                            << "detach\n";
    const std::string out_file = (folder.path() / "gdb.out").string();
    const std::string command = "timeout 90 gdb-multiarch -nx -batch -x " + commands + " > " + out_file + " 2>&1";
    const int status = std::system(command.c_str());
    std::ifstream in(out_file);
    const std::string out((std::istreambuf_iterator<char>(in)), {});
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
    // GDB names the enclosing function of the stop, so a breakpoint set on counter_loop is
    // reported in main.
    EXPECT_NE(out.find("Breakpoint 1, main ()"), std::string::npos) << out;
    // The breakpoint stops before the increment of each pass: 100 (or 101 when
    // the first stop came after one more pass), then one more.
    const std::size_t first = out.find("$1 = ");
    const std::size_t second = out.find("$2 = ");
    ASSERT_NE(first, std::string::npos) << out;
    ASSERT_NE(second, std::string::npos) << out;
    // "$2 = " is five characters long, so the number starts at offset 5, and stoul stops at the
    // first character that is no digit. With "$1 = 100" the second stop has to show 101.
    EXPECT_EQ(std::stoul(out.substr(second + 5)), std::stoul(out.substr(first + 5)) + 1) << out;
    EXPECT_NE(out.find("$3 = (void (*)()) 0x"), std::string::npos) << out;
    // Breakpoint numbers aren't reused after delete, so the watchpoint is number 2.
    EXPECT_NE(out.find("Hardware watchpoint 2: counter"), std::string::npos) << out;
    EXPECT_NE(out.find("Old value = "), std::string::npos) << "GDB knows which watchpoint fired: " << out;
    const std::size_t fourth = out.find("$4 = ");
    ASSERT_NE(fourth, std::string::npos) << out;
    // $2 was read before its pass had incremented the counter, so the watched write is that pass's
    // increment: if $2 is 101, $4 has to be 102. A larger difference would mean that the core ran
    // on past the write.
    EXPECT_EQ(std::stoul(out.substr(fourth + 5)), std::stoul(out.substr(second + 5)) + 1)
        << "the watch stopped at the write";
    EXPECT_NE(out.find("detached"), std::string::npos) << out;
}

TEST_F(ChainTest, GdbOverTcpReadsMemoryAndTheStubEndsAfterDetach)
{
    if (std::system("command -v gdb-multiarch >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "gdb-multiarch not installed";
    ::unsetenv("VYR_DEBUG_TRACE");
    start_chain(image("counter.bin"));
    const std::filesystem::path bin = folder.path() / "bin";
    std::filesystem::create_directories(bin);
    std::filesystem::copy_file(STUB_PROGRAM, bin / "vyr_emu_cm_quiver");
    std::filesystem::copy_file(CLIENT_LIBRARY, bin / "libquiverclient.so");
    // The port is chosen before either program starts, because both the stub's command line and
    // GDB's script have to name it.
    const std::uint16_t gdb_port = freeLoopbackPort();
    const std::string stub_log = (folder.path() / "stub.log").string();
    // The echo records the exit status of timeout, which is the stub's own status, or 124 if the
    // stub was still running after 90 s. It goes to a file because the stub runs in the
    // background, where system() can't return its status.
    const std::string stub = "timeout 90 " + (bin / "vyr_emu_cm_quiver").string() +
                             " --server 127.0.0.1:" + std::to_string(gdb_port) + " --kill-server --quiver-port " +
                             std::to_string(port) + " -x " + CHIPDATA_DIR + " --flash-dir " + FLASH_DRIVER_DIR + " > " +
                             stub_log + " 2>&1; echo $? > " + (folder.path() / "stub.rc").string();
    const std::string commands = (folder.path() / "commands.gdb").string();
    // GDB retries the connection until the stub listens.
    std::ofstream(commands) << "set pagination off\n"
                            << "set remotetimeout 60\n"
                            << "set tcp auto-retry on\n"
                            << "set tcp connect-timeout 30\n"
                            << "file " << image("counter.elf") << "\n"
                            << "target extended-remote 127.0.0.1:" << gdb_port << "\n"
                            << "x/1wx &counter\n"
                            << "detach\n";
    const std::string out_file = (folder.path() / "gdb.out").string();
    // The stub runs in a background subshell while GDB runs in the foreground. The final wait
    // holds the shell until that subshell has written stub.rc; without it the file could be read
    // below before the stub had ended.
    const std::string command = "(" + stub + ") & timeout 90 gdb-multiarch -nx -batch -x " + commands + " > " +
                                out_file + " 2>&1; wait";
    const int status = std::system(command.c_str());
    std::ifstream in(out_file);
    const std::string out((std::istreambuf_iterator<char>(in)), {});
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
    EXPECT_NE(out.find("<counter>:"), std::string::npos) << out;
    EXPECT_NE(out.find("detached"), std::string::npos) << out;
    std::ifstream rc(folder.path() / "stub.rc");
    // If stub.rc is missing or empty the extraction leaves this value alone, so -1 fails the check
    // just as a bad exit status does.
    int code = -1;
    rc >> code;
    EXPECT_EQ(code, 0) << "the stub ends after the session";
}

} // namespace
