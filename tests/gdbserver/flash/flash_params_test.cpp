// Driver parameters from the header, the flash information and the settings;
// the parameter summary and the settings lines of FlashSetup.
#include "gdbserver/target/flash/flash_torvane.h"

#include "tests/gdbserver/flash/mock_flash_driver.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// Stands in for the process environment. It outlives a test, so each test clears or assigns it
// before building a driver; otherwise settings from an earlier test would leak in.
std::map<std::string, std::string> g_env;

// Keeps an unset name (null) distinct from one set to an empty string. The pointer refers to the
// string inside the map, so it is good only until g_env is next assigned or cleared.
const char *test_env(const char *name)
{
    auto it = g_env.find(name);
    return it == g_env.end() ? nullptr : it->second.c_str();
}

struct Recorder : NullFlashChip {
    // The lambda captures nothing so that it can convert to a plain function pointer; the recorder
    // therefore travels through the user pointer and is cast back on each call. Texts are appended
    // without separators, and the int argument is ignored.
    FlashMessageFn FlashMessageCallback(void **user) override
    {
        *user = this;
        return [](void *u, const char *text, int) { static_cast<Recorder *>(u)->text += text; };
    }
    void FlashClearCompareForced() override { ++compare_cleared; }
    std::string text;
    int compare_cleared = 0;
};

// A driver with a header and a 128-name flash information block.
std::unique_ptr<Flash_torvane> driver(unsigned protocol, uint32_t flags_or_entries, uint16_t device_type = 1)
{
    auto d = std::make_unique<Flash_torvane>(0, 0x40000, 4096, test_env);
    // The protocol sits above the low four bits: 2 becomes 0x20, and 3 becomes the 0x30 quoted by
    // the unknown-version message.
    d->header.version = static_cast<uint16_t>(protocol << 4);
    d->header.buffer_address = 0x20001000;
    d->header.buffer_size = 0x4000;
    // Protocol 1 shows its abilities by which entry points are non-zero, so the low four bits pick
    // entries here: 5 gives erase_chip and verify only. For other protocols the same argument is
    // the capability word itself.
    if (protocol == 1) {
        d->header.erase_chip = flags_or_entries & 1 ? 0x101 : 0;
        d->header.erase_sector = flags_or_entries & 2 ? 0x201 : 0;
        d->header.verify = flags_or_entries & 4 ? 0x301 : 0;
        d->header.blank_check = flags_or_entries & 8 ? 0x401 : 0;
    } else {
        d->header.flags = flags_or_entries;
    }
    const uint32_t length = 160 + 16;
    // The trailing parentheses zero the block, so only the non-zero bytes need setting below.
    auto *info = new unsigned char[length]();
    info[0] = 0x01;
    // Only the low byte is stored, which is enough for the device types up to 9 used in these
    // tests.
    info[130] = static_cast<unsigned char>(device_type);
    // Multi-byte values are little-endian: 0x04 in the second byte reads as 0x400.
    info[140 + 1] = 0x04; // page 0x400
    // Held as a power of two: 2^9 = 512.
    info[144] = 9;        // device page 512
    info[148] = 0xFF;
    info[152] = 100;
    // 0xF4 + (0x01 << 8) = 244 + 256 = 500.
    info[156] = 0xF4; // 500
    info[157] = 0x01;
    d->SetFlashInfo(info, length);
    return d;
}

