// Component lines of the ROM-table listing and the part names of the table.
#include "gdbserver/session/main/rom_report.h"
#include "gdbserver/target/chip/coresight.h"

#include <gtest/gtest.h>

#include <string>

using namespace gdbstub;

// Calls the lookup with a fixed second argument of 4, so PID, device type and expected name are
// what vary between the cases.
TEST(CoreSightPartName, MatchesPartNumberAndDesignerButNotRevision)
{
    struct Case {
        std::uint32_t pid;
        std::uint32_t devtype;
        const char *name;
    };
    // The low 12 bits are the part number and bits 20 to 23 the revision. PID 0x001BB914 gives SWO
    // with device type 0x11 but ITM with 0x43, so the part number alone does not settle the name.
    const Case cases[] = {
        {0x004BB000, 0x00, "SCS"},   // revision 4 of the Cortex-M SCS
        {0x004BB000, 0x11, nullptr}, // same part, another device type
        {0x000BB00C, 0x00, "SCS"},
        {0x001BB914, 0x11, "SWO"},
        {0x001BB914, 0x43, "ITM"},
        {0x0008E000, 0x04, "MTBDWT"},
        {0x0003B000, 0x00, nullptr}, // JEP106 not used: the identity bits do not count,
                                     // but bit 19 does
        {0x000AA000, 0x00, nullptr}, // another designer
        {0x002BB003, 0x00, "FPB"},
    };
    for (const Case &c : cases) {
        const char *name = coresight_part_name(c.pid, 4, c.devtype, true, 0);
        if (c.name == nullptr)
            EXPECT_EQ(name, nullptr) << std::hex << c.pid;
        else
            EXPECT_STREQ(name, c.name) << std::hex << c.pid;
    }
}

TEST(RomComponentLine, ArchitectureNameReplacesThePartName)
{
    CoreSightIds ids{0x47701A01, 0x43, 0x001BB914, 0x04, 0xB105900D};
    char line[256];
    format_rom_component(line, sizeof line, 1, 0xE0000000, ids, "ITM", nullptr);
    const std::string text = line;
    // rfind with position 0 matches at the start of the text and nowhere else. The PID is the
    // fourth field as two digits followed by the third as eight: 04 and 001BB914.
    EXPECT_EQ(text.rfind("Nc: ROM 1 E0000000: CID B105900D PID 04001BB914 ", 0), 0u) << text;
    EXPECT_NE(text.find(" ARM ITMv2 ITM"), std::string::npos) << text;
    EXPECT_EQ(text.find(":A01"), std::string::npos) << text;
}

TEST(RomComponentLine, OtherArchitectsAndPowerDomains)
{
    // 0x12312A05 splits into architect 0x91 (top 11 bits), a present bit, revision 1 and 0x2A05.
    // The top digit 2 prints as v3 and the rest as A05, giving 91:A05v3r1.
    CoreSightIds ids{0x12312A05, 0x13, 0x002BB924, 0x04, 0xB105900D};
    CoreSightEntryInfo entry{};
    entry.power_domain = 3;
    char line[256];
    format_rom_component(line, sizeof line, 0, 0xE0041000, ids, "entry", &entry);
    const std::string text = line;
    EXPECT_EQ(text.rfind("Nc: RBASE E0041000: CID B105900D PID 04002BB924 ", 0), 0u) << text;
    EXPECT_NE(text.find(" ARCH 91:A05v3r1 ETM-M3 entry power 0x3"), std::string::npos) << text;
}
