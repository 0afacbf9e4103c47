// Packets straight to vyr_emu_cm_quiver over its pipe, with the simulated
// target behind quiverserv: the edge cases of running, stepping and stopping
// that GDB itself would not provoke.
#include "tests/gdbserver/processor/elf_symbols.h"
#include "tests/gdbserver/processor/packet_chain_fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace quiver::test;

namespace {

TEST_F(PacketChainTest, FakeStopAnswersS01WhileTheCoreRunsAndARefusedVContGetsE22)
{
    ::unsetenv("VYR_DEBUG_TRACE");
    start_stub("counter.bin");
    const std::uint32_t counter = ElfSymbols(image("counter.elf")).address("counter");
    EXPECT_NE(monitor("fakestop ena").find("Fakestop"), std::string::npos);
    send("vCont;c");
    EXPECT_EQ(request("vCont;c"), "E22") << "a second continue while running: " << log();

    ASSERT_TRUE(stub.write("\x03"));
    const std::string stop = next_packet();
    EXPECT_EQ(stop, "$S01") << log();
    EXPECT_NE(stub.output().find("$S01#B4"), std::string::npos);
    const std::uint32_t before = read_word(counter);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_NE(read_word(counter), before) << "the core still runs";

    // A step halts for real.
    send("vCont;s");
    EXPECT_EQ(next_packet().substr(0, 2), "$S") << log();
    const std::uint32_t halted = read_word(counter);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(read_word(counter), halted);
}

TEST_F(PacketChainTest, RangeStepsAndSingleSteps)
{
    ::unsetenv("VYR_DEBUG_TRACE");
    start_stub("counter.bin");
    const ElfSymbols symbols(image("counter.elf"));
    const std::uint32_t loop = symbols.address("counter_loop") & ~1u;
    // Run to the loop's first instruction.
    ASSERT_EQ(request("Z1," + word_hex(loop) + ",2"), "OK");
    send("vCont;c");
    ASSERT_EQ(next_packet(), "$S05") << log();
    ASSERT_EQ(request("z1," + word_hex(loop) + ",2"), "OK");
    ASSERT_EQ(pc(), loop);

    // start = end: one step.
    send("vCont;r" + word_hex(loop) + "," + word_hex(loop));
    EXPECT_EQ(next_packet(), "$S05");
    const std::uint32_t after_one = pc();
    EXPECT_GT(after_one, loop);
    EXPECT_LE(after_one, loop + 4);

    // The loop's range: the steps stop when the branch brings the PC back
    // to the loop's start.
    send("vCont;r" + word_hex(after_one) + "," + word_hex(loop + 0x40));
    EXPECT_EQ(next_packet(), "$S05");
    EXPECT_EQ(pc(), loop) << "left the range below its start";

    send("s");
    EXPECT_EQ(next_packet(), "$S05");
    EXPECT_EQ(pc(), after_one);
}

TEST_F(PacketChainTest, AStartThatFailsAnswersS06)
{
    ::unsetenv("VYR_DEBUG_TRACE");
    start_stub("counter.bin");
    // Wire faults count from the daemon's start: the next ones are the start's.
    std::istringstream counters(control(std::string("counters ") + kSerial));
    std::string ok;
    unsigned long long attempts = 0;
    counters >> ok >> attempts;
    ASSERT_EQ(ok, "ok");
    EXPECT_EQ(control(std::string("wire-fault ") + kSerial + " fault " + std::to_string(attempts + 1) + " 400"), "ok");
    send("vCont;c");
    EXPECT_EQ(next_packet(), "$S06") << log();
}

TEST_F(PacketChainTest, AStopRequestTheCoreNeverAnswersEndsInS06)
{
    ::unsetenv("VYR_DEBUG_TRACE");
    start_stub("counter.bin");
    send("vCont;c");
    EXPECT_EQ(control(std::string("refuse-halt ") + kSerial + " 1"), "ok");
    ASSERT_TRUE(stub.write("\x03"));
    EXPECT_EQ(next_packet(), "$S06") << log();
    // The lost target counts as killed until a restart.
    EXPECT_EQ(request("?"), "X09") << log();
    EXPECT_EQ(request("g").substr(0, 1), "E") << log();
}

TEST_F(PacketChainTest, PollErrorsAreLoggedAndTheStopStillComes)
{
    ::unsetenv("VYR_DEBUG_TRACE");
    start_stub("counter.bin", {"--debug", "2"});
    const std::string dhcsr_reads = std::string("bus-error ") + kSerial + " read e000edf0 ";
    const auto eventually = [](const auto &condition) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWait);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    };
    send("vCont;c");
    // Once the core runs the start is over: from then on only the status
    // poll reads DHCSR.
    ASSERT_TRUE(eventually([&] { return control(std::string("core ") + kSerial).rfind("ok running", 0) == 0; }))
        << log();
    // Failing DHCSR reads while the session polls the running core: more of
    // them than one poll's re-read and stall check take, so that the poll's
    // own read fails too. They end once the session has logged the error.
    EXPECT_EQ(control(dhcsr_reads + "20"), "ok");
    ASSERT_TRUE(eventually([&] { return log().find("Nd:16: Target error from status-poll: ") != std::string::npos; }))
        << log();
    EXPECT_EQ(control(dhcsr_reads + "0"), "ok");
    ASSERT_TRUE(stub.write("\x03"));
    EXPECT_EQ(next_packet(), "$S02") << log();
    EXPECT_NE(log().find("Nt: Stopped: Halt"), std::string::npos) << log();
}

