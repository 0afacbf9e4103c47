// gdb-multiarch sees the tasks of a FreeRTOS image as threads: the fixture
// lays the kernel's lists, control blocks and saved frames out in RAM and
// stops at a breakpoint in main, the running task.
#include "tests/gdbserver/processor/chain_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <sys/wait.h>

using namespace quiver::test;

namespace {

std::string image(const char *name)
{
    return std::string(TARGETSIM_FIRMWARE_DIR) + "/" + name;
}

// The text after the first match of `pattern` up to the line end.
std::string after(const std::string &out, const std::string &pattern)
{
    const size_t at = out.find(pattern);
    if (at == std::string::npos)
        return {};
    const size_t start = at + pattern.size();
    return out.substr(start, out.find('\n', start) - start);
}

TEST_F(ChainTest, GdbListsFreeRTOSTasksAndReadsTheirStackedRegisters)
{
    if (std::system("command -v gdb-multiarch >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "gdb-multiarch not installed";
    ::unsetenv("VYR_DEBUG_TRACE");
    start_chain(image("rtos_freertos.bin"));
    const std::filesystem::path bin = folder.path() / "bin";
    std::filesystem::create_directories(bin);
    std::filesystem::copy_file(STUB_PROGRAM, bin / "vyr_emu_cm_quiver");
    std::filesystem::copy_file(CLIENT_LIBRARY, bin / "libquiverclient.so");
    const std::string commands = (folder.path() / "commands.gdb").string();
    // GDB numbers threads as it meets them: 1 main (the stop), then the
    // list order 2 Worker, 3 IDLE, 4 Paused, 5 Sleeper.
    std::ofstream(commands) << "set pagination off\n"
                            << "set remotetimeout 60\n"
                            << "file " << image("rtos_freertos.elf") << "\n"
                            << "target extended-remote | " << (bin / "vyr_emu_cm_quiver").string() << " --quiver-port "
                            << port << "\n"
                            << "set var debugger_attached = 1\n"
                            << "continue\n"
                            << "info threads\n"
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
                            << "p $pc\n"
                            << "detach\n";
    const std::string out_file = (folder.path() / "gdb.out").string();
    const std::string command = "timeout 90 gdb-multiarch -nx -batch -x " + commands + " > " + out_file + " 2>&1";
    const int status = std::system(command.c_str());
    std::ifstream in(out_file);
    const std::string out((std::istreambuf_iterator<char>(in)), {});
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;

    const std::string enabled = "Wc: FreeRTOS stack backtrace is enabled";
    ASSERT_NE(out.find(enabled), std::string::npos) << out;
    EXPECT_EQ(out.find(enabled, out.find(enabled) + 1), std::string::npos) << "once: " << out;
    for (const char *task : {"\"main\" : Stopped", "\"Worker\" : Ready", "\"IDLE\" : Ready", "\"Paused\" : Suspended",
                             "\"Sleeper\" : Delayed"})
        EXPECT_NE(out.find(task), std::string::npos) << task << "\n" << out;
    // Worker's basic frame holds 0xA0000000 + n in register n.
    EXPECT_TRUE(std::regex_search(out, std::regex("r0 +0xa0000000"))) << out;
    EXPECT_TRUE(std::regex_search(out, std::regex("r11 +0xa000000b"))) << out;
    EXPECT_TRUE(std::regex_search(out, std::regex("r12 +0xa000000c"))) << out;
    EXPECT_TRUE(std::regex_search(out, std::regex("pc +0x[0-9a-f]+ +0x[0-9a-f]+ <worker_task>"))) << out;
    const std::string sp = after(out, "SP-IS:\n");
    const std::string expected = after(out, "SP-EXPECTED:\n");
    ASSERT_FALSE(sp.empty()) << out;
    EXPECT_EQ(sp.substr(sp.find('=')), expected.substr(expected.find('='))) << out;
    EXPECT_TRUE(std::regex_search(out, std::regex("#0 +(0x[0-9a-f]+ in )?worker_task"))) << out;
    EXPECT_NE(after(out, "R4-STACK:\n").find("= 0x12345678"), std::string::npos) << out;
    EXPECT_NE(after(out, "IDLE-R0:\n").find("= 0xb0000000"), std::string::npos) << out;
    EXPECT_TRUE(std::regex_search(out, std::regex("#0 +(0x[0-9a-f]+ in )?idle_task"))) << out;
    EXPECT_NE(after(out, "MAIN-PC:\n").find("<main+"), std::string::npos) << out;
    EXPECT_NE(out.find("detached"), std::string::npos) << out;
}

} // namespace
