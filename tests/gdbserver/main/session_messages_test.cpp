// The message callbacks of a session: texts with their own prefix pass as
// they are, others get one by level, and script output is framed.
#include "gdbserver/session/main/session_messages.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Captures what a single call writes to standard error, so the cases can't run into each other.
std::string printed(const char *text, int level)
{
    testing::internal::CaptureStderr();
    gdbstub::print_status_message(text, level);
    return testing::internal::GetCapturedStderr();
}

TEST(StatusMessage, OwnPrefixesPassAndOthersTakeTheLevels)
{
    struct Case {
        const char *text;
        int level;
        const char *expected;
    };
    // Text without a prefix of its own gets Wc: at level 0 and Nc: at level 1, and is dropped at
    // level 3. A prefix needs both a known first letter and a colon as the third character; text
    // that has one is printed whatever the level.
    const Case cases[] = {
        {"Nc: as it is", 0, "Nc: as it is\n"},
        {"Wt: ends with its newline\n", 1, "Wt: ends with its newline\n"},
        {"Pb: ( 10) progress", 2, "Pb: ( 10) progress\n"},
        {"Ef(11). No flash configured.", 0, "Wc: Ef(11). No flash configured.\n"}, // no colon third
        {"Et:52: error line\n", 1, "Et:52: error line\n\n"},                       // error texts always get a newline
        {"plain", 0, "Wc: plain\n"},
        {"plain", 1, "Nc: plain\n"},
        {"plain", 3, ""},
        {"N-c: third character is no colon", 1, "Nc: N-c: third character is no colon\n"},
        {"Xc: not a prefix letter", 1, "Nc: Xc: not a prefix letter\n"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(printed(c.text, c.level), c.expected) << c.text << " at level " << c.level;
}

TEST(StatusMessage, ScriptOutputIsFramedByLinesOfOneLength)
{
    // The part before the asterisk is the script's name. The closing line is filled to the length
    // of the opening one: for "reset" both have 4 + 13 + 9 + 5 + 14 = 45 characters. Without an
    // asterisk the name is empty and both have 40.
    EXPECT_EQ(printed("reset*line one\nline two", 2), "Wc: ============= SCRIPT: reset =============\n"
                                                      "Wc: line one\n"
                                                      "Wc: line two\n"
                                                      "Wc: ============= END SCRIPT ================\n");
    EXPECT_EQ(gdbstub::format_script_output("no name"), "Wc: ============= SCRIPT:  =============\n"
                                                        "Wc: no name\n"
                                                        "Wc: ============= END SCRIPT ===========\n");
    // A name so long that the closing line would pass 1,023 characters.
    const std::string name(2000, 'n');
    // The opening line has 2040 characters here, and a closing line of equal length is cut to
    // 1023.
    const std::string framed = gdbstub::format_script_output((name + "*out").c_str());
    const std::size_t last = framed.rfind("Wc: ============= END SCRIPT ");
    ASSERT_NE(last, std::string::npos);
    EXPECT_EQ(framed.size() - last, 1023u + 1) << "cut at 1,023 characters and its newline";
    EXPECT_EQ(framed.substr(0, framed.find('\n')).size(), 4 + 13 + 9 + 2000 + 14u) << "the opening line is whole";
}

TEST(StatusMessage, ExecutionChangesByLetter)
{
    std::string all;
    // Eight codes give six lines, so two of them print nothing; joining the output also checks the
    // order of the letters.
    for (int code = -1; code <= 6; ++code) {
        testing::internal::CaptureStderr();
        gdbstub::print_exec_change(code);
        all += testing::internal::GetCapturedStderr();
    }
    EXPECT_EQ(all, "Xc:\nXl:\nXr:\nXs:\nXw:\nXe:\n");
}

} // namespace
