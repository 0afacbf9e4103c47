/*
 * Runs small part-information documents through XML_InfoListParse and checks the linked records,
 * warnings and error texts that come out. A test hands a body to Read, which wraps it in a root
 * element, writes it to a scratch file, parses it with a new reader and returns the head of the
 * info list. The outcome of the parse stays in ok_ and the reader in reader_, so a test checks ok_
 * before it follows the list.
 */
#include "gdbserver/target/chip/xml_info_list_parse.h"
#include "tests/gdbserver/chip/chip_test_files.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using chiptest::ScratchDir;

// The body and the vendor go in unescaped, so both must already be valid XML text. A test that
// needs another root vendor passes it here or writes its own document.
std::string parts_doc(const std::string &body, const char *vendor = "Torvane")
{
    return std::string("<?xml version=\"1.0\"?>\n<infoList vendor=\"") + vendor + "\">\n" + body + "</infoList>\n";
}

class InfoList : public ::testing::Test
{
protected:
    // The chip and vendor arguments reach only the reader. The document itself is written with the
    // default vendor of parts_doc.
    XML_Info *Read(const std::string &body, const char *chip = "PART1", const char *vendor = "Torvane")
    {
        // A new reader for each call keeps lists, warnings and error texts of an earlier document
        // out of the next one; the loop in ErrorsStopTheParse depends on this.
        reader_ = std::make_unique<XML_InfoListParse>(vendor, chip, nullptr);
        const std::string path = dir_.Write("parts.xml", parts_doc(body));
        ok_ = reader_->XmlInitParser(path.c_str());
        return reader_->infos();
    }
    ScratchDir dir_;
    std::unique_ptr<XML_InfoListParse> reader_;
    // Kept apart because Read returns the list, and a null list alone does not mean failure: a
    // document without a matching info parses well too.
    bool ok_ = false;
};

TEST_F(InfoList, ReadsEveryElementOfAPart)
{
    // The processor subtree holds a name and an unknown element. Neither may leave a trace: the
    // name must not replace PART&ONE, and the unknown element must not raise an error.
    XML_Info *info = Read(R"(
  <info name="PART1" chip="C1" proc="CM7" stub="x" match_ID="0x1234, 0x99" flash_driver="drv.elf"
        connectscript="c.scp" resetscript="r.scp" package="LQFP">
    <chip>
      <vendor>Torvane</vendor>
      <name ver="2.1">PART&amp;ONE</name>
      <family>Family A</family>
      <reset board="none" sys="real" core="fake"/>
      <clock freq="12MHz" is_accurate="true" changeable="1"/>
      <memory id="Flash" type="Flash" size="0x1000" is_ro="true" can_program="true"/>
      <memory id="RAM" type="RAM" is_volatile="true" is_wo="false"/>
      <memoryInstance id="MF" derived_from="Flash" driver="drv.elf" location="0x100" size="0x2000" enable="X"/>
      <memoryInstance id="MR" derived_from="RAM" location="0x20000000"/>
      <prog_flash location="0" size="0x40000" blocksz="0x1000" wordsz="16" locked="false" selferase="true"
                  readwhileprog="false" progwithcode="true" algo_name="a" maxPrgBuff="0x200" flash_driver="f.elf"/>
      <PeripheralInstance id="UART0" derived_from="UART" base="0x40001000" location="AHB+0x10" enable="E"/>
    </chip>
    <link href="part1_periph.xml" type="simple" show="embed"/>
    <processor><name>ignored</name><anything at="all"/></processor>
  </info>)");
    ASSERT_TRUE(ok_) << reader_->ErrorText();
    EXPECT_FALSE(reader_->HasWarning()) << reader_->WarningText();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->next, nullptr);
    EXPECT_STREQ(info->info_name, "PART1");
    EXPECT_STREQ(info->chip, "C1");
    EXPECT_STREQ(info->proc, "CM7");
    // The list is split at the comma and the blank after it is skipped, so "0x1234, 0x99" fills
    // the first two entries.
    EXPECT_EQ(info->match_ID[0], 0x1234u);
    EXPECT_EQ(info->match_ID[1], 0x99u);
    EXPECT_STREQ(info->flash_driver, "drv.elf");
    EXPECT_STREQ(info->vendor, "Torvane");
    EXPECT_STREQ(info->name, "PART&ONE");
    EXPECT_STREQ(info->version, "2.1");
    EXPECT_STREQ(info->family, "Family A");
    // The reset texts become numbers: "none" gives 1, "real" 2 and "fake" 3. Zero is left for a
    // text that is not known.
    EXPECT_EQ(info->board_reset, 1u);
    EXPECT_EQ(info->sys_reset, 2u);
    EXPECT_EQ(info->core_reset, 3u);
    EXPECT_STREQ(info->clock_freq, "12MHz");
    // Both spellings of a true value are covered here, "true" for is_accurate and "1" for
    // changeable.
    EXPECT_EQ(info->clock_accurate, 1);
    EXPECT_EQ(info->clock_changeable, 1);
    EXPECT_STREQ(info->peripheral_file, "part1_periph.xml");

    ASSERT_NE(info->memories, nullptr); // newest first
    EXPECT_STREQ(info->memories->id, "RAM");
    // The type text is stored as a number, 5 for "RAM" and 2 for "Flash".
    EXPECT_EQ(info->memories->type, 5u);
    EXPECT_EQ(info->memories->is_volatile, 1);
    EXPECT_STREQ(info->memories->next->id, "Flash");
    EXPECT_EQ(info->memories->next->type, 2u);
    EXPECT_EQ(info->memories->next->size, 0x1000u);
    EXPECT_EQ(info->memories->next->is_ro, 1);
    EXPECT_EQ(info->memories->next->can_program, 1);

    // Memory instances are linked in front as well: MR stands second in the document and comes out
    // first.
    const XML_MemInst *mr = info->memory_instances;
    ASSERT_NE(mr, nullptr);
    EXPECT_STREQ(mr->id, "MR");
    EXPECT_EQ(mr->location, 0x20000000u);
    const XML_MemInst *mf = mr->next;
    ASSERT_NE(mf, nullptr);
    EXPECT_STREQ(mf->derived_from, "Flash");
    EXPECT_STREQ(mf->driver, "drv.elf");
    EXPECT_EQ(mf->size, 0x2000u);
    EXPECT_STREQ(mf->enable, "X");

    const XML_ProgFlash *f = info->flashes;
    ASSERT_NE(f, nullptr);
    // Numbers are taken in either base, "0x40000" as hexadecimal and "16" as decimal.
    EXPECT_EQ(f->size, 0x40000u);
    EXPECT_EQ(f->blocksz, 0x1000u);
    EXPECT_EQ(f->wordsz, 16u);
    EXPECT_EQ(f->selferase, 1);
    EXPECT_EQ(f->progwithcode, 1);
    EXPECT_EQ(f->maxPrgBuff, 0x200u);
    EXPECT_STREQ(f->flash_driver, "f.elf");

    const PERIPH_INST *p = info->peripheral_instances;
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(p->id, "UART0");
    EXPECT_STREQ(p->derived_from, "UART");
    EXPECT_EQ(p->base, 0x40001000u);
    // The location stays text, with its offset still attached. XML_RegParse, by contrast, splits
    // such a value into a base and a name.
    EXPECT_STREQ(p->location, "AHB+0x10");
}

