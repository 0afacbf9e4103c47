/*
 * Drives the debug port directly, below the probe commands: raw bits for the wire protocol and
 * single transactions for register access. A test first switches the wire to SWD, then reads
 * DPIDR, which must come before other accesses, and powers up before it uses an access port.
 * Acknowledges, sticky flags and the access log show how the port reacted, and the target's memory
 * and fault list are used to set up or check the far side.
 */
#include "tests/targetsim/target.h"

#include <gtest/gtest.h>

namespace TargetSim {
namespace {

// Bit 0 of a request selects the access port, bit 1 a read, bits 2 and 3 the register address.
// DPIDR and ABORT share address 0 and differ only in the read bit.
constexpr uint8_t kReadDpidr = 0x02, kReadCtrl = 0x06, kWriteCtrl = 0x04, kWriteSelect = 0x08, kWriteAbort = 0x00,
                  kReadRdbuff = 0x0E;

void bits(DebugPort &dp, unsigned count, uint32_t value)
{
    for (unsigned i = 0; i < count; ++i) {
        // Least significant bit first. The pattern repeats after 32 bits, which lets ones() ask
        // for 60 without shifting by more than the width.
        const uint8_t b = (value >> (i % 32)) & 1;
        dp.swjSequence(&b, 1);
    }
}
void ones(DebugPort &dp, unsigned n)
{
    bits(dp, n, 0xFFFFFFFF);
}

// Leaves the port just after a line reset, where only DPIDR answers, so callers read that next.
void switchToSwd(DebugPort &dp)
{
    ones(dp, 60);
    bits(dp, 16, 0xE79E);
    ones(dp, 60);
    bits(dp, 8, 0);
}

class DebugPortTest : public ::testing::Test
{
protected:
    // value is both input and output: the data of a write, or the place for the result of a read.
    Ack dp(uint8_t request, uint32_t &value) { return target.dp().transaction(request, value); }
    uint32_t read(uint8_t request)
    {
        uint32_t v = 0;
        EXPECT_EQ(dp(request, v), Ack::Ok);
        return v;
    }
    void write(uint8_t request, uint32_t v) { EXPECT_EQ(dp(request, v), Ack::Ok); }
    // Sets bits 28 and 30, the debug and system power-up requests. The port acknowledges them in
    // bits 29 and 31, so the top digit goes from 5 to F.
    void powerUp() { write(kWriteCtrl, 0x50000000); }

