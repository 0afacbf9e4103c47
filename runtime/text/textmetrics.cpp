/*
 * Runs the same glyph stream as the drawing pass, but collects extents instead of output.
 * measureText builds the iterator and metrics_helper loops over it, eliding where width or height
 * demand it; a TextMetricsHandler gathers directions through the paragraph callback and ink
 * extremes in the loop. After the loop the extremes become the bounds, or a null rectangle if
 * nothing was inked or the values leave the 16-bit range. The elided flag has to match what
 * happened here, because doTextLayout_helper elides only when it is set.
 */
#include "runtime/text/textmetrics.h"

#include "runtime/core/stringvalue.h"
#include "runtime/platforminterface/log.h"
#include "runtime/text/glyphiterator.h"
#include "runtime/text/glyphpositionhandler.h"
#include "runtime/text/textelidehandler.h"
#include "runtime/text/textengine.h"
#include "runtime/text/textline.h"
#include "runtime/text/textstatics.h"
#include "runtime/text/textwraphandler.h"

namespace Oru::Private {

namespace {

struct MetricsContext {
    GlyphPositionHandler *position;
    TextWrapHandler *wrap;
    TextMetricsHandler *handler;
};

void paragraphChangedCallback(ParagraphInfo *paragraph, void *userData)
{
    auto *context = static_cast<MetricsContext *>(userData);
    // Only paragraphs with a direction of their own count: an empty one or one using the fallback
    // direction sets no flag, and the first that counts fixes firstParagraphRightToLeft.
    if (!paragraph->empty && !paragraph->fallback) {
        TextMetrics &m = context->handler->metrics;
        if (!context->handler->directionTaken) {
            m.firstParagraphRightToLeft = paragraph->isRightToLeft() ? 1 : 0;
            context->handler->directionTaken = 1;
        }
        if (paragraph->isRightToLeft())
            m.hasRightToLeft = 1;
        else
            m.hasLeftToRight = 1;
    }
    TextEngine::handleParagraphChange(context->position, paragraph, context->wrap);
}

void logOverflow()
{
    PlatformInterface::log("value overflow detected on text metrics\n");
}

} // namespace

// Ties eliding a line to setting the flag, so that neither happens without the other.
struct ElideChecker {
    TextElideHandler<TextLine> *elide;

