/*
 * Checks two pieces of the information report that need no hardware: the lookup from a memory kind
 * to its name, and the text produced when there is no processor.
 */
#include "gdbserver/session/main/info_report.h"

#include "gdbserver/target/processor/memory_type.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The kinds are not consecutive, so the lookup goes by value; 5, 18 and the all-ones value fall
// back to "Unknown".
TEST(InfoReport, MemoryKindsMapToTheirNamesNotToPositions)
{
    const struct {
        unsigned kind;
        const char *name;
    } cases[] = {
        {Memory_type::kUnknown, "Unknown"},
        {Memory_type::kRom, "ROM"},
        {Memory_type::kFlash, "Flash"},
        {Memory_type::kEeprom, "EEPROM"},
        {Memory_type::kExtFlash, "ExtFlash"},
        {Memory_type::kRam, "RAM"},
        {Memory_type::kExtRam, "ExtRAM"},
        {Memory_type::kPeripheral, "Peripheral"},
        {Memory_type::kExtPeripheral, "ExtPeriphal"},
        {5, "Unknown"},
        {18, "Unknown"},
        {0xFFFFFFFF, "Unknown"},
    };
    for (const auto &c : cases)
        EXPECT_STREQ(gdbstub::memory_kind_name(c.kind), c.name) << c.kind;
}

TEST(InfoReport, WithoutAProcessorOnlyTheNotConnectedPart)
{
    for (bool xml : {false, true}) {
        char out[200];
        // The text is 101 characters long and is the same with and without xml.
        const unsigned n = info_report(nullptr, xml, out, sizeof out, 15);
        EXPECT_EQ(std::string(out, n), "Et: Not connected, SoC defined as '' - no state\n"
                                       "Et: No probe (emu) connected\n0 Emulators available:\n\n");
    }
    char small[99];
    EXPECT_EQ(info_report(nullptr, false, small, sizeof small, 15), 0u) << "under 100 bytes: nothing";
    // The array starts uninitialized, so the refused call must itself have written the terminator.
    EXPECT_STREQ(small, "");
}

} // namespace
