/*
 * Runs a tiny hand-assembled program to check how the core takes, holds back and returns from
 * interrupts. The fixture loads a vector table, a sleeping main loop and one handler shared by
 * SysTick and IRQ 0, then resets the core. Tests raise interrupts through the system registers or
 * the target, run the core, and read the handler's counter to see how often it was entered.
 */
#include "tests/targetsim/target.h"

#include <gtest/gtest.h>

namespace TargetSim {
namespace {

constexpr uint32_t kCount = 0x20001000;
constexpr uint32_t kIcsr = 0xE000ED04, kSystCsr = 0xE000E010, kSystRvr = 0xE000E014;

// main: wfi; b main. Handler at 0x20000100 counts its calls at 0x20001000.
class InterruptTest : public ::testing::Test
{
protected:
    InterruptTest()
    {
        // 16 system entries and one for IRQ 0. Handler addresses have bit 0 set, which marks Thumb
        // code.
        Bytes table(17 * 4, 0);
        auto put = [&table](unsigned index, uint32_t v) {
            for (unsigned i = 0; i < 4; ++i)
                table[4 * index + i] = static_cast<uint8_t>(v >> (8 * i));
        };
        put(0, 0x20020000);
        put(1, 0x20000001);
        put(15, 0x20000101); // SysTick
        put(16, 0x20000101); // IRQ 0
        target.loadImage(0, table);
        target.loadImage(0x20000000, {0x30, 0xBF, 0xFD, 0xE7});
        // The first instruction loads the counter's address from the literal in the last four
        // bytes, at 0x2000010C; the code then adds one and returns with bx lr.
        target.loadImage(0x20000100, {0x02, 0x4B, 0x1A, 0x68, 0x01, 0x32, 0x1A, 0x60, 0x70, 0x47, 0x00, 0xBF, 0x00,
                                      0x10, 0x00, 0x20});
        // Must follow the loading, because reset takes the stack pointer and start address from
        // the table.
        target.reset(true);
    }
    uint32_t rd(uint32_t a)
    {
        uint32_t v = 0;
        target.memory().read(a, 4, v);
        return v;
    }
    void wr(uint32_t a, uint32_t v) { ASSERT_TRUE(target.memory().write(a, 4, v)); }

    Target target;
};

TEST_F(InterruptTest, SysTickWakesTheCoreAndItsHandlerReturns)
{
    target.run(10);
    EXPECT_TRUE(target.scs().sleeping());
    // A reload value of 50 gives a period of 51 clocks, and 1000 / 51 is about 19, just under the
    // upper bound.
    wr(kSystRvr, 50);
    wr(kSystCsr, 3); // enable with interrupt
    target.run(1000);
    EXPECT_GE(rd(kCount), 10u);
    EXPECT_LE(rd(kCount), 20u);
    EXPECT_FALSE(target.scs().nvic().active(15));
    uint32_t msp = 0;
    target.core().readRegister(17, msp);
    EXPECT_EQ(msp, 0x20020000u); // every frame was unstacked
}

TEST_F(InterruptTest, PrimaskHoldsThePendingInterruptBack)
{
    target.core().writeRegister(20, 1); // PRIMASK
    wr(kIcsr, 1u << 26);                // PENDSTSET
    target.run(100);
    EXPECT_EQ(rd(kCount), 0u);
    // PRIMASK blocks the entry but not the pending state, so the interrupt is taken once the mask
    // is lifted.
    EXPECT_TRUE(rd(kIcsr) & (1u << 26));
    EXPECT_EQ((rd(kIcsr) >> 12) & 0x1FF, 15u); // VECTPENDING
    target.core().writeRegister(20, 0);
    target.run(100);
    EXPECT_EQ(rd(kCount), 1u);
}

TEST_F(InterruptTest, SoftwareTriggeredInterruptNeedsItsEnable)
{
    wr(0xE000EF00, 0); // STIR: IRQ 0
    target.run(100);
    EXPECT_EQ(rd(kCount), 0u);
    EXPECT_EQ(rd(0xE000E200), 1u); // ISPR0
    wr(0xE000E100, 1);             // ISER0
    target.run(100);
    EXPECT_EQ(rd(kCount), 1u);
    EXPECT_EQ(rd(0xE000E200), 0u); // no longer pending
    target.pendInterrupt(0);       // a peripheral raises it again
    target.run(100);
    EXPECT_EQ(rd(kCount), 2u);
}

TEST_F(InterruptTest, SteppingWithMaskIntsSkipsThePendingInterrupt)
{
    wr(0xE000EDF0, 0xA05F0001);
    // The upper half 0xA05F is the key DHCSR writes need. Below it, 1 enables debug, 2 halts, 4
    // steps and 8 masks interrupts, so 0xD is a masked step.
    wr(0xE000EDF0, 0xA05F0003);
    wr(kIcsr, 1u << 26);
    wr(0xE000EDF0, 0xA05F000D); // step with C_MASKINTS
    EXPECT_TRUE(target.scs().halted());
    EXPECT_LT(target.core().pc(), 0x20000100u);
    wr(0xE000EDF0, 0xA05F0005); // step without: the exception is taken
    EXPECT_TRUE(target.scs().halted());
    // The step ends on the handler's first instruction, before it has run.
    EXPECT_EQ(target.core().pc(), 0x20000100u);
    EXPECT_EQ(target.core().currentException(), 15u);
}

} // namespace
} // namespace TargetSim
