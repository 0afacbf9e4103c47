/*
 * Runs the CMSIS-DAP driver and its helper functions against a simulated probe and target,
 * checking the raw packets sent as well as the values and statuses returned. A typical test
 * connects the wire, prepares memory, faults or trace data, clears the log and then compares the
 * commands recorded from there on. The probe record carries wire, TAP and core-selection state
 * from one call to the next, so the order of the set-up steps matters. Where the exact answer
 * bytes count, a scripted packet source takes the simulator's place.
 */
#include "probeserver/drivers/dap_jtag.h"
#include "probeserver/drivers/dap_transfer.h"
#include "tests/probeserver/cmsisdap/driver_fixture.h"

#include <gtest/gtest.h>

#include <numeric>

namespace quiver::testing {
namespace {

using namespace probe::status;
using drivers::CmsisDapDriver;
using drivers::QueuedTransfer;
using TargetSim::Bytes;

// Transfer request bytes: bit 0 selects the AP, bit 1 means read, and bits 2-3 are bits 2-3 of the
// register address. So 0x05 writes AP register 0x4, and 0x0F reads AP register 0xC. The same
// scheme makes 0x06 a read of DP register 0x4.
constexpr std::uint8_t kApWriteCsw = 0x01;
constexpr std::uint8_t kApWriteTar = 0x05;
constexpr std::uint8_t kApReadDrw = 0x0F;
constexpr std::uint32_t kRam = 0x20000000;

// Packets are padded to full size, so tests compare just their meaningful start. The minimum keeps
// a short packet from being read past its end; it then fails the comparison by its length.
Bytes prefix(const Bytes &bytes, std::size_t n)
{
    return Bytes(bytes.begin(), bytes.begin() + static_cast<long>(std::min(n, bytes.size())));
}

class CmsisDapDriverTest : public ::testing::Test
{
protected:
    // Connects, then writes DP CTRL/STAT and reads it back, checking the status but not the value
    // read. A failed ASSERT in this helper ends the helper, not the test that called it.
    void connectSwd()
    {
        std::uint32_t dpidr = 0;
        ASSERT_EQ(driver.swdConnect(sim.record, 0, 0, 0, dpidr), kOk);
        std::uint32_t value = 0;
        ASSERT_EQ(driver.writeDpAp(sim.record, 0, 0x04, 0x50000F00), kOk);
        ASSERT_EQ(driver.readDpAp(sim.record, 0, 0x06, value), kOk);
    }

    void fillRam(std::uint32_t words)
    {
        // Each word carries its own index, so a lost, repeated or misplaced word shows up in the
        // comparison. The write goes directly to simulated memory, without the driver.
        for (std::uint32_t i = 0; i < words; ++i)
            sim.target.memory().write(kRam + 4 * i, 4, 0xA5000000 + i);
    }

    // SELECT goes first, since it decides which AP and bank the next two writes reach. The CSW
    // value asks for 32-bit accesses with address increment, which lets repeated DRW transfers
    // walk through consecutive words from kRam.
    void pointAtRam()
    {
        ASSERT_EQ(driver.writeDpAp(sim.record, 0, 0x08, 0), kOk);
        ASSERT_EQ(driver.writeDpAp(sim.record, 0, kApWriteCsw, 0x23000012), kOk);
        ASSERT_EQ(driver.writeDpAp(sim.record, 0, kApWriteTar, kRam), kOk);
    }

