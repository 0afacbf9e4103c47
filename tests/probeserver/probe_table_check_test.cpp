/*
 * Counts the usable rows of a probe table file and checks the messages for lines that are dropped.
 * The fixture writes a small CSV file, and the tests compare the count and the collected error
 * text. Comment lines are neither rows nor errors.
 */
#include "probeserver/server/probe_table_check.h"

#include <gtest/gtest.h>

#include <fstream>

using quiver::server::countUsableProbeTableRows;

namespace {

class ProbeTableCheckTest : public ::testing::Test
{
protected:
    std::filesystem::path write(const std::string& text)
    {
        // The unnamed stream is closed at the end of this statement, so the text is in the file
        // before the path is returned.
        std::ofstream(file_) << text;
        return file_;
    }
    // remove() returns false for a file that doesn't exist, so the test that writes none can end
    // here as well.
    ~ProbeTableCheckTest() override { std::filesystem::remove(file_); }

    // The test's name is part of the file name, which keeps the tests of this class from sharing a
    // file.
    std::filesystem::path file_ =
        std::filesystem::temp_directory_path() /
        ("probetable-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
         ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".csv");
    std::string errors_;
};

TEST_F(ProbeTableCheckTest, MissingFileHasNoRows)
{
    EXPECT_EQ(countUsableProbeTableRows("/nonexistent/probetable.csv", errors_), 0u);
}

TEST_F(ProbeTableCheckTest, CommentsAreSkippedAndGoodLinesCount)
{
    const auto file = write("  // header\n"
                            "0x0D28, 0x0204, 64, 1, 1, 0, 0, 0, \"CMSIS-DAP\", 0xFF00, -1, 0xFFFF\n"
                            "\"0x1FC9\",0x0090,1024,1,0,1,0,1,CMSIS-DAP#WINUSB,0,0,0x100\r\n"
                            "0x0403, 0x6010, 64, 1, 1, 0, 0, 0, , 0, -1, 0xFFFF\n");
    EXPECT_EQ(countUsableProbeTableRows(file, errors_), 3u);
    EXPECT_EQ(errors_, "");
}

TEST_F(ProbeTableCheckTest, BadFieldsDropTheLineAndLateOnesAreReported)
{
    const auto file = write("// c\n"
                            "0x0D28, 0x0204, 64, 1, 1, 0, 0, 0, HID, 0xFF00, -1, rel\n"
                            "0x0D28, pid, 64, 1, 1, 0, 0, 0, HID, 0xFF00, -1, 1\n"
                            "0x0D28, 0x0204, 64, 1, 1, 0, 0, 0, HID, 0xFF00\n");
    EXPECT_EQ(countUsableProbeTableRows(file, errors_), 0u);
    EXPECT_EQ(errors_, "Ws: quiver API - Syntax error reading line 2 of probe table " + file.string() +
                           " - first bad field was for Release Number\n"
                           "Ws: quiver API - Syntax error reading line 4 of probe table " +
                           file.string() + " - first bad field was for Interface Number\n");
}

} // namespace
