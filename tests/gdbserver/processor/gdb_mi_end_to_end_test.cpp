// A GDB/MI driver: gdb-multiarch on pipes runs the simulated target in the
// background and interrupts it, in all-stop and in non-stop mode. Every wait
// has a time-out.
#include "tests/gdbserver/processor/chain_fixture.h"
#include "tests/gdbserver/processor/child_pipe.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

using namespace quiver::test;

namespace {

// Drives one long-lived GDB through its machine interface, so that a test can act while the target
// runs. A test calls start_gdb(), then connect(), then sends commands; command() returns the
// result record of its own line, and wait_for() looks for the records and packet traces that
// arrive on their own. Both search GDB's accumulated output, and tests note its size before an
// action so that older text can't match. The helper builds the paths of the firmware images.
std::string image(const char *name)
{
    return std::string(TARGETSIM_FIRMWARE_DIR) + "/" + name;
}

class GdbMiTest : public ChainTest
{
protected:
    static constexpr int kWait = 60000;

    void start_gdb()
    {
        start_chain(image("counter.bin"));
        const std::filesystem::path bin = folder.path() / "bin";
        std::filesystem::create_directories(bin);
        std::filesystem::copy_file(STUB_PROGRAM, bin / "vyr_emu_cm_quiver");
        std::filesystem::copy_file(CLIENT_LIBRARY, bin / "libquiverclient.so");
        stub = (bin / "vyr_emu_cm_quiver").string();
        // The first prompt shows that GDB has started and takes commands.
        ASSERT_TRUE(
            gdb.start({"gdb-multiarch", "--interpreter=mi2", "-nx", "-q"}, (folder.path() / "gdb.err").string()));
        ASSERT_TRUE(wait_for("(gdb)"));
    }

    // Sends one command line; waits for its result record ("^done", "^running",
    // "^connected", "^error").
    std::string command(const std::string &line)
    {
        // Taken before the write, so that a reply which arrives at once still lies in the searched
        // range.
        const std::size_t from = gdb.output().size();
        // GDB repeats a command's leading number in its result record: "3-exec-continue" is
        // answered by "3^running". A fresh number for each line keeps a late reply to an earlier
        // command from being taken for this one.
        const std::string token = std::to_string(++token_);
        EXPECT_TRUE(gdb.write(token + line + "\n"));
        std::string result;
        gdb.read_until(
            [&](const std::string &out) {
                // The newline before the record may be the last character of the older output, so
                // the search starts one character early. Matching that newline also keeps token 1
                // from being found inside "11^done".
                const std::size_t at = out.find("\n" + token + "^", from > 0 ? from - 1 : 0);
                if (at == std::string::npos)
                    return false;
                const std::size_t end = out.find('\n', at + 1);
                // The record may have arrived only in part; wait for the end of its line.
                if (end == std::string::npos)
                    return false;
                // For "\n3^done\n" with at = 0, end is 7: the text starts at 2 and is 7 - 0 - 1 -
                // 1 = 5 characters long, "^done".
                result = out.substr(at + 1 + token.size(), end - at - 1 - token.size());
                return true;
            },
            kWait);
        // Still empty if no record came in time, so a caller's comparison with an expected record
        // fails.
        return result;
    }

    // Waits for `text` after `from` in GDB's output.
    bool wait_for(const std::string &text, std::size_t from = 0)
    {
        return gdb.read_until([&](const std::string &out) { return out.find(text, from) != std::string::npos; }, kWait);
    }

    // mi-async is set before the target is connected, because GDB refuses to change it while a
    // program runs. Packet tracing comes on last: the tests that look for "Sending packet" or
    // "Packet received" see the traffic after the connection, not the handshake.
    void connect()
    {
        EXPECT_EQ(command("-gdb-set mi-async on"), "^done");
        EXPECT_EQ(command("-gdb-set remotetimeout 60"), "^done");
        EXPECT_EQ(command("-file-exec-and-symbols " + image("counter.elf")), "^done");
        // A CLI command: MI's own -target-select does not take a pipe.
        const std::string result = command("target extended-remote | " + stub + " --quiver-port " +
                                           std::to_string(port) + " -x " + CHIPDATA_DIR + " --flash-dir " +
                                           FLASH_DRIVER_DIR);
        EXPECT_TRUE(result == "^connected" || result == "^done") << gdb.output();
        EXPECT_EQ(command("-gdb-set debug remote 1"), "^done");
    }

