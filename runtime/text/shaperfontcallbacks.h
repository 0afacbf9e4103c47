// The font callbacks through which the kit's shaper reads the font of the
// paragraph being shaped, their context record, and the shaper's error
// texts.
#pragma once

#include <cstdint>

#include "standins/fontkit/msshaper.h"

namespace Oru::Private {

class EmberTextShaper;
struct EmberState;

struct ShaperCallbackContext {
    EmberState *state;
    EmberTextShaper *shaper;
};

std::int32_t oru_mapChar(void *context, std::int32_t ch, std::uint16_t *glyph, std::int16_t *component);
std::int32_t oru_getBoolMetric(void *context, std::int32_t metric);
// The current component font's table from its directory; null when absent
// or when its entry does not lie within the font data.
const void *oru_getTable(void *context, std::uint32_t tag, std::uint32_t *length);
void oru_releaseTable(void *context, const void *table);
void oru_designUnits2Pixels(void *context, std::int32_t x, std::int32_t y, std::int32_t *xPixels,
                            std::int32_t *yPixels);
std::int32_t oru_getOutlinePoint(void *context, std::uint16_t glyph, std::uint16_t point, std::int32_t *x,
                                 std::int32_t *y);
std::int32_t oru_setComponentFont(void *context, std::int32_t component);

// The table given to the kit's shaper font, in the kit's order.
extern const MsShaperFontFuncs shaperfontFuncs;

const char *shaperError(std::int32_t code);
// Logs the failed shaping step; returns false.
bool shapingFailed(const char *step, std::int32_t code);

} // namespace Oru::Private
