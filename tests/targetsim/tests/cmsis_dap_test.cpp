/*
 * Drives the simulated CMSIS-DAP probe with raw command packets and checks the answer bytes, the
 * target's memory and the access log. Each test gets a fresh target and HID probe, so no port,
 * debug power or transfer setting carries over; a test that needs memory access brings the link up
 * first. In transfer requests, bit 0 picks AP over DP, bit 1 read over write, and bits 2 and 3
 * give the register address: 0x01 writes CSW, 0x05 writes TAR, 0x0F reads DRW and 0x06 reads
 * CTRL/STAT. An ack of 1 is OK, 2 WAIT, 4 FAULT and 7 no answer on the wire.
 */
#include "tests/targetsim/tests/dap_helpers.h"

#include <gtest/gtest.h>

namespace TargetSim {
namespace {

using namespace Testing;

class CmsisDapTest : public ::testing::Test
{
protected:
    Target target;
    // Declared after target because members are built in declaration order and the probe is
    // constructed from the target.
    CmsisDapProbe probe{target, hidProbeConfig("T1")};
};

// Info answers carry the command echo, a length byte, then the data. String lengths count the
// terminating zero, so "T1" reports 3, and an item with nothing to report has length 0.
TEST_F(CmsisDapTest, InfoAnswersStringsAndSizes)
{
    Bytes r = send(probe, {CmsisDapProbe::Info, 0xFF});
    ASSERT_EQ(r.size(), 64u); // a HID report
    EXPECT_EQ(r[1], 2);
    EXPECT_EQ(getLe16(&r[2]), 64);
    r = send(probe, {CmsisDapProbe::Info, 0xFE});
    EXPECT_EQ(r[1], 1);
    EXPECT_EQ(r[2], 4);
    r = send(probe, {CmsisDapProbe::Info, 0x03});
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(&r[2])), "T1");
    EXPECT_EQ(r[1], 3);
    r = send(probe, {CmsisDapProbe::Info, 0x04});
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(&r[2])), "2.1.0");
    r = send(probe, {CmsisDapProbe::Info, 0xF0});
    EXPECT_EQ(r[2] & 0x03, 0x03); // SWD and JTAG
    r = send(probe, {CmsisDapProbe::Info, 0x07});
    EXPECT_EQ(r[1], 0);
}

TEST_F(CmsisDapTest, BulkProbeAnswersExactLengthsAt512Bytes)
{
    CmsisDapProbe bulk(target, bulkProbeConfig("B1"));
    Bytes r = send(bulk, {CmsisDapProbe::Info, 0xFF});
    // Unlike the padded HID report, a bulk answer ends with its data: echo, length 2 and the
    // 16-bit packet size make 4 bytes.
    ASSERT_EQ(r.size(), 4u);
    EXPECT_EQ(getLe16(&r[2]), 512);
}

TEST_F(CmsisDapTest, ConnectSequenceThenDpidr)
{
    EXPECT_EQ(transfer(probe, {{0x02, 0}}).ack, 0); // no port yet
    send(probe, {CmsisDapProbe::Connect, 1});
    EXPECT_EQ(transfer(probe, {{0x02, 0}}).ack, 7); // no line reset yet
    swdSwitch(probe);
    EXPECT_EQ(readDpOk(probe, 0), 0x2BA01477u);
}

TEST_F(CmsisDapTest, HundredReadsAtPacketSize64)
{
    connectAndPowerUp(probe);
    for (uint32_t i = 0; i < 100; ++i)
        target.memory().write(0x20000000 + 4 * i, 4, 0xC0DE0000 + i);
    // CSW 0x23000012 selects word size and single auto-increment, so TAR is set once and each DRW
    // read moves it on by 4, across packets too. The 400 bytes read stay inside one 1 KB block,
    // where the increment cannot wrap.
    transfer(probe, {{0x01, 0x23000012}, {0x05, 0x20000000}});
    // Batched transfers: at most (64 - 10) / 4 = 13 reads per packet.
    std::vector<uint32_t> values;
    while (values.size() < 100) {
        const size_t n = std::min<size_t>(13, 100 - values.size());
        std::vector<std::pair<uint8_t, uint32_t>> reads(n, {0x0F, 0});
        TransferResult t = transfer(probe, reads);
        ASSERT_EQ(t.ack, 1);
        ASSERT_EQ(t.count, n);
        values.insert(values.end(), t.values.begin(), t.values.end());
    }
    for (uint32_t i = 0; i < 100; ++i)
        EXPECT_EQ(values[i], 0xC0DE0000 + i) << i;
}

