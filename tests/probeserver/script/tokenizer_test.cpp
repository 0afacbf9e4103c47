/*
 * Lines of script text are split into tokens, and the tests check the token sequence, the value
 * behind a token and the messages for bad input. start_line sets the text and returns its first
 * token; next_token moves on from there, so the calls must come in that order. Number, string and
 * variable values are read from the tokenizer right after the token that carries them. The last
 * tests cover token names and the keyword table that the tokenizer's keywords come from.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "probeserver/script/keyword_table.h"
#include "probeserver/script/tokenizer.h"

namespace quiver::script {
namespace {

class TokenizerTest : public ::testing::Test
{
protected:
    TokenizerTest()
    {
        // Messages accumulate in printed across calls, so a test that checks a second message
        // clears it first.
        output.set_stream([this](std::string_view text) { printed.append(text); });
    }

    std::vector<Token> all_tokens(std::string_view line)
    {
        std::vector<Token> tokens{tokens_.start_line(line)};
        // The closing Eol or Error is part of the result. An error can leave the cursor in place,
        // so going on would repeat it; the limit of 50 ends a line that yields neither.
        while (tokens.back() != Token::Eol && tokens.back() != Token::Error && tokens.size() < 50) {
            tokens.push_back(tokens_.next_token());
        }
        return tokens;
    }

    ScriptOutput output;
    std::string printed;
    // Declared after output, because it is constructed from it.
    Tokenizer tokens_{output};
};

TEST_F(TokenizerTest, NumbersTakeBasePrefixesAndSaturate)
{
    // A leading 0 means octal, so "010" is 8, and 0x means hexadecimal. Values beyond 32 bits
    // stick at the maximum instead of wrapping: 4294967296 would otherwise become 0.
    struct Case {
        const char *text;
        std::uint32_t value;
    } cases[] = {{"010", 8},
                 {"0x1F", 31},
                 {"0X1f", 31},
                 {"4294967296", 0xFFFFFFFFu},
                 {"4294967295", 0xFFFFFFFFu},
                 {"0xFFFFFFFFF", 0xFFFFFFFFu},
                 {"0", 0},
                 {"123", 123}};
    for (const auto &c : cases) {
        EXPECT_EQ(tokens_.start_line(c.text), Token::Number) << c.text;
        EXPECT_EQ(tokens_.number(), c.value) << c.text;
        // Reaching the end of the line shows that all digits were consumed, even those past the
        // point of overflow.
        EXPECT_EQ(tokens_.next_token(), Token::Eol) << c.text;
    }
}

TEST_F(TokenizerTest, OctalStopsAtEightAndMinusIsAnOperator)
{
    // 8 is not an octal digit, so the number ends after the 0 and the 8 starts a second one. A
    // minus sign is never part of a number token; negation is left to the parser.
    EXPECT_EQ(all_tokens("08"), (std::vector<Token>{Token::Number, Token::Number, Token::Eol}));
    EXPECT_EQ(all_tokens("-1"), (std::vector<Token>{Token::Subtract, Token::Number, Token::Eol}));
}

TEST_F(TokenizerTest, TwoCharacterOperatorsComeFirst)
{
    // The text runs the operators together so that each pair has to be tried before its single
    // characters. Later "!&|*" splits into three single operators because neither "!&" nor "&|" is
    // a pair, and "<>" reads as less-than and greater-than, not as one operator.
    EXPECT_EQ(
        all_tokens("&&||!=<=<<>=>>==+-!&|*/%()<>~,;="),
        (std::vector<Token>{Token::LogicalAnd, Token::LogicalOr,  Token::Ne,         Token::Lte,      Token::LShift,
                            Token::Gte,        Token::RShift,     Token::Eq,         Token::Add,      Token::Subtract,
                            Token::LogicalNot, Token::BitwiseAnd, Token::BitwiseOr,  Token::Multiply, Token::Divide,
                            Token::Modulus,    Token::LeftParen,  Token::RightParen, Token::Lt,       Token::Gt,
                            Token::Hex,        Token::Comma,      Token::Semicolon,  Token::Assign,   Token::Eol}));
}

