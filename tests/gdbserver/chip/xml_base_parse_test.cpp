/*
 * Checks the XML base parser and its name table, mostly by writing small documents to a scratch
 * directory and parsing them with TestReader. XmlInitParser feeds the file to the reader's
 * handlers, which check nesting and copy attributes into items; the tests then look at those
 * items, the error with its line, and the warning. An error makes the parse fail, while a warning
 * leaves it successful. The include and cipher tests compare the item texts in document order, so
 * lost, repeated or misplaced text shows up.
 */
#include "gdbserver/target/chip/xml_base_parse.h"
#include "gdbserver/target/chip/xml_name_table.h"
#include "tests/gdbserver/chip/chip_test_files.h"
#include "tests/gdbserver/chip/test_reader.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

using chiptest::ScratchDir;
using chiptest::TestReader;

std::string item_doc(const std::string &attributes)
{
    return "<root>\n<item " + attributes + "/>\n</root>\n";
}

TEST(XmlNameTable, NamesAreCaseInsensitiveAndHashedByTheirUpperCase)
{
    XmlNameTable table;
    // "AB" in the first word: 0x4241, folded: (a ^ a>>10) & 0x3FF.
    EXPECT_EQ(XmlNameTable::Bucket("ab"), 0x251u);
    // Worked through: 0x4241 >> 10 is 0x10, 0x4241 ^ 0x10 is 0x4251, and its low ten bits are
    // 0x251. The first name in a bucket gets the bucket number itself as its result.
    EXPECT_EQ(table.Lookup("ab"), 0x251);
    EXPECT_EQ(table.Lookup("AB"), 0x251);
    const int other = table.Lookup("derived_from");
    EXPECT_EQ(table.Lookup("DERIVED_FROM"), other);
    EXPECT_NE(other, 0x251);
}

TEST(XmlNameTable, LongNamesStayDistinct)
{
    XmlNameTable table;
    const std::string stem(70, 'a');
    // Looked up before the other name, so it takes the first place in the shared bucket. The names
    // differ only in character 71, which the hash does not tell apart, so the table has to compare
    // whole names.
    const int x = table.Lookup((stem + "x").c_str());
    const int y = table.Lookup((stem + "y").c_str());
    EXPECT_EQ(XmlNameTable::Bucket((stem + "x").c_str()), XmlNameTable::Bucket((stem + "y").c_str()));
    EXPECT_NE(x, y);
    EXPECT_EQ(y >> 10, 1); // second in its chain
    // The upper-case spelling finds the first entry and does not add a third.
    EXPECT_EQ(table.Lookup((stem + "X").c_str()), x);
}

struct RuleCase {
    const char *attributes;
    const char *error; // null: no error
};

TEST(XmlBaseParse, CopyRuleErrorsHaveTheirTexts)
{
    // The masked rule accepts 1, 2 and 4 only: 3 has no bit in its mask, and 40 lies beyond a
    // 32-bit mask.
    const RuleCase cases[] = {
        {"masked=\"3\"", "Invalid value for attr: 3"},
        {"masked=\"40\"", "Invalid value for attr: 40"},
        {"bits=\"5\"", "Invalid bit attr value: must be [0] or [2:1] form: 5"},
        {"bits=\"[2:]\"", "Invalid bit attr value: must be [0] or [2:1] form: [2:]"},
        {"flag=\"yes\"", "Invalid true/false value for attr: yes."},
        {"format=\"octal\"", "Invalid format value. Must be one of hex,hex0x,decimal,binary,enum: octal"},
        {"enum=\"colour\"", "Unknown enum name - not built-in or defined locally: colour"},
        {"constant=\"medium\"", "Unknown enum constant, not found in predefined list: medium"},
        {"text=\"a\"", "Missing required attr for element: 'required'"},
    };
    ScratchDir dir;
    for (const RuleCase &c : cases) {
        TestReader reader;
        // The required field is null in every case, yet a bad value is what gets reported, because
        // the first error is kept. Only the last case, whose value is fine, reports the missing
        // attribute.
        reader.require_text = true;
        const std::string path = dir.Write("rules.xml", item_doc(c.attributes));
        EXPECT_FALSE(reader.XmlInitParser(path.c_str())) << c.attributes;
        EXPECT_EQ(reader.ErrorText(), c.error) << c.attributes;
        EXPECT_EQ(reader.ErrorLine(), 2) << c.attributes;
    }
}