    SimulatedProbe sim;
    CmsisDapDriver driver;
};

TEST_F(CmsisDapDriverTest, SwdConnectSendsTheSwitchSequenceAndReadsDpidr)
{
    std::uint32_t dpidr = 0;
    ASSERT_EQ(driver.swdConnect(sim.record, 0, 0, 0, dpidr), kOk);
    EXPECT_EQ(dpidr, 0x2BA01477u);
    EXPECT_EQ(sim.record.wireInitialized, 1);
    EXPECT_TRUE(sim.record.swd());

    // A bit count of 0 in the 0x12 command means 256 bits, hence 32 bytes of ones.
    Bytes ones(32, 0xFF);
    Bytes lineReset{0x12, 0x00};
    lineReset.insert(lineReset.end(), ones.begin(), ones.end());
    // Multi-byte fields are little-endian: the clock bytes 80 96 98 00 are 0x00989680 = 10,000,000
    // Hz. The order matters too, because the DPIDR read works only after the switch to SWD and the
    // line reset that follows it.
    const std::vector<Bytes> expected = {
        {0x02, 0x01},                         // connect SWD
        {0x11, 0x80, 0x96, 0x98, 0x00},       // 10 MHz
        {0x04, 0x10, 0x64, 0x00, 0x00, 0x00}, // 16 idle cycles, 100 WAIT retries
        {0x13, 0x00},                         // one turnaround cycle
        lineReset,
        {0x12, 0x10, 0x9E, 0xE7}, // JTAG to SWD
        lineReset,
        {0x12, 0x08, 0x00},       // idle
        {0x05, 0x00, 0x01, 0x02}, // DPIDR read
    };
    const auto sent = sim.commands();
    ASSERT_EQ(sent.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(prefix(sent[i], expected[i].size()), expected[i]) << "packet " << i;
        EXPECT_EQ(sent[i].size(), 64u) << "a HID report is sent whole";
    }
    // No speed was set beforehand, so connecting falls back to 10 MHz and stores it for probe 1.
    EXPECT_EQ(driver.storedClock(1), 10'000'000u);
}

TEST(CmsisDapDriverSwd, DpidrZeroLeavesTheWireDown)
{
    TargetSim::TargetConfig config;
    config.dp.dpidr = 0;
    SimulatedProbe sim(config);
    CmsisDapDriver driver;
    // Starts at 1 so that the 0 checked below must have been written by the driver.
    std::uint32_t dpidr = 1;
    (void)driver.swdConnect(sim.record, 0, 0, 0, dpidr); // the failure is the DPIDR left at 0
    EXPECT_EQ(dpidr, 0u);
    EXPECT_EQ(sim.record.wireInitialized, 0);
}

TEST_F(CmsisDapDriverTest, BlockReadOfHundredWordsTakesEightPacketsOfAtMostFourteen)
{
    connectSwd();
    fillRam(100);
    pointAtRam();
    // Drops the connect and set-up packets, so the counts below cover the block read alone.
    sim.target.log().clear();
    std::vector<std::uint32_t> words(100);
    ASSERT_EQ(driver.repeatRead(sim.record, 0, kApReadDrw, words), kOk);
    for (std::uint32_t i = 0; i < 100; ++i)
        ASSERT_EQ(words[i], 0xA5000000 + i) << i;
    const auto sent = sim.commands();
    ASSERT_EQ(sent.size(), 8u);
    for (const Bytes &c : sent) {
        EXPECT_EQ(c[0], 0x06);
        // The block command holds its count as 16 bits, low byte first, in bytes 2 and 3.
        EXPECT_LE(c[2] | c[3] << 8, 14);
    }
    // 100 words make seven packets of 14 and one of 2. Packets of 13 would also come to eight, so
    // the count alone would not show that the first one is full.
    EXPECT_EQ(sent.front()[2], 14);
}

TEST_F(CmsisDapDriverTest, BlockReadOfNothingIsRefused)
{
    connectSwd();
    // An empty span gives an error status rather than a success that read nothing.
    EXPECT_EQ(driver.repeatRead(sim.record, 0, kApReadDrw, {}), kTransferQueueFull);
}

TEST_F(CmsisDapDriverTest, BlockWriteClearsTheReadBitAndSplitsByPacketSize)
{
    connectSwd();
    pointAtRam();
    sim.target.log().clear();
    std::vector<std::uint32_t> words(30);
    std::iota(words.begin(), words.end(), 7u);
    // The request is passed with its read bit set. The driver has to clear it, turning 0x0F into
    // 0x0D, or the probe would read instead of write.
    ASSERT_EQ(driver.repeatWrite(sim.record, 0, 0x0F, words), kOk);
    const auto sent = sim.commands();
    // A block write has 5 head bytes, so 14 words take 5 + 56 = 61 of the 64 bytes, and a
    // fifteenth would need 65.
    ASSERT_EQ(sent.size(), 3u); // 14 + 14 + 2
    EXPECT_EQ(sent[0][4], 0x0D);
    std::uint32_t value = 0;
    // The last of the 30 words holds 7 + 29 = 36; finding it at its address shows that the address
    // kept advancing across the packets.
    sim.target.memory().read(kRam + 4 * 29, 4, value);
    EXPECT_EQ(value, 36u);
}

TEST_F(CmsisDapDriverTest, BatchedReadsHoldAtMostFourteenPerPacket)
{
    connectSwd();
    fillRam(100);
    pointAtRam();
    // Makes core 0 the one already selected, so no SELECT write is added to the batch and the
    // per-packet counts below stay pure reads.
    sim.record.lastCoreIndex = 0;
    sim.target.log().clear();
    std::vector<QueuedTransfer> queue(100, QueuedTransfer{kApReadDrw, 0});
    std::vector<std::uint32_t> out(100);
    std::uint32_t read = 0;
    ASSERT_EQ(driver.startTransfers(sim.record, 0, queue, out, read), kOk);
    ASSERT_EQ(read, 100u);
    for (std::uint32_t i = 0; i < 100; ++i)
        ASSERT_EQ(out[i], 0xA5000000 + i) << i;
    const auto sent = sim.commands();
    ASSERT_EQ(sent.size(), 8u);
    for (const Bytes &c : sent) {
        EXPECT_EQ(c[0], 0x05);
        // Unlike the block command, this one has a single count byte, at index 2.
        EXPECT_LE(c[2], 14);
    }
    EXPECT_EQ(sent.front()[2], 14) << "a packet is filled to its read limit";
    EXPECT_EQ(sent.back()[2], 2);
}

TEST_F(CmsisDapDriverTest, BatchedTransfersSelectTheCoresApWhenItChanges)
{
    connectSwd();
    sim.record.lastCoreIndex = 0;
    sim.target.log().clear();
    std::vector<QueuedTransfer> queue = {{0x0F, 0}}; // AP read of bank 0xF register 0xC
    std::vector<std::uint32_t> out(1);
    std::uint32_t read = 0;
    // The batch is for core 1 while the record still says 0, so the driver puts a SELECT write in
    // front. Both transfers share one packet, whose count is therefore 2.
    ASSERT_EQ(driver.startTransfers(sim.record, 1, queue, out, read), kOk);
    const auto sent = sim.commands();
    ASSERT_EQ(sent.size(), 1u);
    // DP SELECT = AP 1 in bits 31-24, then the read.
    EXPECT_EQ(prefix(sent[0], 9), (Bytes{0x05, 0x00, 0x02, 0x08, 0x00, 0x00, 0x00, 0x01, 0x0F}));
    EXPECT_EQ(sim.record.lastCoreIndex, 1);
}

TEST_F(CmsisDapDriverTest, ValueMatchInTheQueueIsAFatalError)
{
    connectSwd();
    // 0x12 is a DP read with bit 4, the value-match flag, set. The valid read queued before it
    // does not save the batch.
    std::vector<QueuedTransfer> queue = {{0x06, 0}, {0x12, 0}};
    std::vector<std::uint32_t> out(2);
    std::uint32_t read = 0;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(driver.startTransfers(sim.record, 0, queue, out, read), kProbeFailure);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "ProbeCMSISDAP_CMStartTransfers: Fatal error\n");
}

TEST_F(CmsisDapDriverTest, AcknowledgesGiveTheirStatuses)
{
    connectSwd();
    std::uint32_t value = 0;
    // One WAIT is retried by the probe and the read succeeds.
    sim.target.faults().clear();
    // The first number is the transfer at which the fault starts, the second how many times it
    // occurs.
    sim.target.faults().addWireFault(TargetSim::Ack::Wait, 1, 1);
    EXPECT_EQ(driver.readDpAp(sim.record, 0, 0x06, value), kOk);
    // More WAITs than the probe retries give 7.
    sim.target.faults().clear();
    // 1000 outlasts the 100 WAIT retries that connecting configured in the probe, so the WAIT
    // reaches the driver.
    sim.target.faults().addWireFault(TargetSim::Ack::Wait, 1, 1000);
    EXPECT_EQ(driver.readDpAp(sim.record, 0, 0x06, value), kWireAckWait);
    sim.target.faults().clear();
    sim.target.faults().addWireFault(TargetSim::Ack::Fault, 1, 1);
    EXPECT_EQ(driver.readDpAp(sim.record, 0, 0x06, value), kWireAckFault);
    sim.target.faults().clear();
    // A missing acknowledge is reported with the same status as a FAULT.
    sim.target.faults().addWireFault(TargetSim::Ack::NoAck, 1, 1);
    EXPECT_EQ(driver.readDpAp(sim.record, 0, 0x06, value), kWireAckFault);
}

TEST(CmsisDapTransferAnswer, AcknowledgeIsCheckedBeforeTheCount)
{
    struct Case {
        std::uint8_t ack;
        std::uint32_t done;
        probe::Status expected;
    };
    // With 3 transfers expected, acknowledge 1 with a count of 2 is a probe failure, while {2, 0}
    // reports WAIT although its count is short too. The whole byte is compared: 0x11 has OK in its
    // low bits but still counts as a fault.
    const Case cases[] = {{1, 3, kOk},           {1, 2, kProbeFailure},    {2, 0, kWireAckWait},
                          {4, 0, kWireAckFault}, {0x11, 3, kWireAckFault}, {8, 3, kWireAckFault}};
    for (const Case &c : cases)
        EXPECT_EQ(drivers::dap::checkTransferAnswer(c.ack, c.done, 3), c.expected) << int(c.ack);
}

TEST_F(CmsisDapDriverTest, AnswerFaultsAreTransportFailures)
{
    connectSwd();
    std::uint32_t value = 0;
    for (auto kind :
         {TargetSim::AnswerFault::NoAnswer, TargetSim::AnswerFault::WrongEcho, TargetSim::AnswerFault::ShortAnswer}) {
        // Clearing on each pass keeps one kind of fault from leaking into the next.
        sim.target.faults().clear();
        sim.target.faults().addProbeFault(kind, 1);
        EXPECT_EQ(driver.readDpAp(sim.record, 0, 0x06, value), kTransferError);
    }
}

TEST_F(CmsisDapDriverTest, ClearErrorsClearsStickyBits)
{
    connectSwd();
    // An access to unmapped memory sets STICKYERR.
    ASSERT_EQ(driver.writeDpAp(sim.record, 0, 0x08, 0), kOk);
    // Set-up: what matters is the sticky error the read leaves behind.
    (void)driver.writeDpAp(sim.record, 0, kApWriteCsw, 0x23000002);
    (void)driver.writeDpAp(sim.record, 0, kApWriteTar, 0xF0000000);
    std::uint32_t value = 0;
    (void)driver.readDpAp(sim.record, 0, kApReadDrw, value);
    // While the sticky error is set the target refuses AP accesses, even this write of a valid
    // address.
    EXPECT_EQ(driver.writeDpAp(sim.record, 0, kApWriteTar, kRam), kWireAckFault) << "sticky error set";
    std::uint32_t before = 0;
    std::uint32_t after = 0;
    ASSERT_EQ(driver.clearErrors(sim.record, 0, before, after), kOk);
    // 0xB2 masks bits 1, 4, 5 and 7 of CTRL/STAT, its sticky flags. The other bits may be set, so
    // the whole value is not compared with 0.
    EXPECT_EQ(after & 0xB2, 0u);
    EXPECT_EQ(driver.writeDpAp(sim.record, 0, kApWriteTar, kRam), kOk);
}

TEST(CmsisDapTapStates, NamedMoves)
{
    using drivers::TapState;
    using drivers::dap::tapStateTable;
    struct Case {
        TapState from, to;
        std::uint8_t bits, tms;
    };
    // TMS bits are sent lowest first. 0x06 in five bits is 0,1,1,0,0: Run-Test/Idle, Select-DR,
    // Select-IR, Capture-IR, Shift-IR. Five ones reach Test-Logic-Reset from Shift-IR.
    const Case cases[] = {{TapState::ShiftIr, TapState::TestLogicReset, 5, 0x1F},
                          {TapState::TestLogicReset, TapState::ShiftIr, 5, 0x06},
                          {TapState::TestLogicReset, TapState::ShiftDr, 4, 0x02},
                          {TapState::ShiftDr, TapState::RunTestIdle, 3, 0x03}};
    for (const Case &c : cases) {
        const auto move = tapStateTable(c.from, c.to);
        EXPECT_EQ(move.bitCount, c.bits);
        EXPECT_EQ(move.tmsBits, c.tms);
    }
}

TEST(CmsisDapTapStates, TapMoveSendsOneSequencePerRunOfEqualTms)
{
    SimulatedProbe sim;
    sim.record.tapState = drivers::TapState::TestLogicReset;
    // Each sequence is an info byte, with the clock count in its low bits and TMS in bit 6,
    // followed by a TDI byte. 0x42 is therefore two clocks with TMS high.
    ASSERT_EQ(drivers::dap::tapMove(sim.record, drivers::TapState::ShiftIr), kOk);
    // TMS 0,1,1,0,0: three runs.
    EXPECT_EQ(prefix(sim.commands().back(), 8), (Bytes{0x14, 0x03, 0x01, 0x00, 0x42, 0x00, 0x02, 0x00}));
    // Moving to the state already held still sends a packet, with zero sequences in it.
    ASSERT_EQ(drivers::dap::tapMove(sim.record, drivers::TapState::ShiftIr), kOk);
    EXPECT_EQ(prefix(sim.commands().back(), 2), (Bytes{0x14, 0x00}));
    EXPECT_EQ(sim.record.tapState, drivers::TapState::ShiftIr);
}

struct ChainCase {
    std::vector<std::uint32_t> idcodes;
};

class CmsisDapJtagChain : public ::testing::TestWithParam<ChainCase>
{
};

TEST_P(CmsisDapJtagChain, CountsAndScansTheTaps)
{
    TargetSim::TargetConfig config;
    config.taps.clear();
    // empty() is evaluated before the entry is added, so the last field is true for the first TAP
    // and false for later ones.
    for (std::uint32_t id : GetParam().idcodes)
        config.taps.push_back(TargetSim::TapConfig{id, 4, 0xE, config.taps.empty()});
    SimulatedProbe sim(config);
    CmsisDapDriver driver;
    ASSERT_EQ(driver.jtagConnect(sim.record, 0), kOk);
    EXPECT_TRUE(sim.record.jtag());
    std::uint32_t taps = 0;
    ASSERT_EQ(driver.countTaps(sim.record, taps), kOk);
    EXPECT_EQ(taps, GetParam().idcodes.size());
    // Counting also stores the result in the record. The number of configured cores is 1 for both
    // chains, even with two TAPs.
    EXPECT_EQ(sim.record.tapCount, taps);
    EXPECT_EQ(sim.record.coresConfigured, 1);
    std::vector<std::uint32_t> ids;
    ASSERT_EQ(driver.scanIds(sim.record, taps, ids), kOk);
    ASSERT_EQ(ids.size(), GetParam().idcodes.size());
    for (std::size_t t = 0; t < GetParam().idcodes.size(); ++t)
        EXPECT_EQ(ids[t], GetParam().idcodes[t]);
    std::uint32_t id = 0;
    ASSERT_EQ(driver.readId(sim.record, 0, id), kOk);
    EXPECT_EQ(id, GetParam().idcodes[0]);
}

INSTANTIATE_TEST_SUITE_P(Chains, CmsisDapJtagChain,
                         ::testing::Values(ChainCase{{0x4BA00477}}, ChainCase{{0x4BA00477, 0x0BA01477}}));

TEST(CmsisDapJtag, JtagConnectSendsTheSwitchToJtag)
{
    SimulatedProbe sim;
    CmsisDapDriver driver;
    ASSERT_EQ(driver.jtagConnect(sim.record, 0), kOk);
    const auto sent = sim.commands();
    // The fifth of the six packets carries the 16-bit switch sequence, 3C E7 here where the SWD
    // connect sends 9E E7. The first picks port 2, JTAG, instead of 1.
    ASSERT_EQ(sent.size(), 6u);
    EXPECT_EQ(prefix(sent[0], 2), (Bytes{0x02, 0x02}));
    EXPECT_EQ(prefix(sent[4], 4), (Bytes{0x12, 0x10, 0x3C, 0xE7}));
}

TEST(CmsisDapJtag, CountTapsNeedsTheWire)
{
    SimulatedProbe sim;
    CmsisDapDriver driver;
    std::uint32_t taps = 0;
    EXPECT_EQ(driver.countTaps(sim.record, taps), kWireNotConnected);
    // The record is marked as connected by hand, so no connect packets are needed. SWD has no
    // chain to scan, and the answer is 1 without any command being sent.
    sim.record.wireInitialized = 1;
    sim.record.wireProtocol = drivers::WireProtocol::Swd;
    sim.target.log().clear();
    EXPECT_EQ(driver.countTaps(sim.record, taps), kOk);
    EXPECT_EQ(taps, 1u);
    EXPECT_TRUE(sim.commands().empty());
}

TEST_F(CmsisDapDriverTest, SpeedIsStoredPerProbe)
{
    std::uint32_t hz = 0;
    ASSERT_EQ(driver.setSpeed(sim.record, 2'000'000), kOk);
    ASSERT_EQ(driver.getSpeed(sim.record, hz), kOk);
    EXPECT_EQ(hz, 2'000'000u);
    EXPECT_EQ(driver.storedClock(2), 0u);
    sim.record.isOpen = false;
    (void)driver.getSpeed(sim.record, hz); // a closed probe answers 0 Hz
    EXPECT_EQ(hz, 0u);
    // Connecting keeps the stored clock.
    sim.record.isOpen = true;
    std::uint32_t dpidr = 0;
    sim.target.log().clear();
    (void)driver.swdConnect(sim.record, 0, 0, 0, dpidr); // only the clock command it sends matters
    // The clock command is the second packet of a connect. Its bytes 80 84 1E 00 are 0x001E8480 =
    // 2,000,000 Hz, the speed set above and not the 10 MHz default.
    EXPECT_EQ(prefix(sim.commands()[1], 5), (Bytes{0x11, 0x80, 0x84, 0x1E, 0x00}));
}

TEST_F(CmsisDapDriverTest, TimedResetReleasesTheLineAndTheBootPins)
{
    std::vector<std::chrono::milliseconds> sleeps;
    // Replaces the driver's delay with a recorder, so the test sees the requested times without
    // waiting.
    driver.sleep = [&](std::chrono::milliseconds ms) { sleeps.push_back(ms); };
    std::uint32_t level = 0;
    ASSERT_EQ(driver.timedReset(sim.record, 50, level), kOk);
    EXPECT_EQ(level, 1u);
    EXPECT_TRUE(sim.target.resetPin());
    EXPECT_FALSE(sim.probe.bootApplied());
    ASSERT_EQ(sleeps.size(), 1u);
    // The driver sleeps 3 ms less than it was asked for: 50 gives 47, and 3 gives 0 in the second
    // call.
    EXPECT_EQ(sleeps[0].count(), 47);
    (void)driver.timedReset(sim.record, 3, level); // only its sleep is looked at
    EXPECT_EQ(sleeps[1].count(), 0);
}

TEST_F(CmsisDapDriverTest, HoldResetDrivesTheLineAndAppliesTheBootPins)
{
    std::uint32_t level = 1;
    ASSERT_EQ(driver.holdReset(sim.record, 0, level), kOk);
    EXPECT_EQ(level, 0u);
    EXPECT_FALSE(sim.target.resetPin());
    EXPECT_TRUE(sim.probe.bootApplied());
    // The line and the boot pins stay as they were set until this second call, with level 1,
    // releases both.
    ASSERT_EQ(driver.holdReset(sim.record, 1, level), kOk);
    EXPECT_EQ(level, 1u);
    EXPECT_FALSE(sim.probe.bootApplied());
}

TEST_F(CmsisDapDriverTest, VersionTextComesFromTheProtocolVersion)
{
    std::string text;
    std::vector<std::uint32_t> numbers;
    ASSERT_EQ(driver.version(sim.record, text, numbers), kOk);
    EXPECT_EQ(text, "2.1.0");
    EXPECT_EQ(numbers, (std::vector<std::uint32_t>{0, 0}));
}

TEST_F(CmsisDapDriverTest, InformationFilterPassesOnlyIdentifiersWithData)
{
    std::vector<std::uint8_t> bytes;
    ASSERT_EQ(driver.information(sim.record, 0x04, bytes), kOk);
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ(bytes[0], 0x00);
    // The result is the raw answer, with a command byte and a length byte before the data, hence
    // the 2 extra.
    EXPECT_EQ(bytes.size(), bytes[1] + 2u);
    sim.target.log().clear();
    for (std::uint8_t id : {0x00, 0x07, 0xEF, 0xF3, 0xFC}) {
        // These identifiers give success with an empty result, and bytes still holds the earlier
        // answer on the first pass, so the driver must clear it.
        ASSERT_EQ(driver.information(sim.record, id, bytes), kOk);
        EXPECT_TRUE(bytes.empty()) << int(id);
    }
    EXPECT_TRUE(sim.commands().empty());
    ASSERT_EQ(driver.information(sim.record, 0xFF, bytes), kOk); // packet size: length 2
    // The two data bytes are 0x0040, low byte first: 64-byte packets.
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{0x00, 0x02, 0x40, 0x00}));
}

