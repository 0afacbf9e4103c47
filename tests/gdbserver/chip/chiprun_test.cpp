// chiprun through the real chain: libquiverclient, quiverserv, the targetsim
// daemon's CMSIS-DAP probe and its simulated target.
#include "tests/gdbserver/chip/chiprun_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <expat.h>
#include <fstream>
#include <iterator>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Runs the chiprun commands one by one against the simulated target and compares their output with
// exact lines, goldens or parsed XML. Each case gets its own chain, freshly started with the
// counter program in flash, so cases do not see each other's erases or writes. Within a case
// several chiprun runs may share the target, and there the order of the runs matters. The helpers
// in the second half remove what varies between machines and runs from the information report, so
// that it can be compared with stored files.
TEST_F(ChiprunTest, LookupResolvesTheDefaultChip)
{
    const auto result = chiprun({"lookup"}, "cm3");
    EXPECT_EQ(result.exit_code, 0) << result.out << result.err;
    EXPECT_NE(result.out.find("chip SIMM7\npart file torvane_simm7.xml\n"), std::string::npos) << result.out;
}

TEST_F(ChiprunTest, SetupListsRegionsAndWalksTheRomTable)
{
    const auto result = chiprun({"setup"});
    ASSERT_EQ(result.exit_code, 0) << result.out << result.err;
    EXPECT_NE(result.out.find("Torvane: SIMM7\n"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("flash region MFlash256 0x00000000[0x40000] driver 'sim_flash_v2.elf'\n"),
              std::string::npos);
    // The two regions must follow each other directly, which also fixes the order of the chip's
    // memory map.
    EXPECT_NE(result.out.find("region MFlash256 kind 2 0x00000000[0x40000]\nregion RamLoc128 kind 8 "
                              "0x20000000[0x20000]\n"),
              std::string::npos)
        << result.out;
    // The simulator's ROM table: SCS, DWT, FPB, ITM (absent), TPIU, in order.
    std::string bases;
    std::size_t at = 0;
    // Fifteen characters take in exactly "ROM 0 E00FF000:", the depth and the base, and drop the
    // rest of the line. Component lines and walk errors begin alike, so both are collected.
    while ((at = result.out.find("ROM ", at)) != std::string::npos) {
        const std::size_t end = result.out.find('\n', at);
        bases += result.out.substr(at, 15) + "\n";
        at = end;
    }
    EXPECT_EQ(bases, "ROM 0 E00FF000:\nROM 1 E000E000:\nROM 1 E0001000:\nROM 1 E0002000:\nROM 1 E0000000:\n"
                     "ROM 1 E0040000:\n")
        << result.out;
}

TEST_F(ChiprunTest, RegionsListTheFlashAreaWithItsDriver)
{
    // The sector text comes from the driver itself: 64 sectors of 4 KB make the 256 KB, or
    // 0x40000, of the area.
    const auto result = chiprun({"regions"});
    ASSERT_EQ(result.exit_code, 0) << result.out << result.err;
    EXPECT_NE(result.out.find("Inspected v.2 On-chip Flash Memory MFlash256\n"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("area MFlash256 0x00000000[0x40000] driver 'sim_flash_v2.elf' default (256KB = 64*4K "
                              "at 0x0)\n"),
              std::string::npos)
        << result.out;
}

// The lookup's own lines are searched in the error stream, whereas chiprun's fail text goes to
// standard output.
TEST_F(ChiprunTest, UnknownChipFailsWithTheLookupLines)
{
    const auto result = chiprun({"lookup"}, "NOPE");
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_NE(result.err.find("Nc: chip initialization failed - Ec(04). Chip name unknown in library.\n"),
              std::string::npos)
        << result.err;
}

// The order carries the proof: the first blank check must fail on the counter program, and only
// the erase in between can make the second one pass. The read then confirms the result
// independently of the blank check.
TEST_F(ChiprunTest, FlashDriverErasesChecksAndReads)
{
    const std::string file = folder.path() / "read.bin";
    auto result = chiprun({"blank-check", "0x0", "0x1000"});
    EXPECT_EQ(result.exit_code, 1) << result.out << result.err; // the counter program is there
    result = chiprun({"erase", "0x0", "0x1000"});
    ASSERT_EQ(result.exit_code, 0) << result.out << result.err;
    EXPECT_NE(result.out.find("Nc: Flash device supported (256KB = 64*4K at 0x0)\n"), std::string::npos) << result.out;
    result = chiprun({"blank-check", "0x0", "0x1000"});
    EXPECT_EQ(result.exit_code, 0) << result.out << result.err;
    result = chiprun({"read", "0x0", "0x20", file});
    ASSERT_EQ(result.exit_code, 0) << result.out << result.err;
    std::FILE *in = std::fopen(file.c_str(), "rb");
    ASSERT_NE(in, nullptr);
    unsigned char bytes[0x20] = {};
    EXPECT_EQ(std::fread(bytes, 1, sizeof bytes, in), sizeof bytes);
    std::fclose(in);
    for (unsigned char b : bytes)
        EXPECT_EQ(b, 0xFF);
}

TEST_F(ChiprunTest, SoftStartRunsTheImageFromItsVectors)
{
    auto result = chiprun({"start", "0"}, "SIMM7", {"--reset", "soft"});
    ASSERT_EQ(result.exit_code, 0) << result.out << result.err;
    EXPECT_NE(result.out.find("Starting execution using soft reset with PC 0x"), std::string::npos) << result.out;
    // The stack pointer is the first vector of the image at 0x0. 0x20020000 is the end of the RAM
    // region 0x20000000[0x20000].
    EXPECT_NE(result.out.find(" SP 0x20020000 from load at 0x0\n"), std::string::npos) << result.out;
    // This address stands for no image at all, so a soft start has no vectors to take PC and SP
    // from and must be refused.
    result = chiprun({"start", "0xFFFFFFFF"}, "SIMM7", {"--reset", "soft"});
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_NE(result.out.find("Ec(06). No image address available for soft reset.\n"), std::string::npos) << result.out;
}

TEST_F(ChiprunTest, ErasedPagesThatFaultReadAsErasedWhenTheDriverSaysSo)
{
    // Sector 0: the counter program at 0, a programmed page at 0x900, the
    // rest erased.
    std::vector<unsigned char> image = read_bytes(std::string(TARGETSIM_FIRMWARE_DIR) + "/counter.bin");
    ASSERT_FALSE(image.empty());
    const std::vector<unsigned char> page = pattern(0x100, 5);
    const std::string page_file = path("page.bin");
    ASSERT_TRUE(write_bytes(page_file, page));
    ASSERT_EQ(chiprun({"program", page_file, "0x900"}).exit_code, 0);
    // Built from erased bytes with the two programmed parts laid over them, so each byte of the
    // sector has a known value.
    std::vector<unsigned char> expected(0x1000, 0xFF);
    std::copy(image.begin(), image.end(), expected.begin());
    std::copy(page.begin(), page.end(), expected.begin() + 0x900);

    // Switched on only after the programming, because writing a page inside a sector reads the
    // bytes around it, and those include erased ones.
    ASSERT_EQ(control(std::string("flash-erased-faults ") + kSerial + " 1"), "ok");
    // A driver that calls erased flash readable gets the fault.
    const std::string back_file = path("back.bin");
    auto result = chiprun({"read", "0x0", "0x1000", back_file});
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_NE(result.out.find("Em(12)"), std::string::npos) << result.out;

    // This driver build replaces the part's own for the same area, so the flash is the same and
    // only the driver's statement about erased flash differs.
    const std::vector<std::string> erased_unreadable = with_driver("sim_flash_v2_erasedwo.elf");
    result = chiprun({"read", "0x0", "0x1000", back_file}, "SIMM7", erased_unreadable);
    EXPECT_EQ(result.exit_code, 0) << result.out;
    EXPECT_EQ(read_bytes(back_file), expected);
    // An unaligned range that starts and ends in erased pages.
    result = chiprun({"read", "0x8FE", "0x106", back_file}, "SIMM7", erased_unreadable);
    EXPECT_EQ(result.exit_code, 0) << result.out;
    // The range runs from 0x8FE up to 0x8FE + 0x106 = 0xA04: two erased bytes, the 0x100 of the
    // page, and four erased bytes.
    EXPECT_EQ(read_bytes(back_file), std::vector<unsigned char>(expected.begin() + 0x8FE, expected.begin() + 0xA04));
}

// An ARMv8-M core (CPUID part 0xD21): no vector catch for a core reset.
class ChiprunArmV8Test : public ChiprunTest
{
protected:
    void SetUp() override
    {
        // The part number is in bits 4 to 15 of the CPUID value, so 0x410FD210 gives 0xD21.
        start_chain(std::string(TARGETSIM_FIRMWARE_DIR) + "/counter.bin", {"--cpuid", "410FD210"});
    }
};

// The requested reset kind cannot be used on this core, so the run must both say so and still
// start the image, with a soft reset.
TEST_F(ChiprunArmV8Test, CoreVcStartsSoft)
{
    const auto result = chiprun({"start", "0"}, "SIMM7", {"--reset", "corevc"});
    ASSERT_EQ(result.exit_code, 0) << result.out << result.err;
    EXPECT_NE(result.out.find("VECTRESET requested but ARMv8 CPUs lack VCATCH. Using SOFTRESET instead\n"),
              std::string::npos)
        << result.out;
    EXPECT_NE(result.out.find("Starting execution using soft reset with PC 0x"), std::string::npos) << result.out;
}

} // namespace

namespace {

// The report part of chiprun's output, with the description folder's path
// (which differs between checkouts) replaced by "CHIPDATA" and the stop cause
// (which depends on how the halt after connect was reached) by "*".
std::string report_text(const std::string &out)
{
    const std::string marker = "=== information report\n";
    const std::size_t at = out.find(marker);
    // The whole output is returned so that the failed comparison shows what chiprun printed
    // instead.
    if (at == std::string::npos)
        return "(no report)\n" + out;
    std::string text = out.substr(at + marker.size());
    // The first character of the folder is not part of the search and stays in the text, so an
    // absolute path comes out as "/CHIPDATA".
    const std::string folder = std::string(CHIPDATA_DIR).substr(1);
    for (std::size_t p; (p = text.find(folder)) != std::string::npos;)
        text.replace(p, folder.size(), "CHIPDATA");
    const std::string cause = "(stop cause: ";
    // Replaces what lies between the marker and the next closing bracket, giving "(stop cause:
    // *)". The goldens must contain that same form.
    if (const std::size_t p = text.find(cause); p != std::string::npos)
        text.replace(p + cause.size(), text.find(')', p) - p - cause.size(), "*");
    return text;
}

// A golden that cannot be opened reads as empty text, so the comparison with a real report fails.
std::string golden(const char *name)
{
    std::ifstream in(std::string(GOLDEN_DIR) + "/" + name);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// The memory kinds named by the XML report's memory elements, and whether it parsed.
struct XmlFacts {
    bool parsed = false;
    std::vector<std::string> memory_types;
    int peripheral_instances = 0;
};

// Parses the whole text in one call and collects facts on the way. Elements seen before a syntax
// error are still counted, so check parsed before trusting the rest.
XmlFacts parse_xml(const std::string &text)
{
    XmlFacts facts;
    XML_Parser parser = XML_ParserCreate(nullptr);
    XML_SetUserData(parser, &facts);
    // expat takes a plain function pointer, so the lambda captures nothing and reaches facts
    // through the user data set above.
    XML_SetStartElementHandler(parser, [](void *user, const XML_Char *name, const XML_Char **attributes) {
        auto &f = *static_cast<XmlFacts *>(user);
        if (std::string(name) == "peripheralInstance")
            ++f.peripheral_instances;
        if (std::string(name) != "memory")
            return;
        // The attributes are a list of names and values in turn, ended by a null, hence the step
        // of two.
        for (int i = 0; attributes[i]; i += 2)
            if (std::string(attributes[i]) == "type")
                f.memory_types.emplace_back(attributes[i + 1]);
    });
    // The final 1 marks the text as complete, so a document cut off before its last closing tag is
    // an error.
    facts.parsed = XML_Parse(parser, text.data(), static_cast<int>(text.size()), 1) == XML_STATUS_OK;
    XML_ParserFree(parser);
    return facts;
}

// The text form and the XML form are compared whole. The parse afterwards checks what the golden
// alone cannot: that the document is well formed.
TEST_F(ChiprunTest, InformationReportTextAndXmlMatchTheirGoldens)
{
    const auto text = chiprun({"info", "all"});
    ASSERT_EQ(text.exit_code, 0) << text.out << text.err;
    EXPECT_EQ(report_text(text.out), golden("info_report.txt"));

    const auto xml = chiprun({"info", "all", "xml"});
    ASSERT_EQ(xml.exit_code, 0) << xml.out << xml.err;
    const std::string document = report_text(xml.out);
    EXPECT_EQ(document, golden("info_report.xml"));
    const XmlFacts facts = parse_xml(document);
    EXPECT_TRUE(facts.parsed) << document;
    EXPECT_EQ(facts.memory_types, (std::vector<std::string>{"Flash", "RAM"}));
    EXPECT_EQ(facts.peripheral_instances, 3);
}

// With too little room the report must be a true beginning of the full one. Each cut is shorter
// than its limit, matches the golden up to its own length and ends in a line break, so no line is
// split.
TEST_F(ChiprunTest, InformationReportWithoutRoomEndsEarlyOnAWholeLine)
{
    const std::string full = golden("info_report.txt");
    for (const char *size : {"600", "1500"}) {
        const auto result = chiprun({"info", "all"}, "SIMM7", {}, {{"CHIPRUN_INFO_SIZE", size}});
        ASSERT_EQ(result.exit_code, 0) << result.out << result.err;
        const std::string cut = report_text(result.out);
        EXPECT_LT(cut.size(), std::strtoul(size, nullptr, 0)) << size;
        EXPECT_LT(cut.size(), full.size()) << size;
        EXPECT_EQ(full.compare(0, cut.size(), cut), 0) << cut;
        ASSERT_FALSE(cut.empty());
        EXPECT_EQ(cut.back(), '\n') << cut;
    }
}

TEST_F(ChiprunTest, PeripheralsMakeOneBlockPerInstanceWithItsVariant)
{
    const auto result = chiprun({"peripherals"});
    ASSERT_EQ(result.exit_code, 0) << result.out << result.err;
    const std::string &out = result.out;
    EXPECT_NE(out.find("block FLASHCTL (FLASHCTL) from the part information at 0x40022000 size 0x20\n"),
              std::string::npos)
        << out;
    // The flash controller's own registers, read through the block.
    EXPECT_NE(out.find("FLASHCTL.SECTOR_SIZE=4096\nFLASHCTL.PAGE_SIZE=256\n"), std::string::npos) << out;
    EXPECT_NE(out.find("FLASHCTL.CMD=none\n"), std::string::npos) << out;
    // Two instances of one peripheral: two blocks; only the A variant has the ANALOG group.
    EXPECT_NE(out.find("block GPIO_A (GPIO) from the peripheral file at 0x40000000 size 0x400\n"), std::string::npos);
    EXPECT_NE(out.find("GPIO_A.ANALOG.AMODE.PIN1=0b00\n"), std::string::npos) << out;
    // Later searches start here because GPIO_A's block stands earlier in the output and does have
    // an ANALOG group; a search from the top would find that one.
    const std::size_t b = out.find("block GPIO_B (GPIO) from the peripheral file at 0x40000400 size 0x400\n");
    ASSERT_NE(b, std::string::npos) << out;
    EXPECT_NE(out.find("GPIO_B.PORT.IN=", b), std::string::npos);
    EXPECT_EQ(out.find("GPIO_B.ANALOG", b), std::string::npos) << out;
}

// Any argument makes chiprun use the processor's display instead of the block's own formatting, so
// this covers another path than the plain command.
TEST_F(ChiprunTest, PeripheralDisplayInColumnsAndTaggedRows)
{
    // The PORT group has three rows, so its second line holds only one and still ends before the
    // ANALOG header.
    auto result = chiprun({"peripherals", "2"});
    ASSERT_EQ(result.exit_code, 0) << result.out << result.err;
    // Two rows a line; the group change ends the line and gets its header.
    EXPECT_NE(result.out.find("[+GPIO_A]\nGPIO_A.PORT.DIR=00000000  GPIO_A.PORT.OUT=00000000\n"
                              "GPIO_A.PORT.IN=00000000  \n\n[+ANALOG]\nGPIO_A.ANALOG.AMODE=00000000  "
                              "GPIO_A.ANALOG.AMODE.PIN0=0b00\n"),
              std::string::npos)
        << result.out;
    // A column count of -1 gives one row a line, each led by its lower-case name in braces, for
    // registers as well as for fields such as PIN1.
    result = chiprun({"peripherals", "-1"});
    ASSERT_EQ(result.exit_code, 0) << result.out << result.err;
    EXPECT_NE(result.out.find("[+GPIO_A]\n-{gpio_a.port.dir}GPIO_A.PORT.DIR=00000000\n"), std::string::npos)
        << result.out;
    EXPECT_NE(result.out.find("\n+{gpio_a.analog.amode.pin1}GPIO_A.ANALOG.AMODE.PIN1=0b00\n"), std::string::npos)
        << result.out;
}

} // namespace
