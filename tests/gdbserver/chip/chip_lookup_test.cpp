/*
 * Runs the chip lookup functions against XML files written into a scratch directory and checks the
 * returned file names together with the messages sent. A typical test writes its files, lists
 * directories with AddDir in search order, calls XmlFindLookupFile or XmlResolveChip, and then
 * reads messages_, where the sink has stored text and level in order of arrival. XmlResolveChip is
 * tried both with a lookup file and with an empty file name, which makes it scan the listed
 * directories for part files. The last tests turn to XmlReadPartInfo, including the case without a
 * callback.
 */
#include "gdbserver/target/chip/chip_lookup.h"

#include "gdbserver/common/dir_path.h"
#include "gdbserver/target/chip/xml_info_list_parse.h"
#include "tests/gdbserver/chip/chip_test_files.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using chiptest::RecordedMessages;
using chiptest::ScratchDir;

// The entries are laid out so that a wrong choice shows in the file name. Vendor Other comes first
// with a PART1 and a default of its own, PART1 appears twice under Torvane, and PART2 is a default
// without a file. The boards use a lower-case vendor and the name part3, so matching them needs a
// comparison that ignores case.
const char kDirectory[] = R"(<?xml version="1.0"?>
<directory>
  <chips vendor="Other">
    <chip name="PART1" xml_file="other_part1.xml" default="true"/>
  </chips>
  <chips vendor="Torvane">
    <chip name="PART1" xml_file="old_part1.xml"/>
    <chip name="PART1" xml_file="part1.xml"/>
    <chip name="PART2" default="TRUE"/>
    <chip name="PART3" xml_file="part3.xml" default="True"/>
    <chip name="PART4" xml_file="part4.xml" default="true"/>
  </chips>
  <boards vendor="torvane">
    <board name="BOARD9" xml_file="board9.xml" chip="PART1"/>
    <board name="part3" xml_file="board_part3.xml"/>
  </boards>
</directory>
)";

class ChipLookup : public ::testing::Test
{
protected:
    ChipLookup() : dirs_('/', ';', 16) {}
    void AddDir(const std::string &dir)
    {
        // Add gets a pointer into the stored copy, not into the argument, which may be a temporary
        // such as b + "/". The pointer therefore stays good after AddDir returns, whether or not
        // dirs_ copies the text.
        kept_.push_back(dir);
        dirs_.Add(kept_.back().c_str());
    }
    ScratchDir scratch_;
    DirPath_Impl dirs_;
    std::vector<std::string> kept_ = std::vector<std::string>();
    RecordedMessages messages_;

public:
    // Growing the vector would move its strings, and a short string held inside its object would
    // then change address, leaving the pointers given to dirs_ stale. Eight reserved slots prevent
    // that; a test that adds more directories needs a larger reserve.
    void SetUp() override { kept_.reserve(8); }
};

// The three directories are on the path in every call, so the chip and vendor names pick the
// route. PART1 has a file of its own name, PART2 has none and falls back to the Torvane directory
// file, and with no chip and an unknown vendor the generic file is what remains.
TEST_F(ChipLookup, EachLookupFileIsFoundByItsRoute)
{
    const std::string own = scratch_.Write("PART1.xml", kDirectory);
    const std::string vendor_dir = scratch_.Mkdir("vendor");
    const std::string vendor = scratch_.Write("vendor/Torvane_directory.xml", kDirectory);
    const std::string generic_dir = scratch_.Mkdir("generic");
    const std::string generic = scratch_.Write("generic/vyr_directory.xml", kDirectory);
    AddDir(scratch_.path());
    AddDir(vendor_dir);
    AddDir(generic_dir);

    EXPECT_EQ(gdbstub::XmlFindLookupFile(dirs_, "PART1", "Torvane", messages_.sink()), own);
    EXPECT_EQ(gdbstub::XmlFindLookupFile(dirs_, "PART2", "Torvane", messages_.sink()), vendor);
    EXPECT_EQ(gdbstub::XmlFindLookupFile(dirs_, nullptr, "Nobody", messages_.sink()), generic);
    // ASSERT ends the test on a wrong count, because the lines below index the vector.
    ASSERT_EQ(messages_.lines.size(), 3u);
    EXPECT_EQ(messages_.lines[0].first, "Found chip XML file in " + own);
    EXPECT_EQ(messages_.lines[1].first, "Found vendor directory XML file in " + vendor);
    EXPECT_EQ(messages_.lines[2].first, "Found generic directory XML file in " + generic);
    for (const auto &line : messages_.lines)
        EXPECT_EQ(line.second, 1);
}