// Attribute names, format names, enum names and true are all given in mixed case on purpose.
// Numbers come in hex, binary and decimal, and the list mixes commas and blanks as separators.
TEST(XmlBaseParse, CopyRulesStoreEachKind)
{
    ScratchDir dir;
    TestReader reader;
    const std::string path = dir.Write(
        "rules.xml", item_doc("TEXT=\"name\" Ignored=\"x\" inplace=\"abcdefghij\" u8=\"0x1F\" masked=\"2\" "
                              "bits=\"[1:2]\" flag=\"TRUE\" u32=\"0b101\" list=\"1, 2 0x3\" format=\"HEX0X\" "
                              "enum=\"MODE\" constant=\"Fast\""));
    ASSERT_TRUE(reader.XmlInitParser(path.c_str())) << reader.ErrorText();
    EXPECT_FALSE(reader.HasWarning()) << reader.WarningText();
    ASSERT_EQ(reader.items.size(), 1u);
    const chiptest::Item &i = reader.items[0];
    EXPECT_STREQ(i.text, "name");
    // The field has 8 bytes, so ten letters are cut to seven plus the terminator, and no warning
    // is given.
    EXPECT_STREQ(i.in_place, "abcdefg");
    EXPECT_EQ(i.u8, 0x1F);
    EXPECT_EQ(i.masked, 2);
    EXPECT_EQ(i.bits[0], 1);
    EXPECT_EQ(i.bits[1], 2);
    EXPECT_EQ(i.flag, 1);
    EXPECT_EQ(i.u32, 5u);
    EXPECT_EQ(i.list[0], 1u);
    EXPECT_EQ(i.list[1], 2u);
    EXPECT_EQ(i.list[2], 3u);
    // Formats are numbered in the order hex, hex0x, decimal, binary, enum, starting at 0.
    EXPECT_EQ(i.format, 1u);
    EXPECT_EQ(i.enum_position, 0u);
    // Written by the enum rule along with the position: 4 is the enum format. Position 0 is the
    // first enumeration the reader added.
    EXPECT_EQ(i.format_before_enum, 4u);
    // The constant's value is stored, not its place in the list, which would be 1.
    EXPECT_EQ(i.constant, 7u);
}

TEST(XmlBaseParse, DefaultsApplyWhereAttributesAreMissing)
{
    ScratchDir dir;
    TestReader reader;
    const std::string path = dir.Write("d.xml", item_doc("bits=\"[5]\" u32=\"010\""));
    ASSERT_TRUE(reader.XmlInitParser(path.c_str()));
    const chiptest::Item &i = reader.items[0];
    // This default and the next come from the last column of the rule table.
    EXPECT_EQ(i.u8, 9);
    EXPECT_EQ(i.masked, 4);
    EXPECT_EQ(i.bits[0], 5);
    // A single bit number fills both ends of the range.
    EXPECT_EQ(i.bits[1], 5);
    EXPECT_EQ(i.u32, 8u); // leading 0: octal
}

// The list holds three values and five are given: the first three are kept and the rest dropped.
// The unknown attributes that follow do not replace the first warning.
TEST(XmlBaseParse, UnknownAttributeAndLongListWarnFirstOnly)
{
    ScratchDir dir;
    TestReader reader;
    const std::string path = dir.Write(
        "w.xml", item_doc("list=\"1,2,3,4,5\" surplus_attribute_with_a_long_name=\"1\" other=\"2\""));
    ASSERT_TRUE(reader.XmlInitParser(path.c_str()));
    EXPECT_TRUE(reader.HasWarning());
    EXPECT_STREQ(reader.WarningText(), "Too many values for attr list");
    EXPECT_EQ(reader.items[0].list[2], 3u);

    const std::string unknown = dir.Write("u.xml", item_doc("surplus_attribute_with_a_long_name=\"1\" other=\"2\""));
    // The same reader parses again, and the new text shows that the earlier warning did not carry
    // over.
    ASSERT_TRUE(reader.XmlInitParser(unknown.c_str()));
    EXPECT_STREQ(reader.WarningText(), "Unknown attribute surplus_attribut"); // cut to 34 characters
}

