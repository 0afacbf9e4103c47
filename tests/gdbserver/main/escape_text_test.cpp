/*
 * Checks that escape_text turns quotes, backslashes and unprintable bytes into backslash
 * sequences, and that its result is the full escaped length even when the buffer cuts the text
 * short.
 */
#include "gdbserver/session/main/escape_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(EscapeText, EscapesAndCounts)
{
    const struct {
        const char *text;
        const char *escaped;
    } cases[] = {
        {"plain", "plain"},       {"a\tb\nc\rd", "a\\tb\\nc\\rd"},     {"say \"hi\" it's", "say \\\"hi\\\" it\\'s"},
        {"C:\\dir", "C:\\\\dir"}, {"\x7F\xFF\x01", "\\x7F\\xFF\\x01"}, {"", ""},
    };
    for (const auto &c : cases) {
        char buffer[64];
        // Size 0 means no limit here: the whole text is still written.
        EXPECT_EQ(escape_text(buffer, 0, c.text), std::string(c.escaped).size()) << c.text;
        EXPECT_STREQ(buffer, c.escaped);
    }
}

TEST(EscapeText, ASizeCutsAtAWholeEscapeAndStillCountsAll)
{
    const struct {
        size_t size;
        const char *kept;
    } cases[] = {
        {1, ""},           {3, "ab"},    {4, "ab"}, // "\t" does not fit after "ab" with the terminator
        {5, "ab\\t"},      {8, "ab\\t"},            // nor the four characters of \xFF
        {9, "ab\\t\\xFF"},
    };
    for (const auto &c : cases) {
        char buffer[16];
        std::memset(buffer, '#', sizeof buffer);
        // The full text takes 2 + 2 + 4 + 1 = 9 characters. Output stops at the first piece that
        // does not fit: with size 4 the final z would fit after "ab", yet it is not written.
        EXPECT_EQ(escape_text(buffer, c.size, "ab\t\xFFz"), 9u) << c.size;
        EXPECT_STREQ(buffer, c.kept) << c.size;
        EXPECT_EQ(buffer[c.size], '#') << "nothing written past the size";
    }
    EXPECT_EQ(escape_text(nullptr, 0, "a\"b"), 4u);
}

} // namespace