TEST(CmsisDapInformation, LengthByteIsBoundedByTheAnswer)
{
    TargetSim::ProbeConfig config = TargetSim::bulkProbeConfig("B1");
    config.packetSize = 64;
    // The text cannot fit in one 64-byte answer, so its length must not make the driver copy more
    // than it received.
    config.vendorName = std::string(200, 'v'); // longer than a packet
    SimulatedProbe sim({}, config);
    CmsisDapDriver driver;
    std::vector<std::uint8_t> bytes;
    ASSERT_EQ(driver.information(sim.record, 0x01, bytes), kOk);
    EXPECT_LE(bytes.size(), 64u);
}

TEST_F(CmsisDapDriverTest, SwoDataStatusesAndBoundedCounts)
{
    std::uint8_t status = 0;
    std::uint32_t waiting = 0;
    EXPECT_EQ(driver.swoStatus(sim.record, status, waiting), kSwoNotActive);
    ASSERT_EQ(driver.swoTransport(sim.record, 1), kOk);
    ASSERT_EQ(driver.swoMode(sim.record, 1), kOk);
    std::uint32_t baud = 0;
    ASSERT_EQ(driver.swoBaudrate(sim.record, 1'000'000, baud), kOk);
    EXPECT_NE(baud, 0u);
    ASSERT_EQ(driver.swoControl(sim.record, 1), kOk);
    // After four head bytes a 64-byte answer has room for 60 of trace, so 150 bytes need at least
    // three answers. The delivered count and the head's count are totals over them.
    Bytes trace(150);
    std::iota(trace.begin(), trace.end(), std::uint8_t{1});
    sim.probe.feedSwo(trace);
    std::vector<std::uint8_t> buffer(200);
    drivers::dap::SwoDataHead head;
    std::uint32_t delivered = 0;
    ASSERT_EQ(driver.swoData(sim.record, buffer, head, delivered), kOk);
    EXPECT_EQ(delivered, 150u);
    EXPECT_EQ(head.command, 0x1C);
    EXPECT_EQ(head.count, 150);
    EXPECT_TRUE(std::equal(trace.begin(), trace.end(), buffer.begin()));
}

