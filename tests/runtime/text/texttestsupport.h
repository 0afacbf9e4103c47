// Test equipment for the text layout: a monospace font engine with optional
// kerning pairs, a shaper that shapes right-to-left letters one to one, and
// a recorder of what the layout hands to its callback.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "runtime/core/stringvalue.h"
#include "runtime/text/charattributes.h"
#include "runtime/text/fontengine.h"
#include "runtime/text/glyphinfo.h"
#include "runtime/text/paragraphinfo.h"
#include "runtime/text/textlayout.h"
#include "runtime/text/textmetrics.h"
#include "runtime/text/textreading.h"
#include "runtime/text/textshapingengine.h"
#include "runtime/text/textstatics.h"
#include "tests/runtime/support/testplatform.h"

namespace Oru::Testing {

using Private::FixedNumber;
using Private::glyph_metrics_t;

// Every character is its own glyph, 10 px wide: ink 8 x 10 px one pixel
// right of the pen, top 8 px above the baseline; ascent 8, descent 2,
// leading 1. Characters in unmapped give glyph 0.
class MonospaceEngine : public Private::FontEngine
{
public:
    // Whole pixels; advanceForGlyph multiplies by 64, so 10 becomes 640 in the 1/64 px units of
    // glyph_metrics_t.
    static constexpr int Advance = 10;

    // kerning returns these values as stored, so enter them in FixedNumber units, unlike advances
    // below. Order matters: {a, b} says nothing about {b, a}, and a missing pair gives 0.
    std::map<std::pair<std::int32_t, std::int32_t>, FixedNumber> kerningPairs;
    std::set<std::uint32_t> unmapped;
    std::map<std::int32_t, int> advances; // pixels, where not 10
    bool paths = false;
    bool sync = false;
    // The layout callback is given no glyph number, so Recorder reads it here. Both
    // alphaMapForGlyph and pathData set it, which works only while the layout fetches a glyph and
    // hands it over before fetching the next. Mutable because both are const overrides.
    mutable std::int32_t lastMapGlyph = -1;
    mutable int freed = 0;
    mutable int kerningCalls = 0;

    FixedNumber kerning(std::int32_t a, std::int32_t b) const override
    {
        ++kerningCalls;
        auto it = kerningPairs.find({a, b});
        return it == kerningPairs.end() ? 0 : it->second;
    }
    Private::AlphaMap alphaMapForGlyph(std::int32_t glyph, void **native) const override
    {
        lastMapGlyph = glyph;
        Private::AlphaMap map;
        // 80 bytes make 8 x 10 px at the 8 bits reported by bitsPerPixel, the same size as the ink
        // box. The native handle is this member array too, so freeNativeData only counts calls and
        // must release nothing.
        map.data = m_pixels;
        map.width = 8;
        map.height = 10;
        *native = const_cast<std::uint8_t *>(m_pixels);
        return map;
    }
    std::int32_t glyphIndex(std::uint32_t ucs4) const override
    {
        // Glyph numbers are code points, so a test can write 'a' for the expected glyph.
        return unmapped.count(ucs4) ? 0 : static_cast<std::int32_t>(ucs4);
    }
    glyph_metrics_t boundingBox(std::int32_t glyph) const override
    {
        // In 1/64 px: ink starts 1 px right and 8 px up, and is 8 x 10 px. Recorder::callback
        // undoes the first two numbers, so change them together. An entry in advances moves the
        // next pen position but leaves the ink as it is.
        return {64, -512, 512, 640, advanceForGlyph(glyph), 0};
    }
    FixedNumber advanceForGlyph(std::int32_t glyph) const override
    {
        auto it = advances.find(glyph);
        return 64 * (it == advances.end() ? Advance : it->second);
    }
    Private::FontMetrics fontMetrics(std::int32_t) const override { return {8, 2, 1}; }
    int fontIndex(std::int32_t) const override { return 0; }
    bool usePathData() const override { return paths; }
    std::int32_t placeholderGlyphIndex() const override { return 0xFFFF; }
    std::uint8_t bitsPerPixel() const override { return 8; }
    bool needsSyncAfterBlend() const override { return sync; }
    void freeNativeData(void *) const override { ++freed; }
    PlatformInterface::PathData pathData(std::int32_t glyph, glyph_metrics_t *metrics) const override
    {
        lastMapGlyph = glyph;
        *metrics = boundingBox(glyph);
        PlatformInterface::PathData path;
        // The path borrows the engine's arrays and must not outlive it; the counts below have to
        // match the array sizes.
        path.segments = m_segments;
        path.segmentCount = 2;
        path.coordinates = m_coordinates;
        path.coordinateCount = 4;
        return path;
    }

private:
    std::uint8_t m_pixels[80] = {};
    std::uint8_t m_segments[2] = {1, 2};
    float m_coordinates[4] = {0, 0, 8, 10};
};

inline bool isHebrew(std::uint32_t c)
{
    return c >= 0x0590 && c <= 0x05FF;
}

// Shapes paragraphs holding Hebrew letters: one glyph per character,
// right-to-left direction, no reordering and no positions of its own.
class RightToLeftShaper : public Private::TextShapingEngine
{
public:
    // Counts successful runs only: shapeText returns before the increment when failShaping is set.
    int shaped = 0;
    bool failShaping = false;
    bool zeroGlyphs = false;

