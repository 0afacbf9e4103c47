// The layout's Unicode properties: classes and boundaries from the kit,
// the character buffer that holds them, and the flags' translation.
#include <gtest/gtest.h>

#include "runtime/text/charattributebuffer.h"
#include "runtime/text/vellumunicode.h"
#include "tests/runtime/support/testheap.h"
#include "tests/runtime/text/texttestsupport.h"

namespace Oru::Testing {
namespace {

using Private::CharAttributeBuffer;
using Private::GlyphInfo;
using Private::ParagraphInfo;
using Private::String;

class UnicodeProperties : public TextTest
{
};

TEST_F(UnicodeProperties, DirectionClasses)
{
    const Private::VellumUnicode &u = *Private::oru_unicode_engine;
    EXPECT_EQ(u.direction('A'), 0);
    EXPECT_EQ(u.direction(0x05D0), 1);  // Hebrew alef
    EXPECT_EQ(u.direction(0x0628), 13); // Arabic beh
    EXPECT_EQ(u.direction(0x2067), 21); // right-to-left isolate
    EXPECT_EQ(u.direction('1'), 2);
    EXPECT_EQ(u.direction(' '), 9);
    EXPECT_EQ(u.direction(0x2069), 22);
}

TEST_F(UnicodeProperties, SlotFlagsBecomeGlyphAttributes)
{
    EXPECT_EQ(Private::glyphInfoAttributes(0x40), GlyphInfo::LineBreak);
    EXPECT_EQ(Private::glyphInfoAttributes(0x8000), GlyphInfo::NoKerning);
    EXPECT_EQ(Private::glyphInfoAttributes(0x2), GlyphInfo::GraphemeBoundary);
    EXPECT_EQ(Private::glyphInfoAttributes(0x20), GlyphInfo::BreakOpportunity);
    EXPECT_EQ(Private::glyphInfoAttributes(0x7F9D), 0u); // nothing else passes
}

std::vector<std::uint32_t> attributesOf(const char *utf8)
{
    const String text(utf8);
    ParagraphInfo p;
    p.text = &text;
    p.length = Private::textCharacterCount(text);
    p.glyphCount = p.length;
    p.empty = 0;
    Private::CharAttributes *buffer = Private::textCharAttributes();
    p.charAttributes = buffer;
    buffer->reset();
    EXPECT_TRUE(buffer->prepareBuffer(&p));
    Private::oru_unicode_engine->markBoundaries(&p);
    std::vector<std::uint32_t> out;
    for (int i = 0; i < p.length; ++i)
        out.push_back(buffer->attributes(i));
    return out;
}

TEST_F(UnicodeProperties, BoundariesOfAParagraph)
{
    const std::uint32_t G = GlyphInfo::GraphemeBoundary, B = GlyphInfo::BreakOpportunity, M = GlyphInfo::LineBreak;
    // "ab cd": a break opportunity after the space only.
    EXPECT_EQ(attributesOf("ab cd"), (std::vector<std::uint32_t>{G, G, G | B, G, G | B}));
    // e + U+0301 is one cluster.
    EXPECT_EQ(attributesOf("e\xCC\x81x"), (std::vector<std::uint32_t>{0, G, G | B}));
    // A line feed is a mandatory break; a carriage return on its own is not.
    EXPECT_EQ(attributesOf("a\rb\n"), (std::vector<std::uint32_t>{G, G | B, G, G | B | M}));
    // CR LF: one cluster, the break after the LF.
    EXPECT_EQ(attributesOf("a\r\n"), (std::vector<std::uint32_t>{G, 0, G | B | M}));
}

TEST_F(UnicodeProperties, CharacterBufferRefusesParagraphsLongerThanItHolds)
{
    const std::string longText(101, 'x');
    const String text(longText.c_str());
    ParagraphInfo p;
    p.text = &text;
    p.length = 101;
    Private::CharAttributes *buffer = Private::textCharAttributes();
    p.charAttributes = buffer;
    buffer->reset();
    EXPECT_FALSE(buffer->prepareBuffer(&p));
    EXPECT_EQ(buffer->attributes(0), 0u);

    p.length = 100;
    EXPECT_TRUE(buffer->prepareBuffer(&p));
    Private::oru_unicode_engine->markBoundaries(&p);
    EXPECT_EQ(buffer->attributes(99), GlyphInfo::GraphemeBoundary | GlyphInfo::BreakOpportunity);
    // Outside the prepared paragraph: nothing is read or written.
    EXPECT_EQ(buffer->attributes(100), 0u);
    EXPECT_EQ(buffer->attributes(-1), 0u);
    buffer->setAttributes(100, GlyphInfo::LineBreak);
    buffer->setAttributes(-5, GlyphInfo::LineBreak);
    buffer->setAttributes(3, GlyphInfo::LineBreak | GlyphInfo::Visible);
    EXPECT_EQ(buffer->attributes(3), GlyphInfo::GraphemeBoundary | GlyphInfo::LineBreak);
    buffer->reset();
    EXPECT_EQ(buffer->attributes(3), 0u);
}

TEST_F(UnicodeProperties, TextStaticsAreBuiltOnce)
{
    const Private::TextStatics &a = Private::constructTextStatics();
    const Private::TextStatics &b = Private::constructTextStatics();
    EXPECT_EQ(a.unicode, b.unicode);
    EXPECT_EQ(a.charAttributes, b.charAttributes);
    EXPECT_EQ(Private::oru_unicode_engine, a.unicode);
    EXPECT_NE(CharAttributeBuffer::m_chars, nullptr);
}

} // namespace
} // namespace Oru::Testing