    Target target;
};

TEST_F(DebugPortTest, DpidrNeedsTheSwitchSequenceAndALineReset)
{
    uint32_t v = 0;
    EXPECT_EQ(dp(kReadDpidr, v), Ack::NoAck); // still in JTAG mode

    ones(target.dp(), 60);
    bits(target.dp(), 16, 0xE79E);
    EXPECT_EQ(dp(kReadDpidr, v), Ack::NoAck); // switched, but no line reset yet

    // The zeros end the earlier run of ones; without them the 49 below would extend it to a valid
    // reset.
    bits(target.dp(), 2, 0);
    ones(target.dp(), 49);
    bits(target.dp(), 2, 0);
    EXPECT_EQ(dp(kReadDpidr, v), Ack::NoAck); // 49 ones are not a line reset

    ones(target.dp(), 50);
    bits(target.dp(), 2, 0);
    EXPECT_EQ(dp(kReadCtrl, v), Ack::NoAck); // after a line reset only DPIDR answers
    EXPECT_EQ(dp(kReadDpidr, v), Ack::Ok);
    EXPECT_EQ(v, 0x2BA01477u);
    EXPECT_EQ(dp(kReadCtrl, v), Ack::Ok);
}

TEST_F(DebugPortTest, WrongSwitchSequenceLeavesTheWireInJtag)
{
    ones(target.dp(), 60);
    // One flipped bit gives 0xECB6, so the sequence matches no switch and the ones that follow
    // change nothing.
    bits(target.dp(), 16, 0xEDB6 ^ 0x0100);
    ones(target.dp(), 60);
    uint32_t v = 0;
    EXPECT_EQ(dp(kReadDpidr, v), Ack::NoAck);
    EXPECT_EQ(target.dp().wire(), DebugPort::Wire::Jtag);
}

TEST_F(DebugPortTest, SwdToJtagSequenceSwitchesBack)
{
    switchToSwd(target.dp());
    read(kReadDpidr);
    ones(target.dp(), 60);
    bits(target.dp(), 16, 0xE73C);
    EXPECT_EQ(target.dp().wire(), DebugPort::Wire::Jtag);
}

TEST_F(DebugPortTest, PowerUpHandshake)
{
    switchToSwd(target.dp());
    read(kReadDpidr);
    EXPECT_EQ(read(kReadCtrl) & 0xF0000000, 0u);
    powerUp();
    EXPECT_EQ(read(kReadCtrl) & 0xF0000000, 0xF0000000u);
    write(kWriteCtrl, 0);
    EXPECT_EQ(read(kReadCtrl) & 0xF0000000, 0u);
}

TEST_F(DebugPortTest, RefusedPowerUpLeavesAcknowledgesClearAndApAccessFaults)
{
    target.dp().setRefusePowerUp(true);
    switchToSwd(target.dp());
    read(kReadDpidr);
    powerUp();
    EXPECT_EQ(read(kReadCtrl) & 0xF0000000, 0x50000000u);
    uint32_t v = 0;
    // Request 0x03 reads access port register 0. Without the acknowledges it is refused and sets
    // the sticky error.
    EXPECT_EQ(dp(0x03, v), Ack::Fault);
    EXPECT_TRUE(read(kReadCtrl) & CtrlStat::StickyErr);
}

TEST_F(DebugPortTest, BusFaultSetsStickyErrorUntilAbortClearsIt)
{
    switchToSwd(target.dp());
    read(kReadDpidr);
    powerUp();
    write(0x01, 0x23000002); // CSW word
    write(0x05, 0x90000000); // TAR: unmapped
    uint32_t v = 0;
    EXPECT_EQ(dp(0x0F, v), Ack::Ok); // posted read: the error shows later
    EXPECT_EQ(dp(kReadRdbuff, v), Ack::Fault);
    // While the error is sticky even a harmless TAR write is refused, but CTRL/STAT and DPIDR
    // still answer, so a debugger can find the cause.
    EXPECT_EQ(dp(0x05, v), Ack::Fault);
    EXPECT_TRUE(read(kReadCtrl) & CtrlStat::StickyErr);
    EXPECT_EQ(read(kReadDpidr), 0x2BA01477u); // still answered
    // Bits 1 to 4 clear the sticky flags; bit 0, which would abort a transaction, stays 0.
    write(kWriteAbort, 0x1E);
    EXPECT_FALSE(read(kReadCtrl) & CtrlStat::Sticky);
    write(0x05, 0x20000000);
    EXPECT_EQ(target.memAp().tar(), 0x20000000u);
}

TEST_F(DebugPortTest, InjectedWaitAndFaultAreAnsweredOnTheirAttempts)
{
    switchToSwd(target.dp());
    read(kReadDpidr);
    target.faults().clear(); // attempts count from here
    // Starting at attempt 2, for two attempts: 1 is OK, 2 and 3 wait, 4 is OK. Refused attempts
    // count too, so the fault added below at 5 hits the very next one.
    target.faults().addWireFault(Ack::Wait, 2, 2);
    uint32_t v = 0;
    EXPECT_EQ(dp(kReadCtrl, v), Ack::Ok);
    EXPECT_EQ(dp(kReadCtrl, v), Ack::Wait);
    EXPECT_EQ(dp(kReadCtrl, v), Ack::Wait);
    EXPECT_EQ(dp(kReadCtrl, v), Ack::Ok);
    target.faults().addWireFault(Ack::Fault, 5);
    EXPECT_EQ(dp(kReadCtrl, v), Ack::Fault);
    EXPECT_TRUE(read(kReadCtrl) & CtrlStat::StickyErr);
}

TEST_F(DebugPortTest, SelectChoosesApAndBankAndLogsAccesses)
{
    switchToSwd(target.dp());
    read(kReadDpidr);
    powerUp();
    // Bits 31 to 24 choose the access port and bits 7 to 4 the bank. Bank F with address 0xC is
    // register 0xFC, the IDR.
    write(kWriteSelect, 0x000000F0);
    read(0x0F); // IDR, posted
    EXPECT_EQ(read(kReadRdbuff), 0x24770011u);
    read(0x0B); // BASE
    EXPECT_EQ(read(kReadRdbuff), 0xE00FF003u);
    write(kWriteSelect, 0x010000F0);
    read(0x0F);
    EXPECT_EQ(read(kReadRdbuff), 0x001C0000u);
    write(kWriteSelect, 0x020000F0); // no AP 2: reads as zero
    read(0x0F);
    EXPECT_EQ(read(kReadRdbuff), 0u);

    // The last access is the RDBUFF read, a debug port register at 0x0C, and not the access port
    // read before it.
    const DapAccess &last = target.log().accesses.back();
    EXPECT_FALSE(last.ap);
    EXPECT_TRUE(last.read);
    EXPECT_EQ(last.address, 0x0C);
    EXPECT_EQ(last.ack, Ack::Ok);
}

TEST(DebugMailboxTest, StartDebugSessionUnlocksMemoryAccess)
{
    TargetConfig config;
    config.debugMailbox = true;
    config.lockedUntilMailbox = true;
    Target target(config);
    switchToSwd(target.dp());
    uint32_t v = 0;
    // value is a by-value parameter that the transaction may overwrite, so the same helper serves
    // writes and returns what a read delivered.
    auto ok = [&](uint8_t request, uint32_t value) {
        EXPECT_EQ(target.dp().transaction(request, value), Ack::Ok);
        return value;
    };
    ok(kReadDpidr, 0);
    ok(kWriteCtrl, 0x50000000);
    ok(0x01, 0x23000002);
    ok(0x05, 0xE000ED00);
    ok(0x0F, 0);
    EXPECT_EQ(target.dp().transaction(kReadRdbuff, v), Ack::Fault); // locked
    ok(kWriteAbort, 0x1E);

    ok(kWriteSelect, 0x020000F0);
    ok(0x0F, 0);
    EXPECT_EQ(ok(kReadRdbuff, 0), DebugMailboxAp::kIdr);
    ok(kWriteSelect, 0x02000000);
    ok(0x01, 0x21);
    // Register 0x04 takes the request and 0x08, read through RDBUFF, gives the result: 1 in the
    // low half for an unknown request, 0 for success.
    ok(0x05, 3); // unknown request
    ok(0x0B, 0);
    EXPECT_EQ(ok(kReadRdbuff, 0) & 0xFFFF, 1u);
    ok(0x05, DebugMailboxAp::kStartDebugSession);
    ok(0x0B, 0);
    EXPECT_EQ(ok(kReadRdbuff, 0) & 0xFFFF, 0u);

    // Back to AP 0 for the same CPUID read that faulted before the session was started.
    ok(kWriteSelect, 0);
    ok(0x05, 0xE000ED00);
    ok(0x0F, 0);
    EXPECT_EQ(ok(kReadRdbuff, 0), 0x411FC272u);
}

TEST_F(DebugPortTest, PushedVerifySetsStickyCompareOnMismatch)
{
    switchToSwd(target.dp());
    read(kReadDpidr);
    powerUp();
    target.memory().write(0x20000000, 4, 0x12345678);
    write(0x01, 0x23000002);
    write(0x05, 0x20000000);
    // Writing CTRL/STAT replaces it whole, so the power-up requests are repeated. Bits 8 to 11
    // select the four byte lanes and bits 2 and 3 the transfer mode.
    write(kWriteCtrl, 0x50000F04); // pushed verify, all lanes
    write(0x0D, 0x12345678);
    EXPECT_FALSE(read(kReadCtrl) & CtrlStat::StickyCmp);
    write(0x0D, 0x0);
    EXPECT_TRUE(read(kReadCtrl) & CtrlStat::StickyCmp);
    uint32_t kept = 0;
    target.memory().read(0x20000000, 4, kept);
    EXPECT_EQ(kept, 0x12345678u); // verify never writes
}

} // namespace
} // namespace TargetSim