// Answers the driver's packets from a list, whatever was asked.
class ScriptedAnswers final : public drivers::ReportIoPair
{
public:
    explicit ScriptedAnswers(std::vector<Bytes> answers) : answers_(std::move(answers)) {}
    bool write(std::span<const std::uint8_t>, std::size_t) override { return true; }
    std::size_t read(std::span<std::uint8_t> answer, std::size_t) override
    {
        // Once the list is used up, a read returns 0 bytes, as if no answer had come.
        if (next_ == answers_.size())
            return 0;
        const Bytes &a = answers_[next_++];
        const std::size_t n = std::min(a.size(), answer.size());
        std::copy_n(a.begin(), n, answer.begin());
        return n;
    }

private:
    std::vector<Bytes> answers_;
    std::size_t next_ = 0;
};

Bytes swoAnswer(std::uint8_t traceStatus, std::uint8_t count, std::uint8_t firstByte)
{
    // The head is the command, the trace status and a 16-bit count, low byte first; an 8-bit count
    // leaves the high byte 0.
    Bytes answer{0x1C, traceStatus, count, 0};
    for (std::uint8_t i = 0; i < count; ++i)
        answer.push_back(static_cast<std::uint8_t>(firstByte + i));
    return answer;
}

TEST(CmsisDapSwoData, TheHeadKeepsTheFirstAnswersStatus)
{
    // The answers hold 60 and 10 bytes and the second goes on from value 60, so across the join
    // buffer byte i must hold i, up to 69 at the end.
    ScriptedAnswers answers({swoAnswer(0x01, 60, 0), swoAnswer(0x81, 10, 60)});
    probes::ProbeRecord record;
    record.index = 1;
    record.packetSize = 64;
    record.isOpen = true;
    record.io = &answers;
    CmsisDapDriver driver;
    std::vector<std::uint8_t> buffer(70);
    drivers::dap::SwoDataHead head;
    std::uint32_t delivered = 0;
    // The second answer's overrun ends the capture with its status...
    EXPECT_EQ(driver.swoData(record, buffer, head, delivered), kSwoOverrun);
    // The data that came with the overrun is still delivered, although the call returns an error.
    EXPECT_EQ(delivered, 70u);
    EXPECT_EQ(head.count, 70);
    // ...but the head reports the first answer's trace status.
    EXPECT_EQ(head.command, 0x1C);
    EXPECT_EQ(head.traceStatus, 0x01);
    EXPECT_EQ(buffer[69], 69);
}

