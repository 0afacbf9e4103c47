// `monitor` commands from gdb-multiarch through vyr_emu_cm_quiver to the
// simulated target.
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

std::string image(const char *name)
{
    return std::string(TARGETSIM_FIRMWARE_DIR) + "/" + name;
}

// Runs GDB once in batch mode over a generated script, captures everything it prints in a file,
// and then searches that text for the replies. Nothing is checked while GDB runs, so a failure
// shows up only as a missing text at the end.
TEST_F(ChainTest, GdbMonitorCommands)
{
    // The shell returns nonzero when it can't find the program. The skip leaves the test before
    // any process is started or file written.
    if (std::system("command -v gdb-multiarch >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "gdb-multiarch not installed";
    ::unsetenv("VYR_DEBUG_TRACE");
    // The raw image goes to the chain, while the script loads the ELF of the same name into GDB.
    // The chain comes before the script because the script text contains the port.
    start_chain(image("counter.bin"));
    const std::filesystem::path bin = folder.path() / "bin";
    std::filesystem::create_directories(bin);
    // copy_file throws if the destination already exists, so the bin folder must be fresh for each
    // run.
    std::filesystem::copy_file(STUB_PROGRAM, bin / "vyr_emu_cm_quiver");
    std::filesystem::copy_file(CLIENT_LIBRARY, bin / "libquiverclient.so");
    const std::string commands = (folder.path() / "commands.gdb").string();
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before GDB opens it. Order matters: each setting comes before the command that shows it, as
    // with counter set=0x100 and then counter. The register cache is flushed before p $r4 because
    // GDB doesn't know that a monitor command changed the register. monitor fail stands last,
    // where its error can cut off no other line.
    std::ofstream(commands) << "set pagination off\n"
                            << "set remotetimeout 60\n"
                            << "file " << image("counter.elf") << "\n"
                            << "target extended-remote | " << (bin / "vyr_emu_cm_quiver").string() << " --quiver-port "
                            << port << " -x " << CHIPDATA_DIR << " --flash-dir " << FLASH_DRIVER_DIR << "\n"
                            << "monitor help\n"
                            << "monitor help counter\n"
                            << "monitor capabilities\n"
                            << "monitor success\n"
                            << "monitor quiet\n"
                            << "monitor mcuarch\n"
                            << "monitor flash_load_option default\n"
                            << "monitor flash_load_option\n"
                            << "monitor register_display core\n"
                            << "monitor register_modify r4=5\n"
                            << "maint flush register-cache\n"
                            << "p $r4\n"
                            << "monitor semihost ena\n"
                            << "monitor semihosting\n"
                            << "monitor counter set=0x100\n"
                            << "monitor counter\n"
                            << "monitor catch\n"
                            << "monitor catch set=reset\n"
                            << "monitor targetclock\n"
                            << "monitor targetclock ?\n"
                            << "monitor reset\n"
                            << "monitor fakestop ena\n"
                            << "monitor register_display *\n"
                            << "monitor register_display FLASHCTL.SECTOR_SIZE\n"
                            << "monitor register_modify GPIO_A.PORT.DIR=0x5A\n"
                            << "monitor register_display GPIO_A.PORT.DIR\n"
                            << "monitor info\n"
                            << "monitor info all\n"
                            << "monitor fail\n";
    // An error ends a command file, so the failing commands come one by one.
    const std::string out_file = (folder.path() / "gdb.out").string();
    // GDB runs the script first and then the -ex commands in order, so detach still follows the
    // failed monitor error. -nx keeps a user's init files out of the result, and 2>&1 adds the
    // error messages to the same file.
    const std::string command = "timeout 60 gdb-multiarch -nx -batch -x " + commands +
                                " -ex 'monitor error' -ex detach > " + out_file + " 2>&1";
    const int status = std::system(command.c_str());
    std::ifstream in(out_file);
    const std::string out((std::istreambuf_iterator<char>(in)), {});
    // This only rules out death by a signal. When the time limit expires, timeout exits normally
    // with 124, so a hang appears below as missing texts.
    ASSERT_TRUE(WIFEXITED(status)) << out;
    // Each entry is a substring that may appear anywhere, so the order here is free. Entries
    // without a final newline stop before text that isn't compared. The counter entry spans two
    // replies, so it also requires them to be adjacent and the count to stay at 0x100, which is
    // 256. The flash figures agree with each other: 0x3FFFF + 1 is 262144 bytes, and 64 pages of
    // 4096 make the same.
    const char *expected[] = {
        "breakmodel [no_swbrk | allow_swbrk] -- set breakpoint model\n",
        "register_modify [$]<name>=<value>   -- update peripheral or register\n",
        "Watch or Clear, (re)Set, or show the state of the cycle counter.",
        "VYRv00.1/ApFe/MB08W04C1S/rt/Lf\n",
        "This is a success\n",
        "Cortex\n",
        "Mass erase load at 0, No Mass erase load at not 0, No Vector check load not at 0.\n",
        "[Core Registers]\n",
        "$1 = 5\n",
        "Semihosting enabled.\n",
        "Clock rate is 0.000MHz(imprecise), Crystal is UNKNOWN\n",
        "unknown\n",
        "Processor connection reset\n",
        "Counter was 0x00000000, now 0x00000100\nCounter is 0x00000100 (256)\n",
        "There are 8 events for catching\n",
        "RESET\tYes\tEna\tDis\tAny reset which does not power-cycle device\n",
        "Fakestop activated. On next start (c or s),\n",
        "+FLASHCTL\n+GPIO_A\n+GPIO_B\n",
        "FLASHCTL.SECTOR_SIZE=4096\n",
        "GPIO_A.PORT.DIR=0000005A\n",
        "Chip=SIMM7, from Torvane, in family Simulated Cortex-M7, version=1.0\n",
        "Mem RamLoc128 of type RAM from 20000000 for 131072 bytes. Volatile\n",
        "PrgFlash from 0000 to 3FFFF (262144 bytes), 64 pages of 4K\n",
        "Peripheral GPIO_B at 0x40000400, size=1024. Is part of Chip\n  General-purpose port\n",
        "CPUID=0x0C27, Little-Endian. Name=Cortex-M7, Chip=SIMM7,\nCpuNum=",
        "Emulator support: '(noname)', version: ",
        "State is: Stopped",
        "Target does not support this command.",
        "Protocol error with Rcmd",
        "detached",
    };
    // EXPECT instead of ASSERT lets one run report every missing text.
    for (const char *text : expected)
        EXPECT_NE(out.find(text), std::string::npos) << text << "\n" << out;
}

} // namespace