    // GDB, with the stub under it, ends before the base class takes down the chain they use. This
    // also runs after a skipped test, where GDB was never started, so the result of the write is
    // ignored.
    void TearDown() override
    {
        (void)gdb.write("-gdb-exit\n");
        gdb.finish(10000);
        ChainTest::TearDown();
    }

    ChildPipe gdb;
    std::string stub;
    int token_ = 0;
};

TEST_F(GdbMiTest, ContinueInTheBackgroundThenInterruptStopsWithSigint)
{
    if (std::system("command -v gdb-multiarch >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "gdb-multiarch not installed";
    ::unsetenv("VYR_DEBUG_TRACE");
    start_gdb();
    connect();
    const std::size_t from = gdb.output().size();
    EXPECT_EQ(command("-exec-continue"), "^running") << gdb.output();
    EXPECT_TRUE(wait_for("*running", from));
    EXPECT_EQ(command("-exec-interrupt"), "^done") << gdb.output();
    // "^done" only says that the interrupt was accepted. The stop itself comes later, as a record
    // without a token, and so needs a wait of its own.
    EXPECT_TRUE(wait_for("*stopped,reason=\"signal-received\",signal-name=\"SIGINT\"", from)) << gdb.output();
    // Only the start of the record is compared, since the count depends on how long the core ran.
    EXPECT_EQ(command("-data-evaluate-expression counter").rfind("^done,value=\"", 0), 0u);
    EXPECT_EQ(command("-target-detach"), "^done");
}

TEST_F(GdbMiTest, NonStopContinueIsAnsweredOkAndTheStopArrivesAsANotification)
{
    if (std::system("command -v gdb-multiarch >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "gdb-multiarch not installed";
    ::unsetenv("VYR_DEBUG_TRACE");
    start_gdb();
    // This has to precede connect(): GDB negotiates non-stop mode with the stub as it connects.
    EXPECT_EQ(command("-gdb-set non-stop on"), "^done");
    connect();
    const std::size_t from = gdb.output().size();
    EXPECT_EQ(command("-exec-continue"), "^running") << gdb.output();
    EXPECT_TRUE(wait_for("Packet received: OK", from)) << gdb.output();
    EXPECT_EQ(command("-exec-interrupt"), "^done") << gdb.output();
    EXPECT_TRUE(wait_for("*stopped,", from)) << gdb.output();
    // Copied once the stop has been reported, so that the packets which led to it are in the text.
    const std::string out = gdb.output().substr(from);
    EXPECT_NE(out.find("vCont;t"), std::string::npos) << out;
    EXPECT_NE(out.find("Notification received: Stop:T02thread:1;"), std::string::npos) << out;
    // GDB acknowledges a stop notification with vStopped, which also asks for further stops.
    EXPECT_NE(out.find("Sending packet: $vStopped"), std::string::npos) << out;
    EXPECT_EQ(command("-target-detach"), "^done");
}

TEST_F(GdbMiTest, FakestopAnswersAnInterruptWithS01WhileTheCoreRuns)
{
    if (std::system("command -v gdb-multiarch >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "gdb-multiarch not installed";
    ::unsetenv("VYR_DEBUG_TRACE");
    start_gdb();
    connect();
    // Sent while the target is still stopped, so that the mode is in force before the continue.
    EXPECT_EQ(command("-interpreter-exec console \"monitor fakestop ena\""), "^done") << gdb.output();
    const std::size_t from = gdb.output().size();
    EXPECT_EQ(command("-exec-continue"), "^running") << gdb.output();
    EXPECT_TRUE(wait_for("*running", from));
    EXPECT_EQ(command("-exec-interrupt"), "^done") << gdb.output();
    ASSERT_TRUE(wait_for("Packet received: S01", from)) << gdb.output();
    // The core was not stopped: the register read GDB sends next is refused
    // as one made while the target runs.
    const std::size_t s01 = gdb.output().find("Packet received: S01", from);
    // The checksum is the sum of the packet's characters modulo 256; for the single letter g that
    // is its code, 0x67. The search starts at the S01 reply, as earlier stops can have caused the
    // same request.
    ASSERT_TRUE(wait_for("Sending packet: $g#67", s01)) << gdb.output();
    EXPECT_TRUE(wait_for("Packet received: E22", gdb.output().find("Sending packet: $g#67", s01))) << gdb.output();
}

} // namespace
