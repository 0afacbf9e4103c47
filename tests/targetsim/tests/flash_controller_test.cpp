/*
 * Drives the simulated flash controller through its memory-mapped registers and checks the results
 * by reading the array as ordinary memory. gtest builds a new fixture, and so a new Target, for
 * each test, so lock state, array contents and injected faults never carry over. A test first
 * writes the unlock key, then issues commands, then reads the status register and the array. The
 * later tests also switch on special behaviour through target.flash(), such as faulting reads, a
 * corrupt byte or a reset.
 */
#include "tests/targetsim/target.h"

#include <gtest/gtest.h>

namespace TargetSim {
namespace {

constexpr uint32_t kCtl = 0x40022000;

class FlashControllerTest : public ::testing::Test
{
protected:
    uint32_t rd(uint32_t a)
    {
        uint32_t v = 0;
        EXPECT_TRUE(target.memory().read(a, 4, v));
        return v;
    }
    void wr(uint32_t a, uint32_t v) { EXPECT_TRUE(target.memory().write(a, 4, v)); }
    // Clears the old Error and Done flags first, so a status read afterwards tells about this
    // command. The command register comes last because writing it starts the operation with the
    // address and data already set.
    void command(uint32_t cmd, uint32_t addr, uint32_t data = 0)
    {
        wr(kCtl + 0x04, FlashController::Error | FlashController::Done);
        wr(kCtl + 0x08, addr);
        wr(kCtl + 0x0C, data);
        wr(kCtl + 0x10, cmd);
    }
    Target target;
};

TEST_F(FlashControllerTest, ProgramNeedsUnlockAndOnlyClearsBits)
{
    EXPECT_EQ(rd(0x100), 0xFFFFFFFFu);
    uint32_t v = 0;
    EXPECT_FALSE(target.memory().write(0x100, 4, 0)); // the array is not writable directly
    command(FlashController::ProgramWord, 0x100, 0x12345678);
    EXPECT_TRUE(rd(kCtl + 4) & FlashController::Error); // locked
    EXPECT_EQ(rd(0x100), 0xFFFFFFFFu);
    wr(kCtl, FlashController::kUnlockKey);
    command(FlashController::ProgramWord, 0x100, 0x12345678);
    EXPECT_TRUE(rd(kCtl + 4) & FlashController::Done);
    // Programming can only turn ones into zeros, so the result is the AND of both words:
    // 0x12345678 & 0xFFFF00FF = 0x12340078.
    command(FlashController::ProgramWord, 0x100, 0xFFFF00FF);
    EXPECT_EQ(rd(0x100), 0x12340078u);
    // The address need not be the start of the sector: erasing at 0x104 also restores 0x100.
    command(FlashController::EraseSector, 0x104);
    EXPECT_EQ(rd(0x100), 0xFFFFFFFFu);
    (void)v;
}

TEST_F(FlashControllerTest, PageProgramCopiesFromRam)
{
    wr(kCtl, FlashController::kUnlockKey);
    for (uint32_t i = 0; i < 64; ++i)
        wr(0x20000000 + 4 * i, i);
    // Source address in RAM; a page is 64 words, so the last one lands at 0x20FC.
    wr(kCtl + 0x14, 0x20000000);
    command(FlashController::ProgramPage, 0x2000);
    EXPECT_TRUE(rd(kCtl + 4) & FlashController::Done);
    EXPECT_EQ(rd(0x2000 + 4 * 63), 63u);
    command(FlashController::ProgramPage, 0x2004); // not page aligned
    EXPECT_TRUE(rd(kCtl + 4) & FlashController::Error);
    command(FlashController::EraseSector, 0x80000); // outside the array
    EXPECT_TRUE(rd(kCtl + 4) & FlashController::Error);
}

} // namespace
} // namespace TargetSim

namespace TargetSim {
namespace {

TEST_F(FlashControllerTest, ErasedPagesFaultOnReadWhenSwitchedOn)
{
    wr(kCtl, FlashController::kUnlockKey);
    // Programs one word of the page 0x1100 to 0x11FF; its neighbours at 0x1000 and 0x1200 stay
    // erased.
    command(FlashController::ProgramWord, 0x1100, 0x0);
    target.flash().setErasedReadsFault(true);
    uint32_t v = 0;
    EXPECT_FALSE(target.memory().read(0x1000, 4, v)); // wholly erased page
    EXPECT_FALSE(target.memory().read(0x12FC, 2, v)); // the next page is erased too
    EXPECT_EQ(rd(0x11FC), 0xFFFFFFFFu);               // an erased word of a programmed page reads
    target.flash().setErasedReadsFault(false);
    EXPECT_EQ(rd(0x1000), 0xFFFFFFFFu);
}

TEST_F(FlashControllerTest, CorruptByteReadsBackWithItsLowestBitFlippedAfterProgramming)
{
    // Byte 0x102 holds bits 16 to 23 of the little-endian word at 0x100, so 0x34 becomes 0x35
    // there.
    target.flash().setCorruptAt(0x102);
    wr(kCtl, FlashController::kUnlockKey);
    command(FlashController::ProgramWord, 0x104, 0x12345678); // another word: untouched
    EXPECT_EQ(rd(0x104), 0x12345678u);
    command(FlashController::ProgramWord, 0x100, 0x12345678);
    EXPECT_TRUE(rd(kCtl + 4) & FlashController::Done); // the controller does not see it
    EXPECT_EQ(rd(0x100), 0x12355678u);
    target.flash().setCorruptAt(std::nullopt);
    command(FlashController::EraseSector, 0x100);
    command(FlashController::ProgramWord, 0x100, 0x12345678);
    EXPECT_EQ(rd(0x100), 0x12345678u);
}

TEST_F(FlashControllerTest, ResetAtTheKthCommandLosesItAndCountsTheOthers)
{
    wr(kCtl, FlashController::kUnlockKey);
    target.flash().setResetAtCommand(2);
    command(FlashController::ProgramWord, 0x100, 0x11111111);
    command(FlashController::ProgramWord, 0x104, 0x22222222); // resets: locked again, nothing written
    EXPECT_EQ(rd(0x104), 0xFFFFFFFFu);
    EXPECT_TRUE(rd(kCtl + 4) & FlashController::Locked);
    wr(kCtl, FlashController::kUnlockKey);
    command(FlashController::ProgramWord, 0x104, 0x22222222);
    EXPECT_EQ(rd(0x104), 0x22222222u);
    // Three commands were sent, but the one lost to the reset is not counted.
    EXPECT_EQ(target.flash().commandCount(FlashController::ProgramWord), 2u);
}

} // namespace
} // namespace TargetSim