TEST_F(TokenizerTest, VariablesNeedThePercentSign)
{
    EXPECT_EQ(tokens_.start_line("Z%"), Token::VarName);
    // The index counts letters from 0 without regard to case, so Z is 25 and b is 1.
    EXPECT_EQ(tokens_.variable_index(), 25);
    EXPECT_EQ(tokens_.start_line("b%"), Token::VarName);
    EXPECT_EQ(tokens_.variable_index(), 1);
    EXPECT_EQ(tokens_.start_line("x"), Token::Error);
    EXPECT_EQ(printed, "Tokenizer error - at character 'x'\n");
}

TEST_F(TokenizerTest, EndOfLineIsSticky)
{
    // Asking again after the end returns Eol again, so a parser may look ahead without checking
    // first.
    for (const char *line : {"", "   ", "\n", "\r\n"}) {
        EXPECT_EQ(tokens_.start_line(line), Token::Eol);
        EXPECT_EQ(tokens_.next_token(), Token::Eol);
    }
}

TEST_F(TokenizerTest, KeywordsAndAbbreviations)
{
    // A dot ends an abbreviation. Where several keywords fit, one is chosen: "p." and "PR." give
    // ProbeList, not Print. TIMEMS must not stop at TIME, while REMARK is accepted as Rem because
    // letters may follow a complete keyword.
    struct Case {
        const char *text;
        Token token;
    } cases[] = {
        {"PRINT", Token::Print},
        {"print", Token::Print},
        {"p.", Token::ProbeList},
        {"PR.", Token::ProbeList},
        {"PROBEO.", Token::ProbeOpenByIndex},
        {"WIRES.", Token::WireSwdConnect},
        {"CMW.", Token::CmWriteDp},
        {"TIME", Token::TimeHost},
        {"TIMEMS", Token::TimeHostMs},
        {"timems", Token::TimeHostMs},
        {"THEN", Token::Then},
        {"REMARK", Token::Rem},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(tokens_.start_line(c.text), c.token) << c.text;
    }
}

TEST_F(TokenizerTest, KeywordRunsIntoTheNextToken)
{
    // No space is needed after a keyword, since it ends where its own letters end.
    EXPECT_EQ(all_tokens("PRINTa%"), (std::vector<Token>{Token::Print, Token::VarName, Token::Eol}));
    EXPECT_EQ(all_tokens("GOTO10"), (std::vector<Token>{Token::Goto, Token::Number, Token::Eol}));
}

TEST_F(TokenizerTest, PartialKeywordWithoutDotIsNoKeyword)
{
    EXPECT_EQ(tokens_.start_line("PRIN 5"), Token::Error);
    // The message names the first letter of the word, not the place where the match failed.
    EXPECT_EQ(printed, "Tokenizer error - at character 'P'\n");
}

TEST_F(TokenizerTest, StringsUpToTheirLimit)
{
    EXPECT_EQ(tokens_.start_line("\"hello world\" 5"), Token::String);
    EXPECT_EQ(tokens_.string_value(), "hello world");
    EXPECT_EQ(tokens_.next_token(), Token::Number);

    // 1025 characters is the longest accepted content. One more gives the same two messages as a
    // string with no closing quote.
    std::string longest = "\"" + std::string(1025, 'a') + "\"";
    EXPECT_EQ(tokens_.start_line(longest), Token::String);
    EXPECT_EQ(tokens_.string_value().size(), 1025u);

    printed.clear();
    std::string too_long = "\"" + std::string(1026, 'a') + "\"";
    EXPECT_EQ(tokens_.start_line(too_long), Token::Error);
    EXPECT_EQ(printed, "Error: End of string not found\nTokenizer error - at character '\"'\n");
}

