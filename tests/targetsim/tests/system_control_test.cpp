/*
 * Exercises the simulated core and its debug registers the way a debugger would, by reading and
 * writing their memory addresses. The fixtures load small Thumb programs and a vector table, and a
 * reset then starts the core from that table. Tests advance the core with run() and check halts,
 * steps, breakpoints, watchpoints, resets and exceptions through the registers or the core's own
 * accessors. Several status bits clear when read, so the number and order of reads is part of what
 * is tested.
 */
#include "tests/targetsim/target.h"

#include <gtest/gtest.h>

namespace TargetSim {
namespace {

constexpr uint32_t kDhcsr = 0xE000EDF0, kDcrsr = 0xE000EDF4, kDcrdr = 0xE000EDF8, kDemcr = 0xE000EDFC,
                   kDfsr = 0xE000ED30, kAircr = 0xE000ED0C;

// Thumb code: movs r0,#0; ldr r1,=0x20001000; loop: adds r0,#1; str r0,[r1]; b loop
const Bytes kLoop = {0x00, 0x20, 0x02, 0x49, 0x01, 0x30, 0x08, 0x60, 0xFC, 0xE7, 0x00, 0xBF, 0x00, 0x10, 0x00, 0x20};

class SystemControlTest : public ::testing::Test
{
protected:
    SystemControlTest()
    {
        target.loadImage(0x20000000, kLoop);
        // Vector table in flash: SP, reset entry at the loop.
        target.loadImage(0, {0x00, 0x00, 0x02, 0x20, 0x01, 0x00, 0x00, 0x20});
        // The reset comes after both loads because it takes SP and the entry point from the vector
        // table. Bit 0 of the entry 0x20000001 marks Thumb code; execution starts at 0x20000000.
        target.reset(true);
    }
    uint32_t rd(uint32_t a)
    {
        uint32_t v = 0;
        // EXPECT rather than ASSERT, because ASSERT can only be used in functions that return
        // void.
        EXPECT_TRUE(target.memory().read(a, 4, v));
        return v;
    }
    void wr(uint32_t a, uint32_t v) { EXPECT_TRUE(target.memory().write(a, 4, v)); }
    // Sets C_DEBUGEN first and C_HALT in a second write. The upper half 0xA05F is the key without
    // which DHCSR ignores the write.
    void halt()
    {
        wr(kDhcsr, 0xA05F0001);
        wr(kDhcsr, 0xA05F0003);
        ASSERT_TRUE(rd(kDhcsr) & Dhcsr::SHalt);
    }
    // Selects core register n with bit 16 of DCRSR clear, which asks for a read; the value is in
    // DCRDR once S_REGRDY is set. The tests halt the core before they use this.
    uint32_t reg(unsigned n)
    {
        wr(kDcrsr, n);
        EXPECT_TRUE(rd(kDhcsr) & Dhcsr::SRegRdy);
        return rd(kDcrdr);
    }
    // The value must be in DCRDR first, since the DCRSR write starts the transfer. Bit 16 makes it
    // a write to the core register.
    void setReg(unsigned n, uint32_t v)
    {
        wr(kDcrdr, v);
        wr(kDcrsr, 0x10000 | n);
    }

