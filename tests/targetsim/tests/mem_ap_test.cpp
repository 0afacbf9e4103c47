/*
 * Tests a MemAp directly against a small MemoryMap, with no probe or debug port between them. A
 * test sets the access size and increment mode in CSW and the address in TAR, then moves data
 * through DRW at 0x0C or the banked registers at 0x10 to 0x1C. Results are checked both through
 * the access port and by reading the map, which shows where the bytes really went.
 */
#include "tests/targetsim/mem_ap.h"

#include <gtest/gtest.h>

namespace TargetSim {
namespace {

class MemApTest : public ::testing::Test
{
protected:
    MemApTest() { map.addRam(0x20000000, 0x4000); }
    void csw(uint32_t v) { ASSERT_TRUE(ap.write(0x00, v)); }
    void tar(uint32_t v) { ASSERT_TRUE(ap.write(0x04, v)); }

    // Must stay above ap: members are built in declaration order, and ap is constructed from the
    // map.
    MemoryMap map;
    MemAp ap{map, MemApConfig{}};
};

TEST_F(MemApTest, TarAutoIncrementWrapsInsideItsKilobyte)
{
    csw(0x23000012); // word, single increment
    // Last word of a 1 KB block, so the increment carries out of the low ten address bits and is
    // dropped.
    tar(0x200003FC);
    ASSERT_TRUE(ap.write(0x0C, 0xAAAAAAAA));
    EXPECT_EQ(ap.tar(), 0x20000000u); // wrapped, not 0x20000400
    ASSERT_TRUE(ap.write(0x0C, 0xBBBBBBBB));
    uint32_t v = 0;
    map.read(0x200003FC, 4, v);
    EXPECT_EQ(v, 0xAAAAAAAAu);
    map.read(0x20000000, 4, v);
    EXPECT_EQ(v, 0xBBBBBBBBu);
}

TEST_F(MemApTest, ByteAndHalfwordAccessesUseTheirByteLanes)
{
    map.write(0x20000100, 4, 0x44332211);
    csw(0x23000010); // byte, single increment
    tar(0x20000101);
    uint32_t v = 0;
    // Address ...101 uses lane 1, so 0x22 arrives in bits 8 to 15. The read also moves TAR to
    // ...102 for the write below.
    ASSERT_TRUE(ap.read(0x0C, v));
    EXPECT_EQ(v, 0x00002200u);
    ASSERT_TRUE(ap.write(0x0C, 0x00AA0000)); // lane 2 for address ...102
    csw(0x23000011);                         // halfword
    tar(0x20000102);
    ASSERT_TRUE(ap.read(0x0C, v));
    EXPECT_EQ(v, 0x44AA0000u);
    map.read(0x20000100, 4, v);
    EXPECT_EQ(v, 0x44AA2211u);
}

TEST_F(MemApTest, PackedTransfersCarryFourBytesPerWord)
{
    csw(0x23000020); // byte, packed increment
    tar(0x20000200);
    // One DRW write makes four byte accesses, and TAR moves on by 4.
    ASSERT_TRUE(ap.write(0x0C, 0x04030201));
    EXPECT_EQ(ap.tar(), 0x20000204u);
    uint32_t v = 0;
    map.read(0x20000200, 4, v);
    EXPECT_EQ(v, 0x04030201u);
}

TEST_F(MemApTest, BankedDataRegistersAddressTarBlockWithoutIncrement)
{
    for (uint32_t i = 0; i < 4; ++i)
        map.write(0x20000310 + 4 * i, 4, 0x100 + i);
    csw(0x23000012);
    // The banked registers ignore the low four bits of TAR, so 0x20000314 still selects the block
    // at 0x20000310.
    tar(0x20000314);
    for (uint8_t i = 0; i < 4; ++i) {
        uint32_t v = 0;
        ASSERT_TRUE(ap.read(static_cast<uint8_t>(0x10 + 4 * i), v));
        EXPECT_EQ(v, 0x100u + i);
    }
    EXPECT_EQ(ap.tar(), 0x20000314u);
}

TEST_F(MemApTest, IdentificationAndCswRules)
{
    uint32_t v = 0;
    ap.read(0xFC, v);
    EXPECT_EQ(v, 0x24770011u);
    ap.read(0xF8, v);
    EXPECT_EQ(v, 0xE00FF003u);
    csw(0x63000002);
    ap.read(0x00, v);
    EXPECT_EQ(v, 0x63000042u); // DeviceEn reads as set
    csw(0x63000007);           // unsupported size keeps the word size
    ap.read(0x00, v);
    EXPECT_EQ(v & 7, 2u);
}

TEST_F(MemApTest, UnmappedAddressFailsAndKeepsTar)
{
    csw(0x23000012);
    tar(0x30000000);
    uint32_t v = 0;
    // The increment is on, but a failed access must not move TAR, so a host can see where it
    // stopped.
    EXPECT_FALSE(ap.read(0x0C, v));
    EXPECT_EQ(ap.tar(), 0x30000000u);
}

TEST_F(MemApTest, DisabledDeviceRefusesMemoryAccess)
{
    ap.setDeviceEnabled(false);
    csw(0x23000002);
    tar(0x20000000);
    uint32_t v = 0;
    EXPECT_FALSE(ap.read(0x0C, v));
    ap.read(0x00, v);
    EXPECT_EQ(v & 0x40, 0u);
}

TEST_F(MemApTest, RefusedAccessesFailAfterTheSkippedOnes)
{
    csw(0x23000002);
    // Skips one matching write, then refuses two. The write to 0x20000014 below must not use up
    // the skip, which gives the pattern true, false, false, true.
    ap.refuseAccesses(0x20000012, true, 1, 2); // any byte of the word
    uint32_t v = 0;
    // Reads of the word and writes elsewhere are not affected.
    tar(0x20000010);
    EXPECT_TRUE(ap.read(0x0C, v));
    tar(0x20000014);
    EXPECT_TRUE(ap.write(0x0C, 5));
    const bool expected[] = {true, false, false, true};
    for (bool ok : expected) {
        tar(0x20000010);
        EXPECT_EQ(ap.write(0x0C, 7), ok);
    }
}

} // namespace
} // namespace TargetSim
