/*
 * Checks how XML_RegParse turns register descriptions into peripherals, groups, registers and
 * fields, and how instances are tied to the variant of a peripheral that their name suffix
 * selects. Most tests parse a document through the fixture's Read and compare the tree as the
 * short text that Layout makes. The last two follow the longer path from part information to
 * peripheral file, where instances recorded by XML_InfoListParse are connected to definitions held
 * by an XML_RegParse.
 */
#include "gdbserver/target/chip/xml_reg_parse.h"

#include "gdbserver/common/dir_path.h"
#include "gdbserver/target/chip/chip_lookup.h"
#include "tests/gdbserver/chip/chip_test_files.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

using chiptest::RecordedMessages;
using chiptest::ScratchDir;

std::string system_doc(const std::string &body)
{
    return "<?xml version=\"1.0\"?>\n<system>\n" + body + "</system>\n";
}

// The conditions give each suffix its own tree. A keeps COMMON and FIFO; B keeps COMMON and the
// whole MODEM group; C keeps what B has except the field DTR, whose escaped condition reads "<C".
const char kUart[] = R"(
  <peripheral id="UART" size="0x100">
    <group id="COMMON"><register id="DATA" offset="0"/></group>
    <group id="FIFO" enableFor="A"><register id="FIFOLVL" offset="0x10"/></group>
    <group id="MODEM" enableFor="!=A">
      <register id="MCR" offset="0x20">
        <field id="RTS" offset="[0]"/>
        <field id="DTR" offset="[1]" enableFor="&lt;C"/>
      </register>
      <register id="MSR" offset="0x24" enableFor="B,C"/>
    </group>
  </peripheral>
)";

class RegParse : public ::testing::Test
{
protected:
    // Each call replaces the reader, so pointers taken from an earlier document must not be used
    // after it.
    bool Read(const std::string &body)
    {
        reader_ = std::make_unique<XML_RegParse>();
        const std::string path = dir_.Write("periph.xml", system_doc(body));
        return reader_->XmlInitParser(path.c_str());
    }
    // The peripheral an instance hangs on, found by instance name.
    const PERIPH *Owner(const char *instance, const PERIPH_INST **found = nullptr) const
    {
        // Every peripheral has its own instance list, so both levels are walked. The name must
        // match exactly, including case.
        for (const PERIPH *p = reader_->peripherals(); p != nullptr; p = p->next)
            for (const PERIPH_INST *i = p->instances; i != nullptr; i = i->next)
                if (std::strcmp(i->id, instance) == 0) {
                    // Written only on a match, so callers set their pointer to null beforehand.
                    if (found != nullptr)
                        *found = i;
                    return p;
                }
        return nullptr;
    }
    // Writes the tree on one line, so that a single comparison covers presence and order. A group
    // FIFO with one register FIFOLVL becomes "FIFO: FIFOLVL;", and fields follow their register
    // after a dot, as in "MCR.RTS.DTR".
    static std::string Layout(const PERIPH *p)
    {
        std::string text;
        for (const PERIPH_GROUP *g = p->groups; g != nullptr; g = g->next) {
            // The group that collects registers standing outside any group has a null id.
            text += std::string(g->id ? g->id : "(unnamed)") + ":";
            for (const PERIPH_REG *r = g->registers; r != nullptr; r = r->next) {
                text += std::string(" ") + r->id;
                for (const PERIPH_FIELD *f = r->fields; f != nullptr; f = f->next)
                    text += std::string(".") + f->id;
            }
            text += ";";
        }
        return text;
    }
    ScratchDir dir_;
    std::unique_ptr<XML_RegParse> reader_;
};

