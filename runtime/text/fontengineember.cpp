/*
 * Serves glyph metrics, coverage maps, kerning and vector paths from a font kit state that other
 * engines use too. A glyph code packs a component font in its high 16 bits and the kit's glyph id
 * in the low 16. Queries that reach the kit take the memory lock, select scale, class and
 * component through updateState, then ask about the bare glyph id. Values in 16.16 are turned into
 * 26.6 or whole pixels on the way out. Glyph maps handed to a caller come back through
 * freeNativeData, while outlines are freed before the method returns.
 */
#include "runtime/text/fontengineember.h"

#include "runtime/platforminterface/log.h"
#include "runtime/platforminterface/platformcontext.h"

namespace Oru::Private {

namespace {

std::uint16_t glyphId(std::int32_t glyph)
{
    return static_cast<std::uint16_t>(glyph & 0xFFFF);
}

// A code with its top bit set gives a negative component, which updateState treats as no component
// to select.
short componentOf(std::int32_t glyph)
{
    return static_cast<short>((glyph >> 16) & 0xFFFF);
}

std::uint16_t depthFor(std::uint8_t bits)
{
    return bits == 1 ? 1 : 8;
}

// Whole pixels above a 16.16 value.
long ceilFixed(MsFixed v)
{
    // Adding 0xFFFF carries any fraction into the next whole pixel: 0x18000 (1.5) gives 2, 0x20000
    // (2.0) stays 2 and -0x8000 (-0.5) gives 0.
    return (long(v) + 0xFFFF) >> 16;
}

} // namespace

int fromMiFixed(long v)
{
    // For example, 0x18000 is 1.5 pixels and gives 96.
    return static_cast<int>(static_cast<float>(v) / 65536.f * 64.f);
}

void glyphMetricsFromOutline(const MsGlyphOutline *outline, glyph_metrics_t *metrics)
{
    if (!outline)
        PlatformInterface::error(810, 56);
    // The outline's minima are whole pixels and its maxima 16.16, so only the maxima are rounded
    // up. With minX 1 and maxX 9.25 the width is 10 - 1 = 9 pixels, stored as 576.
    const long top = ceilFixed(outline->maxY);
    metrics->x = 64 * outline->minX;
    metrics->y = FixedNumber(64 * (-1 - top));
    metrics->width = 64 * static_cast<std::uint16_t>(ceilFixed(outline->maxX) - outline->minX);
    metrics->height = 64 * static_cast<std::uint16_t>(top - outline->minY);
    metrics->xoff = fromMiFixed(outline->advanceX);
    metrics->yoff = fromMiFixed(outline->advanceY);
}

// The kit is asked by glyph id and depth alone, so the caller must hold the lock and have selected
// the engine's scale and the glyph's component font first. The caller also has to release the
// returned map with VellumKit_free_glyph.
MsGlyphMap *glyphMapForGlyph(EmberState *state, std::uint8_t bits, std::int32_t glyph)
{
    VellumKitState *kit = state->kitState;
    const std::uint16_t depth = depthFor(bits);
    MsGlyphMap *map = nullptr;
    if (VellumKit_get_cacheEntry(kit, glyphId(glyph), depth, &map) == MS_NO_ERR && map)
        return map;
    const std::int32_t code = VellumKit_get_graymap(kit, glyphId(glyph), depth, &map);
    if (code != MS_NO_ERR) {
        EmberState::printError("VellumKit_get_graymap", code);
        return nullptr;
    }
    VellumKit_put_cacheEntry(kit, glyphId(glyph), map);
    return map;
}

VellumKitState *FontEngineEmber::kit() const
{
    // Called before kitState is read, so that the pointer is fetched after anything this call sets
    // up.
    m_state->state();
    return m_state->kitState;
}

void FontEngineEmber::updateStateImpl() const
{
    VellumKitState *s = kit();
    // A failure here is logged and the selection goes on, so later calls work with whatever scale
    // the kit then has.
    std::int32_t code = Vellumkit_set_scale(s, m_pixelSize, m_pixelSize);
    if (code != MS_NO_ERR)
        EmberState::printError("Vellumkit_set_scale", code);
    // Language and font class are chosen only in a font map; for a single font the scale is the
    // whole selection.
    if (!VellumKit_is_fontmap(s))
        return;
    code = VellumKit_set_language(s, nullptr);
    if (code != MS_NO_ERR) {
        PlatformInterface::log("VellumKit_set_language() error: %s\n", EmberState::errorString(code));
        PlatformInterface::log("languages defined in the fontmap are: ");
        const std::uint32_t count = VellumKit_get_language_count(s);
        for (std::uint32_t i = 0; i < count; ++i)
            PlatformInterface::log("%s%s", VellumKit_get_language_name(s, i), i + 1 < count ? ", " : "\n");
        PlatformInterface::log("fallback to font selection independent of language\n");
        code = VellumKit_set_language(s, nullptr);
        if (code != MS_NO_ERR)
            EmberState::printError("VellumKit_set_language", code);
    }
    // A negative class index selects no class by passing a null name, which the log line below
    // prints as an empty string.
    const char *name = m_fontClass >= 0 ? VellumKit_get_class_name(s, std::uint32_t(m_fontClass)) : nullptr;
    code = VellumKit_set_font_class(s, name);
    if (code != MS_NO_ERR)
        PlatformInterface::log("VellumKit_set_font_class(\"%s\") error: %s\n", name ? name : "",
                               EmberState::errorString(code));
}

void FontEngineEmber::updateState(short componentFont) const
{
    // The component is selected last, on top of the scale and class that updateStateImpl has just
    // set.
    updateStateImpl();
    if (componentFont >= 0)
        VellumKit_set_component_font(kit(), std::uint32_t(componentFont));
}

FixedNumber FontEngineEmber::kerning(std::int32_t a, std::int32_t b) const
{
    EmberState::MemoryLocker lock(m_state);
    // Glyph ids of different component fonts have no common kerning table, so such a pair gets
    // none and the kit is not touched.
    if (componentOf(a) != componentOf(b))
        return 0;
    updateState(componentOf(a));
    std::int32_t units = 0;
    const std::int32_t code = VellumKit_get_kerning(kit(), glyphId(a), glyphId(b), &units);
    if (code != MS_NO_ERR) {
        EmberState::printError("VellumKit_get_kerning", code);
        return 0;
    }
    std::uint16_t unitsPerEm = 0;
    // The zero test on unitsPerEm guards the division below, and a pair without kerning skips the
    // query altogether.
    if (units == 0 || VellumKit_get_units_per_em(kit(), &unitsPerEm) != MS_NO_ERR || unitsPerEm == 0)
        return 0;
    // Pixels per font unit in 16.16. At size 16 with 2048 units per em this is 512, so -128 units
    // give -65536, which is -1 pixel, returned as -64. The 64-bit type keeps the product from
    // overflowing 32 bits.
    const long long scale = (static_cast<long long>(m_pixelSize) << 16) / unitsPerEm; // 16.16
    return fromMiFixed(static_cast<long>(units * scale));
}

// The result points into the kit's map instead of copying it, so the caller must keep the map
// until it is done with the pixels and then pass native to freeNativeData. When no map can be had,
// the result is empty and native is left unwritten.
AlphaMap FontEngineEmber::alphaMapForGlyph(std::int32_t glyph, void **native) const
{
    EmberState::MemoryLocker lock(m_state);
    updateState(componentOf(glyph));
    MsGlyphMap *map = glyphMapForGlyph(m_state, m_bitsPerPixel, glyph);
    if (!map)
        return {};
    AlphaMap alpha;
    alpha.data = map->bits;
    alpha.height = static_cast<std::int16_t>(map->rows);
    alpha.bitsPerPixel = static_cast<std::uint8_t>(map->depth);
    // The width covers the full stored row, padding included, so that it matches the row stride:
    // 12 bytes are 12 pixels at depth 8 and 96 at depth 1. A depth of 0 gives 0 and avoids the
    // division.
    const int width = map->depth == 8 ? map->bytesPerRow : (map->depth ? map->bytesPerRow * 8 / map->depth : 0);
    alpha.width = static_cast<std::int16_t>(width);
    // The padding goes into bits 8 to 15 of margins. A glyph 10 pixels wide in 12-byte rows at
    // depth 8 has a right margin of 2, stored as 0x200.
    const int rightMargin = width - map->width;
    alpha.margins = static_cast<std::uint32_t>(rightMargin > 0 ? (rightMargin & 0xFF) : 0) << 8;
    *native = map;
    // The rows as they lie in memory: rows x bytes per row.
    if (Platform::PlatformContext *platform = Platform::getPlatformInstance())
        platform->flushCachesForAsyncRead(map->bits, unsigned(map->rows) * map->bytesPerRow);
    return alpha;
}

std::int32_t FontEngineEmber::glyphIndex(std::uint32_t ucs4) const
{
    EmberState::MemoryLocker lock(m_state);
    // No component is selected beforehand, because the mapping itself reports which component font
    // has the character.
    updateState(-1);
    std::uint16_t id = 0, component = 0;
    const std::int32_t code = VellumKit_map_char(kit(), ucs4, &id, &component);
    if (code != MS_NO_ERR) {
        EmberState::printError("VellumKit_map_char", code);
        return 0;
    }
    VellumKit_set_component_font(kit(), component);
    // Component 2 with glyph id 0x41 gives 0x20041, the form that glyphId and componentOf take
    // apart again. The failure value 0 is the same as the placeholder glyph.
    return std::int32_t(component) << 16 | id;
}

glyph_metrics_t FontEngineEmber::boundingBox(std::int32_t glyph) const
{
    EmberState::MemoryLocker lock(m_state);
    updateState(componentOf(glyph));
    glyph_metrics_t metrics = glyph_metrics_t::none();
    // The two branches release differently: an outline goes to VellumKit_free, a glyph map to
    // VellumKit_free_glyph. Both copy the numbers out before releasing, and a failure returns the
    // empty metrics.
    if (m_state->outlineMode) {
        MsGlyphOutline *outline = nullptr;
        const std::int32_t code = VellumKit_get_outline(kit(), glyphId(glyph), depthFor(m_bitsPerPixel), &outline);
        if (code != MS_NO_ERR || !outline) {
            EmberState::printError("VellumKit_get_outline", code);
            return metrics;
        }
        glyphMetricsFromOutline(outline, &metrics);
        VellumKit_free(kit(), outline);
        return metrics;
    }
    MsGlyphMap *map = glyphMapForGlyph(m_state, m_bitsPerPixel, glyph);
    if (!map)
        return metrics;
    metrics.x = 64 * map->leftBearing;
    // The bearing is measured upward and the metrics downward, hence the sign change: a top
    // bearing of 12 gives -768.
    metrics.y = -64 * map->topBearing;
    metrics.width = 64 * map->width;
    metrics.height = 64 * map->rows;
    metrics.xoff = fromMiFixed(map->advanceX);
    metrics.yoff = fromMiFixed(map->advanceY);
    VellumKit_free_glyph(kit(), map);
    return metrics;
}

FixedNumber FontEngineEmber::advanceForGlyph(std::int32_t glyph) const
{
    EmberState::MemoryLocker lock(m_state);
    updateState(componentOf(glyph));
    MsFixed x = 0, y = 0;
    if (VellumKit_get_advance(kit(), glyphId(glyph), m_bitsPerPixel == 1, &x, &y) != MS_NO_ERR)
        return 0;
    // A zero horizontal advance falls back to the vertical one. The fraction is then dropped, so
    // 10.5 pixels count as 10 and return 640.
    const MsFixed advance = x != 0 ? x : y;
    return 64 * (advance >> 16);
}

FontMetrics FontEngineEmber::fontMetrics(std::int32_t glyph) const
{
    EmberState::MemoryLocker lock(m_state);
    updateState(componentOf(glyph));
    MsFixed ascent = 0, descent = 0, leading = 0;
    const std::int32_t code = VellumKit_get_font_metrics(kit(), &ascent, &descent, &leading);
    if (code != MS_NO_ERR) {
        EmberState::printError("VellumKit_get_font_metrics", code);
        return {};
    }
    // Adding half a pixel, 32 in 26.6, before the shift rounds to whole pixels: 12.5 is 800 and
    // gives 13, while 12.25 is 784 and gives 12.
    return {(fromMiFixed(ascent) + 32) >> 6, (fromMiFixed(descent) + 32) >> 6, (fromMiFixed(leading) + 32) >> 6};
}

int FontEngineEmber::fontIndex(std::int32_t glyph) const
{
    // Only the low 8 bits of the component are kept, so 0x20041 gives 2.
    return (glyph >> 16) & 0xFF;
}

bool FontEngineEmber::usePathData() const
{
    return m_state->outlineMode != 0;
}

std::int32_t FontEngineEmber::placeholderGlyphIndex() const
{
    return 0;
}

std::uint8_t FontEngineEmber::bitsPerPixel() const
{
    return m_bitsPerPixel;
}

bool FontEngineEmber::needsSyncAfterBlend() const
{
    return true;
}

// Takes the map that alphaMapForGlyph stored in native. That call has already gone through kit(),
// so kitState is read directly here.
void FontEngineEmber::freeNativeData(void *native) const
{
    if (!native)
        PlatformInterface::error(705, 50);
    EmberState::MemoryLocker lock(m_state);
    VellumKit_free_glyph(m_state->kitState, static_cast<MsGlyphMap *>(native));
}

// The returned path points into the segment and coordinate buffers of the shared state, so the
// next pathData call on that state overwrites it. Metrics are written on failure too, as empty
// ones.
PlatformInterface::PathData FontEngineEmber::pathData(std::int32_t glyph, glyph_metrics_t *metrics) const
{
    EmberState::MemoryLocker lock(m_state);
    // The kit's last selection may be another engine's scale or another
    // component font: select this engine and the glyph's font first.
    updateState(componentOf(glyph));
    MsGlyphOutline *outline = nullptr;
    const std::int32_t code = VellumKit_get_outline(kit(), glyphId(glyph), 8, &outline);
    if (code != MS_NO_ERR || !outline) {
        EmberState::printError("VellumKit_get_outline", code);
        *metrics = glyph_metrics_t::none();
        return {};
    }
    glyphMetricsFromOutline(outline, metrics);
    // A glyph without points, such as a blank, still has its metrics but gets an empty path.
    if (outline->pointCount == 0) {
        VellumKit_free(kit(), outline);
        return {};
    }
    if (!m_state->segments)
        PlatformInterface::error(872, 54);
    if (!m_state->coordinates)
        PlatformInterface::error(874, 47);

    // Counted first, so that nothing is written past either buffer.
    std::uint32_t segmentCount = 0, coordinateCount = 0;
    for (std::uint32_t i = 0; i < outline->segmentCount; ++i) {
        const MsOutlineSegment &s = outline->segments[i];
        // The count stops at the end marker, so the writing loop below never meets one. Unknown
        // kinds are fatal here, which leaves quadratic as the only case for its last branch.
        if (s.kind == MS_SEGMENT_END)
            break;
        if (s.kind != MS_SEGMENT_MOVE && s.kind != MS_SEGMENT_LINE && s.kind != MS_SEGMENT_QUADRATIC)
            PlatformInterface::error(930, 53, s.kind);
        ++segmentCount;
        coordinateCount += s.kind == MS_SEGMENT_QUADRATIC ? 4 : 2;
    }
    if (segmentCount > m_state->segmentCapacity)
        PlatformInterface::error(936, 49, std::int32_t(segmentCount), m_state->segmentCapacity);
    if (coordinateCount > m_state->coordinateCapacity)
        PlatformInterface::error(940, 48, std::int32_t(coordinateCount), m_state->coordinateCapacity);

    const float left = float(outline->minX);
    const float top = float(ceilFixed(outline->maxY));
    // Coordinates become pixels relative to the box's top left corner, with y turned to grow
    // downward. With minX -1 an x of 2.5 gives 3.5, and with maxY 10.25 the top is 11, so a y of 3
    // gives 8.
    auto px = [left](MsFixed x) { return float(fromMiFixed(x)) / 64.f - left; };
    auto py = [top](MsFixed y) { return top - float(fromMiFixed(y)) / 64.f; };
    std::uint32_t n = 0, c = 0;
    for (std::uint32_t i = 0; i < segmentCount; ++i) {
        const MsOutlineSegment &s = outline->segments[i];
        if (s.kind == MS_SEGMENT_MOVE) {
            m_state->segments[n++] = PlatformInterface::PathData::Move;
        } else if (s.kind == MS_SEGMENT_LINE) {
            m_state->segments[n++] = PlatformInterface::PathData::Line;
        } else {
            m_state->segments[n++] = PlatformInterface::PathData::Quadratic;
            // A quadratic writes two points, the four coordinates counted for it above, and skips
            // the single-point write below.
            m_state->coordinates[c++] = px(s.x[0]);
            m_state->coordinates[c++] = py(s.y[0]);
            m_state->coordinates[c++] = px(s.x[1]);
            m_state->coordinates[c++] = py(s.y[1]);
            continue;
        }
        m_state->coordinates[c++] = px(s.x[0]);
        m_state->coordinates[c++] = py(s.y[0]);
    }
    VellumKit_free(kit(), outline);
    PlatformInterface::PathData path;
    path.segments = m_state->segments;
    path.segmentCount = n;
    path.coordinates = m_state->coordinates;
    path.coordinateCount = c;
    return path;
}

} // namespace Oru::Private