TEST(XmlBaseParse, ElementNameAndNestingErrors)
{
    ScratchDir dir;
    // In the last two cases the names are known but the place is wrong: item needs root as its
    // parent, and root may stand only at the top.
    struct Case {
        const char *doc;
        const char *error;
    } cases[] = {
        {"<root><bogus/></root>", "Invalid top level element name 'bogus' - not known."},
        {"<item/>", "Element enclosed in invalid element nesting: 'item'."},
        {"<root><root/></root>", "Element enclosed in invalid element nesting: 'root'."},
    };
    for (const Case &c : cases) {
        TestReader reader;
        const std::string path = dir.Write("e.xml", c.doc);
        EXPECT_FALSE(reader.XmlInitParser(path.c_str()));
        EXPECT_EQ(reader.ErrorText(), c.error);
        EXPECT_EQ(reader.ErrorLine(), 1);
    }
    TestReader reader;
    const std::string path = dir.Write("ok.xml", "<ROOT><Item text=\"a\"/></ROOT>");
    // The direct call below needs a reader without an error, as an earlier one would be kept in
    // place of the new text.
    EXPECT_TRUE(reader.XmlInitParser(path.c_str())) << reader.ErrorText();
    // End tags must name the current element.
    EXPECT_EQ(reader.XLookupElementByName("item", TestReader::el_names, 1, nullptr), -1);
    EXPECT_EQ(reader.ErrorText(), "Not ending same type as nested within: 'item'.");
}

TEST(XmlBaseParse, FileAndParserErrors)
{
    TestReader reader;
    EXPECT_FALSE(reader.XmlInitParser("/nonexistent/part.xml"));
    // No line applies when the file could not be opened, so the number is -1.
    EXPECT_EQ(reader.ErrorLine(), -1);
    EXPECT_EQ(reader.ErrorText(), "Cannot open XML file for reading.");
    // Starting another parse replaces the earlier error, and the text follows the file's
    // extension. Feeding text, as done next, leaves the error in place.
    EXPECT_FALSE(reader.XmlInitParser("/nonexistent/part.XME"));
    EXPECT_EQ(reader.ErrorText(), "Cannot open XME file for reading.");
    EXPECT_FALSE(reader.XmlFeedParser("<root/>", 7));
    EXPECT_EQ(reader.ErrorLine(), -1);
    EXPECT_EQ(reader.ErrorText(), "Cannot open XME file for reading."); // first error kept

    // Needs a new reader, because the other one would go on reporting its earlier error.
    TestReader fresh;
    EXPECT_FALSE(fresh.XmlFeedParser("<root/>", 7));
    EXPECT_EQ(fresh.ErrorText(), "Parser not initialized.");
    EXPECT_TRUE(fresh.XmlInitParser(nullptr)); // set-up only

    ScratchDir dir;
    const std::string bad = dir.Write("bad.xml", "<root>\n<item text=\"a\">\n</root>\n");
    EXPECT_FALSE(fresh.XmlInitParser(bad.c_str()));
    EXPECT_EQ(fresh.ErrorLine(), 3);
    EXPECT_EQ(fresh.ErrorText(), "mismatched tag");
}

// The root element is never closed. The items read so far stay, and only the warning tells this
// apart from a complete file.
TEST(XmlBaseParse, FileEndingInsideAnElementIsAcceptedWithAWarning)
{
    ScratchDir dir;
    TestReader reader;
    const std::string path = dir.Write("open.xml", "<root>\n<item text=\"a\"/>\n");
    EXPECT_TRUE(reader.XmlInitParser(path.c_str()));
    EXPECT_EQ(reader.Texts(), "a,");
    EXPECT_TRUE(reader.HasWarning());
    EXPECT_STREQ(reader.WarningText(), "File ends inside an element");
}