    bool isShapingNeeded(const Private::ParagraphInfo *p) const override
    {
        // One Hebrew letter anywhere is enough, so a paragraph mixing Latin and Hebrew is shaped
        // whole and marked right-to-left.
        for (std::uint32_t c : characters(p))
            if (isHebrew(c))
                return true;
        return false;
    }
    bool shapeText(Private::ParagraphInfo *p, LayoutDirection) override
    {
        // A failure leaves the paragraph and m_slots untouched.
        if (failShaping)
            return false;
        ++shaped;
        // glyphInfo answers from this copy, so its slots belong to the paragraph shaped last; a
        // second shapeText replaces them.
        m_slots = characters(p);
        // zeroGlyphs reports success with no glyphs, a case apart from failShaping.
        p->glyphCount = zeroGlyphs ? 0 : static_cast<int>(m_slots.size());
        p->direction |= Private::ParagraphInfo::RightToLeft;
        return true;
    }
    Private::GlyphInfo glyphInfo(int slot) const override
    {
        Private::GlyphInfo g;
        g.index = static_cast<std::uint16_t>(slot);
        g.ucs4 = m_slots[std::size_t(slot)];
        g.glyph = static_cast<std::int32_t>(g.ucs4);
        // A line feed is neither Visible nor a GraphemeBoundary. No glyph gets BreakOpportunity
        // here, so shaped slots carry none from this shaper.
        g.attributes = g.ucs4 == '\n' ? Private::GlyphInfo::LineBreak
                                      : Private::GlyphInfo::Visible | Private::GlyphInfo::GraphemeBoundary;
        return g;
    }

private:
    static std::vector<std::uint32_t> characters(const Private::ParagraphInfo *p)
    {
        std::vector<std::uint32_t> out;
        // The loop has two limits because length counts characters while position counts units of
        // the text, and a Hebrew letter takes two bytes of UTF-8.
        unsigned position = p->startUnit;
        for (int i = 0; i < p->length && position < p->text->lengthField(); ++i)
            out.push_back(Private::readTextCharacter(*p->text, position));
        return out;
    }
    std::vector<std::uint32_t> m_slots;
};

struct DrawnGlyph {
    std::int32_t glyph;
    int x; // pen position: the callback's position less the ink offset
    int y; // baseline
    bool path;
    friend bool operator==(const DrawnGlyph &, const DrawnGlyph &) = default;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in DrawnGlyph's namespace.
// An 'a' at pen 10 on baseline 0 prints as {97 at 10,0}.
inline void PrintTo(const DrawnGlyph &g, std::ostream *os)
{
    *os << "{" << g.glyph << " at " << g.x << "," << g.y << (g.path ? " path" : "") << "}";
}

struct Recorder {
    const MonospaceEngine *engine;
    std::vector<DrawnGlyph> glyphs;