TEST(FlashParams, VersionOneFromTheEntries)
{
    g_env.clear();
    // No entry, each entry alone, then all four, so an entry wired to the wrong parameter shows up
    // as a mismatch in a single-bit row.
    struct Case {
        uint32_t entries;
        bool chip_erase, sector_erase, verify, blank;
    } cases[] = {{0, false, false, false, false}, {1, true, false, false, false}, {2, false, true, false, false},
                 {4, false, false, true, false},  {8, false, false, false, true}, {15, true, true, true, true}};
    for (const Case &c : cases) {
        auto d = driver(1, c.entries);
        FlashDriverParams p;
        ASSERT_EQ(d->FlashParameters(&p), nullptr);
        EXPECT_EQ(p.chip_erase, c.chip_erase) << c.entries;
        EXPECT_EQ(p.sector_erase, c.sector_erase) << c.entries;
        EXPECT_EQ(p.verify, c.verify) << c.entries;
        EXPECT_EQ(p.device_blank_check, c.blank) << c.entries;
        // From here on the expected values do not depend on the entries: they must hold for all
        // six cases, and the page sizes and timeouts come from the information block.
        EXPECT_FALSE(p.multi_sector_erase);
        EXPECT_FALSE(p.fast_erase);
        EXPECT_EQ(p.erase_quantum, 1);
        EXPECT_TRUE(p.readable);
        EXPECT_FALSE(p.sector_checksums);
        EXPECT_TRUE(p.background_transfers);
        EXPECT_EQ(p.page_size, 0x400u);
        EXPECT_EQ(p.device_page_size, 512u);
        EXPECT_EQ(p.erase_timeout_ms, 500u);
        EXPECT_EQ(p.program_timeout_ms, 100u);
    }
}

TEST(FlashParams, VersionTwoFromTheCapabilityBits)
{
    g_env.clear();
    // Each row checks one parameter through a member pointer. Bits 0, 1, 2 and 7 are inverted:
    // setting them turns the parameter off, so a zero word still yields chip erase and verify. The
    // other bits listed turn theirs on. Sector checksums need bit 12 and hashing_allowed together,
    // and fast erase depends on the device type, not on a bit.
    struct Case {
        uint32_t flags;
        uint16_t type;
        bool hashing;
        bool FlashDriverParams::*field;
        bool expected;
    } cases[] = {
        {0, 1, true, &FlashDriverParams::chip_erase, true},
        {1u << 0, 1, true, &FlashDriverParams::chip_erase, false},
        {0, 1, true, &FlashDriverParams::verify, true},
        {1u << 1, 1, true, &FlashDriverParams::verify, false},
        {0, 1, true, &FlashDriverParams::program_verifies, true},
        {1u << 2, 1, true, &FlashDriverParams::program_verifies, false},
        {1u << 4, 1, true, &FlashDriverParams::device_blank_check, true},
        {1u << 6, 1, true, &FlashDriverParams::dynamic, true},
        {1u << 7, 1, true, &FlashDriverParams::readable, false},
        {1u << 8, 1, true, &FlashDriverParams::reset_once, true},
        {1u << 9, 1, true, &FlashDriverParams::reset_dangerous, true},
        {1u << 10, 1, true, &FlashDriverParams::erased_unreadable, true},
        {1u << 11, 1, true, &FlashDriverParams::multi_page, true},
        {1u << 12, 1, true, &FlashDriverParams::sector_checksums, true},
        {1u << 12, 1, false, &FlashDriverParams::sector_checksums, false},
        {0, 1, true, &FlashDriverParams::fast_erase, true},
        {0, 8, true, &FlashDriverParams::fast_erase, true},
        {0, 9, true, &FlashDriverParams::fast_erase, true},
        {0, 5, true, &FlashDriverParams::fast_erase, false},
        {0, 5, true, &FlashDriverParams::multi_sector_erase, true},
    };
    for (const Case &c : cases) {
        auto d = driver(2, c.flags, c.type);
        // Must come before FlashParameters, which takes it into account when it derives
        // sector_checksums.
        d->hashing_allowed = c.hashing;
        FlashDriverParams p;
        ASSERT_EQ(d->FlashParameters(&p), nullptr);
        EXPECT_EQ(p.*c.field, c.expected) << std::hex << c.flags << " type " << c.type;
        // Holds for every row: a fast-erase type gets the quantum -1, the others erase one sector
        // at a time.
        EXPECT_EQ(p.erase_quantum, p.fast_erase ? -1 : 1);
    }
}