    void doElideLine(TextLine &line, TextMetricsHandler &handler, const GlyphPositionHandler &position)
    {
        elide->elideLine(line, position);
        handler.metrics.elided = 1;
    }
};

TextMetrics metrics_helper(GlyphIterator &it, const MetricsParams &params)
{
    const FontEngine *engine = params.engine;
    GlyphPositionHandler position(params.text, engine);
    TextElideHandler<TextLine> elide(params.text, engine, params.elide, it.paragraph());
    TextWrapHandler wrap(it.paragraph(), params.wrapMode, params.width);
    TextMetricsHandler handler;
    ElideChecker checker{&elide};
    MetricsContext context{&position, &wrap, &handler};
    it.setParagraphChangedCallback(paragraphChangedCallback, &context);
    it.hasNext();

    bool multiLine = false;
    // Looks ahead on a copy, so the main iterator stays at the start. One line break is enough to
    // settle the answer.
    for (GlyphIterator first(&it, GlyphIterator::ParagraphCopy); first.hasNext();) {
        if (first.next().has(GlyphInfo::LineBreak)) {
            multiLine = true;
            break;
        }
    }
    const TextElideHandler<TextLine>::Config config = elide.resolveConfig(multiLine, params.width, params.height);
    TextMetrics &m = handler.metrics;
    // Nothing fits: the drawing pass must elide too, or it would draw the
    // whole text over an area measured as empty.
    if (elide.isDone())
        m.elided = 1;

    while (it.hasNext() && !elide.isDone()) {
        if (!elide.isActive()) {
            if (config.elideFirstLine && it.peekNext().has(GlyphInfo::LineStart)) {
                TextLine line(GlyphIterator(&it, GlyphIterator::ParagraphCopy));
                // A line exactly as wide as the item stays whole: at width 100 a line of 100
                // pixels is kept and one of 101 is elided.
                if (params.width < line.lineWidth())
                    checker.doElideLine(line, handler, position);
            }
            if (!elide.isActive() && config.checkEachLine &&
                elide.currentLineNeedsEliding(GlyphIterator(&it, GlyphIterator::CrossingCopy), params.height)) {
                TextLine line(GlyphIterator(&it, GlyphIterator::ParagraphCopy));
                checker.doElideLine(line, handler, position);
            }
        }

        GlyphInfo g;
        if (elide.isActive()) {
            g = elide.next();
        } else {
            g = it.next();
            TextEngine::updateGlyphPosition(&g, &position, it.paragraph());
        }

        if (g.has(GlyphInfo::LineBreak)) {
            ++m.lineBreaks;
            // A break closes the first line only once font metrics have been taken. Leading empty
            // lines would otherwise leave ascent and descent at 0.
            if (m.ascent != 0 || m.descent != 0)
                handler.firstLineDone = 1;
        }
        if (!g.has(GlyphInfo::Visible))
            continue;
        if (!handler.firstLineDone) {
            const FontMetrics fm = engine->fontMetrics(g.glyph);
            // The three values are taken together from the font with the greatest total height:
            // after 12 + 4, a font with 10 + 5 changes nothing, although its descent is larger. On
            // a tie the earlier font stays.
            if (fm.ascent + fm.descent > m.ascent + m.descent) {
                m.ascent = fm.ascent;
                m.descent = fm.descent;
                m.leading = fm.leading;
            }
        }
        const glyph_metrics_t box = engine->boundingBox(g.glyph);
        // Done before the image check, so that a visible glyph without ink still widens the line.
        TextEngine::updateLineWidth(&m.width, g, box.negativeRightBearing());
        // A glyph without an image has no ink to bound.
        if (!box.hasMetrics())
            continue;
        // The bearing is rounded to whole pixels just as outputGlyph places the glyph, so the
        // bounds match the drawn position: g.x 10 with box.x 40 gives 64 * (10 + 1) = 704.
        const FixedNumber px = 64 * (g.x + ((box.x + 32) >> 6));
        const FixedNumber py = 64 * (g.y + ((box.y + 32) >> 6));
        if (px < handler.smallestX)
            handler.smallestX = px;
        if (py < handler.smallestY)
            handler.smallestY = py;
        if (py + box.height > handler.largestY)
            handler.largestY = py + box.height;
    }

    // The start value is still there, so no glyph had ink.
    if (handler.smallestX == 0x7FFF * 64) {
        m.bounds = PlatformInterface::Rect();
    } else if (m.width > 0x1FFFC0) {
        logOverflow();
        m.bounds = PlatformInterface::Rect();
    } else {
        // The y axis points down from the first baseline, so the smaller value is the higher one.
        // The top is raised to the ascent if the ink stays below it, which keeps short glyphs from
        // shrinking the first line's box.
        int top = (handler.smallestY + 32) >> 6;
        if (top > -m.ascent)
            top = -m.ascent;
        const FixedNumber lineBox = 64 * (m.ascent + m.descent);
        const FixedNumber inkBelowTop = handler.largestY - 64 * top;
        // The taller of line box and ink counts, and 63 rounds up to a full pixel. With ascent 12,
        // descent 4, top -12 and ink down to 2, the box of 1024 beats the ink's 896; bottom is
        // -768 + 1024 + 63 = 319, and (319 >> 6) - 1 = 3, so rows -12 to 3 make 16 pixels.
        const FixedNumber bottom = 64 * top + (lineBox > inkBelowTop ? lineBox : inkBelowTop) + 63;
        // Above the first line the 16-bit range ends just as it does below.
        if (bottom >= 0x200000 || 64 * top < -0x200000) {
            logOverflow();
            m.bounds = PlatformInterface::Rect();
        } else {
            m.bounds = PlatformInterface::Rect(
                static_cast<std::int16_t>(handler.smallestX >> 6), static_cast<std::int16_t>(top),
                static_cast<std::int16_t>(((m.width + 63) >> 6) - 1), static_cast<std::int16_t>((bottom >> 6) - 1));
        }
    }
    return m;
}

TextMetrics measureText(const MetricsParams &params)
{
    // Returning here also covers a null text or engine, before either is dereferenced.
    if (!params.text || !params.engine || params.text->lengthField() == 0)
        return TextMetrics();
    ParagraphInfo paragraph;
    GlyphIterator iterator(params.text, params.engine, textCharAttributes(), &paragraph);
    return metrics_helper(iterator, params);
}

} // namespace Oru::Private
