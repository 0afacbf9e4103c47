/*
 * Checks how a flash driver's list of sector sizes and offsets becomes its sector table, and how
 * that table then answers address queries. AppendSectors builds the table from the list, a base
 * and a flash size; FlashSectorOf and FlashSectorEnum read it afterwards. A malformed list gives
 * an error text as the result, while a gap at either end only sets a note and the table is still
 * built. The last test sets a uniform sector size instead, which needs no table.
 */
#include "gdbserver/target/flash/flash_program.h"

#include "tests/gdbserver/flash/mock_flash_driver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Ends a sector list. It is included in the count passed to AppendSectors, so two real entries are
// passed as 3.
constexpr FlashDeviceSector kEnd{0xFFFFFFFFu, 0xFFFFFFFFu};

struct Sectors : ::testing::Test {
    std::vector<std::string> log;
    // A real Flash_program underneath: the mock overrides none of the sector functions tested
    // here.
    MockFlashDriver d{"d", &log};
};

TEST_F(Sectors, MixedSizesFillTheFlash)
{
    // Each pair is sector size, then offset from the flash base. The first run has 0x8000 / 0x1000
    // = 8 sectors, the second (0x40000 - 0x8000) / 0x8000 = 7, together 15.
    const FlashDeviceSector list[] = {{0x1000, 0x0}, {0x8000, 0x8000}, kEnd};
    uint32_t total = 0;
    // Preset to a non-null text, so the null expected below proves that AppendSectors clears the
    // note.
    const char *note = "x";
    ASSERT_EQ(d.AppendSectors(0, 0x40000, list, 3, &total, &note), nullptr);
    EXPECT_EQ(note, nullptr);
    EXPECT_EQ(total, 15u);
    ASSERT_EQ(d.entry_count, 2u);
    EXPECT_EQ(d.sectors[0].start, 0u);
    // Sizes are stored in units of 256 bytes: 0x10 * 256 = 0x1000.
    EXPECT_EQ(d.sectors[0].size256, 0x10);
    EXPECT_EQ(d.sectors[0].count, 8);
    EXPECT_EQ(d.sectors[1].start, 0x8000u);
    EXPECT_EQ(d.sectors[1].size256, 0x80);
    EXPECT_EQ(d.sectors[1].count, 7);

    struct Case {
        uint32_t address;
        bool in_flash;
        // index counts sectors from 0 across the whole flash, while entry is the table row counted
        // from 1. For 0x3FFFF that is 8 sectors of the first row plus (0x38000 - 0x8000) / 0x8000
        // = 6, so index 14 in entry 2.
        uint32_t size, start, index, entry;
    } cases[] = {
        {0x0, true, 0x1000, 0x0, 0, 1},       {0x7FFF, true, 0x1000, 0x7000, 7, 1},
        {0x8000, true, 0x8000, 0x8000, 8, 2}, {0x3FFFF, true, 0x8000, 0x38000, 14, 2},
        {0x40000, false, 0, 0, 0, 0},
    };
    for (const Case &c : cases) {
        uint32_t size = 0, start = 0, index = 0, entry = 0;
        // Starts as true, so the false expected below must have been written by the call.
        bool locked = true;
        EXPECT_EQ(d.FlashSectorOf(c.address, &size, &start, &index, &entry, &locked), c.in_flash) << c.address;
        if (!c.in_flash)
            continue;
        EXPECT_EQ(size, c.size) << c.address;
        EXPECT_EQ(start, c.start) << c.address;
        EXPECT_EQ(index, c.index) << c.address;
        EXPECT_EQ(entry, c.entry) << c.address;
        EXPECT_FALSE(locked);
    }
    // Each output pointer may be null when the caller only wants to know whether the address is
    // flash.
    EXPECT_TRUE(d.FlashSectorOf(0x100, nullptr, nullptr, nullptr, nullptr, nullptr));

    std::vector<uint32_t> runs;
    EXPECT_TRUE(d.FlashSectorEnum(
        [](void *user, uint32_t start, uint32_t length, uint32_t size, bool) {
            auto *v = static_cast<std::vector<uint32_t> *>(user);
            v->insert(v->end(), {start, length, size});
            return true;
        },
        &runs));
    // The callback runs once per table row, not per sector, and gets start, length and sector
    // size.
    EXPECT_EQ(runs, (std::vector<uint32_t>{0x0, 0x8000, 0x1000, 0x8000, 0x38000, 0x8000}));
}