    static void callback(void *userData, PlatformInterface::Point position, const Private::AlphaMap *map,
                         const PlatformInterface::PathData *path, PlatformInterface::Rgba32)
    {
        auto *r = static_cast<Recorder *>(userData);
        // Exactly one of bitmap and path must be given; comparing the two null tests with != is an
        // exclusive or.
        EXPECT_TRUE((map == nullptr) != (path == nullptr));
        // Takes the ink offset of boundingBox off again: ink drawn at 21,2 is recorded as pen 20,
        // baseline 10.
        r->glyphs.push_back({r->engine->lastMapGlyph, position.x - 1, position.y + 8, path != nullptr});
    }
};

// The statics, a fresh platform and the never-shaping shaper for each test.
class TextTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TestPlatform::instance().reset();
        const Private::TextStatics &statics = Private::constructTextStatics();
        Private::installTextShaper(statics.shaper);
    }
    // A test may install a shaper that lives on its own stack. That object is gone once the test
    // body returns, so the default has to be put back here.
    void TearDown() override { Private::installTextShaper(Private::constructTextStatics().shaper); }

    const std::string &console() { return TestPlatform::instance().console(); }

    Private::TextMetrics measure(const Private::String &text, std::uint8_t elide = 3, int width = -1, int height = -1,
                                 std::uint8_t wrap = 0)
    {
        Private::MetricsParams params;
        params.text = &text;
        params.engine = &engine;
        params.elide = elide;
        params.width = width;
        params.height = height;
        params.wrapMode = wrap;
        return Private::measureText(params);
    }

    // Measures first, as the Text item does, then lays out with the flags
    // the measurement gives.
    std::vector<DrawnGlyph> layout(const Private::String &text, std::uint8_t elide = 3, int width = -1, int height = -1,
                                   std::uint8_t wrap = 0, int alignment = -1, int contentWidth = 0)
    {
        // Measuring and laying out must get the same text, modes and limits, or the flags below
        // would describe a different layout.
        const Private::TextMetrics m = measure(text, elide, width, height, wrap);
        Private::TextLayoutItem item;
        item.engine = &engine;
        item.text = &text;
        item.elide = elide;
        item.wrapMode = wrap;
        item.width = width;
        item.height = height;
        if (m.firstParagraphRightToLeft)
            item.extraFlags |= Private::TextLayoutItem::FirstParagraphRightToLeft;
        if (m.hasLeftToRight && m.hasRightToLeft)
            item.extraFlags |= Private::TextLayoutItem::MixedDirections;
        if (m.lineBreaks > 0)
            item.extraFlags |= Private::TextLayoutItem::MultiLine;
        if (m.elided)
            item.extraFlags |= Private::TextLayoutItem::Elided;
        // -1 leaves the alignment unset, so that the layout sees no explicit choice; 0 is a real
        // alignment value.
        if (alignment >= 0) {
            item.alignmentExplicit = 1;
            item.horizontalAlignment = static_cast<std::uint8_t>(alignment);
        }
        // Turns 1/64 px into the nearest pixel: 3200 gives 50, and 3232, which is 50.5 px, gives
        // 51. A contentWidth of 0 means the measured one is used.
        item.contentWidth = contentWidth ? contentWidth : (m.width + 32) >> 6;
        Recorder recorder{&engine, {}};
        Private::doTextLayout(item, PlatformInterface::Point(0, 0), PlatformInterface::Rgba32(0xFF000000),
                              &Recorder::callback, nullptr, nullptr, nullptr, &recorder);
        return recorder.glyphs;
    }

    // Shared by measure and layout, so the call counters add up over a test. GoogleTest builds a
    // new fixture object per test, which starts them at zero again.
    MonospaceEngine engine;
};

inline std::string fatalReport(int code, int line)
{
    return "Orvia error: Core::" + std::to_string(code) + ", line: " + std::to_string(line) + ",";
}

} // namespace Oru::Testing