TEST(FlashParams, SettingsOverrideTheDriver)
{
    // The base is a type 1 driver without flags, which by itself gives background transfers and
    // quantum -1. Mode 105 changes the quantum to 5, mode 1 only turns background transfers off,
    // mode 2 forces quantum 1, and modes 50 and 3 leave both values as they were.
    struct Case {
        std::map<std::string, std::string> env;
        bool background;
        int32_t quantum;
    } cases[] = {
        {{{"VYR_DEBUG_FLASHPOLL_MODE", "105"}}, true, 5},
        {{{"VYR_DEBUG_FLASHPOLL_MODE", "50"}}, true, -1},
        {{{"VYR_DEBUG_FLASHPOLL_MODE", "1"}}, false, -1},
        {{{"VYR_DEBUG_FLASHPOLL_MODE", "2"}}, true, 1},
        {{{"VYR_DEBUG_FLASHPOLL_MODE", "3"}}, true, -1},
        {{{"VYR_DEBUG_FLASHTYPE", "5"}}, true, 1}, // not a fast-erase type any more
    };
    for (const Case &c : cases) {
        // Has to precede driver(), because the settings are already read by the time it returns,
        // as the poll_ms checks below show.
        g_env = c.env;
        auto d = driver(2, 0, 1);
        FlashDriverParams p;
        ASSERT_EQ(d->FlashParameters(&p), nullptr);
        EXPECT_EQ(p.background_transfers, c.background) << c.env.begin()->second;
        EXPECT_EQ(p.erase_quantum, c.quantum) << c.env.begin()->second;
    }
    // Zero is not accepted as a poll interval; the result is 5.
    g_env = {{"VYR_DEBUG_FLASHPOLL_MS", "0"}};
    EXPECT_EQ(driver(2, 0)->settings.poll_ms, 5u);
    // Numbers may be hexadecimal: 0x10 is 16.
    g_env = {{"VYR_DEBUG_FLASHPOLL_MS", "0x10"}};
    EXPECT_EQ(driver(2, 0)->settings.poll_ms, 16u);

    g_env = {{"VYR_DEBUG_PAGESIZE", "0x200"},
             {"VYR_DEBUG_ERASE_MS", "700"},
             {"VYR_DEBUG_PROGRAM_MS", ""},
             {"VYR_DEBUG_FLASHERASED_WO", "1"},
             {"VYR_DEBUG_FLASHDRV_CHKSUM_SECTS", "0"}};
    // Bit 12 with hashing allowed would enable sector checksums, so the false result below can
    // only come from the setting. Likewise 0x200 and 700 replace the block's 0x400 and 500.
    auto d = driver(2, 1u << 12);
    d->hashing_allowed = true;
    FlashDriverParams p;
    ASSERT_EQ(d->FlashParameters(&p), nullptr);
    EXPECT_EQ(p.page_size, 0x200u);
    EXPECT_EQ(p.erase_timeout_ms, 700u);
    EXPECT_EQ(p.program_timeout_ms, 100u); // empty is unset
    EXPECT_TRUE(p.erased_unreadable);
    EXPECT_FALSE(p.sector_checksums);
}