TEST_F(Sectors, GapsAreNotFlashButStillAnswerSizeAndStart)
{
    // Size 0 marks a gap, here 0x4000 to 0x7FFF. An address inside it is not flash, but size and
    // start still describe the gap, so a caller must go by the result and not by the outputs.
    const FlashDeviceSector list[] = {{0x1000, 0x0}, {0, 0x4000}, {0x1000, 0x8000}, kEnd};
    uint32_t total = 0;
    const char *note = nullptr;
    ASSERT_EQ(d.AppendSectors(0x08000000, 0xC000, list, 4, &total, &note), nullptr);
    EXPECT_EQ(note, nullptr);
    uint32_t size = 0, start = 0, index = 0;
    EXPECT_FALSE(d.FlashSectorOf(0x08005000, &size, &start, &index, nullptr, nullptr));
    EXPECT_EQ(size, 0x4000u);
    EXPECT_EQ(start, 0x08004000u);
    // The four sectors below the gap have indexes 0 to 3, so the first one behind it is 4.
    EXPECT_TRUE(d.FlashSectorOf(0x08008000, &size, &start, &index, nullptr, nullptr));
    EXPECT_EQ(index, 4u); // the gap is not counted
    EXPECT_FALSE(d.FlashSectorOf(0x07FFFFFF, nullptr, nullptr, nullptr, nullptr, nullptr));
}

TEST_F(Sectors, GapAtEitherEndIsNotedButBuilt)
{
    const FlashDeviceSector first[] = {{0, 0x0}, {0x1000, 0x1000}, kEnd};
    uint32_t total = 0;
    const char *note = nullptr;
    ASSERT_EQ(d.AppendSectors(0, 0x4000, first, 3, &total, &note), nullptr);
    EXPECT_STREQ(note, "Ef: Flash driver provides sector list beginning with a gap.");
    EXPECT_EQ(d.entry_count, 2u);

    MockFlashDriver e{"e", &log};
    const FlashDeviceSector last[] = {{0x1000, 0x0}, {0, 0x2000}, kEnd};
    total = 0;
    ASSERT_EQ(e.AppendSectors(0, 0x4000, last, 3, &total, &note), nullptr);
    // The wording starts like an error, but it arrives through note while the call itself
    // succeeds.
    EXPECT_STREQ(note, "Ef: Flash driver provides sector list ending with a gap.");
    // The remainder is not counted in a gap's size (no division by zero).
    EXPECT_EQ(total, 2u);
}

TEST_F(Sectors, RemainderBehindTheLastEntryIsCounted)
{
    // The list's last entry runs to the flash end.
    const FlashDeviceSector list[] = {{0x400, 0x0}, kEnd};
    uint32_t total = 0;
    ASSERT_EQ(d.AppendSectors(0, 0x1000, list, 2, &total, nullptr), nullptr);
    EXPECT_EQ(total, 4u);
    // A list whose sectors stop short of the flash size: r is left over and
    // counted in the last size.
    MockFlashDriver e{"e", &log};
    // The first entry reaches to the next offset, 0x800 / 0x400 = 2 sectors; the last one reaches
    // to the flash end, (0x4000 - 0x800) / 0x800 = 7.
    const FlashDeviceSector two[] = {{0x400, 0x0}, {0x800, 0x800}, kEnd};
    total = 0;
    ASSERT_EQ(e.AppendSectors(0, 0x4000, two, 3, &total, nullptr), nullptr);
    EXPECT_EQ(total, 2u + 7u);
}

