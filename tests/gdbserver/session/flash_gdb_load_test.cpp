// gdb-multiarch's `load` into flash through vyr_emu_cm_quiver, quiverserv and
// the simulated probe and target: the flash build of the GDB test program is
// written, then runs to a breakpoint in flash.
#include "tests/gdbserver/session/stub_chain_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>

namespace {

using FlashGdbLoadTest = StubChainTest;

TEST_F(FlashGdbLoadTest, LoadWritesFlashRunsTheProgramAndSkipsAnUnchangedImage)
{
    if (std::system("command -v gdb-multiarch >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "gdb-multiarch not installed";
    const std::filesystem::path bin = folder.path() / "bin";
    std::filesystem::create_directories(bin);
    std::filesystem::copy_file(STUB_PROGRAM_PATH, bin / "vyr_emu_cm_quiver");
    std::filesystem::copy_file(CLIENT_LIBRARY, bin / "libquiverclient.so");
    const std::string image = std::string(TARGETSIM_FIRMWARE_DIR) + "/gdbtest.elf";
    std::string stub_command = (bin / "vyr_emu_cm_quiver").string() + " --debug 2";
    for (const std::string &word : chip_options())
        stub_command += " " + word;
    const std::string commands = path("commands.gdb");
    std::ofstream(commands) << "set pagination off\n"
                            << "set remotetimeout 60\n"
                            << "file " << image << "\n"
                            << "target extended-remote | " << stub_command << "\n"
                            << "load\n"
                            << "tbreak gdbtest_sum\n"
                            << "continue\n"
                            << "p gdbtest_counter\n"
                            << "p/x gdbtest_table[5]\n"
                            << "echo ==second load==\\n\n"
                            << "load\n"
                            << "detach\n";
    const std::string out_file = path("gdb.out");
    std::string environment_words = "VYR_DEBUG_FLASHPOLL_MS=1 VYR_DEBUG_PROGRAM_MS=10000 VYR_DEBUG_ERASE_MS=10000";
    for (const auto &[name, value] : environment)
        environment_words += " " + name + "=" + value;
    const std::string command = "env -u VYR_DEBUG_TRACE " + environment_words +
                                " timeout 100 gdb-multiarch -nx -batch -x " + commands + " > " + out_file + " 2>&1";
    const int status = std::system(command.c_str());
    std::ifstream in(out_file);
    const std::string out((std::istreambuf_iterator<char>(in)), {});
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
    const std::size_t second = out.find("==second load==");
    ASSERT_NE(second, std::string::npos) << out;
    const std::string first_load = out.substr(0, second);
    const std::string second_load = out.substr(second);
    EXPECT_NE(first_load.find("Nt: Writing "), std::string::npos) << out;
    EXPECT_NE(first_load.find("Nt: Flash Program Summary: "), std::string::npos) << out;
    EXPECT_NE(first_load.find("gdbtest_sum (count=2)"), std::string::npos) << out;
    EXPECT_NE(first_load.find("$1 = 1\n"), std::string::npos) << out;
    EXPECT_NE(first_load.find("$2 = 0xc0de0005\n"), std::string::npos) << out;
    EXPECT_NE(second_load.find("Nt: Image and flash match - no write needed\n"), std::string::npos) << out;
    EXPECT_EQ(second_load.find("Nt: Writing "), std::string::npos) << out;

    // The flash holds the image.
    const auto result = stub({"--flash-verify", image});
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(result.err.find("verify FAILED"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("- verify succeeded\n"), std::string::npos) << result.err;
}

} // namespace