// Names are compared without regard to case, so "part1" matches PART1. The PART2 entry is passed
// over whole, which is why its unknown bogus element is no error.
TEST_F(InfoList, TheLaterOfTwoMatchingInfosComesFirst)
{
    XML_Info *info = Read(R"(<info name="part1" flash_driver="first.elf"/>
    <info name="PART2" flash_driver="other.elf"><chip><bogus/></chip></info>
    <info name="PART1" flash_driver="second.elf"/>)");
    ASSERT_TRUE(ok_) << reader_->ErrorText();
    ASSERT_NE(info, nullptr);
    EXPECT_STREQ(info->flash_driver, "second.elf");
    ASSERT_NE(info->next, nullptr);
    EXPECT_STREQ(info->next->flash_driver, "first.elf");
    EXPECT_EQ(info->next->next, nullptr);
}

// A null chip name switches the name filter off, and the list still runs from the last info to the
// first.
TEST_F(InfoList, WithoutAChipNameEveryInfoIsTaken)
{
    XML_Info *info = Read(R"(<info name="A"/><info name="B"/>)", nullptr);
    ASSERT_TRUE(ok_);
    ASSERT_NE(info, nullptr);
    EXPECT_STREQ(info->info_name, "B");
    EXPECT_STREQ(info->next->info_name, "A");
}

TEST_F(InfoList, OtherVendorsSectionsAreIgnored)
{
    // Read cannot be used here, as its document has the same vendor as the reader. A foreign
    // section gives success with an empty list, not an error.
    reader_ = std::make_unique<XML_InfoListParse>("Torvane", "PART1", nullptr);
    const std::string path = dir_.Write(
        "p.xml", "<infoList vendor=\"Other\"><info name=\"PART1\"><chip><name>X</name></chip></info>"
                 "</infoList>");
    EXPECT_TRUE(reader_->XmlInitParser(path.c_str())) << reader_->ErrorText();
    EXPECT_EQ(reader_->infos(), nullptr);
}

