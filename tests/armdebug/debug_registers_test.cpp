/*
 * Compares what the armdebug register types compute with literal numbers: request bytes, SELECT
 * values, register names and single fields. The first three tests belong together, because a
 * request byte carries only A[3:2] of an address and SELECT supplies the bank that tells AP
 * registers with the same byte apart. The tests share no state and can run in any order.
 */
#include "armdebug/debug_registers.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace armdebug;

// Request bytes by the rule: 1 for an AP, 2 for a read, 4 x A[3:2].
TEST(DebugRegisters, RequestBytesFollowPortDirectionAndAddress)
{
    // A DRW write has A[3:2] = 3, so 4 x 3 + 1 = 0x0D, and a read adds 2 for 0x0F. TAR and CFG
    // reads are both 0x07, since the bank is not part of the byte.
    struct Case {
        std::uint8_t request;
        std::uint8_t expected;
    };
    const Case cases[] = {
        {Dpidr::kRead, 0x02},   {Abort::kWrite, 0x00}, {CtrlStat::kWrite, 0x04}, {CtrlStat::kRead, 0x06},
        {Select::kWrite, 0x08}, {Resend::kRead, 0x0A}, {RdBuff::kRead, 0x0E},    {Csw::kWrite, 0x01},
        {Csw::kRead, 0x03},     {Tar::kWrite, 0x05},   {Tar::kRead, 0x07},       {Drw::kWrite, 0x0D},
        {Drw::kRead, 0x0F},     {Bd2::kRead, 0x0B},    {Cfg::kRead, 0x07},       {Base::kRead, 0x0B},
        {Idr::kRead, 0x0F},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.request, c.expected);
}

TEST(DebugRegisters, SelectCarriesApAndTheRegistersBank)
{
    // The AP number fills the top byte and the bank bits 7:4, so AP 3 with bank 0xF gives
    // 0x03000000 + 0xF0.
    EXPECT_EQ(Select::of<Idr>(3), 0x030000F0u);
    EXPECT_EQ(Select::of<Csw>(3), 0x03000000u);
    EXPECT_EQ(Select::of<Bd0>(0xFF), 0xFF000010u);
    EXPECT_EQ(Select::value(1, 0x1F), 0x010000F0u); // a bank has four bits
    EXPECT_EQ(Select::apOf(0x020000F0), 2u);
    EXPECT_EQ(Select::apBankOf(0x020000F0), 0xFu);
}

TEST(DebugRegisters, RequestsAreNamedInTheSelectedBank)
{
    struct Case {
        std::uint8_t request;
        std::uint32_t bank;
        const char *name;
    };
    const Case cases[] = {
        {0x02, 0, "DPIDR"},  {0x00, 0, "ABORT"}, {0x06, 0, "CTRL/STAT"}, {0x08, 0, "SELECT"}, {0x0A, 0, "RESEND"},
        {0x0E, 0, "RDBUFF"}, {0x0F, 0, "DRW"},   {0x0F, 0xF, "IDR"},     {0x0B, 0xF, "BASE"}, {0x07, 0xF, "CFG"},
        {0x03, 0xF, ""},     {0x0B, 1, "BD2"},   {0x05, 0, "TAR"},       {0x01, 0, "CSW"},
    };
    // An unnamed request must give an empty string, not null: EXPECT_STREQ treats the two as
    // different.
    for (const Case &c : cases)
        EXPECT_STREQ(registerName(c.request, c.bank), c.name) << int(c.request) << " bank " << c.bank;
}

TEST(DebugRegisters, FieldHelpers)
{
    EXPECT_EQ(Cpuid::partNumber(0x411FC271), 0xC27u);
    EXPECT_EQ(IdPfr1::security(0x00000210), 1u);
    EXPECT_EQ(Csw::prot(0x23), 0x23000000u);
    EXPECT_EQ(CtrlStat::kPowerDown, 0x00000F00u);
    EXPECT_EQ(Dhcsr::kDbgKey | Dhcsr::kCDebugEn | Dhcsr::kCHalt, 0xA05F0003u);
    EXPECT_EQ(Aircr::kVectKey | Aircr::kSysResetReq, 0x05FA0004u);
    // The low three bits give the access size and bits 5:4 the increment mode: 0x12 is a word with
    // single increment, so 4 bytes, while 0x02 has the increment off and gives 0.
    EXPECT_EQ(Csw::increment(0x23000012), 4u);
    EXPECT_EQ(Csw::increment(0x23000011), 2u);
    EXPECT_EQ(Csw::increment(0x23000010), 1u);
    EXPECT_EQ(Csw::increment(0x23000021), 4u) << "packed moves a word";
    EXPECT_EQ(Csw::increment(0x23000002), 0u);
    EXPECT_STREQ(ref<Drw>().name, "DRW");
    EXPECT_EQ(ref<Drw>().port, Port::Ap);
}

} // namespace
