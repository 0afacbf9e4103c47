/*
 * Checks how typed lines that start with a number are kept as a program. LIST shows the order and
 * the text of what was stored, and the last error tells why a line was refused.
 */
#include "script_fixture.h"

namespace quiver::script::testing {
namespace {

using ProgramStoreTest = ScriptTest;

TEST_F(ProgramStoreTest, LinesAreKeptInNumberOrder)
{
    EXPECT_EQ(type({"20 PRINT 2\n", "10 PRINT 1\n", "15 PRINT 3\n", "LIST\n"}),
              "10 PRINT 1\n15 PRINT 3\n20 PRINT 2\n\n");
}

TEST_F(ProgramStoreTest, DuplicateNumberIsRefusedAndTheFirstStays)
{
    EXPECT_EQ(type({"10 X\n", "10 Y\n"}), "Error: Line number 10 already exists\n");
    EXPECT_EQ(last_error(), 512);
    EXPECT_EQ(type({"LIST\n"}), "10 X\n\n");
}

TEST_F(ProgramStoreTest, NumbersAreTruncatedToSixteenBits)
{
    // 70000 - 65536 = 4464.
    EXPECT_EQ(type({"70000 PRINT 1\n", "LIST\n"}), "4464 PRINT 1\n\n");
}

TEST_F(ProgramStoreTest, TextKeepsEverythingAfterTheDigits)
{
    type({"10PRINT 7\r\n"});
    ASSERT_EQ(interp.program().size(), 1u);
    // The line end is stored too, and no blank is added after the number.
    EXPECT_EQ(interp.program().lines().front().text, "PRINT 7\r\n");
    EXPECT_EQ(type({"LIST\n"}), "10PRINT 7\n\n");
}

TEST_F(ProgramStoreTest, LeadingBlanksRunTheLineAtOnce)
{
    // A number counts as a line number only in the first column; after a blank it is an ordinary
    // token that cannot start a statement.
    EXPECT_EQ(type({" 10 PRINT 1\n"}), "Error: Unexpected token 'NUMBER' (32)\n");
    EXPECT_EQ(last_error(), 272);
    EXPECT_TRUE(interp.program().empty());
}

TEST_F(ProgramStoreTest, FirstStoredLineBecomesTheCurrentLine)
{
    // Storing the line is enough; no RUN is needed.
    type({"10 REM\n"});
    EXPECT_TRUE(interp.program_running());
    // From now on typed statements behave as inside a program.
    EXPECT_EQ(type({"FOO\n"}), "Tokenizer error - at character 'F'\n"
                               "Error: Unexpected token 'ERROR' (31) in line: 10\n");
}

} // namespace
} // namespace quiver::script::testing
