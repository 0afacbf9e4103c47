/*
 * Checks the probe's JTAG side by sending CMSIS-DAP packets to a CmsisDapProbe wired to a
 * simulated Target. Raw TMS sequences move the TAPs, while transfer commands leave the scanning to
 * the probe. Transfers need an order of steps: connect in JTAG mode, reset the TAPs, go to
 * Run-Test/Idle, then send the IR lengths. The tests read both the probe's answers and the
 * instruction registers of the chain, so they see what was scanned as well as what was returned.
 */
#include "tests/targetsim/tests/dap_helpers.h"

#include <gtest/gtest.h>

namespace TargetSim {
namespace {

using namespace Testing;

// The default TAP comes first and the one without a debug port second. The order matters: TAP 0
// answers the transfers below, and JTAG_Configure lists the IR lengths 4 and 5 in the same order.
TargetConfig twoTaps()
{
    TargetConfig c;
    c.taps = {TapConfig{}, TapConfig{0x06413041, 5, 0x01, false}};
    return c;
}

// Sends TMS runs as DAP_JTAG_Sequence the way a host moves the TAPs.
Bytes jtagSequence(CmsisDapProbe &probe, std::vector<std::tuple<bool, unsigned, bool, uint8_t>> seqs)
{
    Bytes c{CmsisDapProbe::JtagSequence, static_cast<uint8_t>(seqs.size())};
    for (auto [tms, cycles, capture, tdi] : seqs) {
        // The count has six bits, so 64 clocks are sent as 0; bit 6 is the TMS level and bit 7
        // asks for TDO capture.
        c.push_back(static_cast<uint8_t>((cycles & 0x3F) | (tms ? 0x40 : 0) | (capture ? 0x80 : 0)));
        // One TDI byte per eight clocks, rounded up: 5 clocks take one byte, and 0, meaning 64,
        // takes eight.
        for (unsigned i = 0; i < (cycles == 0 ? 64 : cycles) / 8 + ((cycles % 8) ? 1 : 0); ++i)
            c.push_back(tdi);
    }
    return send(probe, c);
}

TEST(JtagTest, ScanChainShowsBothIdcodesAfterTestLogicReset)
{
    Target target(twoTaps());
    CmsisDapProbe probe(target, hidProbeConfig("J"));
    send(probe, {CmsisDapProbe::Connect, 2});
    // Test-Logic-Reset, then Shift-DR: TMS 0 1 0 0.
    jtagSequence(probe, {{true, 5, false, 0xFF}, {false, 1, false, 0}, {true, 1, false, 0}, {false, 2, false, 0}});
    // 64 clocks in Shift-DR push out both 32-bit IDCODEs, TAP 0 first; the captured bytes start at
    // r[2], after the command and status bytes.
    Bytes r = jtagSequence(probe, {{false, 0, true, 0xFF}});
    ASSERT_EQ(r[1], 0);
    EXPECT_EQ(getLe32(&r[2]), 0x4BA00477u);
    EXPECT_EQ(getLe32(&r[6]), 0x06413041u);
}

TEST(JtagTest, IdcodeCommandUsesTheConfiguredIrLengths)
{
    Target target(twoTaps());
    CmsisDapProbe probe(target, hidProbeConfig("J"));
    send(probe, {CmsisDapProbe::Connect, 2});
    jtagSequence(probe, {{true, 5, false, 0xFF}, {false, 1, false, 0}});
    send(probe, {CmsisDapProbe::JtagConfigure, 2, 4, 5});
    Bytes r = send(probe, {CmsisDapProbe::JtagIdcode, 0});
    EXPECT_EQ(r[1], 0);
    EXPECT_EQ(getLe32(&r[2]), 0x4BA00477u);
    EXPECT_EQ(target.jtag().instruction(1), 0x1Fu); // the other TAP in BYPASS
    // Index 2 is past the end of a chain of two.
    EXPECT_EQ(send(probe, {CmsisDapProbe::JtagIdcode, 2})[1], 0xFF);
}

// JTAG connect as a host does it: reset the TAPs, go to Run-Test/Idle and
// tell the probe the IR lengths.
void jtagConnect(CmsisDapProbe &probe)
{
    send(probe, {CmsisDapProbe::Connect, 2});
    // TMS is held high far longer than the five clocks that reach Test-Logic-Reset from any state.
    send(probe, swjSequence(256, Bytes(32, 0xFF)));
    jtagSequence(probe, {{false, 1, false, 0}});
    send(probe, {CmsisDapProbe::JtagConfigure, 2, 4, 5});
}

TEST(JtagTest, TransfersGoThroughDpaccAndApaccScans)
{
    Target target(twoTaps());
    CmsisDapProbe probe(target, hidProbeConfig("J"));
    jtagConnect(probe);
    EXPECT_EQ(readDpOk(probe, 0), 0x2BA01477u);
    EXPECT_EQ(target.jtag().instruction(0), JtagChain::kDpacc);
    EXPECT_EQ(target.jtag().instruction(1), 0x1Fu);
    EXPECT_EQ(transfer(probe, {{0x04, 0x50000000}}).ack, 1);
    target.memory().write(0x20000040, 4, 0xCAFE0001);
    target.memory().write(0x20000044, 4, 0xCAFE0002);
    // Writes CSW (word size, single increment) and TAR, then reads DRW twice. The increment takes
    // the second read to 0x20000044, and the writes return no values, hence two results.
    TransferResult t = transfer(probe, {{0x01, 0x23000012}, {0x05, 0x20000040}, {0x0F, 0}, {0x0F, 0}});
    ASSERT_EQ(t.ack, 1);
    ASSERT_EQ(t.values.size(), 2u);
    EXPECT_EQ(t.values[0], 0xCAFE0001u);
    EXPECT_EQ(t.values[1], 0xCAFE0002u);
    EXPECT_EQ(target.jtag().instruction(0), JtagChain::kDpacc); // RDBUFF came last

    // A bus error gives no FAULT under JTAG: CTRL/STAT shows it.
    t = transfer(probe, {{0x05, 0x90000000}, {0x0F, 0}});
    EXPECT_EQ(t.ack, 1);
    EXPECT_TRUE(readDpOk(probe, 4) & CtrlStat::StickyErr);
    // 0x1E sets the four sticky-flag clear bits of ABORT and leaves bit 0, the transaction abort,
    // at zero.
    send(probe, {CmsisDapProbe::WriteAbort, 0, 0x1E, 0, 0, 0});
    EXPECT_FALSE(readDpOk(probe, 4) & CtrlStat::StickyErr);
}

TEST(JtagTest, WaitInTheCaptureRepeatsTheScan)
{
    Target target(twoTaps());
    CmsisDapProbe probe(target, hidProbeConfig("J"));
    jtagConnect(probe);
    target.faults().clear();
    target.faults().addWireFault(Ack::Wait, 1, 2);
    EXPECT_EQ(readDpOk(probe, 0), 0x2BA01477u);
    EXPECT_GE(target.faults().attempts(), 4u); // two WAITs, the read, RDBUFF
}

TEST(JtagTest, TransfersNeedAConfiguredChainAndATapWithADebugPort)
{
    Target target(twoTaps());
    CmsisDapProbe probe(target, hidProbeConfig("J"));
    send(probe, {CmsisDapProbe::Connect, 2});
    EXPECT_EQ(transfer(probe, {{0x02, 0}}).ack, 7); // no JTAG_Configure yet
    jtagConnect(probe);
    Bytes r = send(probe, {CmsisDapProbe::Transfer, 1, 1, 0x02}); // boundary-scan TAP
    EXPECT_EQ(r[2], 7);
    // Connecting as JTAG again does not switch the target back, so even TAP 0 gives no acknowledge
    // (7).
    swdSwitch(probe); // the SWJ-DP now listens to SWD
    send(probe, {CmsisDapProbe::Connect, 2});
    r = send(probe, {CmsisDapProbe::Transfer, 0, 1, 0x02});
    EXPECT_EQ(r[2], 7);
}

TEST(JtagTest, TapsAreOffTheWireInSwdMode)
{
    Target target;
    CmsisDapProbe probe(target, hidProbeConfig("J"));
    swdSwitch(probe);
    // No TAP drives TDO here, so the captured byte is all ones.
    Bytes r = jtagSequence(probe, {{false, 8, true, 0}});
    EXPECT_EQ(r[2], 0xFF);
}

} // namespace
} // namespace TargetSim
