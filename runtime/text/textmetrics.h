// Measuring a text without drawing it: the bounding rectangle, width,
// first-line font metrics, directions and whether a line was elided.
#pragma once

#include <cstdint>

#include "runtime/platforminterface/rect.h"
#include "runtime/text/fontengine.h"

namespace Oru::Private {

class GlyphIterator;
class String;

struct MetricsParams {
    const String *text = nullptr;
    const FontEngine *engine = nullptr;
    std::uint8_t elide = 3;
    int width = -1;  // when set explicitly, else -1
    int height = -1; // when set explicitly, else -1
    std::uint8_t wrapMode = 0;
};

struct TextMetrics {
    // Of the ink and the first line box, from the first baseline; the null
    // rectangle when nothing is visible.
    PlatformInterface::Rect bounds;
    FixedNumber width = 0; // the largest right edge
    std::uint8_t firstParagraphRightToLeft = 0;
    std::uint8_t hasLeftToRight = 0;
    std::uint8_t hasRightToLeft = 0;
    int lineBreaks = 0;
    // Of the first line, pixels.
    int ascent = 0;
    int descent = 0;
    int leading = 0;
    std::uint8_t elided = 0;
};

struct TextMetricsHandler {
    TextMetrics metrics;
    std::uint8_t directionTaken = 0;
    std::uint8_t firstLineDone = 0;
    FixedNumber smallestX = 0x7FFF * 64;
    FixedNumber smallestY = 0x7FFF * 64;
    FixedNumber largestY = 0;
};

TextMetrics metrics_helper(GlyphIterator &iterator, const MetricsParams &params);
// The whole pass: a primary iterator over the text with the global
// character buffer; an empty text gives the zero metrics.
TextMetrics measureText(const MetricsParams &params);

} // namespace Oru::Private