    Target target;
};

TEST_F(SystemControlTest, IdentityRegisters)
{
    EXPECT_EQ(rd(0xE000ED00), 0x411FC272u);
    EXPECT_EQ(rd(0xE000EFF0) | rd(0xE000EFF4) << 8 | rd(0xE000EFF8) << 16 | rd(0xE000EFFC) << 24, 0xB105E00Du);
    // Entries hold offsets from the table: 0xE00FF000 + 0xFFF0F000 wraps to 0xE000E000, and the
    // two low bits are flags.
    EXPECT_EQ(rd(0xE00FF000), 0xFFF0F003u); // ROM table entry 0: SCS
    EXPECT_EQ(rd(0xE00FFFF4), 0x10u);       // ROM table class
    // AIRCR reads back the complement of its write key 0x05FA.
    EXPECT_EQ(rd(kAircr) >> 16, 0xFA05u);
}

TEST_F(SystemControlTest, DhcsrIgnoresWritesWithoutTheKey)
{
    wr(kDhcsr, 0x00000003);
    EXPECT_EQ(rd(kDhcsr) & 0x3, 0u);
    EXPECT_FALSE(target.scs().halted());
    // One bit off the key 0xA05F, so it is ignored as well.
    wr(kDhcsr, 0xA05E0003);
    EXPECT_FALSE(target.scs().halted());
    wr(kDhcsr, 0xA05F0001);
    wr(kDhcsr, 0xA05F0003);
    EXPECT_TRUE(target.scs().halted());
    EXPECT_EQ(rd(kDfsr) & Dfsr::Halted, Dfsr::Halted);
}

TEST_F(SystemControlTest, StickyRetireAndResetBitsClearOnRead)
{
    // Each check is a separate read, and the first one clears the bit for the second.
    EXPECT_TRUE(rd(kDhcsr) & Dhcsr::SResetSt); // power-on reset
    EXPECT_FALSE(rd(kDhcsr) & Dhcsr::SResetSt);
    target.run(10);
    EXPECT_TRUE(rd(kDhcsr) & Dhcsr::SRetireSt);
    EXPECT_FALSE(rd(kDhcsr) & Dhcsr::SRetireSt);
}

TEST_F(SystemControlTest, StalledCoreRetiresNothingAndHaltsOnlyWithSnapStall)
{
    wr(kDhcsr, 0xA05F0001);
    target.scs().setStalled(true);
    (void)rd(kDhcsr); // clears the sticky bits
    EXPECT_EQ(target.run(100), 0u);
    EXPECT_FALSE(rd(kDhcsr) & (Dhcsr::SRetireSt | Dhcsr::SHalt | Dhcsr::SSleep | Dhcsr::SLockup));
    wr(kDhcsr, 0xA05F0003);
    EXPECT_FALSE(target.scs().halted()) << "a plain halt waits for the transfer";
    // 0x23 is C_SNAPSTALL with C_HALT and C_DEBUGEN.
    wr(kDhcsr, 0xA05F0023);
    EXPECT_TRUE(target.scs().halted());
    EXPECT_FALSE(target.scs().stalled()) << "C_SNAPSTALL abandons the transfer";

    // A halt asked for during a stall is taken when the stall ends.
    wr(kDhcsr, 0xA05F0001);
    target.scs().setStalled(true);
    wr(kDhcsr, 0xA05F0003);
    EXPECT_FALSE(target.scs().halted());
    target.scs().setStalled(false);
    EXPECT_TRUE(target.scs().halted());
}

TEST_F(SystemControlTest, RegisterTransferThroughDcrsrAndDcrdr)
{
    // Two setup instructions and six rounds of the three-instruction loop, so the core stops at a
    // loop boundary.
    target.run(20);
    halt();
    const uint32_t r0 = reg(0);
    EXPECT_GT(r0, 0u);
    setReg(1, 0x20001000);
    setReg(0, 0x1000);
    EXPECT_EQ(reg(1), 0x20001000u);
    EXPECT_EQ(reg(17), 0x20020000u); // MSP from the vector table
    // Selector 20 packs several special registers into one word, with PRIMASK in the low byte,
    // hence the mask on reading.
    setReg(20, 0x00000001);          // PRIMASK
    EXPECT_EQ(reg(20) & 0xFF, 1u);
    setReg(64, 0x3F800000); // S0
    EXPECT_EQ(reg(64), 0x3F800000u);
    EXPECT_TRUE(reg(16) & 0x01000000); // xPSR Thumb bit

    wr(kDhcsr, 0xA05F0001); // run on from the new r0
    // Two full rounds from r0 = 0x1000. Ending after a store is what makes the word in RAM equal
    // r0 below; a stop between adds and str would leave it one behind.
    target.run(6);
    halt();
    EXPECT_GE(reg(0), 0x1001u);
    uint32_t stored = 0;
    target.memory().read(0x20001000, 4, stored);
    EXPECT_EQ(stored, reg(0));
}

TEST_F(SystemControlTest, SingleStepRetiresOneInstruction)
{
    halt();
    const uint32_t pc = reg(15);
    // Writing ones clears the flags left by halt(), so the final check sees only what the step
    // recorded.
    wr(kDfsr, 0x1F);
    wr(kDhcsr, 0xA05F0005); // C_STEP, C_HALT clear
    EXPECT_TRUE(target.scs().halted());
    // The first instruction, movs, is 16 bits wide.
    EXPECT_EQ(reg(15), pc + 2);
    EXPECT_EQ(rd(kDfsr), Dfsr::Halted);
}

struct FpbCase {
    int revision;
    uint32_t comparator;
    uint32_t haltPc; // 0: never halts
};

class FpbHaltTest : public SystemControlTest, public ::testing::WithParamInterface<FpbCase>
{
};

TEST_P(FpbHaltTest, ComparatorHaltsBeforeTheInstruction)
{
    const FpbCase c = GetParam();
    TargetConfig config;
    // The revision is part of the configuration, so it is set before the target is built.
    config.scs.fpb.revision = c.revision;
    Target t(config);
    // The loop finds its literal relative to the PC, so the copy works unchanged and still stores
    // to 0x20001000. Its literal sits at 0x100C.
    t.loadImage(0x1000, kLoop); // flash copy of the loop
    t.loadImage(0, {0x00, 0x00, 0x02, 0x20, 0x01, 0x10, 0x00, 0x00});
    t.reset(true);
    t.memory().write(kDhcsr, 4, 0xA05F0001);
    t.memory().write(kDemcr, 4, 0x01000000);
    // FP_CTRL takes its enable bit only together with the key bit, hence 3; the comparator follows
    // at 0xE0002008.
    t.memory().write(0xE0002000, 4, 3);
    t.memory().write(0xE0002008, 4, c.comparator);
    t.run(100);
    EXPECT_EQ(t.scs().halted(), c.haltPc != 0);
    if (c.haltPc != 0) {
        // The PC still points at the matched instruction, so it has not run yet.
        EXPECT_EQ(t.core().pc(), c.haltPc);
        EXPECT_EQ(t.scs().dfsr(), Dfsr::Bkpt);
    }
}

// Revision 2 compares a halfword address, with bit 0 as the enable. Revision 1 holds a word
// address, and its top two bits pick the halfword: 0x80001004 matches 0x1006, while 0xC0001000
// matches both halves and so stops at 0x1000 first. Address 0x100C holds the literal, which is
// loaded as data, and that does not trigger a breakpoint.
INSTANTIATE_TEST_SUITE_P(Revisions, FpbHaltTest,
                         ::testing::Values(FpbCase{2, 0x00001004 | 1, 0x1004}, FpbCase{2, 0x00001006 | 1, 0x1006},
                                           FpbCase{2, 0x00001004, 0},          // not enabled
                                           FpbCase{1, 0x40001004 | 1, 0x1004}, // lower half
                                           FpbCase{1, 0x80001004 | 1, 0x1006}, // upper half
                                           FpbCase{1, 0xC0001000 | 1, 0x1000}, // both halves
                                           FpbCase{1, 0x4000100C | 1, 0}));    // never executed

TEST_F(SystemControlTest, DwtWriteWatchpointHaltsAfterTheStore)
{
    halt();
    // TRCENA, which has to be set for the DWT to work.
    wr(kDemcr, 0x01000000);
    wr(0xE0001020, 0x20001000); // COMP0
    wr(0xE0001024, 0);          // MASK0
    wr(0xE0001028, 6);          // FUNCTION0: write
    wr(kDfsr, 0x1F);
    wr(kDhcsr, 0xA05F0001);
    target.run(100);
    ASSERT_TRUE(target.scs().halted());
    EXPECT_EQ(rd(kDfsr), Dfsr::DwtTrap);
    // The store is at offset 6 of the loop; a watchpoint lets it finish, so the PC is at offset 8.
    EXPECT_EQ(reg(15), 0x20000008u);           // the instruction after the store
    EXPECT_TRUE(rd(0xE0001028) & (1u << 24));  // MATCHED
    EXPECT_FALSE(rd(0xE0001028) & (1u << 24)); // cleared by the read
}

struct DwtCase {
    uint32_t cpuid;
    uint32_t function;
    bool halts; // the loop stores to the watched word and never loads it
};

class DwtFunctionTest : public ::testing::TestWithParam<DwtCase>
{
};

// The CPUID decides how FUNCTION is read. In v7-M the values 5, 6 and 7 pick read, write and both.
// In v8-M the low four bits pick the match and bit 4 asks for a debug event, so 0x15 halts on the
// store and 0x05 matches without halting.
TEST_P(DwtFunctionTest, WatchKindFollowsTheArchitecture)
{
    const DwtCase c = GetParam();
    TargetConfig config;
    config.scs.cpuid = c.cpuid;
    Target t(config);
    t.loadImage(0x20000000, kLoop);
    t.loadImage(0, {0x00, 0x00, 0x02, 0x20, 0x01, 0x00, 0x00, 0x20});
    t.reset(true);
    t.memory().write(kDhcsr, 4, 0xA05F0001);
    t.memory().write(kDemcr, 4, 0x01000000);
    t.memory().write(0xE0001020, 4, 0x20001000);
    t.memory().write(0xE0001028, 4, c.function);
    t.run(50);
    EXPECT_EQ(t.scs().halted(), c.halts);
}

INSTANTIATE_TEST_SUITE_P(Kinds, DwtFunctionTest,
                         ::testing::Values(DwtCase{0x411FC272, 6, true},       // v7-M write
                                           DwtCase{0x411FC272, 5, false},      // v7-M read
                                           DwtCase{0x411FC272, 7, true},       // v7-M read/write
                                           DwtCase{0x410FD210, 0x15, true},    // v8-M write
                                           DwtCase{0x410FD210, 0x16, false},   // v8-M read
                                           DwtCase{0x410FD210, 0x14, true},    // v8-M read/write
                                           DwtCase{0x410FD210, 0x05, false})); // no debug action

TEST_F(SystemControlTest, DwtCountsCyclesWhenEnabled)
{
    wr(kDemcr, 0x01000000);
    wr(0xE0001000, 1);
    target.run(50);
    // The model counts one cycle per instruction of this loop.
    EXPECT_EQ(rd(0xE0001004), 50u);
    // The top four bits give the number of comparators.
    EXPECT_EQ(rd(0xE0001000) >> 28, 4u);
}

TEST_F(SystemControlTest, AircrResetsWithVectorCatch)
{
    target.run(30);
    // Vector catch needs halting debug enabled.
    wr(kDhcsr, 0xA05F0001);
    wr(kDemcr, 0x01000001); // VC_CORERESET
    wr(kAircr, 0x00000004); // no key: ignored
    EXPECT_FALSE(target.scs().halted());
    // The key 0x05FA with SYSRESETREQ. The debug enable and the catch bit survive this reset, or
    // the core would not halt.
    wr(kAircr, 0x05FA0004);
    EXPECT_TRUE(target.scs().halted());
    EXPECT_TRUE(rd(kDhcsr) & Dhcsr::SResetSt);
    EXPECT_EQ(rd(kDfsr) & Dfsr::Vcatch, Dfsr::Vcatch);
    // Caught at the reset entry, before the first instruction.
    EXPECT_EQ(reg(15), 0x20000000u);

    wr(kDemcr, 0x01000000); // without the catch a reset runs on
    wr(kAircr, 0x05FA0001); // VECTRESET
    EXPECT_FALSE(target.scs().halted());
}

TEST_F(SystemControlTest, BreakpointWithoutDebuggerFaultsAndLocksUpWithoutAHandler)
{
    // Puts a bkpt over the start of the loop. C_DEBUGEN was never set here, so it becomes a
    // HardFault instead of a halt.
    target.loadImage(0x20000000, {0x00, 0xBE});
    target.run(5);
    // HardFault's vector is erased flash: the handler fetch fails in turn.
    EXPECT_TRUE(rd(kDhcsr) & Dhcsr::SLockup);
}

// Loads the vector table and handler but does not reset. Each test first loads its own code at
// 0x20000000 and then resets, so the core starts in that code.
class ExceptionTest : public ::testing::Test
{
protected:
    // Vector table in flash: SP 0x20020000, reset 0x20000000, HardFault and
    // SVCall handlers at 0x20000100 (bx lr).
    ExceptionTest()
    {
        Bytes table(64, 0);
        // Stores one vector as a little-endian word: index 3 fills bytes 12 to 15.
        auto put = [&table](unsigned index, uint32_t v) {
            for (unsigned i = 0; i < 4; ++i)
                table[4 * index + i] = static_cast<uint8_t>(v >> (8 * i));
        };
        put(0, 0x20020000);
        put(1, 0x20000001);
        put(3, 0x20000101);
        put(11, 0x20000101);
        target.loadImage(0, table);
        target.loadImage(0x20000100, {0x70, 0x47}); // bx lr
    }
    uint32_t rd(uint32_t a)
    {
        uint32_t v = 0;
        target.memory().read(a, 4, v);
        return v;
    }
    Target target;
};

TEST_F(ExceptionTest, BusFaultEntersHardFaultWithAStackedFrame)
{
    // ldr r1, [pc, #0]; ldr r0, [r1]; (literal 0x90000000)
    target.loadImage(0x20000000, {0x00, 0x49, 0x08, 0x68, 0x00, 0x00, 0x00, 0x90});
    target.reset(true);
    // The first load succeeds and the second faults. Stopping here leaves the core at the
    // handler's entry, before its bx lr.
    target.run(2);
    EXPECT_EQ(target.core().pc(), 0x20000100u);
    EXPECT_EQ(target.core().currentException(), 3u);
    uint32_t msp = 0, lr = 0;
    target.core().readRegister(17, msp);
    target.core().readRegister(14, lr);
    // Exception entry pushes eight words: R0 to R3, R12, LR, PC and xPSR. R1 is therefore at
    // offset 4 and the PC at offset 24.
    EXPECT_EQ(msp, 0x20020000u - 32);
    // EXC_RETURN for thread mode on the main stack with a basic frame.
    EXPECT_EQ(lr, 0xFFFFFFF9u);
    EXPECT_EQ(rd(msp + 24), 0x20000002u);          // stacked PC: the faulting load
    EXPECT_EQ(rd(msp + 4), 0x90000000u);           // stacked R1
    EXPECT_EQ(rd(0xE000ED28), 1u << 9 | 1u << 15); // PRECISERR, BFARVALID
    EXPECT_EQ(rd(0xE000ED38), 0x90000000u);        // BFAR
    // BusFault was not enabled, so the fault escalated to HardFault.
    EXPECT_EQ(rd(0xE000ED2C), 1u << 30);           // FORCED
}

TEST_F(ExceptionTest, VectorCatchOnHardFaultHalts)
{
    target.loadImage(0x20000000, {0x00, 0xDE}); // udf
    target.reset(true);
    target.memory().write(0xE000EDF0, 4, 0xA05F0001);
    // TRCENA with VC_HARDERR, bit 10; the core stops at the handler's entry instead of running it.
    target.memory().write(0xE000EDFC, 4, 0x01000400); // VC_HARDERR
    target.run(5);
    EXPECT_TRUE(target.scs().halted());
    EXPECT_EQ(target.scs().dfsr(), Dfsr::Vcatch);
    EXPECT_EQ(target.core().pc(), 0x20000100u);
    EXPECT_EQ(rd(0xE000ED28), 1u << 16); // UNDEFINSTR
}

TEST_F(ExceptionTest, SupervisorCallRunsItsHandlerAndReturns)
{
    // movs r0,#5; svc 1; adds r0,#1; b .
    target.loadImage(0x20000000, {0x05, 0x20, 0x01, 0xDF, 0x01, 0x30, 0xFE, 0xE7});
    target.reset(true);
    target.run(3); // movs, svc, bx lr
    // The stacked PC is the instruction after the svc at offset 2, so the return does not repeat
    // the call.
    EXPECT_EQ(target.core().pc(), 0x20000004u);
    EXPECT_EQ(target.core().currentException(), 0u);
    target.run(1);
    uint32_t r0 = 0, msp = 0;
    target.core().readRegister(0, r0);
    target.core().readRegister(17, msp);
    // R0 comes back from the frame as 5, and the adds makes it 6.
    EXPECT_EQ(r0, 6u);
    // The return popped the whole frame, so SP is back at its starting value.
    EXPECT_EQ(msp, 0x20020000u);
}

} // namespace
} // namespace TargetSim
