/*
 * Console and telnet lines enter the interpreter through different functions, and these tests pin
 * how each delivers output and results. A telnet line is run with its output buffered and handed
 * to a send callback, after which output returns to the console; a console line prints directly
 * and returns the interpreter's result. The recognition of session-ending words, the HELP text,
 * the script_ functions and the end row of the keyword table are checked as well.
 */
#include "script_fixture.h"

#include <fstream>
#include <sstream>

#include "probeserver/script/keyword_table.h"
#include "probeserver/script/script_api.h"
#include "probeserver/script/session_entry.h"

namespace quiver::script::testing {
namespace {

TEST(TelnetSessionWord, FirstFourCharactersWithoutRegardToCase)
{
    // Four matching characters decide: "CLOSe" matches by its first four, while "exi" is too short
    // and " exit" fails on its leading space.
    struct Case {
        const char *line;
        SessionWord word;
    } cases[] = {
        {"exit\r\n", SessionWord::Exit}, {"EXIT\r\n", SessionWord::Exit}, {"Exit", SessionWord::Exit},
        {"quit\n", SessionWord::Quit},   {"QUIT", SessionWord::Quit},     {"close\n", SessionWord::Close},
        {"CLOSe", SessionWord::Close},   {"exi", SessionWord::None},      {"PRINT 1\n", SessionWord::None},
        {" exit", SessionWord::None},    {"", SessionWord::None},
    };
    for (const auto &c : cases)
        EXPECT_EQ(telnet_session_word(c.line), c.word) << c.line;
}

class SessionEntryTest : public ScriptTest
{
};

TEST_F(SessionEntryTest, TelnetLineSendsItsOutputOnce)
{
    std::vector<std::string> sends;
    auto send = [&sends](std::string_view text) {
        sends.emplace_back(text);
        return true;
    };
    // Without parentheses PRINT takes just the 1, prints it and then rejects the plus sign. The
    // value and the error must share one send, and a script error still gives result 0.
    TelnetLineResult result = run_telnet_line(interp, "PRINT 1+0\r\n", send);
    EXPECT_TRUE(result.sent);
    EXPECT_EQ(result.result, 0);
    ASSERT_EQ(sends.size(), 1u);
    EXPECT_EQ(sends[0], "1Error: PRINT - unexpected token ADD\n");
    // Nothing for a stored line, and the output returns to the console.
    sends.clear();
    run_telnet_line(interp, "10 PRINT 7\r\n", send);
    EXPECT_TRUE(sends.empty());
    // If buffering stayed on after the line, later console output would be held back.
    EXPECT_FALSE(interp.output().buffer_mode());
}

TEST_F(SessionEntryTest, TelnetOutputLargerThanTheBufferArrivesWhole)
{
    std::string received;
    int sends = 0;
    auto send = [&](std::string_view text) {
        received.append(text);
        ++sends;
        return true;
    };
    run_telnet_line(interp, "10 FOR i% = 1 TO 1000\r\n", send);
    // With its newline each pass prints 100 bytes, so 1000 passes give 100,000. The three stored
    // lines send nothing, so all counted sends come from RUN.
    run_telnet_line(interp, "20 PRINT \"" + std::string(99, 'q') + "\"\r\n", send);
    run_telnet_line(interp, "30 NEXT i%\r\n", send);
    run_telnet_line(interp, "RUN\r\n", send);
    EXPECT_EQ(received.size(), 100'000u);
    EXPECT_EQ(sends, 4); // three full buffers and the rest
}

TEST_F(SessionEntryTest, TelnetSendFailureIsReported)
{
    // The callback's false is passed on in sent, which lets the caller tell a lost connection from
    // a script error.
    TelnetLineResult result = run_telnet_line(interp, "PRINT 1\r\n", [](std::string_view) { return false; });
    EXPECT_FALSE(result.sent);
}

TEST_F(SessionEntryTest, ConsoleLineResultAsksTheServerToStop)
{
    EXPECT_EQ(run_console_line(interp, "PRINT 5\n"), 0);
    EXPECT_EQ(out, "5\n");
    EXPECT_EQ(run_console_line(interp, "EXIT\n"), 1);
}

TEST_F(SessionEntryTest, HelpPrintsTheReference)
{
    std::ifstream reference(QUIVER_SCRIPT_TEST_DATA "/help_reference.txt", std::ios::binary);
    // Without this check a missing file would leave the expected text empty, and the comparison
    // would point at HELP instead.
    ASSERT_TRUE(reference.good());
    std::ostringstream expected;
    expected << reference.rdbuf();
    EXPECT_EQ(type({"HELP"}), expected.str());
}

} // namespace
} // namespace quiver::script::testing

namespace quiver::script::testing {
namespace {

TEST_F(SessionEntryTest, NamedOperationsDriveTheSameInterpreter)
{
    std::string sent;
    script_set_output_buffer(interp, 64, [&sent](std::string_view text) {
        sent.append(text);
        return true;
    });
    // The numbered line is stored and prints nothing, so the 42 in the buffer comes from the
    // unnumbered statement below.
    EXPECT_EQ(script_execute_line(interp, "10 PRINT 6*7\n"), 0);
    EXPECT_EQ(script_execute_statement(interp, "PRINT (6*7)\n"), 0);
    script_print(interp, "%s-%d\n", "x", 3);
    // Seven characters are far below the 64 of the buffer, so they wait there and the callback is
    // not called.
    EXPECT_EQ(interp.output().buffered(), "42\nx-3\n");
    EXPECT_EQ(script_start_line(interp, "a% = 1"), Token::VarName);
    EXPECT_EQ(script_next_token(interp), Token::Assign);
    // The evaluator starts at the current token, so the cursor has to be moved from the assignment
    // sign to the number first.
    script_next_token(interp);
    EXPECT_EQ(script_eval_expression(interp), 1u);
    // Size 0 ends buffer mode. The pending seven characters are not passed to the callback, as the
    // empty sent string below confirms.
    script_set_output_buffer(interp, 0);
    EXPECT_FALSE(interp.output().buffer_mode());
    EXPECT_EQ(sent, "");
}

TEST(KeywordTableRows, EndsWithARowWithoutText)
{
    // Index kKeywordCount is one past the last keyword but still inside the array, because the
    // table carries an extra end row that a loop can stop at.
    EXPECT_EQ(KeywordTable[kKeywordCount].text, nullptr);
    EXPECT_EQ(KeywordTable[kKeywordCount].token, Token::EndTable);
    EXPECT_STREQ(KeywordTable[kKeywordCount - 1].text, "WAIT");
}

} // namespace
} // namespace quiver::script::testing