TEST_F(ChipLookup, NothingFoundGivesAnEmptyNameAndAnEmptyPathGetsTheCurrentDirectory)
{
    EXPECT_TRUE(dirs_.IsEmpty());
    EXPECT_EQ(gdbstub::XmlFindLookupFile(dirs_, "NOPE", "Nobody-at-all", messages_.sink()), "");
    // The one entry was added by the lookup itself, so a search changes an empty path object that
    // the caller passes in. The search then covers the working directory, and the test relies on
    // no matching lookup file lying there.
    EXPECT_EQ(dirs_.count(), 1);
    EXPECT_TRUE(messages_.lines.empty());
}

TEST_F(ChipLookup, ChipsResolveBoardsFirstThenChipsLaterEntriesFirst)
{
    const std::string file = scratch_.Write("Torvane_directory.xml", kDirectory);
    AddDir(scratch_.path());
    struct Case {
        const char *chip;
        const char *part_file;
    } cases[] = {
        {"part1", "part1.xml"},       // the later of two entries
        {"BOARD9", "board9.xml"},     // boards are searched too
        {"PART3", "board_part3.xml"}, // and before the chips
        {"PART7", ""},
    };
    for (const Case &c : cases) {
        std::string chip = c.chip;
        // TORVANE has to match the chips of Torvane and the boards of torvane alike. For PART3 the
        // board entry part3 wins with board_part3.xml, although the chip PART3 has the exact
        // spelling and its own file.
        EXPECT_EQ(gdbstub::XmlResolveChip(dirs_, file, "TORVANE", chip, messages_.sink()), c.part_file) << c.chip;
        // A name that was given stays as written: part1 is not replaced by the PART1 of the file.
        EXPECT_EQ(chip, c.chip);
    }
    EXPECT_TRUE(messages_.lines.empty()) << messages_.All();
}

TEST_F(ChipLookup, WithoutAChipNameTheDefaultChipIsTaken)
{
    const std::string file = scratch_.Write("Torvane_directory.xml", kDirectory);
    AddDir(scratch_.path());
    // An empty name asks for the default chip, and the call writes the name it chose back into
    // this string.
    std::string chip;
    // Newest first: PART4, then PART3; PART2 has no file and is passed over.
    EXPECT_EQ(gdbstub::XmlResolveChip(dirs_, file, "Torvane", chip, messages_.sink()), "part4.xml");
    EXPECT_EQ(chip, "PART4");
}

TEST_F(ChipLookup, NoDefaultChipIsReported)
{
    // Neither entry counts as a default: A lacks the attribute and B says false. The lookup must
    // not settle for the first or last chip instead.
    const std::string file = scratch_.Write(
        "d.xml", "<directory><chips vendor=\"V\"><chip name=\"A\" xml_file=\"a.xml\"/>"
                 "<chip name=\"B\" default=\"false\" xml_file=\"b.xml\"/></chips></directory>");
    std::string chip;
    EXPECT_EQ(gdbstub::XmlResolveChip(dirs_, file, "V", chip, messages_.sink()), "");
    EXPECT_EQ(chip, "");
    ASSERT_EQ(messages_.lines.size(), 2u) << messages_.All();
    EXPECT_EQ(messages_.lines[0], std::make_pair("Cannot find 'default chip' in " + file, 0));
    EXPECT_EQ(messages_.lines[1], std::make_pair(std::string("Will try to auto-detect chip."), 0));
}