TEST_F(PacketChainTest, AStepFromFakeStopThatCannotHaltAnswersS06)
{
    // After a faked stop the core still runs, so a step only halts it; a
    // core that ignores the halt makes the step fail.
    ::unsetenv("VYR_DEBUG_TRACE");
    start_stub("counter.bin", {"--debug", "2"});
    EXPECT_NE(monitor("fakestop ena").find("Fakestop"), std::string::npos);
    send("vCont;c");
    ASSERT_TRUE(stub.write("\x03"));
    // At the target log level the stop is explained on GDB's console first.
    EXPECT_EQ(next_packet(), "$O" + hex("Faked-stop. Use cont to continue, stepi to stop.\n")) << log();
    ASSERT_EQ(next_packet(), "$S01") << log();
    EXPECT_EQ(control(std::string("refuse-halt ") + kSerial + " 1"), "ok");
    send("vCont;s");
    EXPECT_EQ(next_packet(), "$S06") << log();
    EXPECT_NE(log().find("Ed:10: Could not start execution from stop: Ep(04). Cannot halt processor.\n"),
              std::string::npos)
        << log();
    // The faked stop is over and a stop is owed again: the next interrupt
    // fakes another.
    ASSERT_TRUE(stub.write("\x03"));
    EXPECT_EQ(next_packet().substr(0, 2), "$O") << log();
    EXPECT_EQ(next_packet(), "$S01") << log();
    EXPECT_EQ(control(std::string("refuse-halt ") + kSerial + " 0"), "ok");
}

TEST_F(PacketChainTest, ACoreThatLocksUpIsHaltedAndReported)
{
    ::unsetenv("VYR_DEBUG_TRACE");
    start_stub("lockup.bin", {"--debug", "2"});
    send("vCont;c");
    EXPECT_EQ(next_packet(), "$S02") << log();
    EXPECT_NE(log().find("Nt: Stopped: Locked-up: Halt\n"), std::string::npos) << log();
}

