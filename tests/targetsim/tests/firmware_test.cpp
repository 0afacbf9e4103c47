#include "tests/targetsim/tests/dap_helpers.h"

#include <fstream>
#include <gtest/gtest.h>
#include <iterator>

namespace TargetSim {
namespace {

using namespace Testing;

constexpr uint32_t kDhcsr = 0xE000EDF0, kDcrsr = 0xE000EDF4, kDcrdr = 0xE000EDF8, kDfsr = 0xE000ED30;

Bytes readFile(const std::string &name)
{
    std::ifstream in(std::string(TARGETSIM_FIRMWARE_DIR) + "/" + name, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class FirmwareTest : public ::testing::Test
{
protected:
    void boot(const std::string &image)
    {
        const Bytes bin = readFile(image);
        ASSERT_FALSE(bin.empty()) << image;
        ASSERT_TRUE(target.loadImage(0, bin));
        // Connect under reset so that debug is enabled before the first
        // instruction: a BKPT without a debugger would lock the core up.
        send(probe, {CmsisDapProbe::SwjPins, 0x00, 0x80, 0, 0, 0, 0});
        connectAndPowerUp(probe);
        writeMem(probe, kDhcsr, 0xA05F0001);
        send(probe, {CmsisDapProbe::SwjPins, 0x80, 0x80, 0, 0, 0, 0});
    }
    // Polls DHCSR over the probe, as a debugger does, until S_HALT.
    bool waitForHalt()
    {
        for (int i = 0; i < 200; ++i)
            if (readMem(probe, kDhcsr) & Dhcsr::SHalt)
                return true;
        return false;
    }
    uint32_t reg(unsigned n)
    {
        writeMem(probe, kDcrsr, n);
        return readMem(probe, kDcrdr);
    }

    Target target;
    CmsisDapProbe probe{target, hidProbeConfig("FW")};
};

TEST_F(FirmwareTest, BreakpointProgramStopsWithItsRegisters)
{
    boot("breakpoint.bin");
    ASSERT_TRUE(waitForHalt());
    EXPECT_EQ(readMem(probe, kDfsr), Dfsr::Bkpt);
    EXPECT_EQ(reg(0), 0x11111111u);
    EXPECT_EQ(reg(1), 0x22222222u);
    EXPECT_EQ(reg(2), 0x33333333u);
    EXPECT_EQ(reg(3), 0x44444444u);
    const uint32_t pc = reg(15);
    const uint32_t word = readMem(probe, pc & ~3u);
    EXPECT_EQ((pc & 2 ? word >> 16 : word) & 0xFFFF, 0xBE01u); // stopped at the BKPT
    EXPECT_EQ(readMem(probe, 0x20000000), 0x600DF00Du);
    EXPECT_EQ(reg(13), 0x2001FFF8u); // main saved r4 and lr

    // Step over the BKPT and let it finish.
    writeMem(probe, kDcrdr, pc + 2);
    writeMem(probe, kDcrsr, 0x10000 | 15);
    writeMem(probe, kDhcsr, 0xA05F0001);
    send(probe, {CmsisDapProbe::Info, 0xFF}); // one more slice
    EXPECT_EQ(readMem(probe, 0x20000000), 0xD0D0CACAu);
}

TEST_F(FirmwareTest, CounterRunsBetweenProbeRequestsAndHalts)
{
    boot("counter.bin");
    const uint32_t first = readMem(probe, 0x20000000);
    const uint32_t second = readMem(probe, 0x20000000);
    EXPECT_GT(second, first);
    writeMem(probe, kDhcsr, 0xA05F0003);
    const uint32_t stopped = readMem(probe, 0x20000000);
    EXPECT_EQ(readMem(probe, 0x20000000), stopped);
    EXPECT_TRUE(readMem(probe, kDhcsr) & Dhcsr::SHalt);
}

TEST_F(FirmwareTest, SemihostingBreakpointHaltsForTheDebugger)
{
    boot("semihosting.bin");
    ASSERT_TRUE(waitForHalt());
    EXPECT_EQ(reg(0), 0x04u); // SYS_WRITE0
    const uint32_t text = reg(1);
    std::string s;
    for (uint32_t a = text;; ++a) {
        uint32_t w = readMem(probe, a & ~3u);
        const char ch = static_cast<char>(w >> (8 * (a & 3)));
        if (ch == '\0' || s.size() > 64)
            break;
        s += ch;
    }
    EXPECT_EQ(s, "hello from the target\n");
    const uint32_t pc = reg(15);
    EXPECT_EQ((readMem(probe, pc & ~3u) >> (pc & 2 ? 16 : 0)) & 0xFFFF, 0xBEABu);

    // The debugger answers and resumes after the BKPT: next is SYS_EXIT.
    writeMem(probe, kDcrdr, pc + 2);
    writeMem(probe, kDcrsr, 0x10000 | 15);
    writeMem(probe, kDfsr, 0x1F);
    writeMem(probe, kDhcsr, 0xA05F0001);
    ASSERT_TRUE(waitForHalt());
    EXPECT_EQ(reg(0), 0x18u);
    EXPECT_EQ(reg(1), 0x20026u);
}

// The program's own write of SYSRESETREQ resets the system: it starts again
// and counts its starts in a word start-up leaves alone; with VC_CORERESET
// set the reset halts it instead.
TEST_F(FirmwareTest, SelfResetProgramRestartsItselfUntilTheResetIsCaught)
{
    constexpr uint32_t kResets = 0x2001F000, kDemcr = 0xE000EDFC;
    boot("selfreset.bin");
    for (int i = 0; i < 20 && readMem(probe, kResets) < 3; ++i)
        send(probe, {CmsisDapProbe::Info, 0xFF}); // one more slice
    EXPECT_GE(readMem(probe, kResets), 3u);
    EXPECT_EQ(readMem(probe, kDhcsr) & Dhcsr::SHalt, 0u);

    writeMem(probe, kDemcr, 0x01000001);
    ASSERT_TRUE(waitForHalt());
    EXPECT_EQ(readMem(probe, kDfsr) & Dfsr::Vcatch, Dfsr::Vcatch);
    const uint32_t resets = readMem(probe, kResets);
    EXPECT_EQ(readMem(probe, kResets), resets) << "halted at the reset vector";
}

} // namespace
} // namespace TargetSim