TEST_F(CmsisDapTest, HundredWordsByBlockReadTakeEightPackets)
{
    connectAndPowerUp(probe);
    for (uint32_t i = 0; i < 100; ++i)
        target.memory().write(0x20000400 + 4 * i, 4, i * 3);
    transfer(probe, {{0x01, 0x23000012}, {0x05, 0x20000400}});
    std::vector<uint32_t> values;
    unsigned packets = 0;
    while (values.size() < 100) {
        // A block answer has a 4-byte header, so 14 words take 60 of the 64 bytes. Seven full
        // packets bring 98 words and the eighth the last 2.
        const uint16_t n = static_cast<uint16_t>(std::min<size_t>(14, 100 - values.size()));
        Bytes c{CmsisDapProbe::TransferBlock, 0};
        putLe16(c, n);
        c.push_back(0x0F);
        Bytes r = send(probe, c);
        ASSERT_EQ(getLe16(&r[1]), n);
        ASSERT_EQ(r[3], 1);
        for (unsigned i = 0; i < n; ++i)
            values.push_back(getLe32(&r[4 + 4 * i]));
        ++packets;
    }
    EXPECT_EQ(packets, 8u);
    for (uint32_t i = 0; i < 100; ++i)
        EXPECT_EQ(values[i], i * 3);
}

TEST_F(CmsisDapTest, PostedReadsAreHiddenBehindRdbuff)
{
    connectAndPowerUp(probe);
    target.memory().write(0x20000010, 4, 0x11);
    target.memory().write(0x20000014, 4, 0x22);
    // Dropping the accesses made while connecting lets the indexes below count from the CSW write:
    // 0 CSW, 1 TAR, 2 and 3 the AP reads, 4 RDBUFF, 5 CTRL/STAT.
    target.log().clear();
    TransferResult t = transfer(probe, {{0x01, 0x23000012}, {0x05, 0x20000010}, {0x0F, 0}, {0x0F, 0}, {0x06, 0}});
    ASSERT_EQ(t.ack, 1);
    ASSERT_EQ(t.values.size(), 3u);
    EXPECT_EQ(t.values[0], 0x11u);
    EXPECT_EQ(t.values[1], 0x22u);
    // AP read, AP read, RDBUFF, then CTRL/STAT on the wire.
    const auto &a = target.log().accesses;
    ASSERT_GE(a.size(), 6u);
    EXPECT_FALSE(a[4].ap);
    EXPECT_EQ(a[4].address, 0x0C);
}

TEST_F(CmsisDapTest, BlockWriteThenFaultOnUnmappedMemory)
{
    connectAndPowerUp(probe);
    transfer(probe, {{0x01, 0x23000012}, {0x05, 0x20000000}});
    Bytes c{CmsisDapProbe::TransferBlock, 0, 3, 0, 0x0D};
    for (uint32_t v : {1u, 2u, 3u})
        putLe32(c, v);
    Bytes r = send(probe, c);
    EXPECT_EQ(r[3], 1);
    EXPECT_EQ(readMem(probe, 0x20000008), 3u);

    // The TAR write succeeds and is the one transfer counted. The read of the unmapped address
    // fails, which leaves StickyErr set until ABORT clears it.
    TransferResult t = transfer(probe, {{0x05, 0x60000000}, {0x0F, 0}});
    EXPECT_EQ(t.ack, 4); // FAULT from the posted read
    EXPECT_EQ(t.count, 1);
    t = transfer(probe, {{0x06, 0}});
    EXPECT_TRUE(t.values[0] & CtrlStat::StickyErr);
    // 0x1E sets the four ABORT bits that clear the sticky flags; the one for StickyErr is 0x04.
    send(probe, {CmsisDapProbe::WriteAbort, 0, 0x1E, 0, 0, 0});
    EXPECT_FALSE(readDpOk(probe, 4) & CtrlStat::StickyErr);
}

TEST_F(CmsisDapTest, WaitIsRetriedUpToTheConfiguredCount)
{
    connectAndPowerUp(probe);
    // The bytes after the idle cycles are two little-endian counts: 3 WAIT retries and 0 match
    // retries. Three retries allow four attempts, so three WAITs still end in OK while four use up
    // the last attempt.
    send(probe, {CmsisDapProbe::TransferConfigure, 0, 3, 0, 0, 0});
    target.faults().clear();
    target.faults().addWireFault(Ack::Wait, 1, 3);
    EXPECT_EQ(transfer(probe, {{0x06, 0}}).ack, 1); // three WAITs, then OK
    target.faults().clear();
    target.faults().addWireFault(Ack::Wait, 1, 4);
    EXPECT_EQ(transfer(probe, {{0x06, 0}}).ack, 2);
}

