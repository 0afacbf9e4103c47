// DAP_TransferBlock and batched DAP_Transfer packets go out up to the probe's
// packet count ahead of their answers; a failure stops the queue, the answers
// still due are read and dropped, and the next request starts clean.
#include "probeserver/drivers/dap_transfer.h"
#include "tests/probeserver/cmsisdap/driver_fixture.h"

#include <gtest/gtest.h>

#include <string>

namespace quiver::testing {
namespace {

using namespace probe::status;
using drivers::CmsisDapDriver;
using drivers::QueuedTransfer;

constexpr std::uint8_t kApWriteCsw = 0x01;
constexpr std::uint8_t kApWriteTar = 0x05;
constexpr std::uint8_t kApReadDrw = 0x0F;
constexpr std::uint32_t kRam = 0x20000000;
constexpr std::uint32_t kWords = 100; // 8 packets of at most 14 words

TargetSim::ProbeConfig probeWithPacketCount(std::uint8_t count)
{
    TargetSim::ProbeConfig config = TargetSim::hidProbeConfig("SIM1");
    config.packetCount = count;
    return config;
}

std::string describe(const probe::ProbeResult &result)
{
    char text[160];
    result.error().describe(text, sizeof text);
    return text;
}

class PacketsInFlight : public ::testing::Test
{
protected:
    explicit PacketsInFlight(std::uint8_t packetCount = 4) : sim({}, probeWithPacketCount(packetCount)) {}

    void SetUp() override
    {
        std::uint32_t dpidr = 0;
        ASSERT_EQ(driver.swdConnect(sim.record, 0, 0, 0, dpidr), kOk);
        ASSERT_EQ(driver.writeDpAp(sim.record, 0, 0x04, 0x50000F00), kOk);
        for (std::uint32_t i = 0; i < kWords; ++i)
            sim.target.memory().write(kRam + 4 * i, 4, 0xC0DE0000 + i);
        (void)drivers::dap::packetsInFlight(sim.record); // asked before the faults are counted
    }

    void pointAtRam()
    {
        ASSERT_EQ(driver.writeDpAp(sim.record, 0, 0x08, 0), kOk);
        ASSERT_EQ(driver.writeDpAp(sim.record, 0, kApWriteCsw, 0x23000012), kOk);
        ASSERT_EQ(driver.writeDpAp(sim.record, 0, kApWriteTar, kRam), kOk);
    }

    // The whole block reads back right.
    void expectCleanRead()
    {
        pointAtRam();
        std::vector<std::uint32_t> words(kWords);
        ASSERT_EQ(driver.repeatRead(sim.record, 0, kApReadDrw, words), kOk);
        for (std::uint32_t i = 0; i < kWords; ++i)
            ASSERT_EQ(words[i], 0xC0DE0000 + i) << i;
    }

    // After a failed batch: the probe back, nothing stale in its queue, the
    // sticky errors cleared and the next read whole.
    void expectRecovered()
    {
        sim.channel.plugIn();
        EXPECT_EQ(sim.channel.waiting(), 0u) << "no stale answer left for the next command";
        sim.target.faults().clear();
        std::uint32_t before = 0;
        std::uint32_t after = 0;
        ASSERT_EQ(driver.clearErrors(sim.record, 0, before, after), kOk);
        expectCleanRead();
    }

    std::size_t blockPacketsSent()
    {
        std::size_t n = 0;
        for (const auto &c : sim.commands())
            n += c[0] == 0x06 ? 1 : 0;
        return n;
    }

