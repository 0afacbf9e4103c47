// vyr_emu_cm_quiver on its pipe with the simulated target behind quiverserv:
// the vector catches a restart leaves (monitor reset, R, a download), the
// replies to `?` once the target is killed or lost in non-stop mode, the
// registers vAttach sends with its stop, and a vAttach after a kill.
#include "tests/gdbserver/processor/packet_chain_fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace quiver::test;

namespace {

constexpr std::uint32_t kDemcr = 0xE000EDFC;
constexpr std::uint32_t kVcCoreReset = 1;
// `selfreset` counts its own starts here.
constexpr std::uint32_t kResets = 0x2001F000;

class RestartStopTest : public PacketChainTest
{
protected:
    void SetUp() override
    {
        PacketChainTest::SetUp();
        ::unsetenv("VYR_DEBUG_TRACE");
    }
    // A word of the target read past the probe.
    std::uint32_t sim_word(std::uint32_t address)
    {
        std::istringstream in(control(std::string("peek ") + kSerial + " " + word_hex(address)));
        std::string ok, word;
        in >> ok >> word;
        EXPECT_EQ(ok, "ok");
        return ok == "ok" ? static_cast<std::uint32_t>(std::stoul(word, nullptr, 16)) : 0xDEADDEAD;
    }
    // The core as the simulator holds it: "halted" or "running", then R0-R15, xPSR.
    std::vector<std::uint32_t> sim_core(std::string *state = nullptr)
    {
        std::istringstream in(control(std::string("core ") + kSerial));
        std::string ok, running, word;
        in >> ok >> running;
        if (state)
            *state = running;
        std::vector<std::uint32_t> registers;
        while (in >> word)
            registers.push_back(static_cast<std::uint32_t>(std::stoul(word, nullptr, 16)));
        registers.resize(17);
        return registers;
    }
    // The `g` answer for the core as the simulator holds it: R0-R15.
    std::string sim_g()
    {
        const std::vector<std::uint32_t> core = sim_core();
        std::string registers;
        for (int i = 0; i < 16; ++i)
            registers += le_hex(core[static_cast<std::size_t>(i)]);
        return registers;
    }
    // The RESET row of `monitor catch`.
    std::string reset_catch_row()
    {
        const std::string list = monitor("catch");
        const std::size_t at = list.find("\nRESET\t");
        return at == std::string::npos ? list : list.substr(at + 1, list.find('\n', at + 1) - at - 1);
    }
    // Waits until the running program has restarted itself `count` more times.
    bool wait_for_resets(std::uint32_t from, std::uint32_t count)
    {
        for (int i = 0; i < 2000; ++i) {
            if (sim_word(kResets) >= from + count)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
};

enum class Restart { Monitor, Packet, Download };

struct RestartRow {
    Restart how;
    const char *name;
};

class RestartCatchTest : public RestartStopTest, public ::testing::WithParamInterface<RestartRow>
{
protected:
    // The restart under test; the core stops at the image's entry.
    void restart()
    {
        switch (GetParam().how) {
        case Restart::Monitor:
            EXPECT_EQ(monitor("reset"), "Processor connection reset\n") << log();
            break;
        case Restart::Packet:
            send("R00");
            break;
        case Restart::Download: {
            const std::string bin = file_text(image("selfreset.bin"));
            ASSERT_FALSE(bin.empty());
            EXPECT_EQ(request("vFlashErase:0,1000"), "OK");
            EXPECT_EQ(request("vFlashWrite:0:" + escaped(bin)), "OK");
            EXPECT_EQ(request("vFlashDone"), "OK") << log();
            break;
        }
        }
        EXPECT_EQ(request("?"), "S05") << log();
    }
};

// A restart halts the core with its own reset catch; the catches the user
// set are what they were before it. Without RESET the program's own system
// resets pass and an interrupt stops it; with RESET the first one stops it.
TEST_P(RestartCatchTest, TheCatchesBeforeTheRestartHoldAfterIt)
{
    // A download of the image the flash holds compares, writes nothing (no
    // flash driver, whose time limit a loaded machine can pass) and restarts.
    start_stub("selfreset.bin");
    EXPECT_EQ(sim_word(kDemcr) & kVcCoreReset, 0u) << "no reset catch after connecting";
    restart();
    EXPECT_EQ(sim_word(kDemcr) & kVcCoreReset, 0u) << "the restart's catch is gone";
    EXPECT_EQ(reset_catch_row().substr(0, 18), "RESET\tYes\tEna\tDis\t") << reset_catch_row();

    const std::uint32_t before = sim_word(kResets);
    send("vCont;c");
    ASSERT_TRUE(wait_for_resets(before, 2)) << log();
    ASSERT_TRUE(stub.write("\x03"));
    EXPECT_EQ(next_packet(), "$S02") << "stopped by the interrupt, not a reset catch\n" << log();

    // Set by the user, the catch outlives the restart and stops the program's reset.
    EXPECT_EQ(monitor("catch set=RESET"), "OK");
    restart();
    EXPECT_EQ(sim_word(kDemcr) & kVcCoreReset, kVcCoreReset);
    EXPECT_EQ(reset_catch_row().substr(0, 18), "RESET\tYes\tEna\tEna\t") << reset_catch_row();
    const std::uint32_t started = sim_word(kResets);
    send("vCont;c");
    EXPECT_EQ(next_packet(), "$S11") << log();
    EXPECT_EQ(sim_word(kResets), started + 1) << "stopped at the program's first reset";
}

INSTANTIATE_TEST_SUITE_P(Restarts, RestartCatchTest,
                         ::testing::Values(RestartRow{Restart::Monitor, "MonitorReset"},
                                           RestartRow{Restart::Packet, "R"}, RestartRow{Restart::Download, "Download"}),
                         [](const ::testing::TestParamInfo<RestartRow> &row) { return std::string(row.param.name); });

// In non-stop mode a killed process is reported once by `?` (X09, not a
// thread's stop); after that nothing is attached and `?` answers OK. A
// restart brings the thread back; all-stop mode repeats X09.
TEST_F(RestartStopTest, NonStopReportsAKilledProcessOnceThenNothingAttached)
{
    start_stub("counter.bin");
    ASSERT_EQ(request("QNonStop:1"), "OK");
    EXPECT_EQ(request("?"), "T05thread:1;");
    EXPECT_EQ(request("vKill;1"), "OK");
    EXPECT_EQ(request("?"), "X09");
    EXPECT_EQ(request("?"), "OK");
    EXPECT_EQ(request("vStopped"), "OK");

    send("R00");
    EXPECT_EQ(request("?"), "T05thread:1;") << log();
    send("k");
    EXPECT_EQ(request("?"), "X09") << "k in non-stop mode: the same exit report";
    EXPECT_EQ(request("?"), "OK");

    ASSERT_EQ(request("QNonStop:0"), "OK");
    EXPECT_EQ(request("?"), "X09");
    EXPECT_EQ(request("?"), "X09") << "all-stop mode has no other answer";
}

TEST_F(RestartStopTest, NonStopReportsALostProbeOnceThenNothingAttached)
{
    start_stub("counter.bin");
    ASSERT_EQ(request("QNonStop:1"), "OK");
    EXPECT_EQ(request("?"), "T05thread:1;");
    ASSERT_EQ(control(std::string("unplug ") + kSerial), "ok");
    EXPECT_EQ(request("?"), "W00") << log();
    EXPECT_EQ(request("?"), "OK");
    EXPECT_EQ(request("?"), "OK");
}

// vAttach answers S05 alone only before the target has run; once it has run
// (here without a download, so with no known entry point) the core's PC, SP
// and xPSR go with the stop, also when vAttach itself halts the core.
TEST_F(RestartStopTest, VAttachSendsTheCoreRegistersOnceTheTargetHasRun)
{
    start_stub("counter.bin");
    EXPECT_EQ(request("vAttach;1"), "S05") << "not run yet";

    send("vCont;c");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const std::string reply = request("vAttach;1");
    std::string state;
    const std::vector<std::uint32_t> core = sim_core(&state);
    EXPECT_EQ(state, "halted");
    EXPECT_EQ(reply, "T05" + std::string("0f:") + le_hex(core[15]) + ";0d:" + le_hex(core[13]) +
                         ";19:" + le_hex(core[16]) + ";")
        << log();
    EXPECT_EQ(request("vAttach;1"), reply) << "halted already: the same stop";
}

// GDB's `kill` then `attach` (vKill, vAttach, in this order and nothing
// between them): the process is attached again in the mode GDB uses. In
// all-stop mode vAttach answers the stop. In non-stop mode, which the kill
// left until an exit report that never came, it answers OK and the stop of
// the attached thread follows as a notification. Either way `?`, `g` and
// the thread list answer for the halted core again. Non-stop mode that GDB
// itself switched off after the kill stays off.
struct ReattachRow {
    const char *name;
    std::vector<std::string> before_kill; // each answered OK
    std::vector<std::string> after_kill;  // each answered OK
    const char *attached;                 // vAttach's answer
    bool notified;                        // a stop notification follows it
    const char *stop;                     // then `?`'s answer
};

class ReattachTest : public RestartStopTest, public ::testing::WithParamInterface<ReattachRow>
{
};

TEST_P(ReattachTest, VAttachAfterAKillAttachesTheHaltedCoreAgain)
{
    const ReattachRow &row = GetParam();
    start_stub("counter.bin");
    for (const std::string &packet : row.before_kill)
        ASSERT_EQ(request(packet), "OK") << packet;
    ASSERT_EQ(request("vKill;1"), "OK");
    EXPECT_EQ(request("g").substr(0, 1), "E") << "no registers of a killed process";
    EXPECT_EQ(request("qfThreadInfo"), "l") << "no threads of a killed process";
    for (const std::string &packet : row.after_kill)
        ASSERT_EQ(request(packet), "OK") << packet;

    EXPECT_EQ(request("vAttach;1"), row.attached) << log();
    if (row.notified) {
        const std::string stop = next_packet();
        EXPECT_EQ(stop.substr(0, 7), "%Stop:T") << log();
        EXPECT_EQ(stop.substr(stop.size() > 9 ? stop.size() - 9 : 0), "thread:1;") << stop;
        EXPECT_EQ(request("vStopped"), "OK");
    }
    EXPECT_EQ(request("?"), row.stop) << log();
    std::string state;
    (void)sim_core(&state);
    EXPECT_EQ(state, "halted");
    EXPECT_EQ(request("g"), sim_g()) << log();
    EXPECT_EQ(request("qfThreadInfo"), "m1");
    EXPECT_EQ(request("qsThreadInfo"), "l");
    EXPECT_EQ(request("?"), row.stop) << "attached for good";
}

INSTANTIATE_TEST_SUITE_P(
    Modes, ReattachTest,
    ::testing::Values(ReattachRow{"AllStop", {}, {}, "S05", false, "S05"},
                      ReattachRow{"NonStop", {"QNonStop:1"}, {}, "OK", true, "T05thread:1;"},
                      ReattachRow{
                          "NonStopSwitchedOffAfterTheKill", {"QNonStop:1"}, {"QNonStop:0"}, "S05", false, "S05"}),
    [](const ::testing::TestParamInfo<ReattachRow> &row) { return std::string(row.param.name); });

// In non-stop mode the thread GDB attaches to while it runs is heard of once
// GDB stops it.
TEST_F(RestartStopTest, NonStopVAttachToARunningCoreReportsItsStop)
{
    start_stub("counter.bin", {"--attach"});
    ASSERT_EQ(request("QNonStop:1"), "OK");
    EXPECT_EQ(request("vAttach;1"), "OK") << log();
    EXPECT_EQ(next_packet(300), "") << "no stop before the core halts";
    EXPECT_EQ(request("vCont;t"), "OK") << log();
    const std::string stop = next_packet();
    EXPECT_EQ(stop.substr(0, 7), "%Stop:T") << log();
    EXPECT_EQ(stop.substr(stop.size() > 9 ? stop.size() - 9 : 0), "thread:1;") << stop;
    EXPECT_EQ(request("vStopped"), "OK");
    std::string state;
    (void)sim_core(&state);
    EXPECT_EQ(state, "halted");
    EXPECT_EQ(request("g"), sim_g()) << log();
}

// A vAttach that cannot halt the running core fails and the process stays
// killed; once the core answers, vAttach halts it and attaches.
TEST_F(RestartStopTest, VAttachThatCannotHaltTheCoreLeavesTheKill)
{
    start_stub("counter.bin", {"--attach"});
    std::string state;
    (void)sim_core(&state);
    ASSERT_EQ(state, "running") << log();
    ASSERT_EQ(request("vKill;1"), "OK");
    ASSERT_EQ(control(std::string("refuse-halt ") + kSerial + " 1"), "ok");
    EXPECT_EQ(request("vAttach;1"), "E22") << log();
    EXPECT_EQ(request("?"), "X09") << log();
    EXPECT_EQ(request("g").substr(0, 1), "E");
    EXPECT_EQ(request("qfThreadInfo"), "l");

    ASSERT_EQ(control(std::string("refuse-halt ") + kSerial + " 0"), "ok");
    EXPECT_EQ(request("vAttach;1").substr(0, 3), "T05") << log();
    (void)sim_core(&state);
    EXPECT_EQ(state, "halted");
    EXPECT_EQ(request("?"), "S05") << log();
    EXPECT_EQ(request("g"), sim_g()) << log();
}

} // namespace
