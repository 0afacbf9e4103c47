#include "tools/gensource/generated_text.h"

#include <gtest/gtest.h>

#include <string>

namespace Quiver::Generated {
namespace {

TEST(GeneratedText, LiteralsAndCommentsCarryAnyBytesSafely)
{
    const struct {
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
        EXPECT_EQ(stringLiteral(c.text), c.literal);
        EXPECT_EQ(commentText(c.text), c.comment);
    }
}

TEST(GeneratedText, NamesAreIdentifiersJoinedByTwoColons)
{
    for (const char *good : {"a", "_x1", "demo", "demo::images", "a::b::c_2"}) {
        EXPECT_TRUE(isQualifiedName(good)) << good;
    }
    for (const char *bad : {"", "1a", "a b", "a::", "::a", "a:::b", "a:b", "a::::b", "a{", "a\n", "caf\xc3\xa9"}) {
        EXPECT_FALSE(isQualifiedName(bad)) << bad;
    }
    EXPECT_TRUE(isIdentifier("oru_x"));
    EXPECT_FALSE(isIdentifier("a::b"));
}

} // namespace
} // namespace Quiver::Generated
