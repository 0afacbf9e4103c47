// The Quiver-protocol driver against the simulated probe (framing, repeat
// transfers, the batch, JTAG) and against scripted replies (every check of
// a reply and what it answers).
#include "tests/probeserver/quiver/quiver_fixture.h"

#include <gtest/gtest.h>

#include <deque>

namespace quiver::testing {
namespace {

using namespace probe::status;
using probe::Status;
using drivers::ListTransferSource;
using drivers::QueuedTransfer;
using drivers::QuiverDriver;
using TargetSim::Bytes;

// In these request bytes bit 0 selects the AP, bit 1 makes the access a read, and bits 2 and 3
// hold the register address. So 0x0D writes the AP register at 0xC and 0x0F reads it.
constexpr std::uint8_t kApWriteCsw = 0x01;
constexpr std::uint8_t kApWriteTar = 0x05;
constexpr std::uint8_t kApReadDrw = 0x0F;
constexpr std::uint8_t kApWriteDrw = 0x0D;
constexpr std::uint32_t kRam = 0x20000000;

// Each test has a new driver and a new simulated probe, so no speed, selection or log is carried
// over. The connecting helpers take the probe as an argument because a test may build a second one
// with another target.
class QuiverDriverTest : public ::testing::Test
{
protected:
    // Connects and then writes CTRL/STAT to ask for debug and system power, which AP accesses
    // depend on. A failing ASSERT leaves this helper but not the test that called it.
    void connectSwd(SimulatedQuiverProbe &on)
    {
        std::uint32_t dpidr = 0;
        ASSERT_EQ(driver.swdConnect(on.record, 0, 0, 0, dpidr), kOk);
        ASSERT_EQ(dpidr, 0x2BA01477u);
        ASSERT_EQ(driver.writeDpAp(on.record, 0, 0x04, 0x50000F00), kOk);
    }
    // SELECT comes first, so that CSW and TAR are reached in bank 0 of AP 0. The CSW value sets
    // 32-bit accesses and an address that moves on after each one. Without that step, a repeat
    // read would return the same word every time. TAR then gives the start.
    void pointAtRam(SimulatedQuiverProbe &on, std::uint32_t address = kRam)
    {
        ASSERT_EQ(driver.writeDpAp(on.record, 0, 0x08, 0), kOk);
        ASSERT_EQ(driver.writeDpAp(on.record, 0, kApWriteCsw, 0x23000012), kOk);
        ASSERT_EQ(driver.writeDpAp(on.record, 0, kApWriteTar, address), kOk);
    }
    // Each word carries its own index, so a word that is lost, doubled or out of order shows in
    // its value.
    void fillRam(std::uint32_t words)
    {
        for (std::uint32_t i = 0; i < words; ++i)
            sim.target.memory().write(kRam + 4 * i, 4, 0xA5000000 + i);
    }

