/*
 * Turns a text into positioned glyphs and hands the visible ones to a callback. doTextLayout sets
 * up the paragraph state and the iterator; doTextLayout_helper then pulls glyphs from that
 * iterator or, once a line is elided, from the elide handler, shifts them for alignment and passes
 * them to outputGlyph, which drops those outside the clip and chooses between alpha map and
 * outline. The iterator, the elide handler and the wrap handler share one ParagraphInfo, so a
 * paragraph change found by the iterator reaches the others through it and through the paragraph
 * callback.
 */
#include "runtime/text/textlayout.h"

#include "runtime/platforminterface/drawingdevice.h"
#include "runtime/raster/drawingengine.h"
#include "runtime/platforminterface/log.h"
#include "runtime/platforminterface/rectf.h"
#include "runtime/raster/graphicsdevice.h"
#include "runtime/text/glyphiterator.h"
#include "runtime/text/glyphpositionhandler.h"
#include "runtime/text/textelidehandler.h"
#include "runtime/text/textengine.h"
#include "runtime/text/textline.h"
#include "runtime/text/textstatics.h"
#include "runtime/text/textwraphandler.h"

namespace Oru::Private {

using PlatformInterface::Point;
using PlatformInterface::Rect;

namespace TextLayoutIterator {

struct Context {
    GlyphPositionHandler *position;
    TextWrapHandler *wrap;
};

void paragraphChangedCallback(ParagraphInfo *paragraph, void *userData)
{
    auto *context = static_cast<Context *>(userData);
    // An empty paragraph leaves the position and wrap handlers as they were.
    if (!paragraph->empty)
        TextEngine::handleParagraphChange(context->position, paragraph, context->wrap);
}

} // namespace TextLayoutIterator

namespace {

// Rounds 26.6 fixed point to the nearest pixel by adding half of 64 first: 95 gives 127 >> 6 = 1,
// 96 gives 128 >> 6 = 2. The result is cut to 16 bits, so v must lie within that pixel range.
std::int16_t toPixels(FixedNumber v)
{
    return static_cast<std::int16_t>((v + 32) >> 6);
}

void outputGlyph(const GlyphInfo &g, const FontEngine *engine, bool needsSync, Point origin,
                 PlatformInterface::Rgba32 colour, TextLayoutCallback callback,
                 PlatformInterface::DrawingDevice *drawingDevice, GraphicsDevice *graphicsDevice,
                 const PlatformInterface::Transform *transform, void *userData)
{
    glyph_metrics_t metrics = glyph_metrics_t::none();
    PlatformInterface::PathData path;
    const bool usePath = engine->usePathData();
    // The outline call fills the metrics as well, so a path glyph needs no separate bounding box
    // request.
    if (usePath)
        path = engine->pathData(g.glyph, &metrics);
    else
        metrics = engine->boundingBox(g.glyph);
    const Point position = origin + Point(toPixels(metrics.x), toPixels(metrics.y)) + Point(g.x, g.y);
    Rect rect(position, PlatformInterface::Size(toPixels(metrics.width), toPixels(metrics.height)));
    // The clip is in device coordinates, so a transformed glyph is tested by the upright rectangle
    // around its mapped box. The callback still gets the untransformed position and has to apply
    // the transform itself.
    if (transform)
        rect = transform->map(PlatformInterface::RectF(rect)).toAlignedRect();
    // This test comes before the alpha map is requested, so a skipped glyph leaves no native data
    // to free.
    if (graphicsDevice && !rect.intersects(graphicsDevice->clipRect))
        return;
    if (usePath) {
        // A glyph with an empty outline, such as a blank, makes no callback.
        if (path.segmentCount > 0)
            callback(userData, position, nullptr, &path, colour);
        return;
    }
    void *native = nullptr;
    const AlphaMap map = engine->alphaMapForGlyph(g.glyph, &native);
    if (map.data) {
        callback(userData, position, &map, nullptr, colour);
        if (needsSync && drawingDevice && drawingDevice->drawingEngine)
            drawingDevice->drawingEngine->synchronizeForCpuAccess(drawingDevice, rect);
    }
    // The native data is released only after the callback has finished with the map.
    if (native)
        engine->freeNativeData(native);
}

} // namespace

void doTextLayout(const TextLayoutItem &item, Point origin, PlatformInterface::Rgba32 colour,
                  TextLayoutCallback callback, PlatformInterface::DrawingDevice *drawingDevice,
                  GraphicsDevice *graphicsDevice, const PlatformInterface::Transform *transform, void *userData)
{
    if (!item.engine || !item.text)
        return;
    ParagraphInfo paragraph;
    GlyphIterator iterator(item.text, item.engine, textCharAttributes(), &paragraph);
    doTextLayout_helper(iterator, item, origin, colour, callback, drawingDevice, graphicsDevice, transform, userData);
}

void doTextLayout_helper(GlyphIterator &it, const TextLayoutItem &item, Point origin, PlatformInterface::Rgba32 colour,
                         TextLayoutCallback callback, PlatformInterface::DrawingDevice *drawingDevice,
                         GraphicsDevice *graphicsDevice, const PlatformInterface::Transform *transform, void *userData)
{
    const FontEngine *engine = item.engine;
    if (!engine)
        return;
    const bool needsSync = engine->needsSyncAfterBlend();
    const bool multiLine = (item.extraFlags & TextLayoutItem::MultiLine) != 0;
    const bool elided = (item.extraFlags & TextLayoutItem::Elided) != 0;

    // Without the Elided flag the mode is forced to 3, no eliding, whatever the item asks for, so
    // that drawing follows the result of the last measurement.
    TextElideHandler<TextLine> elide(item.text, engine, elided ? item.elide : 3, it.paragraph());
    TextWrapHandler wrap(it.paragraph(), item.wrapMode, item.width);
    GlyphPositionHandler position(item.text, engine);

    TextLayoutIterator::Context context{&position, &wrap};
    it.setParagraphChangedCallback(TextLayoutIterator::paragraphChangedCallback, &context);
    // The result is dropped: the call brings the iterator to its first paragraph, with the
    // callback already registered, before the copy for the first line is taken.
    it.hasNext();
    TextLine line(GlyphIterator(&it, GlyphIterator::ParagraphCopy));

    TextElideHandler<TextLine>::Config config;
    if (elided) {
        config = elide.resolveConfig(multiLine, item.width, item.height);
        // Unlike metrics_helper, this does not compare the line's width again; the Elided flag
        // stands for that result.
        if (config.elideFirstLine)
            elide.elideLine(line, position);
    }

    // Set at a line's first glyph and kept across iterations, so that the whole line moves by the
    // same amount.
    int lineOffset = 0;
    while (it.hasNext() && !elide.isDone()) {
        // TextLine caches its width, so each new line needs a fresh object. This also has to
        // precede the check below, which elides the line held here.
        if (!elide.isActive() && it.peekNext().has(GlyphInfo::LineStart))
            line = TextLine(GlyphIterator(&it, GlyphIterator::ParagraphCopy));
        if (!elide.isActive() && config.checkEachLine &&
            elide.currentLineNeedsEliding(GlyphIterator(&it, GlyphIterator::CrossingCopy), item.height))
            elide.elideLine(line, position);

        GlyphInfo g;
        if (elide.isActive()) {
            // Glyphs from the elide handler skip updateGlyphPosition; only those taken straight
            // from the iterator still need their position.
            g = elide.next();
        } else {
            g = it.next();
            TextEngine::updateGlyphPosition(&g, &position, it.paragraph());
        }

        // Without an explicit alignment the current paragraph's direction decides, so one text can
        // mix left-aligned and right-aligned paragraphs.
        const int alignment = item.alignmentExplicit ? item.horizontalAlignment
                                                     : (it.paragraph()->isRightToLeft() ? 1 : 0);
        // A single line gets no shift here, whatever its alignment.
        if (alignment != 0 && multiLine) {
            if (g.has(GlyphInfo::LineStart)) {
                int lineWidth;
                // An elided line is aligned by what remains of it: the kept part plus the
                // ellipsis, or the full width less the shift. Other modes have no width here and
                // end in the error.
                if (!elide.isActive())
                    lineWidth = line.lineWidth();
                else if (elide.mode() == TextElideHandler<TextLine>::ElideRight)
                    lineWidth = elide.keptWidth() + elide.ellipsisWidth();
                else if (elide.mode() == TextElideHandler<TextLine>::ElideLeft)
                    lineWidth = elide.lineWidth() - elide.shift();
                else
                    PlatformInterface::error(188, 124);
                // The free space in 26.6 fixed point. With contentWidth 100 and a line of 75
                // pixels it is 1600, which shifts a right-aligned line by 25; centred it is 800,
                // and (800 + 32) >> 6 = 13, so 12.5 rounds up. NoLineOffset ends up with 0.
                FixedNumber offset = 64 * item.contentWidth - 64 * lineWidth;
                if (alignment == TextLayoutItem::AlignCenter)
                    offset >>= 1;
                else if (alignment != TextLayoutItem::AlignRight)
                    offset = 0;
                lineOffset = (offset + 32) >> 6;
            }
            g.x = static_cast<std::int16_t>(g.x + lineOffset);
        }

        // Invisible glyphs produce no output, but they have already advanced the position and line
        // state above.
        if (g.has(GlyphInfo::Visible))
            outputGlyph(g, engine, needsSync, origin, colour, callback, drawingDevice, graphicsDevice, transform,
                        userData);
    }
}

} // namespace Oru::Private