TEST_F(CmsisDapTest, ValueMatchPollsUntilTheMaskedValueMatches)
{
    connectAndPowerUp(probe);
    target.memory().write(0x20000020, 4, 0x000000A5);
    send(probe, {CmsisDapProbe::TransferConfigure, 0, 100, 0, 5, 0});
    // CSW without auto-increment (0x23000002) keeps TAR in place, so each poll reads the same word
    // again.
    transfer(probe, {{0x01, 0x23000002}, {0x05, 0x20000020}});
    // Request 0x20 only stores the match mask in the probe, and 0x1F is a DRW read with the
    // value-match bit 0x10 added. Both count as transfers, hence the 2 below.
    Bytes c{CmsisDapProbe::Transfer, 0, 2, 0x20};
    putLe32(c, 0x000000FF); // match mask
    c.push_back(0x1F);
    putLe32(c, 0x000000A5);
    Bytes r = send(probe, c);
    EXPECT_EQ(r[1], 2);
    EXPECT_EQ(r[2], 1);
    // Changes the low byte of the little-endian match value from 0xA5 to 0x5A. Memory still holds
    // 0xA5, so the 5 match retries run out.
    c[c.size() - 4] = 0x5A;
    r = send(probe, c);
    EXPECT_EQ(r[2] & 0x10, 0x10); // mismatch
}

TEST_F(CmsisDapTest, AnswerFaultsAndUnplug)
{
    target.faults().addProbeFault(AnswerFault::NoAnswer, 1);
    target.faults().addProbeFault(AnswerFault::WrongEcho, 2);
    target.faults().addProbeFault(AnswerFault::ShortAnswer, 3);
    // Calls process directly because it returns an optional, which is empty when the probe gives
    // no answer. The faults are keyed to the first, second and third command; the fourth is
    // answered normally, and the unanswered one is logged as well.
    EXPECT_FALSE(probe.process({CmsisDapProbe::Info, 0xFF}).has_value());
    EXPECT_NE(probe.process({CmsisDapProbe::Info, 0xFF})->at(0), CmsisDapProbe::Info);
    EXPECT_LT(probe.process({CmsisDapProbe::Info, 0xFF})->size(), 64u);
    EXPECT_EQ(probe.process({CmsisDapProbe::Info, 0xFF})->size(), 64u);
    ASSERT_EQ(target.log().packets.size(), 4u);
    EXPECT_TRUE(target.log().packets[0].response.empty());
    probe.unplug();
    EXPECT_FALSE(probe.process({CmsisDapProbe::Info, 0xFF}).has_value());
}

TEST_F(CmsisDapTest, MalformedPacketsGetErrorsNotCrashes)
{
    EXPECT_EQ(send(probe, {0x42})[0], 0xFF);                       // unknown command
    EXPECT_EQ(send(probe, {CmsisDapProbe::SwjClock, 1})[1], 0xFF); // too short
    send(probe, {CmsisDapProbe::Connect, 1});
    Bytes r = send(probe, {CmsisDapProbe::Transfer, 0, 5, 0x05}); // write without data
    EXPECT_EQ(r[1], 0);
    EXPECT_EQ(r[2] & 0x08, 0x08);
    // A bit count of 0 stands for 256 in this command, so 32 data bytes would have to follow.
    EXPECT_EQ(send(probe, {CmsisDapProbe::SwjSequence, 0})[1], 0xFF);
    EXPECT_EQ(send(probe, {CmsisDapProbe::JtagSequence, 1, 0x08})[1], 0xFF);
    EXPECT_EQ(send(probe, {})[0], 0xFF);
    send(probe, {CmsisDapProbe::JtagConfigure, 2, 200, 255}); // absurd IR lengths
    send(probe, {CmsisDapProbe::Connect, 2});
    EXPECT_EQ(send(probe, {CmsisDapProbe::JtagIdcode, 1})[1], 0);
}

// With nothing to transfer there is no ack to report, so the response byte is 0 and not the 1 of a
// successful transfer.
TEST_F(CmsisDapTest, EmptyTransfersAnswerResponseZero)
{
    connectAndPowerUp(probe);
    Bytes r = send(probe, {CmsisDapProbe::Transfer, 0, 0});
    EXPECT_EQ(r[1], 0);
    EXPECT_EQ(r[2], 0);
    r = send(probe, {CmsisDapProbe::TransferBlock, 0, 0, 0, 0x0F});
    EXPECT_EQ(getLe16(&r[1]), 0);
    EXPECT_EQ(r[3], 0);
}

TEST_F(CmsisDapTest, CommandsLongerThanAPacketAreCut)
{
    connectAndPowerUp(probe);
    // 13 CTRL/STAT writes need 67 bytes: the last one does not fit in 64.
    Bytes c{CmsisDapProbe::Transfer, 0, 13};
    for (int i = 0; i < 13; ++i) {
        c.push_back(0x04);
        putLe32(c, 0x50000000);
    }
    Bytes r = send(probe, c);
    // Twelve writes fill 3 + 12 * 5 = 63 bytes. The thirteenth keeps its request byte but loses
    // its data, so it is not carried out and the protocol error bit 0x08 is set.
    EXPECT_EQ(r[1], 12);
    EXPECT_EQ(r[2] & 0x08, 0x08);
}

