// Composition of coverage spans: fetches the destination and the transformed
// source for each run and composites source-over with the span coverage.
#pragma once

#include "runtime/raster/transformed_blit_types.h"

namespace Oru::Private::Graphics {

// The span buffer callback; userData is the SpanData.
void blend_spans(int count, const Span *spans, void *userData);

} // namespace Oru::Private::Graphics
