/*
 * Loads probe tables from small CSV files and checks the rows field by field, together with the
 * error text collected on the way. The fixture writes the text into a temporary folder, loads it
 * and builds the message expected for a bad field. A bad line costs only itself, and the loader
 * goes on with the next one. Bad interface and release numbers are reported by name, while the bad
 * fields tested before them drop the line silently.
 */
#include "probeserver/common/probe_table.h"

#include "server_process.h"

#include <gtest/gtest.h>

using quiver::probes::loadProbeTable;
using quiver::probes::ProbeTable;

namespace {

class ProbeTableTest : public ::testing::Test
{
protected:
    ProbeTable load(const std::string &text)
    {
        folder_.write("probetable.csv", text);
        return loadProbeTable(file(), errors_);
    }
    std::filesystem::path file() const { return folder_.path() / "probetable.csv"; }
    // The line number starts at 1 and includes comment lines.
    std::string badField(int line, const char *field) const
    {
        return "Ws: quiver API - Syntax error reading line " + std::to_string(line) + " of probe table " +
               file().string() + " - first bad field was for " + field + "\n";
    }

    quiver::test::TempFolder folder_;
    std::string errors_;
};

TEST_F(ProbeTableTest, MissingFileHasNoRows)
{
    EXPECT_TRUE(loadProbeTable(folder_.path() / "none.csv", errors_).rows.empty());
    EXPECT_EQ(errors_, "");
}

TEST_F(ProbeTableTest, ReadsEveryFieldWithBasePrefixesAndQuotes)
{
    const ProbeTable table = load("  // VID, PID, ...\n"
                                  "0x0D28, 0x0204, 64, 1, 0, 1, 0, 1, \" CMSIS-DAP \", 0xFF00, -1, 0xFFFF\n"
                                  "\n"
                                  "\"0x1FC9\",010,1024,0,1,0,1,0,CMSIS-DAP#WINUSB,0,3,0x100\r\n"
                                  "0x0403, 0x6010, 64, 1, 1, 0, 0, 0, , 0, 0xFFFFFFFF, 65535\n");
    // The comment and the empty line give no row. A wrong count has to stop the test, as the rows
    // are indexed below without a check.
    ASSERT_EQ(table.rows.size(), 3u);
    EXPECT_EQ(errors_, "");

    const auto &first = table.rows[0];
    EXPECT_EQ(first.vendorId, 0x0D28);
    EXPECT_EQ(first.productId, 0x0204);
    EXPECT_EQ(first.packetSize, 64);
    EXPECT_EQ(first.hasSwd, 1);
    EXPECT_EQ(first.hasJtag, 0);
    EXPECT_EQ(first.hasSwv, 1);
    EXPECT_EQ(first.hasEtm, 0);
    EXPECT_EQ(first.hasBootCtrl, 1);
    // The blanks inside the quotes are trimmed away along with the quotes.
    EXPECT_EQ(first.type, u"CMSIS-DAP");
    EXPECT_EQ(first.usagePage, 0xFF00);
    EXPECT_TRUE(first.anyInterface()); // -1
    EXPECT_TRUE(first.anyRelease());   // 0xFFFF

    const auto &second = table.rows[1];
    EXPECT_EQ(second.vendorId, 0x1FC9);
    EXPECT_EQ(second.productId, 8); // octal
    EXPECT_EQ(second.packetSize, 1024);
    EXPECT_EQ(second.type, u"CMSIS-DAP#WINUSB");
    EXPECT_EQ(second.interfaceNumber, 3u);
    // The carriage return directly after 0x100 does not spoil the last field.
    EXPECT_EQ(second.releaseNumber, 0x100);

    EXPECT_EQ(table.rows[2].type, u""); // an empty type text is no bad field
    // 0xFFFFFFFF is -1 as an unsigned 32-bit number and 65535 is 0xFFFF, so both wildcards can be
    // written either way.
    EXPECT_TRUE(table.rows[2].anyInterface());
    EXPECT_TRUE(table.rows[2].anyRelease());
}

struct BadLine {
    const char *line;
    const char *reportedField; // nullptr: dropped without a message
};

class ProbeTableBadLineTest : public ProbeTableTest, public ::testing::WithParamInterface<BadLine>
{
};

TEST_P(ProbeTableBadLineTest, LineIsNotStored)
{
    const ProbeTable table = load(std::string("// header\n") + GetParam().line + "\n" +
                                  "0x1209, 0xDA42, 64, 1, 1, 1, 0, 0, CMSIS-DAP, 0xFF00, -1, 0xFFFF\n");
    ASSERT_EQ(table.rows.size(), 1u);
    EXPECT_EQ(table.rows[0].vendorId, 0x1209); // the good line after it is whole
    EXPECT_EQ(errors_, GetParam().reportedField ? badField(2, GetParam().reportedField) : "");
}

// In 1x a number is followed by a stray character, and the whole field is refused. An empty
// interface or release number is bad too, unlike an empty type, which is stored as it is.
INSTANTIATE_TEST_SUITE_P(
    Fields, ProbeTableBadLineTest,
    ::testing::Values(BadLine{"0x0D28, 0x0204, 64, 1, 1, 0, 0, 0, HID, 0xFF00, -1, rel", "Release Number"},
                      BadLine{"0x0D28, 0x0204, 64, 1, 1, 0, 0, 0, HID, 0xFF00, 1x, 1", "Interface Number"},
                      BadLine{"0x0D28, 0x0204, 64, 1, 1, 0, 0, 0, HID, 0xFF00, , 1", "Interface Number"},
                      BadLine{"0x0D28, 0x0204, 64, 1, 1, 0, 0, 0, HID, 0xFF00, -1,", "Release Number"},
                      BadLine{"0x0D28, pid, 64, 1, 1, 0, 0, 0, HID, 0xFF00, -1, 1", nullptr},
                      BadLine{"0x0D28, 0x0204, 64, 1, 1, 0, 0, 0, HID, page, -1, 1", nullptr},
                      BadLine{"0xZZ, 0x0204, 64, 1, 1, 0, 0, 0, HID, 0, -1, 1", nullptr}));

// A short line stands alone: it must not take the fields of the line after it.
TEST_F(ProbeTableTest, ShortLineDoesNotBorrowTheNextLine)
{
    // The first line has 10 of the 12 fields. A reader that ran on past its end would take 0x1209
    // as the interface number and lose the good row.
    const ProbeTable table = load("0x0D28, 0x0204, 64, 1, 1, 0, 0, 0, HID, 0xFF00\n"
                                  "0x1209, 0xDA42, 64, 1, 1, 1, 0, 0, CMSIS-DAP, 0xFF00, -1, 0xFFFF\n");
    ASSERT_EQ(table.rows.size(), 1u);
    EXPECT_EQ(table.rows[0].vendorId, 0x1209);
    EXPECT_EQ(table.rows[0].type, u"CMSIS-DAP");
    EXPECT_EQ(errors_, badField(1, "Interface Number"));
}

TEST_F(ProbeTableTest, LineNumbersCountCommentLines)
{
    load("// one\n// two\n   // three\n0x0D28, 0x0204, 64, 1, 1, 0, 0, 0, HID, 0xFF00, -1, 0x1G\n");
    EXPECT_EQ(errors_, badField(4, "Release Number"));
}

} // namespace