    SimulatedProbe sim;
    CmsisDapDriver driver;
};

TEST_F(PacketsInFlight, ABlockReadKeepsThePacketCountInFlight)
{
    pointAtRam();
    sim.target.log().clear();
    std::vector<std::uint32_t> words(kWords);
    ASSERT_EQ(driver.repeatRead(sim.record, 0, kApReadDrw, words), kOk);
    for (std::uint32_t i = 0; i < kWords; ++i)
        ASSERT_EQ(words[i], 0xC0DE0000 + i) << i;
    EXPECT_EQ(blockPacketsSent(), 8u);
    EXPECT_EQ(sim.channel.mostWaiting(), 4u);
    EXPECT_EQ(sim.channel.waiting(), 0u);
}

TEST(PacketsInFlightCount, OneWhereTheProbeGivesNoneAndCappedAbove)
{
    struct Case {
        std::uint8_t probeCount;
        std::uint32_t inFlight;
    };
    for (const Case c : {Case{0, 1}, Case{1, 1}, Case{2, 2}, Case{8, 8}, Case{255, 16}}) {
        SimulatedProbe sim({}, probeWithPacketCount(c.probeCount));
        EXPECT_EQ(drivers::dap::packetsInFlight(sim.record), c.inFlight) << int(c.probeCount);
        sim.target.log().clear();
        EXPECT_EQ(drivers::dap::packetsInFlight(sim.record), c.inFlight);
        EXPECT_TRUE(sim.target.log().packets.empty()) << "asked once";
    }
}

TEST_F(PacketsInFlight, BlockWritesGoOutAheadOfTheirAnswersInOrder)
{
    pointAtRam();
    std::vector<std::uint32_t> words(kWords);
    for (std::uint32_t i = 0; i < kWords; ++i)
        words[i] = 0x5EED0000 + i;
    ASSERT_EQ(driver.repeatWrite(sim.record, 0, kApReadDrw, words), kOk);
    EXPECT_EQ(sim.channel.mostWaiting(), 4u);
    for (std::uint32_t i = 0; i < kWords; ++i) {
        std::uint32_t value = 0;
        sim.target.memory().read(kRam + 4 * i, 4, value);
        ASSERT_EQ(value, 0x5EED0000 + i) << i;
    }
}

// Each fault hits the second of eight packets while four are in flight.
TEST_F(PacketsInFlight, AFailureInTheQueueStopsItAndLeavesNothingStale)
{
    struct Case {
        const char *name;
        std::function<void(SimulatedProbe &)> inject;
        probe::Status status;
        const char *text; // how the failure reads
        std::size_t blocksSent;
        // Kept after a failure that shows in the answer; a missing, short or
        // mismatched answer may have shifted the answers behind it, so then
        // no word is kept.
        bool firstPacketKept;
    };
    const Case cases[] = {
        {"WAIT", [](SimulatedProbe &s) { s.target.faults().addWireFault(TargetSim::Ack::Wait, 20, 150); }, kWireAckWait,
         "WAIT on DAP_TransferBlock AP0 read DRW, TAR=0x200000", 5, true},
        {"FAULT", [](SimulatedProbe &s) { s.target.faults().addWireFault(TargetSim::Ack::Fault, 20, 1); },
         kWireAckFault, "FAULT on DAP_TransferBlock AP0 read DRW, TAR=0x200000", 5, true},
        {"short answer",
         [](SimulatedProbe &s) { s.target.faults().addProbeFault(TargetSim::AnswerFault::ShortAnswer, 2); },
         kTransferError, "status 131 (Hardware interface transfer error) on DAP_TransferBlock", 5, false},
        {"unplug", [](SimulatedProbe &s) { s.channel.unplugAfter(4); }, kTransferError,
         "status 131 (Hardware interface transfer error) on DAP_TransferBlock", 4, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        pointAtRam();
        sim.target.log().clear();
        sim.target.faults().clear();
        c.inject(sim);
        std::vector<std::uint32_t> words(kWords);
        const probe::ProbeResult result = driver.repeatRead(sim.record, 0, kApReadDrw, words);
        EXPECT_EQ(result, c.status);
        EXPECT_EQ(describe(result).rfind(c.text, 0), 0u) << describe(result);
        EXPECT_EQ(blockPacketsSent(), c.blocksSent) << "nothing goes out after the failure is known";
        for (std::uint32_t i = 0; i < 14; ++i)
            ASSERT_EQ(words[i], c.firstPacketKept ? 0xC0DE0000 + i : 0) << "the first packet's words";
        if (c.status == kWireAckWait || c.status == kWireAckFault) {
            // The failing word lies in the second packet.
            const std::uint32_t tar = sim.record.accessContext.tar;
            EXPECT_GE(tar, kRam + 4 * 14);
            EXPECT_LT(tar, kRam + 4 * 28);
        }
        EXPECT_FALSE(sim.record.accessContext.tarKnown) << "later packets moved TAR";

        expectRecovered();
    }
}

TEST_F(PacketsInFlight, AFailedBatchDropsTheAnswersStillDue)
{
    sim.target.faults().clear();
    sim.target.faults().addWireFault(TargetSim::Ack::Fault, 20, 1);  // inside the second packet
    std::vector<QueuedTransfer> queue(112, QueuedTransfer{0x06, 0}); // CTRL/STAT reads: 8 packets
    drivers::ListTransferSource source(queue);
    std::vector<std::uint32_t> out(112);
    std::uint32_t read = 0;
    const probe::ProbeResult result = driver.startTransfers(sim.record, 0, source, out, read);
    EXPECT_EQ(result, kWireAckFault);
    EXPECT_EQ(describe(result), "FAULT on DAP_Transfer DP read CTRL/STAT");
    EXPECT_EQ(read, 14u) << "the first packet's values";
    // Packets 3 to 5 were in flight behind the failed one: their answers are
    // dropped and their entries stay queued, as with one packet in flight.
    EXPECT_EQ(source.taken(), 28u) << "the first two packets are consumed, the rest stays queued";
    EXPECT_EQ(sim.channel.waiting(), 0u);
    sim.target.faults().clear();
    std::uint32_t before = 0;
    std::uint32_t after = 0;
    ASSERT_EQ(driver.clearErrors(sim.record, 0, before, after), kOk);
    expectCleanRead();
}

// SELECT, CSW and TAR of a memory run, as the block's setup.
std::vector<QueuedTransfer> runSetup(std::uint32_t address)
{
    return {{0x08, 0}, {kApWriteCsw, 0x23000012}, {kApWriteTar, address}};
}

TEST_F(PacketsInFlight, ARunsSetupGoesOutInOneQueueWithItsBlocks)
{
    sim.target.log().clear();
    std::vector<std::uint32_t> words(kWords);
    ASSERT_EQ(driver.repeatReadAfter(sim.record, 0, runSetup(kRam), kApReadDrw, words), kOk);
    for (std::uint32_t i = 0; i < kWords; ++i)
        ASSERT_EQ(words[i], 0xC0DE0000 + i) << i;
    const auto sent = sim.commands();
    ASSERT_EQ(sent.size(), 9u) << "the setup packet and 8 blocks";
    EXPECT_EQ(sent[0][0], 0x05);
    EXPECT_EQ(sent[0][2], 3) << "SELECT, CSW and TAR in one packet";
    EXPECT_EQ(sim.channel.mostWaiting(), 4u) << "the setup packet in flight with the blocks";
    EXPECT_EQ(sim.channel.waiting(), 0u);

    std::vector<std::uint32_t> written(kWords);
    for (std::uint32_t i = 0; i < kWords; ++i)
        written[i] = 0x5EED0000 + i;
    ASSERT_EQ(driver.repeatWriteAfter(sim.record, 0, runSetup(kRam + 0x400), 0x0D, written), kOk);
    for (std::uint32_t i = 0; i < kWords; ++i) {
        std::uint32_t value = 0;
        sim.target.memory().read(kRam + 0x400 + 4 * i, 4, value);
        ASSERT_EQ(value, 0x5EED0000 + i) << i;
    }
}

// The setup packet fails while three block packets are in flight behind it.
TEST_F(PacketsInFlight, AFailedSetupEndsTheRunBeforeItsBlocks)
{
    struct Case {
        const char *name;
        std::function<void(SimulatedProbe &)> inject;
        probe::Status status;
        const char *text;
    };
    const Case cases[] = {
        {"FAULT on TAR", [](SimulatedProbe &s) { s.target.faults().addWireFault(TargetSim::Ack::Fault, 3, 1); },
         kWireAckFault, "FAULT on DAP_Transfer AP0 write TAR"},
        {"WAIT on CSW", [](SimulatedProbe &s) { s.target.faults().addWireFault(TargetSim::Ack::Wait, 2, 150); },
         kWireAckWait, "WAIT on DAP_Transfer AP0 write CSW"},
        {"short answer",
         [](SimulatedProbe &s) { s.target.faults().addProbeFault(TargetSim::AnswerFault::ShortAnswer, 1); },
         kTransferError, "status 131 (Hardware interface transfer error) on DAP_Transfer"},
        {"unplug", [](SimulatedProbe &s) { s.channel.unplugAfter(4); }, kTransferError,
         "status 131 (Hardware interface transfer error) on DAP_Transfer"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        sim.target.log().clear();
        sim.target.faults().clear();
        c.inject(sim);
        std::vector<std::uint32_t> words(kWords);
        const probe::ProbeResult result = driver.repeatReadAfter(sim.record, 0, runSetup(kRam), kApReadDrw, words);
        EXPECT_EQ(result, c.status);
        EXPECT_EQ(describe(result).rfind(c.text, 0), 0u) << describe(result);
        EXPECT_EQ(blockPacketsSent(), 3u) << "nothing goes out after the failure is known";
        EXPECT_FALSE(sim.record.accessContext.tarKnown);

        expectRecovered();
    }
}

// A sticky error from an earlier access faults the setup; the block writes
// already in flight behind it fault too and write nothing.
TEST_F(PacketsInFlight, ASetupFaultingOnAStickyErrorWritesNothing)
{
    std::uint32_t value = 0;
    ASSERT_EQ(driver.writeDpAp(sim.record, 0, kApWriteTar, 0xF0000000), kOk);
    ASSERT_NE(driver.readDpAp(sim.record, 0, kApReadDrw, value), kOk) << "unmapped: STICKYERR";
    std::vector<std::uint32_t> written(kWords, 0xBAD0BAD0);
    const probe::ProbeResult result = driver.repeatWriteAfter(sim.record, 0, runSetup(kRam), 0x0D, written);
    EXPECT_EQ(result, kWireAckFault);
    EXPECT_EQ(describe(result).rfind("FAULT on DAP_Transfer DP write SELECT", 0), 0u) << describe(result);
    EXPECT_EQ(sim.channel.waiting(), 0u);
    for (std::uint32_t i = 0; i < kWords; ++i) {
        sim.target.memory().read(kRam + 4 * i, 4, value);
        ASSERT_EQ(value, 0xC0DE0000 + i) << i;
    }
    std::uint32_t before = 0;
    std::uint32_t after = 0;
    ASSERT_EQ(driver.clearErrors(sim.record, 0, before, after), kOk);
    expectCleanRead();
}

// A write's blocks go out only once its setup is answered OK: a setup that
// fails (WAIT past the probe's retries, or FAULT) writes nothing, neither at
// the run's address nor at the TAR before it.
TEST_F(PacketsInFlight, AWriteRunWhoseSetupFailsWritesNothing)
{
    struct Case {
        const char *name;
        TargetSim::Ack ack;
        std::uint64_t attempts; // the probe retries WAIT 100 times
        probe::Status status;
    };
    for (const Case &c : {Case{"WAIT on TAR", TargetSim::Ack::Wait, 101, kWireAckWait},
                          Case{"FAULT on TAR", TargetSim::Ack::Fault, 1, kWireAckFault}}) {
        SCOPED_TRACE(c.name);
        pointAtRam(); // TAR at RAM, where a block behind a failed TAR would land
        sim.target.log().clear();
        sim.target.faults().clear();
        sim.target.faults().addWireFault(c.ack, 3, c.attempts);
        std::vector<std::uint32_t> written(kWords, 0xBAD0BAD0);
        EXPECT_EQ(driver.repeatWriteAfter(sim.record, 0, runSetup(kRam + 0x400), 0x0D, written), c.status);
        EXPECT_EQ(blockPacketsSent(), 0u);
        for (std::uint32_t i = 0; i < kWords; ++i) {
            std::uint32_t value = 0;
            sim.target.memory().read(kRam + 4 * i, 4, value);
            ASSERT_EQ(value, 0xC0DE0000 + i) << i;
            sim.target.memory().read(kRam + 0x400 + 4 * i, 4, value);
            ASSERT_NE(value, 0xBAD0BAD0) << i;
        }
        expectRecovered();
    }
}

// Queued transfers: a packet with writes goes out only once the packets
// before it are answered OK, so DRW writes in a later packet never follow a
// CSW or TAR that failed in an earlier one.
TEST_F(PacketsInFlight, QueuedWritesWaitForThePacketsBeforeThem)
{
    std::vector<QueuedTransfer> queue = runSetup(kRam + 0x400);
    for (std::uint32_t i = 0; i < 30; ++i)
        queue.push_back({0x0D, 0xBAD00000 + i}); // three packets
    for (const TargetSim::Ack ack : {TargetSim::Ack::Wait, TargetSim::Ack::Fault}) {
        SCOPED_TRACE(ack == TargetSim::Ack::Wait ? "WAIT on TAR" : "FAULT on TAR");
        pointAtRam(); // TAR at RAM, where DRW writes behind a failed TAR would land
        sim.target.faults().clear();
        sim.target.faults().addWireFault(ack, 3, ack == TargetSim::Ack::Wait ? 101 : 1);
        drivers::ListTransferSource source(queue);
        std::uint32_t read = 0;
        EXPECT_EQ(driver.startTransfers(sim.record, 0, source, {}, read),
                  ack == TargetSim::Ack::Wait ? kWireAckWait : kWireAckFault);
        for (std::uint32_t i = 0; i < kWords; ++i) {
            std::uint32_t value = 0;
            sim.target.memory().read(kRam + 4 * i, 4, value);
            ASSERT_EQ(value, 0xC0DE0000 + i) << i;
        }
        expectRecovered();
    }
    // Unfaulted, all three packets write where their TAR points.
    sim.target.faults().clear();
    drivers::ListTransferSource source(queue);
    std::uint32_t read = 0;
    ASSERT_EQ(driver.startTransfers(sim.record, 0, source, {}, read), kOk);
    for (std::uint32_t i = 0; i < 30; ++i) {
        std::uint32_t value = 0;
        sim.target.memory().read(kRam + 0x400 + 4 * i, 4, value);
        ASSERT_EQ(value, 0xBAD00000 + i) << i;
    }
}

// An answer that comes after its read timed out is never taken for a later
// command's: the next command first puts the answers back in step.
TEST_F(PacketsInFlight, ALateAnswerIsNeverTakenForTheNextCommands)
{
    constexpr std::uint8_t kApReadTar = 0x07;
    constexpr std::uint8_t kDpReadIdr = 0x02;
    pointAtRam();
    std::uint32_t value = 0;
    sim.channel.answerLate(1);
    EXPECT_EQ(driver.readDpAp(sim.record, 0, kApReadTar, value), kTransferError);
    ASSERT_EQ(driver.readDpAp(sim.record, 0, kDpReadIdr, value), kOk);
    EXPECT_EQ(value, 0x2BA01477u) << "the DPIDR, not the late TAR answer";
    EXPECT_EQ(sim.channel.waiting(), 0u);

    // The second answer of a block read comes late: the answers in flight
    // behind it are dropped, the late one before the next command.
    sim.channel.answerLate(2);
    std::vector<std::uint32_t> words(kWords);
    EXPECT_EQ(driver.repeatRead(sim.record, 0, kApReadDrw, words), kTransferError);
    ASSERT_EQ(driver.readDpAp(sim.record, 0, kDpReadIdr, value), kOk);
    EXPECT_EQ(value, 0x2BA01477u);

    // The third block's answer never comes: each answer behind it is taken
    // for the packet before (until a word count does not match), and the
    // last read finds nothing. No word of the block is known to be its own:
    // none is kept.
    pointAtRam();
    sim.target.faults().clear();
    sim.target.faults().addProbeFault(TargetSim::AnswerFault::NoAnswer, 3);
    std::fill(words.begin(), words.end(), 0xFFFFFFFF);
    EXPECT_NE(driver.repeatRead(sim.record, 0, kApReadDrw, words), kOk);
    for (std::uint32_t i = 0; i < kWords; ++i)
        ASSERT_EQ(words[i], 0u) << i;
    expectRecovered();
}

} // namespace
} // namespace quiver::testing