TEST(FlashParams, CacheSizeAboveTheBufferIsCapped)
{
    g_env = {{"VYR_DEBUG_CACHESIZE", "0x8000"}};
    Recorder chip; // outlives the driver, which reports its end to it
    auto d = driver(2, 0);
    EXPECT_TRUE(d->FlashSetup(&chip));
    FlashDriverParams p;
    ASSERT_EQ(d->FlashParameters(&p), nullptr);
    EXPECT_EQ(p.buffer_size, 0x4000u);
    EXPECT_NE(chip.text.find("Nc: VYR_DEBUG_CACHESIZE (0x8000) is above the driver's buffer size - using 0x4000\n"),
              std::string::npos)
        << chip.text;
    // The settings line reports the capped value, not the 0x8000 that was asked for.
    EXPECT_NE(chip.text.find("Nc: Non-default VYR_DEBUG_CACHESIZE set (to 0x4000)\n"), std::string::npos);
    // A value below the buffer size of 0x4000 is used as given.
    g_env = {{"VYR_DEBUG_CACHESIZE", "0x1000"}};
    ASSERT_EQ(driver(2, 0)->FlashParameters(&p), nullptr);
    EXPECT_EQ(p.buffer_size, 0x1000u);
}

TEST(FlashParams, UnknownVersionOrNoInformation)
{
    g_env.clear();
    Recorder chip;
    auto d = driver(3, 0);
    // Installed directly instead of through FlashSetup, so the recorder holds nothing but what
    // FlashParameters reports.
    d->message_callback = chip.FlashMessageCallback(&d->message_user);
    FlashDriverParams p;
    EXPECT_STREQ(d->FlashParameters(&p), "Ef(44): Flash driver version is unknown.");
    EXPECT_EQ(chip.text, "Nc: flash driver version (0x30) is unknown\n");
    // On failure the structure is still filled with defaults: all ones for addresses and sizes,
    // quantum 1, abilities off. A caller that ignores the error does not see stale values.
    EXPECT_EQ(p.flash_base, 0xFFFFFFFFu);
    EXPECT_EQ(p.page_size, 0xFFFFFFFFu);
    EXPECT_EQ(p.erased_value, 0xFF);
    EXPECT_EQ(p.erase_quantum, 1);
    EXPECT_FALSE(p.verify);
    // Without a block the returned text stays the same; only the message tells this case from an
    // unknown version.
    d->SetFlashInfo(nullptr, 0);
    chip.text.clear();
    EXPECT_STREQ(d->FlashParameters(&p), "Ef(44): Flash driver version is unknown.");
    EXPECT_EQ(chip.text, "Nc: internal error - no information given to derive flash driver version from\n");
}

TEST(FlashParams, SetupSetsTheBaseDefaultsAndPrintsTheSummary)
{
    g_env = {{"VYR_DEBUG_TRACE", "0x480"}, {"VYR_DEBUG_FLASHPOLL_MS", "7"}};
    Recorder chip;
    // Bits 8, 9 and 6 produce the last summary line, in that order, and bit 12 the sector checksum
    // entry.
    auto d = driver(2, (1u << 8) | (1u << 9) | (1u << 6) | (1u << 12));
    d->name = "MFlash256";
    EXPECT_TRUE(d->FlashSetup(&chip));
    EXPECT_EQ(d->programming_buffer_limit, 0x100000u);
    EXPECT_EQ(d->program_word_width, 4u);
    EXPECT_TRUE(d->cannot_read_while_programming);
    EXPECT_TRUE(d->programs_with_code);
    EXPECT_TRUE(d->fourth_flag);
    EXPECT_FALSE(d->skip_compare);
    EXPECT_EQ(chip.compare_cleared, 1); // the probe's forced compare
    EXPECT_EQ(d->poll_ms_v1, 7u);
    // Compares the whole output, so an extra, missing or reordered line fails. The quantum
    // 0xFFFFFFFF is -1 printed as unsigned.
    EXPECT_EQ(chip.text,
              "Nc: Flash object created for chip 'MFlash256'\n"
              "Nc: Non-default VYR_DEBUG_TRACE set (to 0x480)\n"
              "Nc: Non-default VYR_DEBUG_FLASHPOLL_MS set (to 7 ms)\n"
              "Nc: Driver 'page' size 1024 (0x400) cache size 16384 (0x4000)\n"
              "Nc: (Actual device page size 512 (0x200))\n"
              "Nc: (Driver has verify, fast erase multiple, chip erase, single-page verifies on program, erased areas "
              "readable, sector checksum)\n"
              "Nc: (allow background transfers, erase sector quantum 0xFFFFFFFF)\n"
              "Nc: (needs reset only once, makes rst dangerous, loads flash description from driver)\n");

    g_env.clear();
    Recorder other;
    auto bad = driver(3, 0);
    // Setup succeeds even when the parameters cannot be derived; the failure appears only as a
    // message.
    EXPECT_TRUE(bad->FlashSetup(&other));
    EXPECT_NE(other.text.find("Nc: Flash started with bad or no driver - Ef(44): Flash driver version is unknown.\n"),
              std::string::npos);
    other.text.clear();
    // With attach set, the same bad driver no longer produces that message. The text was cleared
    // first so that the search covers this second call alone.
    other.attach = true;
    EXPECT_TRUE(bad->FlashSetup(&other));
    EXPECT_EQ(other.text.find("Flash started with bad"), std::string::npos);
}

