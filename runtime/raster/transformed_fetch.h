// Source fetches of transformed blits: for a run of destination pixels they
// map each pixel centre back into the texture and sample it bilinearly.
// Neighbours outside the texture read as transparent.
#pragma once

#include "runtime/platforminterface/pixelformat.h"
#include "runtime/raster/transformed_blit_types.h"

namespace Oru::Private::Graphics {

// The fetch for a texture format, or null for formats that cannot be drawn
// transformed (RGB888, run-length encoded, custom).
TransformedFetchFunc transformedFetchFor(PixelFormat format);

// x * 65536 truncated and saturated to the 32-bit range.
int safeFloatToQ16Dot16(float x);
// a / b, or +-1e20 with the sign of a when b is 0.
float safeDivide(float a, float b);

} // namespace Oru::Private::Graphics
