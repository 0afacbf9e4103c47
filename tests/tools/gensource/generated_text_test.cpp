/*
 * Runs tables of sample strings through the helpers that put outside text into generated C++ and
 * compares the results with fixed answers. One test covers escaping, for string literals and for
 * comments. The others cover which words pass as a name, alone or joined by "::". Nothing is
 * shared between the tests, so a new case is one more table entry.
 */
#include "tools/gensource/generated_text.h"

#include <gtest/gtest.h>

#include <string>

namespace Quiver::Generated {
namespace {

TEST(GeneratedText, LiteralsAndCommentsCarryAnyBytesSafely)
{
    const struct {
        // A std::string, because one case holds a NUL: "nul\0x" is built with its length 5, and as
        // a plain C string it would end after "nul".
        std::string text;
        const char *literal;
        const char *comment;
    } cases[] = {
        {"images/a.png", "\"images/a.png\"", "images/a.png"},
        {"a\nint x;", "\"a\\012int x;\"", "a\\012int x;"},
        {"end\\", "\"end\\\\\"", "end\\134"},
        {"q\"uote", "\"q\\\"uote\"", "q\"uote"},
        {"*/ tab\t", "\"*/ tab\\011\"", "*/ tab\\011"},
        {"caf\xc3\xa9", "\"caf\\303\\251\"", "caf\\303\\251"},
        {std::string("nul\0x", 5), "\"nul\\000x\"", "nul\\000x"},
        {"", "\"\"", ""},
    };
    for (const auto &c : cases) {
        // Escapes have three octal digits, the most C++ reads for one, so a digit that follows in
        // the text cannot become part of the escape.
        EXPECT_EQ(stringLiteral(c.text), c.literal);
        EXPECT_EQ(commentText(c.text), c.comment);
    }
}

TEST(GeneratedText, NamesAreIdentifiersJoinedByTwoColons)
{
    for (const char *good : {"a", "_x1", "demo", "demo::images", "a::b::c_2"}) {
        EXPECT_TRUE(isQualifiedName(good)) << good;
    }
    // Empty parts are refused at either end and in the middle, and so is any run of colons other
    // than two.
    for (const char *bad : {"", "1a", "a b", "a::", "::a", "a:::b", "a:b", "a::::b", "a{", "a\n", "caf\xc3\xa9"}) {
        EXPECT_FALSE(isQualifiedName(bad)) << bad;
    }
    EXPECT_TRUE(isIdentifier("oru_x"));
    EXPECT_FALSE(isIdentifier("a::b"));
}

// No compiler takes a keyword as a name, and any may define a reserved one.
TEST(GeneratedText, KeywordsAndReservedNamesAreNoNames)
{
    for (const char *word : {"class",
                             "namespace",
                             "int",
                             "and",
                             "and_eq",
                             "bitand",
                             "bitor",
                             "compl",
                             "not",
                             "not_eq",
                             "or",
                             "or_eq",
                             "xor",
                             "xor_eq",
                             "char8_t",
                             "concept",
                             "consteval",
                             "constinit",
                             "co_await",
                             "co_return",
                             "co_yield",
                             "requires",
                             "alignas",
                             "thread_local",
                             "reinterpret_cast",
                             "static_assert",
                             "wchar_t",
                             "while"}) {
        EXPECT_TRUE(isReservedWord(word)) << word;
        EXPECT_FALSE(isIdentifier(word)) << word;
        // The keyword is tried as the last part and then as the first, since one bad part must
        // refuse the whole name.
        EXPECT_FALSE(isQualifiedName(std::string("demo::") + word)) << word;
        EXPECT_FALSE(isQualifiedName(std::string(word) + "::demo")) << word;
    }
    for (const char *reserved : {"_Pragma", "__FILE__", "__cplusplus", "__x", "_X", "_Generic"}) {
        // These are no keywords, yet they are refused for how they start: two underscores, or one
        // and a capital letter.
        EXPECT_FALSE(isReservedWord(reserved)) << reserved;
        EXPECT_FALSE(isIdentifier(reserved)) << reserved;
    }
    // Near misses, and words with a meaning only in some places, are names.
    for (const char *name : {"classes", "Class", "and_", "_and", "nots", "xor_eq2", "_x", "x_", "_1", "final",
                             "override", "import", "module", "app__ui", "TITLE__MAIN", "x__", "_x__y"}) {
        EXPECT_FALSE(isReservedWord(name)) << name;
        // Two underscores further on, as in app__ui, do not count as a reserved start.
        EXPECT_TRUE(isIdentifier(name)) << name;
    }
}

} // namespace
} // namespace Quiver::Generated