TEST_F(CmsisDapTest, ResetPinHoldsTheTargetInReset)
{
    // The first byte is the pin levels, the second selects which pins to change, and bit 7 is
    // nRESET. The answer returns the resulting pin state.
    Bytes r = send(probe, {CmsisDapProbe::SwjPins, 0x00, 0x80, 0, 0, 0, 0});
    EXPECT_EQ(r[1] & 0x80, 0);
    EXPECT_FALSE(target.resetPin());
    r = send(probe, {CmsisDapProbe::SwjPins, 0x80, 0x80, 0, 0, 0, 0});
    EXPECT_EQ(r[1] & 0x80, 0x80);
    EXPECT_EQ(send(probe, {CmsisDapProbe::ResetTarget})[1], 0);
}

TEST_F(CmsisDapTest, SwoDataComesFromTheFifoWhileCapturing)
{
    EXPECT_EQ(probe.feedSwo({1, 2, 3}), 0u); // not capturing yet
    send(probe, {CmsisDapProbe::SwoTransport, 1});
    send(probe, {CmsisDapProbe::SwoMode, 1});
    // The four bytes are 0x000F4240 in little-endian order, 1000000 baud, and the answer returns
    // the rate in use.
    Bytes r = send(probe, {CmsisDapProbe::SwoBaudrate, 0x40, 0x42, 0x0F, 0x00});
    EXPECT_EQ(getLe32(&r[1]), 1000000u);
    send(probe, {CmsisDapProbe::SwoControl, 1});
    EXPECT_EQ(probe.feedSwo(Bytes(100, 0x5A)), 100u);
    r = send(probe, {CmsisDapProbe::SwoStatus});
    EXPECT_EQ(r[1], 1);
    EXPECT_EQ(getLe32(&r[2]), 100u);
    r = send(probe, {CmsisDapProbe::SwoData, 200, 0});
    EXPECT_EQ(getLe16(&r[2]), 60u); // packet size - 4
    EXPECT_EQ(r[4], 0x5A);
    EXPECT_EQ(send(probe, {CmsisDapProbe::SwoMode, 2})[1], 0xFF); // Manchester unsupported
}

TEST_F(CmsisDapTest, ItmStimulusWritesArriveAsSwoPackets)
{
    send(probe, {CmsisDapProbe::SwoTransport, 1});
    send(probe, {CmsisDapProbe::SwoMode, 1});
    send(probe, {CmsisDapProbe::SwoControl, 1});
    // movs r0,#'A'; ldr r1,=0xE0000000; strb r0,[r1]; b .
    target.loadImage(0x20000000, {0x41, 0x20, 0x01, 0x49, 0x08, 0x70, 0xFE, 0xE7, 0x00, 0x00, 0x00, 0xE0});
    // Vector table: initial stack pointer 0x20020000, the end of RAM, and reset vector 0x20000001,
    // the code above with the Thumb bit set. The reset must follow both loads because it takes its
    // start values from this table.
    target.loadImage(0, {0x00, 0x00, 0x02, 0x20, 0x01, 0x00, 0x00, 0x20});
    target.reset(true);
    // The program writes the port once and then loops, so tracing has to be on before the core
    // runs. These direct memory writes come ahead of the next probe request, which gives the core
    // its slice.
    target.memory().write(0xE000EDFC, 4, 0x01000000); // TRCENA
    target.memory().write(0xE0000E80, 4, 1);          // ITMENA
    target.memory().write(0xE0000E00, 4, 1);          // port 0
    Bytes r = send(probe, {CmsisDapProbe::SwoData, 16, 0});
    ASSERT_EQ(getLe16(&r[2]), 2u);
    EXPECT_EQ(r[4], 0x01); // port 0, one byte
    EXPECT_EQ(r[5], 'A');
}

// Subcommand 1 stores a value and 0 reads it back in answer byte 3; 3 turns the applied state on
// and 4 turns it off.
TEST_F(CmsisDapTest, BootConfigurationVendorCommand)
{
    Bytes r = send(probe, {CmsisDapProbe::BootConfig, 1, 0x5});
    EXPECT_EQ(r[1], 0);
    EXPECT_NE(r[2], 0);
    EXPECT_EQ(send(probe, {CmsisDapProbe::BootConfig, 0, 0})[3], 5);
    send(probe, {CmsisDapProbe::BootConfig, 3, 0});
    EXPECT_TRUE(probe.bootApplied());
    send(probe, {CmsisDapProbe::BootConfig, 4, 0});
    EXPECT_FALSE(probe.bootApplied());
}

} // namespace
} // namespace TargetSim