TEST(FlashParams, SectorTextsAndCounting)
{
    g_env.clear();
    auto d = driver(2, 0);
    // Pairs of sector size and start offset, each running up to the next start. Four 16K sectors
    // fill 0 to 0x10000 and one 64K sector follows; size 0 marks a gap up to 0x100000, and all
    // ones ends the list. The 0x60000 passed below leaves the gap out: 128K + 256K, hence two 128K
    // sectors.
    const FlashDeviceSector list[] = {
        {0x4000, 0x0}, {0x10000, 0x10000}, {0, 0x20000}, {0x20000, 0x100000}, {0xFFFFFFFF, 0xFFFFFFFF}};
    ASSERT_EQ(d->AppendSectors(0x08000000, 0x60000, list, 5, nullptr, nullptr), nullptr);
    char text[Flash_torvane::kSectorTextSize];
    d->SectorDescription(text, sizeof text);
    EXPECT_STREQ(text, "128KB = 4*16K 1*64K at 0x8000000 and 256KB = 2*128K at 0x8100000");
    // Room for 11 characters and the terminator, so the text is cut short but still terminated.
    char tiny[12];
    d->SectorDescription(tiny, sizeof tiny);
    EXPECT_STREQ(tiny, "128KB = 4*1");

    uint32_t first = 0, end = 0, count = 0;
    // The range 0x08003000 to 0x08005000 touches two 16K sectors, and the results are widened to
    // their outer edges.
    ASSERT_TRUE(d->CountSectors(0x08003000, 0x2000, &first, &end, &count));
    EXPECT_EQ(first, 0x08000000u);
    EXPECT_EQ(end, 0x08008000u);
    EXPECT_EQ(count, 2u);
    ASSERT_TRUE(d->CountSectors(0x08000000, 0x20000, &first, &end, &count));
    EXPECT_EQ(count, 5u);
    EXPECT_EQ(end, 0x08020000u);
    Recorder chip;
    d->message_callback = chip.FlashMessageCallback(&d->message_user);
    EXPECT_FALSE(d->CountSectors(0x07000000, 4, nullptr, nullptr, nullptr));
    EXPECT_EQ(chip.text, "Nc: count sectors 0x7000000[0x4] - not in the flash\n");

    // Goes in as the most sectors to advance and comes back as the number taken. Three 16K steps
    // from 0x08004000 end at 0x08010000, well before the limit.
    uint32_t steps = 3;
    EXPECT_EQ(d->AdvanceSectors(0x08004000, 0x08100000, &steps), 0x08010000u);
    EXPECT_EQ(steps, 3u);
    // Here the limit stops the walk first: 0x08008000 is two sectors on, so 10 becomes 2.
    steps = 10;
    EXPECT_EQ(d->AdvanceSectors(0x08000000, 0x08008000, &steps), 0x08008000u);
    EXPECT_EQ(steps, 2u);
}

} // namespace
