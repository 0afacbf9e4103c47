/*
 * Answers character, glyph, kerning and metrics queries from the constant tables behind m_data,
 * and supplies the text build that resolves fonts to such engines. A character is turned into a
 * glyph index by binary search; the index holds a 1-based table position in the bits of
 * localIndexMask and a font record number above them. Glyph queries go through glyph(), whose
 * found flag marks a missing entry. Table distances are multiplied by 64 on the way out.
 */
#include "demos/runtime-additions/fontenginestatic.h"

#include "runtime/text/emberstate.h"
#include "runtime/text/fontresolver.h"
#include "runtime/text/textcache.h"
#include "runtime/text/textstatics.h"

namespace Oru::Private {

std::uintptr_t staticTextAlphaMaps = 0;

namespace {

constexpr std::int32_t NoMetrics = 6400000;

int bitCount(std::uint32_t v)
{
    int n = 0;
    // Each round clears the lowest set bit, so the loop runs once per set bit.
    for (; v; v &= v - 1)
        ++n;
    return n;
}

} // namespace

unsigned lowerBound(const std::uint32_t *keys, unsigned n, std::uint32_t key, unsigned stride)
{
    // Keys before first are below key, and keys from first + n on are not. For {2, 5, 9} and key
    // 5, n shrinks to 1, then first becomes 1. A stride above 1 searches one column of interleaved
    // records.
    unsigned first = 0;
    while (n > 0) {
        const unsigned half = n / 2;
        if (keys[(first + half) * stride] < key) {
            first += half + 1;
            n -= half + 1;
        } else {
            n = half;
        }
    }
    return first;
}

Glyph FontEngineStatic::glyph(std::int32_t g, bool *found) const
{
    const unsigned local = unsigned(g) & m_data->localIndexMask;
    return m_data->findGlyph(m_data->glyphs, m_data->glyphCount, local, found);
}

FixedNumber FontEngineStatic::kerning(std::int32_t a, std::int32_t b) const
{
    if (m_data->kerningPairCount == 0)
        return 0;
    const std::uint32_t mask = m_data->localIndexMask;
    // The first glyph fills the high half, so glyphs 3 and 5 give 0x00030005. The pair table must
    // be sorted by this key.
    const std::uint32_t key = ((std::uint32_t(a) & mask) << 16) + (std::uint32_t(b) & mask);
    const unsigned at = lowerBound(m_data->kerningPairs, m_data->kerningPairCount, key);
    if (at < m_data->kerningPairCount && m_data->kerningPairs[at] == key)
        return 64 * m_data->kerningPairAdjusts[at];
    return 0;
}

AlphaMap FontEngineStatic::alphaMapForGlyph(std::int32_t g, void **) const
{
    bool found = false;
    const Glyph gl = glyph(g, &found);
    AlphaMap map;
    if (!found)
        return map;
    map.data = reinterpret_cast<const std::uint8_t *>(gl.pixelAddress);
    map.width = gl.width;
    map.height = gl.height;
    map.bitsPerPixel = m_data->bitsPerPixel;
    map.margins = gl.margins;
    return map;
}

std::int32_t FontEngineStatic::glyphIndex(std::uint32_t ucs4) const
{
    const unsigned n = m_data->glyphCount;
    const auto *keys = &m_data->cmap[0].character;
    // The stride of 2 steps over the glyph word that follows each character.
    const unsigned at = lowerBound(keys, n, ucs4, 2);
    if (at < n && m_data->cmap[at].character == ucs4)
        return std::int32_t(m_data->cmap[at].glyph);
    // The placeholder is itself looked up as character 0xFFFFFFFF, so answering 0 for that key
    // ends the recursion when the map lacks it.
    return ucs4 == 0xFFFFFFFFu ? 0 : placeholderGlyphIndex();
}

glyph_metrics_t FontEngineStatic::boundingBox(std::int32_t g) const
{
    bool found = false;
    const Glyph gl = glyph(g, &found);
    if (!found)
        return {NoMetrics, NoMetrics, 0, 0, 0, 0};
    AlphaMap map;
    map.width = gl.width;
    map.height = gl.height;
    map.margins = gl.margins;
    const PlatformInterface::Rect content = map.contentRect();
    // An empty content rectangle counts as 0 by 0, but the advance below is still reported, so a
    // blank glyph keeps its room in the line.
    const int w = content.isEmpty() ? 0 : content.width();
    const int h = content.isEmpty() ? 0 : content.height();
    return {64 * gl.bearingX, 64 * gl.bearingY, 64 * w, 64 * h, 64 * gl.advance, 0};
}

FixedNumber FontEngineStatic::advanceForGlyph(std::int32_t g) const
{
    bool found = false;
    const Glyph gl = glyph(g, &found);
    return found ? 64 * gl.advance : 0;
}

FontMetrics FontEngineStatic::fontMetrics(std::int32_t g) const
{
    // The placeholder's record is the last one: a glyph index with foreign
    // high bits must not read past the records.
    int record = fontIndex(g);
    const int last = fontIndex(placeholderGlyphIndex());
    if (record > last)
        record = last;
    return m_data->fontMetrics[record];
}

int FontEngineStatic::fontIndex(std::int32_t g) const
{
    const int bits = bitCount(m_data->localIndexMask);
    // A full mask leaves no record bits, and shifting a 32-bit value by 32 is undefined.
    if (bits >= 32)
        return 0;
    // With mask 0x00FFFFFF, glyph 0x02000005 belongs to record 2 and has local index 5.
    return int(std::uint8_t(std::uint32_t(g) >> bits));
}

FontMargins FontEngineStatic::defaultMargins() const
{
    return {1, 1, 1, 1};
}

std::int32_t FontEngineStatic::placeholderGlyphIndex() const
{
    return glyphIndex(0xFFFFFFFFu);
}

std::uint8_t FontEngineStatic::bitsPerPixel() const
{
    return m_data->bitsPerPixel;
}

const FontEngine *resolveStaticFontEngine(FontPointer font)
{
    if (font.isDefault())
        return oruDefaultFontEngine;
    if (font.isConfig())
        return nullptr;
    return font.engine();
}

const TextBuild &constructStaticTextBuild()
{
    // A static constant, so the returned reference stays valid after the call.
    static constexpr TextBuild build{&resolveStaticFontEngine, &setUpTextCache, &releaseTextCache};
    constructTextStatics();
    return build;
}

} // namespace Oru::Private
