// FlashRead over erased pages that fault when read: the chunks around them
// are read, the erased pages come back as the erased value.
#include "gdbserver/target/flash/flash_image.h"
#include "gdbserver/target/flash/flash_torvane.h"

#include "tests/gdbserver/flash/mock_flash_driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <memory>
#include <set>
#include <vector>

namespace {

// Returns null for whatever name it is given, so a driver built with it finds no value set and the
// tests don't depend on the environment of the run.
const char *no_env(const char *)
{
    return nullptr;
}

// Flash whose erased 512-byte pages fault on read, as the MEM-AP reports it.
struct FaultingFlash : NullFlashChip {
    std::vector<std::uint32_t> words = std::vector<std::uint32_t>(0x1000 / 4);
    std::set<std::uint32_t> erased_pages; // page numbers
    int reads = 0;

    // Stops at the first word it can't deliver, leaving the words before it already stored in out.
    // The range check comes first, so an address from 0x1000 up reports Em(13) and is never looked
    // up as a page.
    const char *FlashReadWords(std::uint32_t address, std::uint32_t count, std::uint32_t *out) override
    {
        ++reads;
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint32_t a = address + 4 * i;
            if (a >= 0x1000)
                return "Em(13). Outside the test flash.";
            if (erased_pages.count(a / 512) != 0)
                return "Em(12). Bus fault on memory access.";
            out[i] = words[a / 4];
        }
        return nullptr;
    }
};

// Fills in by hand what loading a driver file would otherwise supply. kCapErasedUnreadable is the
// flag the recovery depends on, and the last test of the read errors clears it to show the
// difference.
std::unique_ptr<Flash_torvane> erased_unreadable_driver()
{
    auto d = std::make_unique<Flash_torvane>(0, 0x1000, 4096, no_env);
    d->header.version = 0x20;
    d->header.buffer_address = 0x20001000;
    d->header.buffer_size = 0x4000;
    d->header.flags = kCapErasedUnreadable;
    const std::uint32_t length = 160 + 16;
    // The parentheses zero the block, so each byte not set below is 0.
    auto *info = new unsigned char[length]();
    info[0] = 0x01;
    info[130] = 1;
    info[141] = 0x04; // page 0x400
    info[144] = 9;    // device page 512
    info[148] = 0xFF; // erased value
    d->SetFlashInfo(info, length);
    return d;
}

TEST(FlashReadRecovery, ErasedPagesReadAsTheErasedValue)
{
    FaultingFlash chip;
    // Each word gets its own value, so a chunk copied to the wrong place in out would show up.
    for (std::uint32_t i = 0; i < chip.words.size(); ++i)
        chip.words[i] = 0xA0000000u + i;
    // Pages 2 and 3 are neighbours and page 6 stands alone. The erased words are therefore 256 to
    // 511 and 768 to 895, with readable chunks before, between and after them.
    chip.erased_pages = {2, 3, 6};
    auto driver = erased_unreadable_driver();
    std::vector<std::uint32_t> out(0x1000 / 4);
    ASSERT_EQ(driver->FlashRead(&chip, 0, 0x1000, out.data()), nullptr);
    for (std::uint32_t i = 0; i < out.size(); ++i) {
        const bool erased = chip.erased_pages.count(i * 4 / 512) != 0;
        ASSERT_EQ(out[i], erased ? 0xFFFFFFFFu : chip.words[i]) << "word " << i;
    }
}

TEST(FlashReadRecovery, UnalignedRangeEndingInAnErasedPage)
{
    FaultingFlash chip;
    for (std::uint32_t i = 0; i < chip.words.size(); ++i)
        chip.words[i] = 0x11223344u;
    chip.erased_pages = {7};
    auto driver = erased_unreadable_driver();
    unsigned char out[0x20A] = {};
    // The range runs from 0xCFB to 0xF04, so neither end is word aligned. Page 7 starts at 0xE00,
    // which is index 0x105 in out: the bytes before it come from page 6, the rest must be the
    // erased value.
    ASSERT_EQ(driver->FlashRead(&chip, 0xCFB, sizeof out, out), nullptr);
    EXPECT_EQ(out[0], 0x11); // byte 3 of the word at 0xCF8
    EXPECT_EQ(out[0xE00 - 0xCFB - 1], 0x11);
    EXPECT_EQ(out[0xE00 - 0xCFB], 0xFF);
    EXPECT_EQ(out[sizeof out - 1], 0xFF);
}

TEST(FlashReadRecovery, OtherErrorsAndReadableErasedFlashStayErrors)
{
    FaultingFlash chip;
    chip.erased_pages = {1};
    auto driver = erased_unreadable_driver();
    std::vector<unsigned char> out(0x2000);
    // Page 1 faults first and is recovered, but the read goes on past 0x1000, and that different
    // error must still reach the caller.
    EXPECT_STREQ(driver->FlashRead(&chip, 0, 0x2000, out.data()), "Em(13). Outside the test flash.");
    driver->header.flags = 0; // erased flash said to be readable: the fault is an error
    EXPECT_STREQ(driver->FlashRead(&chip, 0, 0x400, out.data()), "Em(12). Bus fault on memory access.");
}

TEST(FlashReadRecovery, HostBlankCheckAndVerifyReadErasedPagesAsErased)
{
    FaultingFlash chip;
    // Pages that fault are read back as FF, so the words must hold FF too for the FlashVerify at
    // the end, which compares against this same array.
    std::fill(chip.words.begin(), chip.words.end(), 0xFFFFFFFFu);
    chip.erased_pages = {0, 1, 2, 3, 4, 5, 6, 7};
    auto driver = erased_unreadable_driver();
    // Makes the whole flash one sector, so the blank check logs a single verify of 0x1000 / 4 =
    // 0x400 words.
    driver->uniform_sector_size = 0x1000;
    std::string log;
    driver->message_user = &log;
    driver->message_callback = [](void *user, const char *text, int) { *static_cast<std::string *>(user) += text; };
    driver->settings.trace = 2; // read and verify data
    EXPECT_EQ(driver->FlashBlankCheck(&chip, 0, 0x1000), nullptr);
    EXPECT_NE(log.find("Nc: Manual verify 00000000 [0x400 words] - verified at 00000000 (data FFFFFFFF FFFFFFFF "
                       "FFFFFFFF FFFFFFFF...)\n"),
              std::string::npos)
        << log;

    // One page programmed: the check fails there, and a verify of it passes.
    chip.erased_pages.erase(5);
    // Page 5 covers 0xA00 to 0xBFF. Its first word becomes 0x5A5A0A00, which is why the failure is
    // reported at 00000A00.
    for (std::uint32_t a = 0xA00; a < 0xC00; a += 4)
        chip.words[a / 4] = 0x5A5A0000u + a;
    log.clear();
    EXPECT_STREQ(driver->FlashBlankCheck(&chip, 0, 0x1000), "Ef(52): Manual verify of flash content failed");
    EXPECT_NE(log.find("Nc: Manual verify 00000000 [0x400 words] - verify failed at 00000A00 (data FFFFFFFF"),
              std::string::npos)
        << log;
    bool failed = false;
    std::uint32_t at = 0;
    // The reference data are the chip's own words: page 5 is really read, and the other pages
    // match through the erased value.
    EXPECT_EQ(driver->FlashVerify(&chip, chip.words.data(), 0, 0x1000, &failed, &at), nullptr);
    EXPECT_FALSE(failed);
}

} // namespace