TEST_F(PacketChainTest, BreakAndWatchEdges)
{
    ::unsetenv("VYR_DEBUG_TRACE");
    start_stub("counter.bin");
    const ElfSymbols symbols(image("counter.elf"));
    const std::string loop = word_hex(symbols.address("counter_loop") & ~1u);
    const std::string counter = word_hex(symbols.address("counter"));
    constexpr std::uint32_t kFpComp0 = 0xE0002008, kDwtComp0 = 0xE0001020;

    EXPECT_EQ(request("Z0,fffffff9,2"), "E22");
    EXPECT_EQ(request("Z1,fffffffe,2"), "E22") << "its second byte is a pseudo-address";
    // A 16-bit breakpoint takes one half of a comparator, a 32-bit one both.
    EXPECT_EQ(request("Z1," + loop + ",2"), "OK");
    const std::uint32_t half = read_word(kFpComp0);
    EXPECT_EQ(half & 1, 1u);
    EXPECT_EQ(request("z1," + loop + ",2"), "OK");
    EXPECT_EQ(read_word(kFpComp0) & 1, 0u);

    // Length 8 sets the same watchpoint as length 4; z3 removes any kind.
    EXPECT_EQ(request("Z2," + counter + ",4"), "OK");
    const std::uint32_t function4 = read_word(kDwtComp0 + 8), mask4 = read_word(kDwtComp0 + 4);
    EXPECT_NE(function4 & 0xF, 0u);
    EXPECT_EQ(request("z2," + counter + ",4"), "OK");
    EXPECT_EQ(request("Z2," + counter + ",8"), "OK");
    EXPECT_EQ(read_word(kDwtComp0 + 8), function4);
    EXPECT_EQ(read_word(kDwtComp0 + 4), mask4);
    EXPECT_EQ(request("z3," + counter + ",4"), "OK");
    EXPECT_EQ(read_word(kDwtComp0 + 8) & 0xF, 0u);

    // The write watch stops with the entry's address.
    EXPECT_EQ(request("Z2," + counter + ",4"), "OK");
    send("vCont;c");
    char expected[32];
    std::snprintf(expected, sizeof expected, "$T05watch:%08X;", symbols.address("counter"));
    EXPECT_EQ(next_packet(), expected) << log();
    EXPECT_EQ(request("z2," + counter + ",4"), "OK");

    // Event catches and the cycle counter against the simulator's CYCCNT.
    EXPECT_EQ(monitor("catch set=reset,fault"), "Error: Unknown event name: fault\n");
    EXPECT_EQ(monitor("catch set=nosuch"), "Error: Unknown event name: nosuch\n");
    EXPECT_EQ(monitor("catch set=busErr"), "OK");
    EXPECT_NE(monitor("catch").find("BUSERR\tYes\tDis\tEna\t"), std::string::npos);
    EXPECT_EQ(monitor("counter set=0x1234"),
              "Counter was 0x" + monitor("counter").substr(13, 8) + ", now 0x00001234\n");
    EXPECT_EQ(read_word(0xE0001004), 0x1234u);
    EXPECT_EQ(monitor("counter"), "Counter is 0x00001234 (4660)\n");
    EXPECT_EQ(monitor("counter watch=0x2234"), "Set cycle counter watchpoint for 4096 cycles from now.\n");
    send("vCont;c");
    EXPECT_EQ(next_packet(), "$S05") << log();
    EXPECT_EQ(monitor("counter"), "Counter is 0x00002234 (8756)\n");
    EXPECT_EQ(monitor("counter clear"), "OK");
}

TEST_F(PacketChainTest, TwentyInstructionRangeAndAWatchAt0x20000100)
{
    ::unsetenv("VYR_DEBUG_TRACE");
    start_stub("ranges.bin");
    const ElfSymbols symbols(image("ranges.elf"));
    const std::uint32_t start = symbols.address("range_start") & ~1u, end = symbols.address("range_end") & ~1u;
    ASSERT_EQ(end - start, 40u) << "twenty 16-bit instructions";
    ASSERT_EQ(request("Z1," + word_hex(start) + ",2"), "OK");
    send("vCont;c");
    ASSERT_EQ(next_packet(), "$S05") << log();
    ASSERT_EQ(request("z1," + word_hex(start) + ",2"), "OK");
    ASSERT_EQ(pc(), start);

    // Each step inside the range adds one to r0; the instruction after the
    // range is a 16-bit load that leaves r0 alone.
    const auto r0 = [&]() {
        const std::string r = request("p0");
        std::uint32_t v = 0;
        for (int i = 3; i >= 0 && r.size() == 8; --i)
            v = v << 8 |
                static_cast<std::uint32_t>(std::stoul(r.substr(static_cast<std::size_t>(i) * 2, 2), nullptr, 16));
        return v;
    };
    // A range that the twentieth step leaves.
    std::uint32_t before = r0();
    send("vCont;r" + word_hex(start) + "," + word_hex(end));
    EXPECT_EQ(next_packet(), "$S05");
    EXPECT_EQ(pc(), end);
    EXPECT_EQ(r0() - before, 20u);

    // A longer range ends after the twentieth further step: 21 steps in all.
    char pc_text[9];
    std::snprintf(pc_text, sizeof pc_text, "%02x%02x%02x%02x", start & 0xFF, start >> 8 & 0xFF, start >> 16 & 0xFF,
                  start >> 24);
    ASSERT_EQ(request(std::string("Pf=") + pc_text), "OK");
    before = r0();
    send("vCont;r" + word_hex(start) + "," + word_hex(end + 0x100));
    EXPECT_EQ(next_packet(), "$S05");
    EXPECT_EQ(r0() - before, 20u);
    EXPECT_EQ(pc(), end + 2) << "one 16-bit instruction past the adds";

    EXPECT_EQ(request("Z2,20000100,4"), "OK");
    send("vCont;c");
    EXPECT_EQ(next_packet(), "$T05watch:20000100;") << log();
    EXPECT_EQ(request("z2,20000100,4"), "OK");
}

} // namespace
