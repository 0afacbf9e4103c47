// gdb-multiarch's `load` into flash through vyr_emu_cm_quiver, quiverserv and
// the simulated probe and target: the flash build of the GDB test program is
// written, then runs to a breakpoint in flash.
#include "tests/gdbserver/session/elf_writer.h"
#include "tests/gdbserver/session/stub_chain_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>

namespace {

class FlashGdbLoadTest : public StubChainTest
{
protected:
    // gdb-multiarch in batch mode with the stub on a pipe; its whole output.
    struct GdbRun {
        bool exited_zero = false;
        std::string out;
    };
    GdbRun run_gdb(const std::string &prelude, const std::string &script)
    {
        const std::filesystem::path bin = folder.path() / "bin";
        if (!std::filesystem::exists(bin / "vyr_emu_cm_quiver")) {
            std::filesystem::create_directories(bin);
            std::filesystem::copy_file(STUB_PROGRAM_PATH, bin / "vyr_emu_cm_quiver");
            std::filesystem::copy_file(CLIENT_LIBRARY, bin / "libquiverclient.so");
        }
        std::string stub_command = (bin / "vyr_emu_cm_quiver").string() + " --debug 2";
        for (const std::string &word : chip_options())
            stub_command += " " + word;
        const std::string commands = path("commands.gdb");
        std::ofstream(commands) << "set pagination off\n"
                                << "set remotetimeout 60\n"
                                << prelude << "target extended-remote | " << stub_command << "\n"
                                << script;
        const std::string out_file = path("gdb.out");
        std::string environment_words = "VYR_DEBUG_FLASHPOLL_MS=1 VYR_DEBUG_PROGRAM_MS=10000 VYR_DEBUG_ERASE_MS=10000";
        for (const auto &[name, value] : environment)
            environment_words += " " + name + "=" + value;
        const std::string command = "env -u VYR_DEBUG_TRACE " + environment_words +
                                    " timeout 100 gdb-multiarch -nx -batch -x " + commands + " > " + out_file + " 2>&1";
        const int status = std::system(command.c_str());
        std::ifstream in(out_file);
        GdbRun run;
        run.out.assign(std::istreambuf_iterator<char>(in), {});
        run.exited_zero = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        return run;
    }
};

TEST_F(FlashGdbLoadTest, LoadWritesFlashRunsTheProgramAndSkipsAnUnchangedImage)
{
    if (std::system("command -v gdb-multiarch >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "gdb-multiarch not installed";
    const std::string image = std::string(TARGETSIM_FIRMWARE_DIR) + "/gdbtest.elf";
    const GdbRun run = run_gdb("file " + image + "\n", "load\n"
                                                       "tbreak gdbtest_sum\n"
                                                       "continue\n"
                                                       "p gdbtest_counter\n"
                                                       "p/x gdbtest_table[5]\n"
                                                       "echo ==second load==\\n\n"
                                                       "load\n"
                                                       "detach\n");
    const std::string &out = run.out;
    ASSERT_TRUE(run.exited_zero) << out;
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

TEST_F(FlashGdbLoadTest, AnImageRunningPastTheFlashEndIsRefusedWithItsReasonAndFlashUnchanged)
{
    if (std::system("command -v gdb-multiarch >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "gdb-multiarch not installed";
    // The first segment fits; the second runs across the end of the 256 KB flash.
    const std::string image = path("across.elf");
    elftest::write_file(image, elftest::elf_image_with_sections(
                                   {{0x8000, std::string(0x100, 'A')}, {0x3FFF0, std::string(0x20, 'B')}}));
    // By default GDB itself refuses to write where its memory map has nothing
    // and sends the stub nothing; with that check off it writes there, the
    // stub refuses and says why on the standard error stream, which GDB shows.
    for (const char *access : {"on", "off"}) {
        const GdbRun run = run_gdb("file " + image + "\n",
                                   std::string("set mem inaccessible-by-default ") + access + "\nload\ndetach\n");
        EXPECT_NE(run.out.find("Load failed"), std::string::npos) << access << "\n" << run.out;
        EXPECT_EQ(run.out.find("Nt: Writing "), std::string::npos) << access << "\n" << run.out;
        if (std::string(access) == "off") {
            EXPECT_NE(run.out.find("Et: Write of 0x10 bytes at 0x00040000 failed - Em(12). Target rejected debug "
                                   "access at location 0x00040000\n"),
                      std::string::npos)
                << run.out;
        }
    }
    // Nothing of the image reached the flash: still erased there.
    for (const char *base : {"0x8000", "0x3F000"}) {
        const auto after = stub({"--flash-check", "--base", base, "--size", "0x1000"});
        EXPECT_EQ(after.exit_code, 0) << base << "\n" << after.err;
    }
}

} // namespace