    SimulatedQuiverProbe sim;
    QuiverDriver driver;
};

TEST_F(QuiverDriverTest, ReportsGoOutWholeAndConnectSetsTheWireFields)
{
    std::uint32_t dpidr = 0;
    ASSERT_EQ(driver.swdConnect(sim.record, 0x12, 0x34, 0x89ABCDEF, dpidr), kOk);
    EXPECT_EQ(dpidr, 0x2BA01477u);
    EXPECT_TRUE(sim.record.swd());
    EXPECT_EQ(sim.record.wireInitialized, 1);
    const auto sent = sim.commands();
    ASSERT_EQ(sent.size(), 1u);
    ASSERT_EQ(sent[0].size(), 64u) << "a whole report, zero-padded";
    // The 32-bit argument goes out low byte first: 0x89ABCDEF becomes EF CD AB 89. The zero after
    // it is already padding.
    EXPECT_EQ(Bytes(sent[0].begin(), sent[0].begin() + 8), (Bytes{0x01, 0x12, 0x34, 0xEF, 0xCD, 0xAB, 0x89, 0x00}));

    ASSERT_EQ(driver.wireDisconnect(sim.record), kOk);
    EXPECT_EQ(sim.record.wireInitialized, 0);
    EXPECT_EQ(sim.record.wireProtocol, probes::WireProtocol::None);
    EXPECT_EQ(sim.probe.port(), TargetSim::QuiverProbe::Port::None);

    ASSERT_EQ(driver.jtagConnect(sim.record, 0), kOk);
    EXPECT_TRUE(sim.record.jtag());
    EXPECT_EQ(sim.record.wireInitialized, 1);
    // The start value of 7 makes sure that the 1 checked below was set by the call.
    std::uint32_t level = 7;
    ASSERT_EQ(driver.timedReset(sim.record, 10, level), kOk);
    EXPECT_EQ(level, 1u);
    EXPECT_EQ(driver.resetTarget(sim.record), kUnsupported);
}

TEST_F(QuiverDriverTest, RepeatReadOfThirtyApWordsSplitsAtThirteen)
{
    fillRam(40);
    connectSwd(sim);
    pointAtRam(sim);
    // Connecting and setting the address sent reports of their own. Clearing the log makes sent[0]
    // the first report of the repeat read.
    sim.clearLog();
    std::vector<std::uint32_t> words(30);
    ASSERT_EQ(driver.repeatRead(sim.record, 0, kApReadDrw, words), kOk);
    for (std::uint32_t i = 0; i < 30; ++i)
        EXPECT_EQ(words[i], 0xA5000000 + i) << i;

    const auto sent = sim.commands();
    // AP reads are posted: each one returns the result of the read before it. The first report
    // therefore only starts the chain, three repeats bring 13 + 13 + 3 = 29 words, and the last
    // report reads the DP's RDBUFF (0x0E) for word 30.
    ASSERT_EQ(sent.size(), 5u);
    EXPECT_EQ(Bytes(sent[0].begin(), sent[0].begin() + 3), (Bytes{0x12, 0x00, kApReadDrw}));
    for (std::size_t i = 1; i <= 3; ++i) {
        EXPECT_EQ(sent[i][0], 0x09);
        EXPECT_EQ(sent[i][6], kApReadDrw);
    }
    EXPECT_EQ(sent[1][2], 13);
    EXPECT_EQ(sent[2][2], 13);
    EXPECT_EQ(sent[3][2], 3);
    EXPECT_EQ(Bytes(sent[4].begin(), sent[4].begin() + 3), (Bytes{0x12, 0x00, 0x0E}));

    // Repeat write in the same chunks, then read back.
    std::vector<std::uint32_t> pattern(20);
    for (std::uint32_t i = 0; i < 20; ++i)
        pattern[i] = 0x5A5A0000 + i;
    pointAtRam(sim, kRam + 0x100);
    sim.clearLog();
    ASSERT_EQ(driver.repeatWrite(sim.record, 0, kApWriteDrw, pattern), kOk);
    const auto writes = sim.commands();
    // Writes need no report to start or finish the chain, so 20 words take just 13 + 7.
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[0][2], 13);
    EXPECT_EQ(writes[1][2], 7);
    for (std::uint32_t i = 0; i < 20; ++i) {
        std::uint32_t value = 0;
        // The target's memory is read directly and not through the driver, so a mistake in the
        // driver's read path can't affect the check of its writes.
        ASSERT_TRUE(sim.target.memory().read(kRam + 0x100 + 4 * i, 4, value));
        EXPECT_EQ(value, pattern[i]);
    }

