/*
 * Exercises the string value through its storage kinds: UTF-8 literals, Latin-1 text, owned
 * copies, colours, numbers, image sources and concatenations. Two helpers drain the code point and
 * the UTF-8 iterator into standard strings, so that kinds with different storage can be compared
 * by what they read as. The fixture counts live heap blocks around a test, which turns a missed or
 * doubled release in copying, moving or sharing into a failure.
 */
#include "runtime/core/stringiterator.h"
#include "runtime/core/stringvalue.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/runtime/support/testheap.h"

namespace {

using namespace Oru::Private;
using Oru::PlatformInterface::Rgba32;

std::u32string codePoints(const String &s)
{
    std::u32string out;
    for (StringIterator it(s); it.hasNext();)
        out.push_back(it.next());
    return out;
}

std::string utf8(const String &s)
{
    std::string out;
    for (StringIteratorUtf8 it(s); it.hasNext();)
        out.push_back(static_cast<char>(it.next()));
    return out;
}

class StringTest : public ::testing::Test
{
protected:
    void SetUp() override { heapBefore = Oru::Testing::liveHeapBlocks(); }
    // Runs after the strings local to the test body are gone, so the count should be back where
    // SetUp found it. Heap failure is switched off first so that it can't carry over into a later
    // test.
    void TearDown() override
    {
        Oru::Testing::setHeapFailing(false);
        EXPECT_EQ(Oru::Testing::liveHeapBlocks(), heapBefore) << "leaked or freed too much";
    }
    long heapBefore = 0;
};

TEST_F(StringTest, Utf8LiteralDecodesCodePoints)
{
    // The sequences take 1, 2, 3 and 4 bytes. `lengthField()` gives the stored 10 bytes, while
    // `length()` counts the 4 code points.
    const String s("a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
    EXPECT_EQ(s.kind(), String::Utf8Literal);
    EXPECT_EQ(s.lengthField(), 10u);
    EXPECT_EQ(s.length(), 4u);
    EXPECT_EQ(codePoints(s), (std::u32string{U'a', 0xE9, 0x20AC, 0x1F600}));
    EXPECT_EQ(utf8(s), "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
}

TEST_F(StringTest, EmptyAndNullTexts)
{
    EXPECT_EQ(String().length(), 0u);
    EXPECT_EQ(String(static_cast<const char *>(nullptr)), String(""));
    EXPECT_FALSE(StringIteratorUtf8(String("")).hasNext());
}

TEST_F(StringTest, CutOffSequenceStopsAtTheEnd)
{
    // Only two of the four bytes of the last sequence are inside the text.
    const char text[] = "ab\xF0\x9F\x98\x80";
    const String s = String::fromUtf8(text, 4);
    // The incomplete tail yields a single U+FFFD, not one for each of its two bytes, and
    // `length()` counts it as one code point.
    EXPECT_EQ(codePoints(s), (std::u32string{U'a', U'b', 0xFFFD}));
    EXPECT_EQ(s.length(), 3u);
}

TEST_F(StringTest, Latin1ReadsBytesAsCodePoints)
{
    const String s = String::fromLatin1("caf\xE9", 4);
    EXPECT_EQ(s.length(), 4u);
    EXPECT_EQ(codePoints(s), (std::u32string{U'c', U'a', U'f', 0xE9}));
    EXPECT_EQ(utf8(s), "caf\xC3\xA9");
    // The stored bytes are not UTF-8 (0xE9 alone stands for what UTF-8 writes as C3 A9), so there
    // is no pointer to hand out.
    EXPECT_EQ(s.maybeUtf8(), nullptr);
}

TEST_F(StringTest, ColourReadsAsHexDigits)
{
    const String s = String::fromColor(Rgba32(0xFF12AB0C));
    EXPECT_EQ(utf8(s), "#ff12ab0c");
    // With 6 digits the leading alpha pair is dropped: ff12ab0c reads as 12ab0c.
    EXPECT_EQ(utf8(String::fromColor(Rgba32(0xFF12AB0C), 6)), "#12ab0c");
    EXPECT_EQ(s.toRgba32(), Rgba32(0xFF12AB0C));
    EXPECT_EQ(String::fromNamedColor("red", 3, Rgba32(0xFFFF0000)).toRgba32(), Rgba32(0xFFFF0000));
}

TEST_F(StringTest, OwnedStringsCopyAndMove)
{
    String a = String::fromOwnedCopy("hello", 5);
    EXPECT_EQ(a.kind(), String::Owned);
    String b = a;
    // A copy has its own buffer, so the addresses differ although the texts are equal.
    EXPECT_NE(a.maybeUtf8(), b.maybeUtf8());
    EXPECT_EQ(a, b);
    String c = std::move(a);
    EXPECT_EQ(c.asStdString(), "hello");
    // NOLINTNEXTLINE(bugprone-use-after-move): the moved-from string is empty
    EXPECT_EQ(a.asStdString(), "");
    EXPECT_EQ(a.lengthField(), 0u);
    // Assigning over an owned string has to release its buffer; the block count in TearDown would
    // show a leak. The next assignment goes the other way, from literal to owned.
    b = String("literal");
    EXPECT_EQ(b.kind(), String::Utf8Literal);
    b = c;
    EXPECT_EQ(utf8(b), "hello");
}

TEST_F(StringTest, LiteralEqualsConcatenation)
{
    // 3 + 9 bytes make 12, and the two-byte letter brings the code points down to 11.
    const String joined(String("Hel"), String::fromOwnedCopy("lo w\xC3\xB6rld", 9));
    EXPECT_EQ(joined.kind(), String::Concatenation);
    EXPECT_EQ(joined.lengthField(), 12u);
    EXPECT_EQ(joined.length(), 11u);
    EXPECT_EQ(String("Hello w\xC3\xB6rld"), joined);
    EXPECT_EQ(joined, String("Hello w\xC3\xB6rld"));
    EXPECT_FALSE(joined == String("Hello world"));
    EXPECT_FALSE(joined == String("Hello w\xC3\xB6rl"));
    // The same text split at another place is still equal: the characters count, not the shape of
    // the pairs.
    EXPECT_EQ(joined, String(String("Hello"), String(" w\xC3\xB6rld")));
}

TEST_F(StringTest, NestedConcatenationsShareTheirPairs)
{
    // Each round wraps the previous string as the left part of a new pair, so the iterators have
    // to descend through 50 levels. The result is one "a" and 50 times "b", 51 code points.
    String text("a");
    for (int i = 0; i < 50; ++i)
        text = String(text, String::fromLatin1("b", 1));
    EXPECT_EQ(text.length(), 51u);
    const String copy = text;
    EXPECT_EQ(copy, text);
    EXPECT_EQ(utf8(copy), "a" + std::string(50, 'b'));
    const String number(FormattedNumberString{-2.5, 0, false, false});
    EXPECT_EQ(utf8(String(String("x = "), number)), "x = -2.5");
}

TEST_F(StringTest, EqualityOfSameKinds)
{
    EXPECT_EQ(String::fromLatin1("abc", 3), String::fromLatin1("abc", 3));
    EXPECT_FALSE(String::fromLatin1("abc", 3) == String::fromLatin1("abd", 3));
    EXPECT_EQ(String::fromColor(Rgba32(0x11223344)), String::fromColor(Rgba32(0x11223344)));
    // As doubles, 0.1 + 0.2 and 0.3 differ in their last bits, so comparing the raw values would
    // make this fail.
    EXPECT_EQ(String(FormattedNumberString{0.1 + 0.2, 0, false, false}),
              String(FormattedNumberString{0.3, 0, false, false}));
    // Different kinds compare their characters.
    EXPECT_EQ(String(FormattedNumberString{1e15, 0, false, false}), String("1e+15"));
    EXPECT_EQ(String::fromColor(Rgba32(0xFF00FF00), 6), String::fromLatin1("#00ff00", 7));
}

TEST_F(StringTest, ImageSourcesKeepTheirSecondWord)
{
    static const int buffer = 0;
    const String source = String::fromImageSource("oxr:/images/a.png", 17, &buffer);
    // Reading the buffer from a copy shows that copying keeps the pointer. The comparison below
    // then shows that equality with a plain literal looks at the text alone.
    EXPECT_EQ(String(source).rasterBuffer(), &buffer);
    EXPECT_EQ(source, String("oxr:/images/a.png"));
    EXPECT_EQ(String::fromImageHandle("x", 1, 42).imageHandle(), 42u);
}

TEST_F(StringTest, InvalidLeadByteIsFatal)
{
    // 0xF8 can't start a UTF-8 sequence. Construction doesn't decode, so the string is built
    // outside the death statements and only iterating or measuring it aborts.
    const String s("ok\xF8");
    EXPECT_DEATH(codePoints(s), "Core::204, line: 181");
    EXPECT_DEATH(s.length(), "Core::204, line: 181");
}

TEST_F(StringTest, AsStdStringOnlyForOwnedText)
{
    String literal("abc");
    const String &constant = literal;
    // The const and the non-const overload have a check of their own, hence the two line numbers.
    EXPECT_DEATH(literal.asStdString(), "Core::209, line: 626");
    EXPECT_DEATH(constant.asStdString(), "Core::209, line: 621");
}

TEST_F(StringTest, ConcatenationWithoutMemoryIsFatal)
{
    // The statement runs in a child process, so the failing heap doesn't affect this one. The
    // reported parameter is the size of the pair that could not be allocated.
    EXPECT_DEATH(
        {
            Oru::Testing::setHeapFailing(true);
            String joined(String("a"), String("b"));
        },
        "Core::208, line: 440, params: " + std::to_string(sizeof(SharedStringPair)));
}

} // namespace