// A condition is a comma-separated list that holds as soon as one of its terms does, and an empty
// one never holds. Case is ignored. Blanks before a term are skipped but those after it count, so
// " ,  B" holds for B and "B " does not.
TEST(EnableFor, TermsAndComparisons)
{
    // Terms of this length check that the whole text is compared. "q" is not equal to 200 of them,
    // and "r" sorts after them at the first character.
    const std::string long_term(200, 'q');
    // Greater and less compare as text, not as numbers: ">2" fails for "10", since '1' sorts
    // before '2'.
    struct Case {
        std::string condition;
        const char *suffix;
        bool holds;
    } cases[] = {
        {"A", "a", true},
        {"=A", "A", true},
        {"=A", "B", false},
        {"!=A", "A", false},
        {"!=A", "B", true},
        {"<B", "A", true},
        {"<B", "C", false},
        {">2", "3", true},
        {">2", "10", false},
        {"", "A", false},
        {"X, B", "B", true},
        {" ,  B", "B", true},
        {"X,Y", "Z", false},
        {"B ", "B", false},
        {long_term, long_term.c_str(), true},
        {"=" + long_term, "q", false},
        {">" + long_term + "," + long_term, "r", true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(gdbstub::EnableForHolds(c.condition.c_str(), c.suffix), c.holds) << c.condition << " / " << c.suffix;
}

// The three instances differ in suffix and in the form of their location. One names its peripheral
// as "uart", which must still find UART.
TEST_F(RegParse, EachInstanceKeepsItsOwnVariant)
{
    ASSERT_TRUE(Read(std::string(kUart) + R"(
  <peripheralInstance id="UART_A" derived_from="uart" location="0x40001000"/>
  <peripheralInstance id="UART_B" derived_from="UART" location="APB+0x100"/>
  <peripheralInstance id="UART_C" derived_from="UART"/>)"))
        << reader_->ErrorText();
    const PERIPH_INST *a = nullptr;
    const PERIPH_INST *b = nullptr;
    const PERIPH_INST *c = nullptr;
    const PERIPH *pa = Owner("UART_A", &a);
    const PERIPH *pb = Owner("UART_B", &b);
    const PERIPH *pc = Owner("UART_C", &c);
    ASSERT_TRUE(pa && pb && pc);
    // FIFO is enabled for A, while the condition "!=A" removes the whole MODEM group with
    // everything in it.
    EXPECT_EQ(Layout(pa), "COMMON: DATA;FIFO: FIFOLVL;");
    EXPECT_EQ(Layout(pb), "COMMON: DATA;MODEM: MCR.RTS.DTR MSR;");
    // "C" is not less than "C", so DTR goes, but MSR stays because its list "B,C" names C.
    EXPECT_EQ(Layout(pc), "COMMON: DATA;MODEM: MCR.RTS MSR;");
    // Two variants cannot share one tree, so each gets a peripheral of its own with the id still
    // UART.
    EXPECT_NE(pa, pb);
    EXPECT_STREQ(pa->id, "UART");
    // A location that is a plain number becomes the base, and no location text is left.
    EXPECT_EQ(a->base, 0x40001000u);
    EXPECT_EQ(a->location, nullptr);
    // Null once connected; an instance that came from the part information has an empty string
    // here instead.
    EXPECT_EQ(a->derived_from, nullptr);
    EXPECT_STREQ(a->variant, "A");
    // "APB+0x100" is split at the plus sign into the base 0x100 and the location text "APB".
    EXPECT_EQ(b->base, 0x100u);
    EXPECT_STREQ(b->location, "APB");
    // The shared peripheral itself stays whole.
    const PERIPH *shared = reader_->peripherals();
    // The loop has no body because its header does the search: it stops at the first peripheral
    // without instances. The variants each hold one, so that is the definition they were made
    // from.
    for (; shared != nullptr && shared->instances != nullptr; shared = shared->next) {
    }
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(Layout(shared), "COMMON: DATA;FIFO: FIFOLVL;MODEM: MCR.RTS.DTR MSR;");
}

TEST_F(RegParse, SuffixIsDroppedFromTheNameOnlyWhenNamesStayUnique)
{
    // With a single instance the suffix is not needed to tell names apart, so UART_A is listed as
    // UART. The variant is still chosen by A, as the layout shows.
    ASSERT_TRUE(Read(std::string(kUart) + R"(<peripheralInstance id="UART_A" derived_from="UART"/>)"));
    EXPECT_NE(Owner("UART"), nullptr);
    EXPECT_EQ(Layout(Owner("UART")), "COMMON: DATA;FIFO: FIFOLVL;");

    ASSERT_TRUE(Read(std::string(kUart) + R"(<peripheralInstance id="UART_B" derived_from="UART"/>)"));
    EXPECT_EQ(Layout(Owner("UART")), "COMMON: DATA;MODEM: MCR.RTS.DTR MSR;");

    // A second variant brings the first one's suffix back; a third keeps its own.
    ASSERT_TRUE(Read(std::string(kUart) + R"(<peripheralInstance id="UART_A" derived_from="UART"/>
    <peripheralInstance id="UART_B" derived_from="UART"/><peripheralInstance id="UART_C" derived_from="UART"/>)"));
    // With several variants the bare name would be ambiguous, so no instance may carry it.
    EXPECT_EQ(Owner("UART"), nullptr);
    EXPECT_NE(Owner("UART_A"), nullptr);
    EXPECT_NE(Owner("UART_B"), nullptr);
    EXPECT_NE(Owner("UART_C"), nullptr);

    // A decimal suffix is part of the name.
    ASSERT_TRUE(
        Read(R"(<peripheral id="TIMER"><register id="CNT" offset="0"/><register id="EXT" offset="4" enableFor="1"/>
    </peripheral><peripheralInstance id="TIMER_1" derived_from="TIMER"/><peripheralInstance id="TIMER_2" derived_from="TIMER"/>)"));
    // The decimal suffix stays in the name but still takes part in the conditions: EXT is enabled
    // for 1 and is therefore missing from TIMER_2.
    EXPECT_EQ(Layout(Owner("TIMER_1")), "(unnamed): CNT EXT;");
    EXPECT_EQ(Layout(Owner("TIMER_2")), "(unnamed): CNT;");
}

TEST_F(RegParse, RegistersOutsideGroupsShareAnUnnamedGroup)
{
    // The peripheral supplies defaults that a register may override: R0 and R1 take the size 2
    // from defRegSize, while R2 brings its own offset and size.
    ASSERT_TRUE(Read(R"(<peripheral id="P" stride="2" defRegSize="2">
      <register id="R0"/>
      <register id="R1"/>
      <register id="R2" offset="0x30" size="1"/>
      <group id="G"><register id="R3" offset="8"><field id="F0"/><field id="F1" offset="[7:4]"/><field id="F2"/></register></group>
    </peripheral>
    <peripheralInstance id="P0" derived_from="P" base="0x1000"/>)"))
        << reader_->ErrorText();
    const PERIPH *p = Owner("P0");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(Layout(p), "(unnamed): R0 R1 R2;G: R3.F0.F1.F2;");
    const PERIPH_REG *r0 = p->groups->registers;
    EXPECT_EQ(r0->size, 2);
    EXPECT_EQ(r0->offset, 2u);       // the stride alone
    EXPECT_EQ(r0->next->offset, 4u); // stride + the group's first register
    EXPECT_EQ(r0->next->next->size, 1);
    // The back pointer must lead to the group the register was reached through, in this same
    // peripheral.
    EXPECT_EQ(r0->group, p->groups);
    const PERIPH_FIELD *f0 = p->groups->next->registers->fields;
    // The first field has no offset and starts at bit 0. For a range, the low bit goes into
    // element 0 and the high bit into element 1, so "[7:4]" gives 4 and 7.
    EXPECT_EQ(f0->offset[0], 0);
    EXPECT_EQ(f0->next->offset[0], 4);
    EXPECT_EQ(f0->next->offset[1], 7);
    EXPECT_EQ(f0->next->next->offset[0], 1); // the first field's high bit + 1
    EXPECT_EQ(f0->next->next->offset[1], 1);
}

TEST_F(RegParse, EnumerationsAndTheirText)
{
    // References to enumerations are matched without regard to case: "SPEED" finds speed, and
    // "offOn" is found although the document does not define it.
    ASSERT_TRUE(Read(R"(<enumeration id="mode"/>
    <enumeration id="speed">Speeds:
      <enum name="slow" value="0" description="Slow"/>, fast<enum name="fast" value="1" display="false"/>
    </enumeration>
    <peripheral id="P"><register id="R" offset="0" enum="SPEED"><field id="F" offset="[0]" enum="offOn"/>
      <field id="G" offset="[1]" format="decimal"/></register></peripheral>)"))
        << reader_->ErrorText();
    // Kept for the last enumeration; white-space-only pieces are not text.
    EXPECT_EQ(reader_->EnumerationText(), "Speeds:, fast");
    // Indexes below 3 are taken before the document adds its own, so mode gets 3 and speed 4, in
    // the order they are written.
    EXPECT_STREQ(gdbstub::StdEnumAt(reader_->Enumerations(), 3)->id, "mode");
    const STD_ENUM *e = gdbstub::StdEnumAt(reader_->Enumerations(), 4);
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(e->id, "speed");
    ASSERT_EQ(e->count, 2u);
    EXPECT_STREQ(e->constants[0].description, "Slow");
    EXPECT_EQ(e->constants[1].value, 1u);
    // The attribute display="false" clears the flag but keeps the constant in the table, so the
    // count stays 2.
    EXPECT_FALSE(e->constants[1].display);
    const PERIPH_REG *r = reader_->peripherals()->groups->registers;
    EXPECT_EQ(r->enum_, 4u);
    // Naming an enumeration sets the format as well, though the register has no format attribute.
    // The field G, without one, takes its format from the attribute.
    EXPECT_EQ(r->format, kFormatEnum);
    EXPECT_EQ(r->fields->enum_, 2u);
    EXPECT_EQ(r->fields->format, kFormatEnum);
    EXPECT_EQ(r->fields->next->format, kFormatDecimal);
}

// An instance whose peripheral is missing is an error when both belong to the same document. For
// instances out of the part information the same lack gives only a message, as
// PeripheralFileOfThePartInformation shows.
TEST_F(RegParse, ErrorsHaveTheirTexts)
{
    struct Case {
        std::string body;
        std::string error;
    } cases[] = {
        {"<peripheral id=\"P\"><register id=\"R\">text</register></peripheral>",
         "Invalid text enclosed within element."},
        {"<enumeration id=\"e\"><enum name=\"a\">x</enum></enumeration>", "Invalid text enclosed within element."},
        {"<peripheral id=\"P\" stride=\"3\"/>", "Invalid value for attr: 3"},
        {"<peripheral id=\"P\"><register id=\"R\" bitSize=\"32\"/></peripheral>", "Invalid value for attr: 32"},
        {"<peripheral id=\"P\"><register id=\"R\" enum=\"colour\"/></peripheral>",
         "Unknown enum name - not built-in or defined locally: colour"},
        {"<peripheralInstance id=\"X\" derived_from=\"Y\"/>",
         "PeripheralInstance X is derived from Peripheral 'Y' which is not defined."},
        {"<peripheral description=\"no id\"/>", "Missing required attr for element: 'id'"},
        {"<register id=\"R\"/>", "Element enclosed in invalid element nesting: 'register'."},
        {"<peripheral id=\"P\"><field id=\"F\"/></peripheral>",
         "Element enclosed in invalid element nesting: 'field'."},
    };
    // The body is printed with each check, since the cases share these lines and a failure would
    // not show which one it was.
    for (const Case &c : cases) {
        EXPECT_FALSE(Read(c.body)) << c.body;
        EXPECT_EQ(reader_->ErrorText(), c.error) << c.body;
    }
}

// The same reader, part information and message list serve five calls in turn, so the failing
// calls must leave the instances in place for the last one to connect.
TEST_F(RegParse, PeripheralFileOfThePartInformation)
{
    DirPath_Impl dirs('/', ';', 4);
    dirs.Add(dir_.path().c_str());
    dir_.Write("regs.xml", system_doc(kUart));
    const std::string broken = dir_.Write("broken.xml", system_doc("<peripheral id=\"P\">\n<cpu/></peripheral>"));

    // Zeroed, so there is no link and no instance to begin with.
    XML_Info info{};
    // Memory from calloc leaves the remaining fields, such as base, location and variant, unset.
    // Each instance is put in front, so SPI0 ends up ahead of UART_A.
    auto add_instance = [&](const char *id, const char *derived) {
        auto *i = static_cast<PERIPH_INST *>(std::calloc(1, sizeof(PERIPH_INST)));
        i->id = strdup(id);
        i->derived_from = strdup(derived);
        i->next = info.peripheral_instances;
        info.peripheral_instances = i;
    };
    add_instance("UART_A", "UART");
    add_instance("SPI0", "SPI");
    RecordedMessages messages;
    XML_RegParse reader;

    EXPECT_FALSE(gdbstub::XmlReadPeripheralFile(&dirs, info, reader, messages.sink())); // no link
    info.peripheral_file = strdup("gone.xml");
    EXPECT_FALSE(gdbstub::XmlReadPeripheralFile(&dirs, info, reader, messages.sink()));
    std::free(info.peripheral_file);
    info.peripheral_file = strdup("broken.xml");
    EXPECT_FALSE(gdbstub::XmlReadPeripheralFile(&dirs, info, reader, messages.sink()));
    ::testing::internal::CaptureStderr();
    // Without directories the complaint goes to stderr and not to the message sink, which is why
    // it is captured separately.
    EXPECT_FALSE(gdbstub::XmlReadPeripheralFile(nullptr, info, reader, messages.sink()));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Nx: xml - Internal Error - no path to XML files\n");
    std::free(info.peripheral_file);
    info.peripheral_file = strdup("regs.xml");
    // Success in spite of SPI0 having no definition: that lack is reported, and the other instance
    // is connected all the same.
    EXPECT_TRUE(gdbstub::XmlReadPeripheralFile(&dirs, info, reader, messages.sink()));

    // Five calls leave three messages. A missing link is silent, and the missing directory list
    // was written to stderr.
    ASSERT_EQ(messages.lines.size(), 3u) << messages.All();
    EXPECT_EQ(messages.lines[0].first, "XML Error - no peripheral XML file 'gone.xml' on path.");
    EXPECT_EQ(messages.lines[1].first, "XML Error in peripheral file " + broken +
                                           " on line 4: Invalid top level element name 'cpu' - not known.");
    EXPECT_EQ(messages.lines[2].first, "Cannot find definition 'SPI' for peripheralInstance 'SPI0'");
    // The connected instance moved to the reader and is marked as the part information's.
    ASSERT_NE(info.peripheral_instances, nullptr);
    // SPI0 was the list head and UART_A its successor. Taking UART_A out has to leave SPI0 in
    // place and end the list behind it.
    EXPECT_STREQ(info.peripheral_instances->id, "SPI0");
    EXPECT_EQ(info.peripheral_instances->next, nullptr);
    reader_.reset();
    const PERIPH *owner = nullptr;
    // UART_A is the only variant, so its suffix has been dropped and the search is for UART.
    for (const PERIPH *p = reader.peripherals(); p != nullptr; p = p->next)
        if (p->instances != nullptr && std::strcmp(p->instances->id, "UART") == 0)
            owner = p;
    ASSERT_NE(owner, nullptr);
    EXPECT_STREQ(owner->instances->derived_from, "");
    // What is left in the list was not handed over, so it is freed here together with the link
    // text.
    gdbstub::PeriphInstFree(info.peripheral_instances);
    std::free(info.peripheral_file);
}

// Follows the whole chain on the real data directory: vendor lookup file, chip name and part file,
// part information, then the peripheral file. Each step takes its input from the one before, so
// the order is fixed.
TEST(ChipData, TheSimulatedTargetsFilesReadCleanly)
{
    DirPath_Impl dirs('/', ';', 4);
    dirs.Add(CHIPDATA_DIR);
    RecordedMessages messages;
    const std::string lookup = gdbstub::XmlFindLookupFile(dirs, "SIMM7", "Torvane", messages.sink());
    EXPECT_EQ(lookup, std::string(CHIPDATA_DIR) + "/Torvane_directory.xml");
    std::string chip;
    // The call fills in chip as well as returning the file name. The part reader below needs that
    // name for its filter, so it can be built only afterwards.
    const std::string part_file = gdbstub::XmlResolveChip(dirs, lookup, "Torvane", chip, messages.sink());
    EXPECT_EQ(chip, "SIMM7");
    EXPECT_EQ(part_file, "torvane_simm7.xml");

    XML_InfoListParse parts("Torvane", chip.c_str(), nullptr);
    ASSERT_TRUE(gdbstub::XmlReadPartInfo(dirs, part_file.c_str(), parts, messages.sink()));
    EXPECT_FALSE(parts.HasWarning()) << parts.WarningText();
    XML_Info *info = parts.infos();
    ASSERT_NE(info, nullptr);
    EXPECT_STREQ(info->vendor, "Torvane");
    EXPECT_STREQ(info->name, "SIMM7");
    // The instance read last heads the list, which here is the RAM with the flash behind it.
    const XML_MemInst *ram = info->memory_instances;
    const XML_MemInst *flash = ram->next;
    EXPECT_EQ(flash->location, 0u);
    EXPECT_EQ(flash->size, 256u * 1024);
    EXPECT_STREQ(flash->driver, "sim_flash_v2.elf");
    EXPECT_EQ(ram->location, 0x20000000u);
    EXPECT_EQ(ram->size, 128u * 1024);
    EXPECT_STREQ(info->peripheral_file, "torvane_simm7_periph.xml");

    XML_RegParse regs;
    // The part information is passed as a modifiable object, since connected instances are moved
    // out of its list into the reader.
    ASSERT_TRUE(gdbstub::XmlReadPeripheralFile(&dirs, *info, regs, messages.sink()));
    EXPECT_FALSE(regs.HasWarning()) << regs.WarningText();
    std::string blocks;
    for (const PERIPH *p = regs.peripherals(); p != nullptr; p = p->next)
        for (const PERIPH_INST *i = p->instances; i != nullptr; i = i->next) {
            char line[128];
            // One entry per instance with its base in eight hexadecimal digits. The lambda counts
            // the groups of the owning peripheral, which shows that GPIO_A has two and GPIO_B one.
            std::snprintf(line, sizeof line, "%s@%08X:%u groups;", i->id, i->base, [p] {
                unsigned n = 0;
                for (auto *g = p->groups; g; g = g->next)
                    ++n;
                return n;
            }());
            blocks += line;
        }
    EXPECT_EQ(blocks, "GPIO_B@40000400:1 groups;GPIO_A@40000000:2 groups;FLASHCTL@40022000:1 groups;");
    // An empty message list passes too; a recorded message must have the value 1, and its text is
    // printed if it has not.
    for (const auto &line : messages.lines)
        EXPECT_EQ(line.second, 1) << line.first;
}

} // namespace
