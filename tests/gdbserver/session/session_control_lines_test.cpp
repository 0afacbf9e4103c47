// What a session tells its user on the way through set-up, with the real
// program on the simulated target: progress, the connect report, the debug
// protocol line, a hard reset, area selection and the failures.
#include "tests/gdbserver/session/stub_chain_fixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using SessionControlLinesTest = StubChainTest;

// Connects without serving GDB and checks that the set-up messages come in order, from 5 to 65
// percent and on to the connect report.
TEST_F(SessionControlLinesTest, ConnectOnlyReportsEachStep)
{
    const auto result = stub({"--connect", "-g", "--debug", "2"});
    ASSERT_EQ(result.exit_code, 0) << result.err;
    std::size_t at = 0;
    for (const char *line :
         {"Pc: (  5) Remote configuration complete\n", "Nc: Probe(1): Connected",
          ". DpID: 2BA01477. CpuID: 411FC272. Info: ",
          "Nc: Debug protocol: SWD. RTCK: Disabled. Vector catch: Disabled.\n",
          "Ns: Content of CoreSight Debug ROM(s):\n", "Pc: ( 65) Chip Setup Complete\n", "Nt: Connected: was_reset="}) {
        // Each search starts where the previous text was found, which checks the order. When a
        // text is missing, the position stays put, so the texts after it are still checked and one
        // gap gives one failure.
        const std::size_t found = result.err.find(line, at);
        EXPECT_NE(found, std::string::npos) << line << " in order in:\n" << result.err;
        if (found != std::string::npos)
            at = found;
    }
    EXPECT_EQ(result.err.find("Target Ready"), std::string::npos) << "no GDB session";
}

// Three separate runs of the stub: a hard reset, a known flash area and an unknown one.
TEST_F(SessionControlLinesTest, HardResetAndAreaSelection)
{
    auto result = stub({"--reset", "hard"});
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_NE(result.err.find("Nc: Hard wire reset complete.\n"), std::string::npos) << result.err;

    result = stub({"--area", "MFlash256", "--size", "0x100", "--flash-check"});
    // The area supplies the base address, 0x0, while the size is the 0x100 given on the command
    // line.
    EXPECT_NE(result.err.find("Nc: flash area 'MFlash256' set, now --base 0x0 and --size 0x100\n"), std::string::npos)
        << result.err;
    EXPECT_NE(result.err.find("Nt: Blank check "), std::string::npos) << result.err;

    result = stub({"--area", "Nosuch", "--flash-check"});
    EXPECT_EQ(result.exit_code, 1) << result.err;
    EXPECT_NE(result.err.find("Ea: can't find flash area 'Nosuch' - "), std::string::npos) << result.err;
    // An unknown area must stop the run before the blank check, not let it go ahead on some
    // default range.
    EXPECT_EQ(result.err.find("Nt: Blank check"), std::string::npos) << result.err;
}

TEST_F(SessionControlLinesTest, FailuresEndWithCodeOne)
{
    // An unknown part.
    auto result = stub({"-p", "NOSUCH", "--connect", "-g"});
    EXPECT_EQ(result.exit_code, 1) << result.err;
    EXPECT_NE(result.err.find("Et:51: This MCU is not supported by the product (Failed on -p named Package "
                              "(chip/board) lookup).\n"),
              std::string::npos)
        << result.err;
    // The progress stays at 5 percent, as the failure belongs to the configuration and comes
    // before any probe is used.
    EXPECT_NE(result.err.find("Pc: (  5) Remote configuration failed - exit code 1\n"), std::string::npos)
        << result.err;

    // A debug port that never powers up.
    EXPECT_EQ(control(std::string("refuse-power ") + kSerial + " 1"), "ok");
    // The simulator was told to refuse power just before this run. The test does not undo that, so
    // this case stands last.
    result = stub({"--connect", "-g"});
    EXPECT_EQ(result.exit_code, 1) << result.err;
    std::size_t at = 0;
    // The debug port's ID is still reported although power-up failed, while no value is expected
    // for the CPU's. Progress ends at 100 percent for a failed connection too.
    for (const char *line : {"Ed:02: Failed on connect: Em(04). Cannot provide power to DAP bus.\n",
                             "Et: Probe(1): ", ". Was: NotConnected. DpID: 2BA01477. CpuID: ", "Nc:   Last stub error ",
                             "Nc:   Last sticky error: 0x0 AIndex: 0\n", "Nc:   No debug bus (MemAp) selected\n",
                             "Nc:   DAP Speed test unexecuted or failed\n",
                             "Nc: Debug protocol: SWD. RTCK: Disabled. Vector catch: Disabled.\n",
                             "Pc: (100) Target Connection Failed\n"}) {
        const std::size_t found = result.err.find(line, at);
        EXPECT_NE(found, std::string::npos) << line << " in order in:\n" << result.err;
        if (found != std::string::npos)
            at = found;
    }
}

} // namespace