TEST_F(TokenizerTest, UnterminatedStringReportsTwice)
{
    // A newline does not close a string. The string reader reports first, then the general message
    // names the opening quote.
    EXPECT_EQ(tokens_.start_line("\"abc\n"), Token::Error);
    EXPECT_EQ(printed, "Error: End of string not found\nTokenizer error - at character '\"'\n");
    // The cursor stays, so the same character is reported again.
    printed.clear();
    EXPECT_EQ(tokens_.next_token(), Token::Error);
    EXPECT_EQ(printed, "Error: End of string not found\nTokenizer error - at character '\"'\n");
}

TEST_F(TokenizerTest, TabIsNotSkipped)
{
    // Spaces are skipped but a tab is an error, and the message shows it as a hexadecimal escape
    // because it is not printable.
    EXPECT_EQ(tokens_.start_line("\tPRINT"), Token::Error);
    EXPECT_EQ(printed, "Tokenizer error - at character '\\x9'\n");
}

TEST_F(TokenizerTest, WatchLettersOnlyAfterCmWatchSet)
{
    EXPECT_EQ(all_tokens("CMWATCHSET THIS 1 0x20000000 r"),
              (std::vector<Token>{Token::CmWatchSet, Token::This, Token::Number, Token::Number, Token::ReadWatch,
                                  Token::Eol}));
    // RW is recognised as a pair but the cursor moves past the R alone, so the W is read again as
    // a token of its own. Code that parses these tokens has to expect the extra WriteWatch.
    EXPECT_EQ(all_tokens("CMWATCHSET THIS 1 2 RW"),
              (std::vector<Token>{Token::CmWatchSet, Token::This, Token::Number, Token::Number, Token::ReadWriteWatch,
                                  Token::WriteWatch, Token::Eol}));
    EXPECT_EQ(all_tokens("CMWATCHSET THIS 1 2 w"), (std::vector<Token>{Token::CmWatchSet, Token::This, Token::Number,
                                                                       Token::Number, Token::WriteWatch, Token::Eol}));
    printed.clear();
    // After any keyword but CMWATCHSET a lone r is an ordinary letter without a percent sign, and
    // so an error.
    EXPECT_EQ(all_tokens("PEEK32 THIS 1 r"),
              (std::vector<Token>{Token::Peek32, Token::This, Token::Number, Token::Error}));
    EXPECT_EQ(printed, "Tokenizer error - at character 'r'\n");
}

TEST(TokenNames, NamesAndUnknownCodes)
{
    EXPECT_STREQ(token_name(Token::TimeHost), "TIMEHOST");
    // The spelling is part of the text that error messages show, so it is compared as it stands.
    EXPECT_STREQ(token_name(Token::BitwiseAnd), "BITWIZEAND");
    EXPECT_STREQ(token_name(Token::Eol), "EOL");
    EXPECT_STREQ(token_name(Token::Assign), "ASSIGN");
    // Unassigned codes between the tokens, negative codes and codes past the end all yield a
    // printable text, so a caller can pass the result to a format without a null check.
    for (int code : {2, 9, 20, 24, 50, 53, 156, 175, 255, -1, 300}) {
        EXPECT_STREQ(token_name(code), "<unknown>") << code;
    }
}

TEST(KeywordTable, OrderDecidesTies)
{
    auto table = keyword_table();
    // The row without text that ends the array is not in this view, so its last element is a real
    // keyword.
    ASSERT_EQ(table.size(), 117u);
    EXPECT_STREQ(table.front().text, "HELP");
    EXPECT_STREQ(table.back().text, "WAIT");
    // Every keyword spelled out in full reads as its own token.
    for (const auto &row : table) {
        // Guards the row order: if a short keyword such as TIME could win over TIMEMS, the longer
        // one would never be found.
        KeywordMatch match = keyword_lookup(row.text);
        EXPECT_EQ(match.token, row.token) << row.text;
    }
}

} // namespace
} // namespace quiver::script