TEST(CmsisDapTraceStatus, Bits)
{
    EXPECT_EQ(drivers::dap::checkTraceStatus(0x00), kSwoNotActive);
    // Bit 0 means the capture is active; bit 6 adds a stream error (0x41) and bit 7 an overrun
    // (0x81).
    EXPECT_EQ(drivers::dap::checkTraceStatus(0x41), kSwoStreamError);
    EXPECT_EQ(drivers::dap::checkTraceStatus(0x81), kSwoOverrun);
    EXPECT_EQ(drivers::dap::checkTraceStatus(0x01), kOk);
}

TEST_F(CmsisDapDriverTest, BootConfigurationVendorCommand)
{
    std::uint8_t value = 0;
    ASSERT_EQ(driver.bootConfig(sim.record, drivers::dap::BootOperation::Set, 0x5A, value), kOk);
    EXPECT_EQ(value, 0x5A);
    ASSERT_EQ(driver.bootConfig(sim.record, drivers::dap::BootOperation::Get, 0, value), kOk);
    EXPECT_EQ(value, 0x5A);
}

TEST(CmsisDapReportIo, BulkPairSendsThePacketWithoutTheReportId)
{
    SimulatedProbe sim({}, TargetSim::bulkProbeConfig("B2"));
    CmsisDapDriver driver;
    std::uint32_t dpidr = 0;
    ASSERT_EQ(driver.swdConnect(sim.record, 0, 0, 0, dpidr), kOk);
    EXPECT_EQ(dpidr, 0x2BA01477u);
    // Shows the bulk packet at its full 512 bytes; the next check finds the command in byte 0,
    // where a report ID would otherwise stand.
    EXPECT_EQ(sim.commands()[0].size(), 512u);
    EXPECT_EQ(prefix(sim.commands()[0], 2), (Bytes{0x02, 0x01}));
}

} // namespace
} // namespace quiver::testing

