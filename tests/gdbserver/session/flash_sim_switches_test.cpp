// Flash programming watched from the simulator: the flash controller counts
// the commands the driver runs, and a reset at the k-th command breaks a load.
#include "tests/gdbserver/session/elf_writer.h"
#include "tests/gdbserver/session/stub_chain_fixture.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

struct FlashCommands {
    unsigned erases = 0, words = 0, pages = 0, mass = 0;
};

class FlashSimSwitchTest : public StubChainTest
{
protected:
    FlashCommands commands()
    {
        std::istringstream in(control(std::string("flash-commands ") + kSerial));
        std::string ok;
        FlashCommands c;
        in >> ok >> c.erases >> c.words >> c.pages >> c.mass;
        EXPECT_EQ(ok, "ok");
        return c;
    }
    void clear_commands() { EXPECT_EQ(control(std::string("clear-flash-commands ") + kSerial), "ok"); }

    // 12 KB over three sectors at 0x10000, and the same with one byte of the
    // middle sector changed.
    void write_images()
    {
        std::string data;
        for (int i = 0; i < 0x3000; ++i)
            data.push_back(static_cast<char>((i * 13 + i / 256) & 0xFF));
        elftest::write_file(first, data);
        data[0x1800] = static_cast<char>(data[0x1800] ^ 0x5A);
        elftest::write_file(second, data);
    }
    stubtest::RunResult load(const std::string &file) { return stub({"--flash-load", file, "--load-base", "0x10000"}); }

    const std::string first = path("first.bin");
    const std::string second = path("second.bin");
};

TEST_F(FlashSimSwitchTest, OnlyChangedSectorsAreErasedAndProgrammed)
{
    write_images();
    auto result = load(first);
    ASSERT_EQ(result.exit_code, 0) << result.err;
    // 256-byte controller pages: 48 for the three sectors.
    EXPECT_EQ(commands().pages, 48u);

    clear_commands();
    result = load(first);
    ASSERT_EQ(result.exit_code, 0) << result.err;
    FlashCommands c = commands();
    EXPECT_EQ(c.pages, 0u) << result.err;
    EXPECT_EQ(c.erases + c.mass, 0u) << result.err;

    clear_commands();
    result = load(second);
    ASSERT_EQ(result.exit_code, 0) << result.err;
    c = commands();
    EXPECT_EQ(c.erases, 1u) << result.err;
    EXPECT_EQ(c.pages, 16u) << result.err;
}

TEST_F(FlashSimSwitchTest, ResetAtTheTenthFlashCommandFailsTheLoadAndVerifyShowsIt)
{
    write_images();
    ASSERT_EQ(control(std::string("flash-reset-at ") + kSerial + " 10"), "ok");
    program_ms = "1000";
    // Trace bit 1: the driver's registers after a timeout.
    trace = "1";
    auto result = load(first);
    EXPECT_EQ(result.exit_code, 1) << result.err;
    EXPECT_NE(result.err.find("Ed:05: File 'first.bin' load failure: "), std::string::npos) << result.err;
    EXPECT_EQ(result.err.find("Nt: Loaded "), std::string::npos) << result.err;
    // The reset leaves the driver unanswered: the timeout report, then the
    // post-mortem of the core the reset sent elsewhere.
    EXPECT_NE(result.err.find("Ec: Flash driver \"ProgramPage\" timeout (1000 ms)  PC: "), std::string::npos)
        << result.err;
    EXPECT_NE(result.err.find("Wc: Driver Register State\n"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("Wc:Exception registers\n"), std::string::npos) << result.err;

    ASSERT_EQ(control(std::string("flash-reset-at ") + kSerial + " 0"), "ok");
    result = stub({"--flash-verify", first, "--load-base", "0x10000"});
    EXPECT_EQ(result.exit_code, 1) << result.err;
    EXPECT_EQ(result.err.find("- verify succeeded\n"), std::string::npos) << result.err;
}

} // namespace