TEST_F(ChipLookup, LookupFileThatIsNoDescriptionOrMissingGivesNothing)
{
    // The contents are the same directory text that resolves PART1 elsewhere, so the refusal comes
    // from the .txt name. Both this case and the missing file stay silent.
    const std::string other = scratch_.Write("d.txt", kDirectory);
    std::string chip = "PART1";
    EXPECT_EQ(gdbstub::XmlResolveChip(dirs_, other, "Torvane", chip, messages_.sink()), "");
    EXPECT_EQ(gdbstub::XmlResolveChip(dirs_, scratch_.path() + "/gone.xml", "Torvane", chip, messages_.sink()), "");
    EXPECT_TRUE(messages_.lines.empty());
}

TEST_F(ChipLookup, BrokenLookupFileIsReportedWithItsLine)
{
    const std::string file = scratch_.Write("d.xml", "<directory>\n<chips vendor=\"V\">\n<cpu/>\n</chips></directory>");
    const std::string warn = scratch_.Write("w.xml",
                                            "<directory><chips vendor=\"V\"><chip name=\"A\" xml_file=\"a.xml\" "
                                            "colour=\"red\"/></chips></directory>");
    std::string chip = "A";
    EXPECT_EQ(gdbstub::XmlResolveChip(dirs_, file, "V", chip, messages_.sink()), "");
    EXPECT_EQ(gdbstub::XmlResolveChip(dirs_, warn, "V", chip, messages_.sink()), "a.xml");
    ASSERT_EQ(messages_.lines.size(), 2u);
    EXPECT_EQ(messages_.lines[0].first,
              "XML Error in lookup file " + file + " on line 3: Invalid top level element name 'cpu' - not known.");
    EXPECT_EQ(messages_.lines[1].first, "XML Warning in " + warn + ": Unknown attribute colour");
}

TEST_F(ChipLookup, DirectoryScanFindsPartFiles)
{
    const std::string a = scratch_.Mkdir("a");
    // The brackets are wildcard characters in a glob pattern. A scan that used the directory name
    // unescaped as a pattern would look for b1 and miss this directory.
    const std::string b = scratch_.Mkdir("b[1]");
    scratch_.Mkdir("a/x_dir_part_dir.xml"); // a directory: skipped
    scratch_.Write("a/one_dir_part.xml",
                   "<directory><chips vendor=\"V\"><chip name=\"A\" xml_file=\"a.xml\"/></chips></directory>");
    const std::string two = scratch_.Write(
        "b[1]/two_dir_part.xml",
        "<directory><boards vendor=\"V\"><board name=\"B\" xml_file=\"b.xml\"/></boards></directory>");
    AddDir(a); // no trailing separator
    // One directory is given without a trailing separator and one with it. The reported path must
    // equal two, which has a single slash at the join.
    AddDir(b + "/");
    // B is listed only in the second directory, so the scan has to read the file in a, find no
    // match and go on without a message about it.
    std::string chip = "B";
    EXPECT_EQ(gdbstub::XmlResolveChip(dirs_, "", "V", chip, messages_.sink()), "b.xml");
    ASSERT_EQ(messages_.lines.size(), 2u) << messages_.All();
    EXPECT_EQ(messages_.lines[0], std::make_pair(std::string("no XML file prefix to search given"), 0));
    EXPECT_EQ(messages_.lines[1], std::make_pair("Found part description in XML file " + two, 1));

    messages_.lines.clear();
    // Without a chip name the scan does not look for a default. It gives up at the first part
    // file, so the message names directory a and the count stays at two.
    chip.clear();
    EXPECT_EQ(gdbstub::XmlResolveChip(dirs_, "", "V", chip, messages_.sink()), "");
    ASSERT_EQ(messages_.lines.size(), 2u);
    EXPECT_EQ(messages_.lines[1].first, "XML parsing - no platform (-p) to lookup in " + a);
}