namespace quiver::testing {
namespace {

TEST(CmsisDapStartTransfers, AFailedPacketLeavesTheEntriesNotYetTaken)
{
    TargetSim::ProbeConfig oneInFlight = TargetSim::hidProbeConfig("SIM1");
    // With one packet in flight, the second is sent after the first is answered, which makes the
    // counts below predictable.
    oneInFlight.packetCount = 1;
    SimulatedProbe sim({}, oneInFlight);
    CmsisDapDriver driver;
    std::uint32_t dpidr = 0;
    ASSERT_EQ(driver.swdConnect(sim.record, 0, 0, 0, dpidr), kOk);
    sim.target.faults().clear();
    // The first packet takes transfers 1 to 14, so transfer 20 is the sixth of the second.
    sim.target.faults().addWireFault(TargetSim::Ack::Fault, 20, 1); // inside the second packet
    std::vector<QueuedTransfer> queue(30, QueuedTransfer{0x06, 0}); // CTRL/STAT reads
    drivers::ListTransferSource source(queue);
    std::vector<std::uint32_t> out(30);
    std::uint32_t read = 0;
    EXPECT_EQ(driver.startTransfers(sim.record, 0, source, out, read), kWireAckFault);
    EXPECT_EQ(read, 14u) << "the first packet's values";
    // Both packets took 14 entries from the source, 28 in all, although the failed one added no
    // values to the read count.
    EXPECT_EQ(source.taken(), 28u) << "two entries stay queued";
}

TEST(CmsisDapTapStates, EachProbeKeepsItsOwnTapState)
{
    SimulatedProbe first;
    SimulatedProbe second;
    first.record.tapState = second.record.tapState = drivers::TapState::TestLogicReset;
    ASSERT_EQ(drivers::dap::tapMove(first.record, drivers::TapState::ShiftDr), kOk);
    EXPECT_EQ(first.record.tapState, drivers::TapState::ShiftDr);
    EXPECT_EQ(second.record.tapState, drivers::TapState::TestLogicReset);
    // The second probe's move starts from its own state: 4 bits from reset.
    ASSERT_EQ(drivers::dap::tapMove(second.record, drivers::TapState::ShiftDr), kOk);
    // From reset the TMS bits are 0,1,0,0, three runs. Had the first probe's state been shared,
    // this move would have started in Shift-DR and sent zero sequences.
    EXPECT_EQ(prefix(second.commands().back(), 2), (Bytes{0x14, 0x03}));
}

} // namespace
} // namespace quiver::testing