    std::vector<std::uint32_t> none;
    // Asking for no words is refused with 0x40, whereas an empty batch of queued transfers
    // succeeds.
    EXPECT_EQ(driver.repeatRead(sim.record, 0, kApReadDrw, none), 0x40);
}

TEST_F(QuiverDriverTest, BatchSelectsTheCoreOnceBeforeItsFirstApAccess)
{
    connectSwd(sim);
    // The record says that core 0 was used last, and the batch below is for core 1. This
    // difference is what makes the driver put a SELECT in front.
    sim.record.lastCoreIndex = 0;
    sim.clearLog();
    const std::vector<QueuedTransfer> entries = {{kApWriteCsw, 0x23000012}, {0x03, 0}};
    std::array<std::uint32_t, 4> out{};
    std::uint32_t read = 0;
    ListTransferSource source(entries);
    ASSERT_EQ(driver.startTransfers(sim.record, 1, source, out, read), kOk);
    EXPECT_EQ(read, 1u);
    const auto sent = sim.commands();
    ASSERT_EQ(sent.size(), 1u);
    // Bytes 2 and 3 hold the count, low byte first: two entries and the added SELECT make 3. The
    // SELECT value 00 00 00 01 is 0x01000000, which names AP 1 in its top byte. A write takes five
    // bytes and a read one, so 4 + 5 + 5 + 1 = 15 bytes are used and the last zero is padding.
    const Bytes expected = {0x0E, 0x00, 0x03, 0x00, 0x08, 0, 0, 0, 1, kApWriteCsw, 0x12, 0x00, 0x00, 0x23, 0x03, 0x00};
    EXPECT_EQ(Bytes(sent[0].begin(), sent[0].begin() + 16), expected);
    EXPECT_EQ(sim.record.lastCoreIndex, 1u);

    // Core 1 stays selected: the next batch carries no SELECT.
    sim.clearLog();
    ListTransferSource again(entries);
    ASSERT_EQ(driver.startTransfers(sim.record, 1, again, out, read), kOk);
    EXPECT_EQ(sim.commands()[0][2], 2) << "two entries, no SELECT";
}

TEST_F(QuiverDriverTest, HundredReadsComeBackInOrderInPacketsOfAtMostFourteen)
{
    fillRam(100);
    connectSwd(sim);
    sim.clearLog();
    // A queued SELECT names the bank and counts as the core's selection.
    std::vector<QueuedTransfer> entries = {{0x08, 0}, {kApWriteCsw, 0x23000002}};
    // The CSW value queued above leaves the address increment off, so each read needs a TAR write
    // before it. Word i then has to come back in place i, even though the batch is spread over
    // many packets.
    for (std::uint32_t i = 0; i < 100; ++i) {
        entries.push_back({kApWriteTar, kRam + 4 * i});
        entries.push_back({kApReadDrw, 0});
    }
    std::vector<std::uint32_t> out(100);
    std::uint32_t read = 0;
    ListTransferSource source(entries);
    ASSERT_EQ(driver.startTransfers(sim.record, 0, source, out, read), kOk);
    ASSERT_EQ(read, 100u);
    for (std::uint32_t i = 0; i < 100; ++i)
        ASSERT_EQ(out[i], 0xA5000000 + i) << i;
    std::size_t selects = 0;
    for (const Bytes &report : sim.commands()) {
        ASSERT_EQ(report[0], 0x0E);
        // Walks through the entries behind the 4-byte header. A read is one byte and a write has
        // four data bytes after it; with a wrong step, data would be taken for a request.
        std::size_t pos = 4, reads = 0;
        const unsigned count = report[2] | static_cast<unsigned>(report[3]) << 8;
        for (unsigned e = 0; e < count; ++e) {
            selects += report[pos] == 0x08 ? 1 : 0;
            const bool isRead = (report[pos] & 2) != 0;
            reads += isRead ? 1 : 0;
            pos += isRead ? 1 : 5;
        }
        // A reply has 6 bytes in front of its words, so 14 words take 6 + 56 = 62 of the 64 bytes
        // and a fifteenth would not fit.
        EXPECT_LE(reads, 14u);
        EXPECT_LE(pos, 64u);
    }
    EXPECT_EQ(selects, 1u) << "the queued SELECT alone: none inserted";
}

TEST_F(QuiverDriverTest, BatchRefusesAMalformedEntryAndKeepsItTaken)
{
    connectSwd(sim);
    // The middle entry, 0x12, has a bit set above the four that make up a request. The entries
    // around it are valid DP reads.
    const std::vector<QueuedTransfer> entries = {{0x02, 0}, {0x12, 0}, {0x02, 0}};
    std::array<std::uint32_t, 4> out{};
    std::uint32_t read = 0;
    ListTransferSource source(entries);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(driver.startTransfers(sim.record, 0, source, out, read), 76);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "ProbeQuiver_CMStartTransfers: Fatal error\n");
    // The refused entry counts as taken along with the one before it, and the third stays in the
    // source.
    EXPECT_EQ(source.taken(), 2u);

    ListTransferSource empty(std::span<const QueuedTransfer>{});
    sim.clearLog();
    // A batch without entries succeeds and sends no report at all.
    EXPECT_EQ(driver.startTransfers(sim.record, 0, empty, out, read), kOk);
    EXPECT_EQ(read, 0u);
    EXPECT_TRUE(sim.commands().empty());
}

