/*
 * Answers the kit shaper's requests about the font in use: glyphs for characters, raw tables,
 * scaled distances and the choice of component font. Each request that needs the font gets a
 * ShaperCallbackContext, from which kitOf reaches the kit's state. The functions reach the shaper
 * as one table, shaperfontFuncs. Failed shaping steps go through shapingFailed, which turns the
 * shaper's numeric code into log text.
 */
#include "runtime/text/shaperfontcallbacks.h"

#include "runtime/platforminterface/log.h"
#include "runtime/text/embertextshaper.h"
#include "runtime/text/emberstate.h"

namespace Oru::Private {

namespace {

std::uint32_t bigEndian32(const std::uint8_t *p)
{
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

VellumKitState *kitOf(void *context)
{
    auto *c = static_cast<ShaperCallbackContext *>(context);
    return c->state ? c->state->state() : nullptr;
}

// 16.16 pixels of v design units at scale pixels per em, rounded.
std::int32_t toPixels(std::int32_t v, std::uint16_t unitsPerEm, std::uint32_t scale)
{
    // Half an em at 16 pixels: v = 500 with 1000 units per em gives 0x8000, and times a scale of
    // 0x100000 this comes to 0x80000, or 8 pixels in 16.16. The product needs 64 bits, since
    // 0x8000 * 0x100000 is already 2^35.
    const std::int64_t perUnit = (std::int64_t(v) << 16) / unitsPerEm;
    return static_cast<std::int32_t>((perUnit * std::int64_t(scale) + 0x8000) >> 16);
}

} // namespace

// Both outputs get defaults, glyph 0 and component -1, as soon as their pointers are known to be
// usable, so each later error return leaves defined values.
std::int32_t oru_mapChar(void *context, std::int32_t ch, std::uint16_t *glyph, std::int16_t *component)
{
    if (!glyph || !component)
        return MS_SHAPER_ERR_ARGUMENT_IS_NULL_PTR;
    *glyph = 0;
    *component = -1;
    if (!context)
        return MS_SHAPER_ERR_ARGUMENT_IS_NULL_PTR;
    if (ch < 0)
        return MS_SHAPER_ERR_FM_INVALID_CHARID;
    // Character 0 succeeds without asking the font: it gets the no-glyph marker and keeps
    // component -1.
    if (ch == 0) {
        *glyph = MS_SHAPER_NO_GLYPH;
        return MS_SHAPER_OK;
    }
    VellumKitState *kit = kitOf(context);
    // The size is not wanted here; the call only tests whether the kit has font data to map with.
    if (!kit || !VellumKit_get_font_data(kit, nullptr))
        return MS_SHAPER_ERR_FM_MAPCHAR_FAILED;
    std::uint16_t id = 0, font = 0;
    if (VellumKit_map_char(kit, std::uint32_t(ch), &id, &font) != MS_NO_ERR)
        return MS_SHAPER_ERR_FM_MAPCHAR_FAILED;
    *glyph = id;
    *component = static_cast<std::int16_t>(font);
    return MS_SHAPER_OK;
}

std::int32_t oru_getBoolMetric(void *context, std::int32_t metric)
{
    if (!context) {
        PlatformInterface::log("error: null data argument in oru_getBoolMetric\n");
        return 0;
    }
    auto *c = static_cast<ShaperCallbackContext *>(context);
    // Metric 0 is the only one answered, from the shaper's privateUseProbe; other metrics read as
    // 0.
    return metric == 0 && c->shaper && c->shaper->privateUseProbe() ? 1 : 0;
}

const void *oru_getTable(void *context, std::uint32_t tag, std::uint32_t *length)
{
    if (!context) {
        PlatformInterface::log("error: null data argument in oru_getTable\n");
        return nullptr;
    }
    VellumKitState *kit = kitOf(context);
    std::uint32_t size = 0;
    const std::uint8_t *data = kit ? VellumKit_get_font_data(kit, &size) : nullptr;
    // An sfnt font starts with a 12-byte header, whose bytes 4 and 5 hold the table count.
    if (!data || size < 12)
        return nullptr;
    const std::uint32_t tables = std::uint32_t(data[4]) << 8 | data[5];
    for (std::uint32_t i = 0; i < tables; ++i) {
        // Directory records are 16 bytes each, so record 2 starts at 12 + 32 = 44. The count comes
        // from the font data, so the walk also ends at the first record that would reach past the
        // data.
        const std::uint64_t entry = 12 + 16 * std::uint64_t(i);
        if (entry + 16 > size)
            break;
        const std::uint8_t *e = data + entry;
        if (bigEndian32(e) != tag)
            continue;
        const std::uint32_t offset = bigEndian32(e + 8);
        const std::uint32_t bytes = bigEndian32(e + 12);
        // The sum is taken in 64 bits because it can wrap in 32: offset 0xFFFFFFF0 with length
        // 0x20 would become 0x10 and pass. On this return *length is not written.
        if (offset == 0xFFFFFFFFu || bytes == 0xFFFFFFFFu || std::uint64_t(offset) + bytes > size)
            return nullptr;
        if (length)
            *length = bytes;
        return data + offset;
    }
    return nullptr;
}

// There is nothing to give back, as oru_getTable returns a pointer into the font data and not a
// copy.
void oru_releaseTable(void *, const void *) {}

// Either output may be null. Both are zeroed before anything can fail, so an error yields 0 pixels
// and not an old value.
void oru_designUnits2Pixels(void *context, std::int32_t x, std::int32_t y, std::int32_t *xPixels, std::int32_t *yPixels)
{
    if (xPixels)
        *xPixels = 0;
    if (yPixels)
        *yPixels = 0;
    if (!context) {
        PlatformInterface::log("error: null data argument in oru_designUnits2Pixels\n");
        return;
    }
    VellumKitState *kit = kitOf(context);
    std::uint16_t unitsPerEm = 0;
    std::uint32_t scaleX = 0, scaleY = 0;
    // The zero test guards the division in toPixels.
    if (!kit || VellumKit_get_units_per_em(kit, &unitsPerEm) != MS_NO_ERR || unitsPerEm == 0 ||
        VellumKit_get_scale(kit, &scaleX, &scaleY) != MS_NO_ERR)
        return;
    if (xPixels)
        *xPixels = toPixels(x, unitsPerEm, scaleX);
    if (yPixels)
        *yPixels = toPixels(y, unitsPerEm, scaleY);
}

std::int32_t oru_getOutlinePoint(void *, std::uint16_t, std::uint16_t, std::int32_t *, std::int32_t *)
{
    PlatformInterface::log("oru_getOutlinePoint not implemented\n");
    return 0;
}

std::int32_t oru_setComponentFont(void *context, std::int32_t component)
{
    if (!context)
        return MS_SHAPER_ERR_ARGUMENT_IS_NULL_PTR;
    VellumKitState *kit = kitOf(context);
    // Only a font map has components to select. With a single font each number is accepted,
    // including the -1 that oru_mapChar gives for character 0.
    if (kit && VellumKit_is_fontmap(kit) &&
        (component < 0 || VellumKit_set_component_font(kit, std::uint32_t(component)) != MS_NO_ERR))
        return MS_SHAPER_ERR_FM_SETCOMPONENT_FAILED;
    return MS_SHAPER_OK;
}

const MsShaperFontFuncs shaperfontFuncs = {oru_mapChar,         oru_getBoolMetric,      oru_getTable,
                                           oru_releaseTable,    oru_designUnits2Pixels, oru_getOutlinePoint,
                                           oru_setComponentFont};

const char *shaperError(std::int32_t code)
{
    // A code without a case, 0 included, still yields a string, so the result can go straight to
    // %s.
    switch (code) {
    case 1:
        return "MS_ERR";
    case 2:
        return "MS_ERR_ARGUMENT_IS_NULL_PTR";
    case 3:
        return "MS_ERR_ARGUMENT_OUT_OF_RANGE";
    case 4:
        return "MS_ERR_OUT_OF_MEMORY";
    case 201:
        return "MS_ERR_MALLOC_FAIL";
    case 301:
        return "MS_ERR_FM_MAPCHAR_FAILED";
    case 302:
        return "MS_ERR_FM_INVALID_CHARID";
    case 303:
        return "MS_ERR_FM_SETCOMPONENT_FAILED";
    case 400:
        return "MS_ERR_AAT_OUT_OF_BOUNDS";
    case 401:
        return "MS_ERR_AAT_CORRUPT_FONT";
    case 402:
        return "MS_ERR_AAT_INVALID_LOOKUP_FORMAT";
    case 450:
        return "MS_ERR_MORX_COMPONENT_STACK_OVERFLOW";
    case 451:
        return "MS_ERR_MORX_LIGATURE_NOT_DEFINED";
    case 452:
        return "MS_ERR_MORX_INVALID_CHAINS";
    case 453:
        return "MS_ERR_MORX_UNSUPPORTED_VERSION";
    case 454:
        return "MS_ERR_MORX_INVALID_REARRANGEMENT_VERB";
    case 475:
        return "MS_ERR_KERX_FORMAT4_INVALID_ACTION_TYPE";
    case 476:
        return "MS_ERR_KERX_FORMAT4_INVALID_CONTROL_POINT";
    case 477:
        return "MS_ERR_KERX_FORMAT4_ANKR_TABLE_NOT_DEFINED";
    case 478:
        return "MS_ERR_KERX_UNSUPPORTED_FORMAT";
    case 479:
        return "MS_ERR_KERX_UNSUPPORTED_VERSION";
    case 500:
        return "MS_ERR_ANKR_INVALID_ANCHOR_POINT";
    default:
        return "unknown error code";
    }
}

bool shapingFailed(const char *step, std::int32_t code)
{
    PlatformInterface::log("error: %s failed during text shaping - %s\n", step, shaperError(code));
    return false;
}

} // namespace Oru::Private