TEST(XmlBaseParse, IncludesAreSplicedIntoTheParse)
{
    ScratchDir dir;
    dir.Mkdir("sub");
    // An XML declaration is legal only at the very start of a document, so it has to be dropped
    // before the part is spliced in after item a.
    dir.Write("sub/part.xml", "<?xml version=\"1.0\"?>\n  <?other pi?>\n<item text=\"b\"/>\n");
    // Relative paths start at the main file's directory. A file: prefix is accepted in either
    // case, and a leading question mark makes the include optional, so a missing file is skipped.
    // The href without quotes is not well-formed XML, so the include must be handled before the
    // XML parser sees it.
    struct Case {
        std::string href;
        const char *texts;
    } cases[] = {
        {"href=\"sub/part.xml\"", "a,b,c,"},
        {"HREF=\"sub/part.xml\"", "a,b,c,"},
        {"href=sub/part.xml", "a,b,c,"},
        {"href=\"file:" + dir.path() + "/sub/part.xml\"", "a,b,c,"},
        {"href=\"FILE:" + dir.path() + "/sub/part.xml\"", "a,b,c,"},
        {"href=\"" + dir.path() + "/sub/part.xml\"", "a,b,c,"},
        {"href=\"?sub/part.xml\"", "a,b,c,"},
        {"href=\"?sub/missing.xml\"", "a,c,"},
    };
    for (const Case &c : cases) {
        TestReader reader;
        const std::string main = dir.Write("main.xml", "<root><item text=\"a\"/>\n<xi:include " + c.href +
                                                           " />\n<item text=\"c\"/></root>\n");
        EXPECT_TRUE(reader.XmlInitParser(main.c_str())) << c.href << ": " << reader.ErrorText();
        EXPECT_EQ(reader.Texts(), c.texts) << c.href;
    }
}

TEST(XmlBaseParse, IncludeErrors)
{
    ScratchDir dir;
    // The inner include names a file that does not exist, yet the error is about nesting: an
    // include within an include is refused before the file is opened.
    const std::string inner = dir.Write("inner.xml", "<item text=\"b\"/><xi:include href=\"x.xml\"/>");
    struct Case {
        const char *element;
        std::string error;
    } cases[] = {
        {"<xi:include href=\"missing.xml\"/>", "Cannot open Xinclude file " + dir.path() + "/missing.xml"},
        {"<xi:include parse=\"xml\"/>", "Missing href in Xinclude"},
        {"<xi:include href=\"?file:missing.xml\"/>", "(none)"},
        {"<xi:include href=\"inner.xml\"/>", "Attempt to Xinclude within Xinclude " + inner + "."},
    };
    for (const Case &c : cases) {
        TestReader reader;
        const std::string main = dir.Write("main.xml", std::string("<root>") + c.element + "</root>");
        const bool ok = reader.XmlInitParser(main.c_str());
        // A successful parse is shown as (none), which is what the optional missing file must
        // give.
        EXPECT_EQ(ok ? std::string("(none)") : reader.ErrorText(), c.error) << c.element;
    }
}

// Pads the main file with a comment so that the include element starts at
// the given offset.
std::string padded_main(std::size_t include_at, const std::string &include)
{
    std::string head = "<root><item text=\"a\"/><!--";
    const std::string close = "-->";
    // The offset must be at least 29, the length of the head (26) and the close (3); a smaller one
    // would wrap around in this unsigned subtraction. For 45 it gives 16 filler characters.
    head += std::string(include_at - head.size() - close.size(), 'x') + close;
    return head + include + "<item text=\"c\"/></root>";
}

TEST(XmlBaseParse, IncludeStraddlingTwoChunksIsRecognised)
{
    ScratchDir dir;
    dir.Write("part.xml", "<item text=\"b\"/>");
    const std::string include = "<xi:include href=\"part.xml\"/>";
    // This many characters of the include fall before the chunk boundary: 1 leaves just the
    // opening bracket, 11 ends right after the element name, 12 takes in the blank and 20 splits
    // the file name.
    for (std::size_t back : {1u, 5u, 11u, 12u, 20u}) {
        TestReader reader;
        const std::string main = dir.Write("main.xml", padded_main(XML_BaseParse::kChunkSize - back, include));
        EXPECT_TRUE(reader.XmlInitParser(main.c_str())) << back << ": " << reader.ErrorText();
        EXPECT_EQ(reader.Texts(), "a,b,c,") << back;
    }
}