TEST_F(InfoList, SkippedElementsMayHoldElementsOfTheirOwnName)
{
    // Skipping has to end at the matching end tag, not at the first one of that name. Otherwise
    // not-this.xml would be taken as the link, and the PART1 nested inside PART2 would become a
    // third list entry.
    XML_Info *info = Read(R"(<info name="PART1" flash_driver="a.elf">
      <processor><processor><name>inner</name></processor><link href="not-this.xml"/></processor>
      <link href="this.xml"/>
    </info>
    <info name="PART2"><info name="PART1"/><chip/></info>
    <info name="PART1" flash_driver="b.elf"/>)");
    ASSERT_TRUE(ok_) << reader_->ErrorText();
    ASSERT_NE(info, nullptr);
    EXPECT_STREQ(info->flash_driver, "b.elf");
    ASSERT_NE(info->next, nullptr);
    EXPECT_STREQ(info->next->peripheral_file, "this.xml");
    EXPECT_EQ(info->next->next, nullptr);
}

// An absent element leaves a null pointer, while a reset attribute with an unknown text gives 0
// and no error.
TEST_F(InfoList, MissingVersionAndFamilyStayUnsetAndUnknownResetIsZero)
{
    XML_Info *info = Read(R"(<info name="PART1"><chip><name>N</name><reset sys="??" core="??"/></chip></info>)");
    ASSERT_TRUE(ok_);
    EXPECT_EQ(info->version, nullptr);
    EXPECT_EQ(info->family, nullptr);
    EXPECT_EQ(info->sys_reset, 0u);
    EXPECT_EQ(info->core_reset, 0u);
}

TEST_F(InfoList, TextIsCollectedUpToTheEndTagAndBounded)
{
    const std::string long_name(2000, 'n');
    // The name arrives in pieces, "A&B " from the text with its entity and "C" from the CDATA
    // section, and they have to be joined. The family is 2000 characters long, of which the first
    // 1023 are kept.
    XML_Info *info = Read("<info name=\"PART1\"><chip><vendor/>\n  <name>A&amp;B <![CDATA[C]]></name><family>" +
                          long_name + "</family></chip></info>");
    ASSERT_TRUE(ok_) << reader_->ErrorText();
    EXPECT_EQ(info->vendor, nullptr); // the white space after an empty element is not its text
    EXPECT_STREQ(info->name, "A&B C");
    EXPECT_EQ(std::string(info->family), long_name.substr(0, 1023));
}

// Surplus values are dropped with a warning, and the parse still succeeds: of 1 to 6, the entry at
// index 3 holds 4, and 5 and 6 are lost.
TEST_F(InfoList, MatchIdListKeepsFourValuesAndWarns)
{
    XML_Info *info = Read(R"(<info name="PART1" match_ID="1,2,3,4,5,6"/>)");
    ASSERT_TRUE(ok_);
    EXPECT_EQ(info->match_ID[3], 4u);
    EXPECT_TRUE(reader_->HasWarning());
    EXPECT_STREQ(reader_->WarningText(), "Too many values for attr match_ID");
}

// The cases cover a chip inside a chip, a memory outside any chip, an unknown type text, a missing
// required attribute and a bad true/false value.
TEST_F(InfoList, ErrorsStopTheParse)
{
    struct Case {
        const char *body;
        const char *error;
    } cases[] = {
        {"<info name=\"PART1\"><chip><chip/></chip></info>", "Element enclosed in invalid element nesting: 'chip'."},
        {"<info name=\"PART1\"><memory type=\"DRAM\"/></info>",
         "Element enclosed in invalid element nesting: 'memory'."},
        {"<info name=\"PART1\"><chip><memory type=\"DRAM\"/></chip></info>",
         "Unknown enum constant, not found in predefined list: DRAM"},
        {"<info name=\"PART1\"><chip><PeripheralInstance id=\"U\"/></chip></info>",
         "Missing required attr for element: 'derived_from'"},
        {"<info name=\"PART1\"><chip><clock is_accurate=\"maybe\"/></chip></info>",
         "Invalid true/false value for attr: maybe."},
    };
    for (const Case &c : cases) {
        Read(c.body);
        EXPECT_FALSE(ok_) << c.body;
        EXPECT_EQ(reader_->ErrorText(), c.error);
    }
}

TEST_F(InfoList, DeepNestingIsAnError)
{
    std::string body = "<info name=\"PART1\"><chip>";
    for (int i = 0; i < 40; ++i)
        body += "<name>";
    // The names are never closed, so the expected text also shows that the nesting error is
    // reported ahead of the missing end tags.
    Read(body);
    EXPECT_FALSE(ok_);
    EXPECT_EQ(reader_->ErrorText(), "Element enclosed in invalid element nesting: 'name'.");
}

} // namespace