TEST_F(ChipLookup, DirectoryScanStopsAtABrokenFile)
{
    const std::string a = scratch_.Mkdir("a");
    scratch_.Write("a/one_dir_part.xml", "<directory><chips vendor=\"V\"><chip name=\"Q\" xml_file=\"q.xml\">");
    scratch_.Write("a/two_dir_part.xml",
                   "<directory><chips vendor=\"V\"><chip name=\"A\" xml_file=\"a.xml\"/></chips></directory>");
    // Both this file and two_dir_part.xml list chip A and sort after the broken one. The empty
    // result therefore shows that the scan ended there and did not merely skip a file.
    scratch_.Write("a/zz_dir_part.xml",
                   "<directory><chips vendor=\"V\"><chip name=\"A\" xml_file=\"a.xml\"/></chips></directory>");
    const std::string bad = scratch_.Write("a/three_dir_part.xml",
                                           "<directory><chips vendor=\"V\"><chip name=\"Z\" colour=\"x\"/>"
                                           "<oops/></chips></directory>");
    AddDir(a);
    std::string chip = "A";
    // Sorted: one (read, ends early, no match), then three (broken) ends the scan.
    EXPECT_EQ(gdbstub::XmlResolveChip(dirs_, "", "V", chip, messages_.sink()), "");
    ASSERT_EQ(messages_.lines.size(), 3u) << messages_.All();
    // The error is reported ahead of the warning, although the unknown attribute stands before the
    // unknown element in the file.
    EXPECT_EQ(messages_.lines[1].first,
              "XML Error in lookup file " + bad + " on line 1: Invalid top level element name 'oops' - not known.");
    EXPECT_EQ(messages_.lines[2].first, "XML Warning in " + bad + ": Unknown attribute colour");
}

TEST_F(ChipLookup, PartInformationFileMessages)
{
    AddDir(scratch_.path());
    // The same reader goes through the four calls, so each later failure is met by a reader that
    // has already been through the earlier ones.
    XML_InfoListParse reader("Torvane", "PART1", nullptr);
    EXPECT_FALSE(gdbstub::XmlReadPartInfo(dirs_, nullptr, reader, messages_.sink()));
    EXPECT_FALSE(gdbstub::XmlReadPartInfo(dirs_, "gone.xml", reader, messages_.sink()));
    const std::string broken = scratch_.Write("broken.xml",
                                              "<infoList vendor=\"Torvane\">\n<info name=\"PART1\">\n<cpu/>");
    EXPECT_FALSE(gdbstub::XmlReadPartInfo(dirs_, "broken.xml", reader, messages_.sink()));
    DirPath_Impl long_dirs('/', ';', 4);
    // The reported length of 1110 is 1100 for the directory, 1 for the separator, 8 for part.xml
    // and 1 more, as a terminating null needs. That is over the limit of 1024.
    const std::string long_dir(1100, 'd');
    long_dirs.Add(long_dir.c_str());
    EXPECT_FALSE(gdbstub::XmlReadPartInfo(long_dirs, "part.xml", reader, messages_.sink()));
    ASSERT_EQ(messages_.lines.size(), 4u);
    EXPECT_EQ(messages_.lines[0].first, "XML Error - no chip/processor XML file available.");
    EXPECT_EQ(messages_.lines[1].first, "XML Error - no chip/processor XML file 'gone.xml' on path.");
    EXPECT_EQ(messages_.lines[2].first, "XML Error in directory file " + broken +
                                            " on line 3: Invalid top level element name 'cpu' - not known.");
    EXPECT_EQ(
        messages_.lines[3].first,
        "XML Internal Error - no chip/processor XML file 'part.xml' on path name is too long (1110 > 1024 chars).");
    // Failures carry level 0, whereas the messages about a file that was found carry level 1.
    for (const auto &line : messages_.lines)
        EXPECT_EQ(line.second, 0);
}

TEST_F(ChipLookup, WithoutACallbackMessagesGoToStandardError)
{
    XML_InfoListParse reader("Torvane", "PART1", nullptr);
    ::testing::internal::CaptureStderr();
    // An empty sink has no callback. The standard error route adds the "Nx: " prefix and the
    // newline, which the recorded messages do not have.
    EXPECT_FALSE(gdbstub::XmlReadPartInfo(dirs_, nullptr, reader, ChipMessageSink{}));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Nx: XML Error - no chip/processor XML file available.\n");
}

} // namespace