TEST(XmlBaseParse, EncipheredFilesReadLikeTheirPlainTwins)
{
    ScratchDir dir;
    const std::string part_text = "<?xml version=\"1.0\"?>\n<item text=\"b\"/><item text=\"b2\"/>";
    // Offset 45 is not a multiple of 8, so that include starts inside a cipher block.
    struct Case {
        std::size_t include_at; // 0: no include
        const char *texts;
    } cases[] = {
        {0, "a,c,"},
        {45, "a,b,b2,c,"},                               // include mid-block
        {XML_BaseParse::kChunkSize - 7, "a,b,b2,c,"},    // straddling the first chunk
        {XML_BaseParse::kChunkSize + 1003, "a,b,b2,c,"}, // in the second chunk
    };
    for (const Case &c : cases) {
        std::string part_plain, main_plain;
        // Returns the enciphered text and stores its plain twin through the pointer, so both files
        // hold the same content.
        const std::string part_cipher = chiptest::EncipherXme(part_text, &part_plain);
        // Makes sure the part ends in an incomplete 8-byte block; the next test covers a file of
        // whole blocks.
        ASSERT_NE(part_cipher.size() % 8, 0u);
        dir.Write("part.xme", part_cipher);
        dir.Write("part.xml", part_plain);
        for (const char *ext : {"xme", "xml"}) {
            const std::string include = std::string("<xi:include href=\"part.") + ext + "\"/>";
            const std::string text = c.include_at == 0 ? "<root><item text=\"a\"/><item text=\"c\"/></root>"
                                                       : padded_main(c.include_at, include);
            // Must run for the plain file too, since it is what fills main_plain for this text.
            const std::string cipher = chiptest::EncipherXme(text, &main_plain);
            const std::string main = dir.Write(std::string("main.") + ext, ext[2] == 'e' ? cipher : main_plain);
            TestReader reader;
            EXPECT_TRUE(reader.XmlInitParser(main.c_str())) << ext << " " << c.include_at << ": " << reader.ErrorText();
            EXPECT_EQ(reader.Texts(), c.texts) << ext << " " << c.include_at;
            // A lost end of file would still parse, with only a warning, so the item texts alone
            // would not reveal it.
            EXPECT_FALSE(reader.HasWarning()) << reader.WarningText();
        }
    }
}

TEST(XmlBaseParse, WholeBlockEncipheredFileReads)
{
    ScratchDir dir;
    std::string text = "<root><item text=\"a\"/></root>";
    // The document has 29 characters, so three blanks bring it to 32. Blanks after the root
    // element are legal XML.
    while (text.size() % 8 != 0)
        text += ' ';
    // The upper-case extension must select deciphering as well.
    const std::string path = dir.Write("w.XME", chiptest::EncipherXme(text));
    TestReader reader;
    EXPECT_TRUE(reader.XmlInitParser(path.c_str())) << reader.ErrorText();
    EXPECT_EQ(reader.Texts(), "a,");
}

TEST(XmlBaseParse, FindPathPrefersTheVariablesThenTheProgramDirectory)
{
    setenv("CHIPTEST_PATH_A", "c:\\parts\\x", 1);
    unsetenv("CHIPTEST_PATH_B");
    // The first variable is unset, so the second one counts. Its backslashes become slashes and
    // the drive letter is made upper case.
    char *p = XML_BaseParse::XmlFindPath("CHIPTEST_PATH_B", "CHIPTEST_PATH_A", false);
    EXPECT_STREQ(p, "C:/parts/x");
    // Each call returns a heap string that the caller frees.
    std::free(p);
    setenv("CHIPTEST_PATH_B", "/abs/dir", 1);
    // Both variables are set now, and the first one wins.
    p = XML_BaseParse::XmlFindPath("CHIPTEST_PATH_B", "CHIPTEST_PATH_A", false);
    EXPECT_STREQ(p, "/abs/dir");
    std::free(p);
    unsetenv("CHIPTEST_PATH_A");
    unsetenv("CHIPTEST_PATH_B");
    // With neither variable to use, true asks for the directory of the test program, as an
    // absolute path.
    p = XML_BaseParse::XmlFindPath("CHIPTEST_PATH_A", nullptr, true);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[0], '/');
    EXPECT_EQ(std::string(p).find("tests/gdbserver/chip") != std::string::npos, true) << p;
    std::free(p);
    // With no names and false, the result is the current working directory.
    p = XML_BaseParse::XmlFindPath(nullptr, nullptr, false);
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    EXPECT_STREQ(p, cwd);
    std::free(p);
}

} // namespace