TEST_F(QuiverDriverTest, WaitGivesWireFaultAndAShortReplyGivesTransferError)
{
    connectSwd(sim);
    sim.target.faults().clear();
    sim.target.faults().addWireFault(TargetSim::Ack::Wait, 1);
    std::uint32_t value = 0xDEAD;
    const probe::ProbeResult wait = driver.readDpAp(sim.record, 0, 0x06, value);
    EXPECT_EQ(wait, kWireAckFault);
    // WAIT and FAULT give the same status, so the ack kept in the error is the way to tell them
    // apart.
    EXPECT_EQ(wait.error().ack, probe::ack::kWait);
    // The fault was set for one access, and the same read succeeds right after it.
    EXPECT_EQ(driver.readDpAp(sim.record, 0, 0x06, value), kOk);

    sim.target.faults().clear();
    sim.target.faults().addProbeFault(TargetSim::AnswerFault::ShortAnswer, 1);
    value = 0xDEAD;
    std::uint32_t dpidr = 0xDEAD;
    EXPECT_EQ(driver.readDpAp(sim.record, 0, 0x02, value), kTransferError);
    EXPECT_EQ(value, 0u) << "no data from a short reply";
    EXPECT_EQ(sim.record.answerLength, 0u);
    sim.target.faults().clear();
    sim.target.faults().addProbeFault(TargetSim::AnswerFault::WrongEcho, 1);
    EXPECT_EQ(driver.readId(sim.record, 0, dpidr), kTransferError);
    sim.target.faults().addProbeFault(TargetSim::AnswerFault::NoAnswer, 2);
    EXPECT_EQ(driver.readId(sim.record, 0, dpidr), kTransferError);
}

TEST_F(QuiverDriverTest, JtagCountsTapsReadsTheirIdsAndChecksStickyErrors)
{
    // The default configuration already holds one TAP. The two added here make three, and they
    // follow it in the scan order.
    TargetSim::TargetConfig config;
    config.taps.push_back(TargetSim::TapConfig{0x16431041u, 4, 0x1, false});
    config.taps.push_back(TargetSim::TapConfig{0x26431041u, 5, 0x1, false});
    SimulatedQuiverProbe jtag(config);
    ASSERT_EQ(driver.jtagConnect(jtag.record, 0), kOk);
    std::uint32_t taps = 0;
    std::vector<std::uint32_t> ids;
    ASSERT_EQ(driver.scanIds(jtag.record, taps, ids), kOk);
    EXPECT_EQ(taps, 3u);
    EXPECT_EQ(jtag.record.tapCount, 3u);
    EXPECT_EQ(jtag.record.coresConfigured, 1u);
    EXPECT_EQ(ids, (std::vector<std::uint32_t>{0x4BA00477u, 0x16431041u, 0x26431041u}));

    ASSERT_EQ(driver.writeDpAp(jtag.record, 0, 0x04, 0x50000F00), kOk);
    // fillRam() writes to the memory of sim, so the memory of this second target is filled here.
    for (std::uint32_t i = 0; i < 20; ++i)
        jtag.target.memory().write(kRam + 4 * i, 4, 0xC0DE0000 + i);
    pointAtRam(jtag);
    std::vector<std::uint32_t> words(20);
    ASSERT_EQ(driver.repeatRead(jtag.record, 0, kApReadDrw, words), kOk);
    for (std::uint32_t i = 0; i < 20; ++i)
        EXPECT_EQ(words[i], 0xC0DE0000 + i) << i;
    // This last read of CTRL/STAT lets the driver notice an error that happened during the repeat
    // read. The bus error case below depends on it.
    const Bytes last = jtag.commands().back();
    EXPECT_EQ(Bytes(last.begin(), last.begin() + 3), (Bytes{0x03, 0x00, 0x06})) << "CTRL/STAT read last";

    // A bus error sets STICKYERR: the repeat read reports it.
    pointAtRam(jtag, 0x60000000);
    EXPECT_EQ(driver.repeatRead(jtag.record, 0, kApReadDrw, words), kWireAckFault);
}