TEST_F(Sectors, MalformedListsAreErrorsAndLeaveTheTable)
{
    // The cases cover a falling offset, a repeated offset, 0x1800 which is no power of two, 0x80
    // which is one but is below 256, and 0x1000000 / 0x100 = 65536 sectors, one too many for an
    // entry.
    struct Case {
        std::vector<FlashDeviceSector> list;
        const char *error;
    } cases[] = {
        {{{0x1000, 0x2000}, {0x1000, 0x1000}, kEnd}, "Ef: Flash driver sector list offsets do not increase."},
        {{{0x1000, 0x0}, {0x1000, 0x0}, kEnd}, "Ef: Flash driver sector list offsets do not increase."},
        {{{0x1800, 0x0}, kEnd}, "Ef: Flash driver sector size is not a power of two of at least 256."},
        {{{0x80, 0x0}, kEnd}, "Ef: Flash driver sector size is not a power of two of at least 256."},
        {{{0x100, 0x0}, kEnd}, "Ef: Flash driver sector list has more than 65535 sectors in one entry."},
    };
    for (const Case &c : cases) {
        // A fresh driver per case, so an empty table afterwards is the work of this list alone.
        MockFlashDriver e{"e", &log};
        uint32_t total = 0;
        EXPECT_STREQ(
            e.AppendSectors(0, 0x1000000, c.list.data(), static_cast<uint32_t>(c.list.size()), &total, nullptr),
            c.error);
        EXPECT_EQ(e.entry_count, 0u);
        EXPECT_EQ(total, 0u);
    }
    std::vector<FlashDeviceSector> many;
    for (uint32_t i = 0; i < 33; ++i)
        many.push_back({0x100, i * 0x100});
    many.push_back(kEnd);
    uint32_t total = 0;
    EXPECT_STREQ(d.AppendSectors(0, 0x10000, many.data(), static_cast<uint32_t>(many.size()), &total, nullptr),
                 "Ef: Flash driver sector list has more than 32 entries.");
    EXPECT_EQ(d.entry_count, 0u);
    // Drops the 33rd real entry and keeps the end marker. The same driver then accepts the list,
    // so the refusal before left nothing behind.
    many.erase(many.begin() + 32);
    EXPECT_EQ(d.AppendSectors(0, 0x10000, many.data(), static_cast<uint32_t>(many.size()), &total, nullptr), nullptr);
    EXPECT_EQ(d.entry_count, 32u);
}

TEST_F(Sectors, UniformSizeAnswersWithoutTheTable)
{
    d.flash_base = 0x10000;
    d.flash_size = 0x8000;
    d.uniform_sector_size = 0x800;
    // entry starts at 9 to show that 0 is really written: with a uniform size there is no table
    // row to name.
    uint32_t size = 0, start = 0, index = 0, entry = 9;
    // 0x10900 is 0x900 behind the base, and 0x900 / 0x800 gives sector 1, starting at 0x10000 +
    // 0x800.
    EXPECT_TRUE(d.FlashSectorOf(0x10900, &size, &start, &index, &entry, nullptr));
    EXPECT_EQ(size, 0x800u);
    EXPECT_EQ(start, 0x10800u);
    EXPECT_EQ(index, 1u);
    EXPECT_EQ(entry, 0u);
    int calls = 0;
    EXPECT_TRUE(d.FlashSectorEnum(
        [](void *user, uint32_t start, uint32_t length, uint32_t size, bool) {
            ++*static_cast<int *>(user);
            return start == 0x10000 && length == 0x8000 && size == 0x800;
        },
        &calls));
    // The flash is reported as one run, although it holds 0x8000 / 0x800 = 16 sectors.
    EXPECT_EQ(calls, 1);
}

} // namespace