TEST_F(QuiverDriverTest, SpeedIdleCyclesTimeAndDiagnosticsComeFromTheProbe)
{
    ASSERT_EQ(driver.setSpeed(sim.record, 4'000'000), kOk);
    EXPECT_EQ(sim.probe.speedHz(), 4'000'000u);
    // The driver itself remembers the speed, under the index of the probe, and answers 0 for an
    // index that has set none.
    EXPECT_EQ(driver.storedSpeed(1), 4'000'000u);
    std::uint32_t hz = 0;
    ASSERT_EQ(driver.getSpeed(sim.record, hz), kOk);
    EXPECT_EQ(hz, 4'000'000u);
    EXPECT_EQ(driver.storedSpeed(2), 0u) << "speeds are kept per probe index";

    ASSERT_EQ(driver.setIdleCycles(sim.record, 9), kOk);
    std::uint32_t cycles = 0;
    ASSERT_EQ(driver.getIdleCycles(sim.record, cycles), kOk);
    EXPECT_EQ(cycles, 9u);

    std::array<std::uint8_t, 44> block{};
    ASSERT_EQ(driver.diagnostics(sim.record, block), kOk);
    const auto expected = sim.probe.diagnosticsBlock();
    EXPECT_TRUE(std::equal(block.begin(), block.end(), expected.begin()));
    // Starting at the highest value makes the comparison below fail if the call leaves the time
    // untouched.
    std::uint32_t time = 0xFFFFFFFF;
    ASSERT_EQ(driver.probeTime(sim.record, time), kOk);
    EXPECT_LT(time, 60'000u);

    drivers::QuiverVersion version;
    ASSERT_EQ(driver.versionDetails(sim.record, version), kOk);
    EXPECT_EQ(version.text, "QV02.10.7");
    EXPECT_EQ(version.time, "10:20:30.000 UTC");
    EXPECT_EQ(version.date, "Thu Dec 17, 2026");
}

// A channel that answers each report with the next scripted reply.
class ScriptedChannel final : public drivers::PacketChannel
{
public:
    // The byte in front is the HID report ID and is not part of the packet, so it is left out of
    // the log. Returning the full size tells the caller that everything was sent.
    int write(std::span<const std::uint8_t> bytes) override
    {
        sent.emplace_back(bytes.begin() + 1, bytes.end());
        return static_cast<int>(bytes.size());
    }
    // Replies are handed out in order, and 0 means that nothing arrived. A reply shorter than the
    // buffer returns its own length, which is how a test can present a short one.
    int read(std::span<std::uint8_t> buffer, int) override
    {
        if (replies.empty())
            return 0;
        Bytes reply = replies.front();
        replies.pop_front();
        const std::size_t n = std::min(buffer.size(), reply.size());
        std::copy_n(reply.begin(), n, buffer.begin());
        return static_cast<int>(n);
    }
    std::deque<Bytes> replies;
    std::vector<Bytes> sent;
};

// Sets up a record by hand as open and connected over SWD, so a test can go straight to the reply
// it is about. The record points to io and io refers to channel. The channel therefore comes
// first, and the object is to be used in place, since a copy's record would still point into the
// first object.
struct ScriptedProbe {
    ScriptedProbe()
    {
        record.index = 2;
        record.packetSize = 64;
        record.isOpen = 1;
        record.wireProtocol = probes::WireProtocol::Swd;
        record.wireInitialized = 1;
        record.io = &io;
    }
    // A reply of exactly one packet with `head` first.
    void reply(Bytes head)
    {
        // Filling up to 64 bytes is needed because the driver takes a reply of 63 bytes for no
        // reply.
        head.resize(64, 0);
        channel.replies.push_back(head);
    }
    ScriptedChannel channel;
    drivers::HidReportIoPair io{channel};
    probes::ProbeRecord record;
};

TEST(QuiverReplyChecks, EachCommandChecksItsOwnFields)
{
    struct Case {
        const char *name;
        Bytes reply;
        Status expected;
    };
    QuiverDriver driver;
    // Byte 1 is the wire answer, and bytes 2 to 5 are the value, low byte first: 44 33 22 11 reads
    // as 0x11223344. A wrong first byte passes here, while swdConnect refuses one.
    const std::vector<Case> readCases = {
        {"OK, the first byte unchecked", {0x77, 0x01, 0x44, 0x33, 0x22, 0x11}, kOk},
        {"WAIT", {0x03, 0x02}, kWireAckFault},
        {"FAULT", {0x03, 0x04}, kWireAckFault},
    };
    for (const Case &c : readCases) {
        // A new probe for each case means that no reply left over from one case can answer the
        // next.
        ScriptedProbe probe;
        probe.reply(c.reply);
        std::uint32_t value = 0;
        EXPECT_EQ(driver.readDpAp(probe.record, 0, 0x02, value), c.expected) << c.name;
        EXPECT_EQ(value, c.expected == kOk ? 0x11223344u : 0u) << c.name;
    }
    // Here byte 1 is the probe's status and byte 2 the wire answer. When both are bad, the wire
    // answer decides. The status 0x09 counts once the wire answer is good, and it comes back as
    // the general kProbeFailure.
    const std::vector<Case> writeCases = {
        {"OK", {0x04, 0x00, 0x01}, kOk},
        {"wire answer before status", {0x04, 0x09, 0x02}, kWireAckFault},
        {"status", {0x04, 0x09, 0x01}, kProbeFailure},
    };
    for (const Case &c : writeCases) {
        ScriptedProbe probe;
        probe.reply(c.reply);
        EXPECT_EQ(driver.writeDpAp(probe.record, 0, 0x04, 1), c.expected) << c.name;
    }
    const std::vector<Case> connectCases = {
        {"OK", {0x01, 0x00, 0x01, 0x77, 0x14, 0xA0, 0x2B}, kOk},
        {"wrong echo", {0x02, 0x00, 0x01}, kTransferError},
        {"status", {0x01, 0x01, 0x01}, kProbeFailure},
        {"wire answer", {0x01, 0x00, 0x04}, kWireAckFault},
    };
    for (const Case &c : connectCases) {
        ScriptedProbe probe;
        // The record starts out unconnected, so that a failed connect can be seen to leave it that
        // way.
        probe.record.wireInitialized = 0;
        probe.record.wireProtocol = probes::WireProtocol::None;
        probe.reply(c.reply);
        std::uint32_t dpidr = 0;
        EXPECT_EQ(driver.swdConnect(probe.record, 0, 0, 0, dpidr), c.expected) << c.name;
        EXPECT_EQ(probe.record.wireInitialized, c.expected == kOk ? 1 : 0) << c.name;
    }
    // The count of TAPs answers the probe's own status byte.
    ScriptedProbe taps;
    taps.reply({0x16, 0x2A, 0x03});
    std::uint32_t count = 0;
    // The status 0x2A is passed on unchanged, where writeDpAp turns a bad status into
    // kProbeFailure. The cores stay unconfigured although the reply also carries a count.
    EXPECT_EQ(driver.countTaps(taps.record, count), 0x2A);
    EXPECT_EQ(taps.record.coresConfigured, 0);

    // A reply one byte short is no reply.
    ScriptedProbe shortReply;
    shortReply.channel.replies.push_back(Bytes(63, 0x10));
    std::uint32_t hz = 0;
    EXPECT_EQ(driver.getSpeed(shortReply.record, hz), kTransferError);
}

TEST(QuiverReplyChecks, BatchRepliesMustCountTheReadsSent)
{
    QuiverDriver driver;
    // Both are DP reads, for which no SELECT is added. One packet goes out, so one scripted reply
    // is enough.
    const std::vector<QueuedTransfer> twoReads = {{0x06, 0}, {0x0E, 0}};
    struct Case {
        const char *name;
        Bytes reply;
        std::size_t room;
        Status expected;
    };
    // Byte 2 is the wire answer, and bytes 4 and 5 are the number of words, low byte first. Only 2
    // matches the two reads sent: 1, 3 and 0xFFFF are refused with 76. So is a matching 2 when the
    // caller has room for one word, which keeps the driver from writing past the end of the
    // output.
    const std::vector<Case> cases = {
        {"as sent", {0x0E, 0x00, 0x01, 0x00, 0x02, 0x00, 1, 0, 0, 0, 2, 0, 0, 0}, 4, kOk},
        {"more words than reads", {0x0E, 0x00, 0x01, 0x00, 0x03, 0x00}, 4, 76},
        {"more than the packet holds", {0x0E, 0x00, 0x01, 0x00, 0xFF, 0xFF}, 4, 76},
        {"fewer words", {0x0E, 0x00, 0x01, 0x00, 0x01, 0x00}, 4, 76},
        {"more than the caller has room for", {0x0E, 0x00, 0x01, 0x00, 0x02, 0x00}, 1, 76},
        {"wire answer", {0x0E, 0x00, 0x02}, 4, kWireAckFault},
        {"the probe's status", {0x0E, 0x33, 0x01}, 4, 0x33},
    };
    for (const Case &c : cases) {
        ScriptedProbe probe;
        probe.reply(c.reply);
        std::vector<std::uint32_t> out(c.room, 0xEEEEEEEE);
        std::uint32_t read = 0;
        ListTransferSource source(twoReads);
        EXPECT_EQ(driver.startTransfers(probe.record, 0, source, out, read), c.expected) << c.name;
        // Both entries have left the source whatever the reply says, so a failed batch can't be
        // repeated from the same source.
        EXPECT_EQ(source.taken(), 2u) << c.name;
        if (c.expected == kOk) {
            EXPECT_EQ(out[0], 1u);
            EXPECT_EQ(out[1], 2u);
        } else {
            EXPECT_EQ(read, 0u) << c.name;
        }
    }
}

TEST(QuiverVersionReply, BothFormsParseAndUnterminatedFieldsAreCut)
{
    // Puts each text at its offset and adds no terminator. The rest is zero, so a text ends by
    // itself only if it is shorter than its field.
    auto reply = [](std::initializer_list<std::pair<std::size_t, std::string>> fields) {
        Bytes bytes(64, 0);
        bytes[0] = 0x1B;
        for (const auto &[at, text] : fields)
            std::copy(text.begin(), text.end(), bytes.begin() + static_cast<long>(at));
        return bytes;
    };
    // Every field filled to its end: nothing runs into the next one.
    const drivers::QuiverVersion text = drivers::parseQuiverVersion(
        reply({{2, "ABCDEFGHI"}, {11, "0123456789abcdef"}, {27, "fedcba9876543210"}}));
    // The fields start at 2, 11 and 27 and are 9, 16 and 16 bytes long. With all of them full, no
    // zero stands between them, and a parser that looked only for a terminator would run on into
    // the time.
    EXPECT_EQ(text.text, "ABCDEFGHI");
    EXPECT_EQ(text.number, 0u);
    EXPECT_EQ(text.time, "0123456789abcdef");
    EXPECT_EQ(text.date, "fedcba9876543210");

    // In the numeric form the number takes bytes 2 to 5, so the time moves to 6 and the date to
    // 22. Byte 4 is the third byte of the number, low byte first, which turns 0x03 into
    // 0x00030000.
    Bytes numeric = reply({{6, "12:00:00 and on."}, {22, "Jan  1 2026"}});
    numeric[4] = 0x03; // 0x00030000: bits 19..16 only
    const drivers::QuiverVersion number = drivers::parseQuiverVersion(numeric);
    EXPECT_EQ(number.text, "");
    EXPECT_EQ(number.number, 0x00030000u);
    EXPECT_EQ(number.time, "12:00:00 and on.");
    EXPECT_EQ(number.date, "Jan  1 2026");

    // A reply cut short gives what is there.
    const Bytes cut = {0x1B, 0x00, 'V', '1'};
    // The reply ends after two characters of text, with no terminator and no further fields, and
    // the text simply stops there.
    EXPECT_EQ(drivers::parseQuiverVersion(cut).text, "V1");
}

TEST_F(QuiverDriverTest, NumericVersionFromTheSimulator)
{
    TargetSim::ProbeConfig config = TargetSim::quiverProbeConfig("QV2");
    config.numericVersion = true;
    SimulatedQuiverProbe numeric({}, config);
    // Starting with x shows that the call itself empties the text when the version is a number.
    std::string text = "x";
    std::vector<std::uint32_t> numbers;
    ASSERT_EQ(driver.version(numeric.record, text, numbers), kOk);
    EXPECT_EQ(text, "");
    EXPECT_EQ(numbers, std::vector<std::uint32_t>{0x00020000u});
}

} // namespace
} // namespace quiver::testing
