/*
 * Measures text items, aligns their content and keeps the cached rendering in step with them. A
 * change of text, font or another registered property runs TextChangedEvent, which stores flags,
 * bounds, text width and implicit sizes and gives up the node's cache entry; renderNode later
 * turns those results into the drawing offset and the dirty rectangle. TextLight holds the shared
 * logic and reaches Text's extra properties through asText.
 */
#include "runtime/text/textitem.h"

#include "runtime/items/padding.h"
#include "runtime/items/transformbase.h"
#include "runtime/platforminterface/rectf.h"
#include "runtime/raster/graphicsdevice.h"
#include "runtime/items/itemstyle.h"
#include "runtime/text/fontresolver.h"
#include "runtime/text/textcache.h"
#include "runtime/text/textmetrics.h"
#include "runtime/text/textrender.h"

namespace Oru::Private::Items {

using PlatformInterface::Point;
using PlatformInterface::Rect;
using PlatformInterface::Transform;

TextLight::TextLight()
{
    textChangedEvent.setHandler<&TextLight::textChangedEvent, &TextLight::onTextChanged>();
    textChangedEvent.registerOn(text);
    textChangedEvent.registerOn(font);
    // Colour does not affect the metrics, so it asks for a repaint without measuring.
    repaintEvent.registerOn(color);
}

TextLight::~TextLight()
{
    // The entry stays in the pool as an orphan until a fill or the sweep frees it.
    resetTextCacheSlot(&node.cacheEntry);
}

// The IsText bit makes the cast valid. Text's constructor sets it, so until that has run the item
// is treated as a plain TextLight.
Text *TextLight::asText()
{
    return (extraFlags & IsText) ? static_cast<Text *>(this) : nullptr;
}

const Text *TextLight::asText() const
{
    return (extraFlags & IsText) ? static_cast<const Text *>(this) : nullptr;
}

const FontEngine *TextLight::fontEngine() const
{
    return fontEngineResolver ? fontEngineResolver(font.value()) : nullptr;
}

// With mixed directions and an explicit width the content counts as filling that width;
// TextChangedEvent widens the bounds to match.
int TextLight::contentWidth() const
{
    if ((extraFlags & MixedDirections) && width.wasExplicitlySet())
        return width.value();
    return textWidth;
}

// A size that was not set is passed as -1. The text goes by pointer, so the result must not
// outlive this item's text.
TextLayoutItem TextLight::layoutItem(const FontEngine *engine) const
{
    TextLayoutItem item;
    item.engine = engine;
    item.text = &text.value();
    item.extraFlags = extraFlags;
    item.width = width.wasExplicitlySet() ? width.value() : -1;
    item.height = height.wasExplicitlySet() ? height.value() : -1;
    item.contentWidth = contentWidth();
    if (const Text *t = asText()) {
        item.elide = t->elide.value();
        item.wrapMode = t->wrapMode.value();
        item.alignmentExplicit = t->horizontalAlignment.wasExplicitlySet();
        item.horizontalAlignment = t->horizontalAlignment.value();
    }
    return item;
}

// May write *transform and still return false, when the transform is the identity.
bool TextLight::drawingTransform(Transform *transform) const
{
    const Text *t = asText();
    if (!t || !t->transform.first)
        return false;
    *transform = t->transform.first->transform();
    return transform->type() != Transform::Identity;
}

void TextLight::TextChangedEvent::operator()(TextLight *item) const
{
    const FontEngine *engine = item->fontEngine();
    // Without a font engine the old metrics and cache entry stay as they are.
    if (!engine)
        return;
    Text *t = item->asText();
    MetricsParams params;
    params.text = &item->text.value();
    params.engine = engine;
    params.elide = t ? t->elide.value() : 3;
    params.width = item->width.wasExplicitlySet() ? item->width.value() : -1;
    params.height = item->height.wasExplicitlySet() ? item->height.value() : -1;
    params.wrapMode = t ? t->wrapMode.value() : 0;
    // An empty text gives the zero metrics.
    const TextMetrics m = measureText(params);

    // The four measured flags are cleared first so that old results do not linger; the other bits,
    // IsText among them, survive.
    std::uint16_t flags = item->extraFlags & ~(FirstParagraphRightToLeft | MultiLine | MixedDirections | Elided);
    if (m.firstParagraphRightToLeft)
        flags |= FirstParagraphRightToLeft;
    if (m.hasLeftToRight && m.hasRightToLeft)
        flags |= MixedDirections;
    if (m.lineBreaks > 0)
        flags |= MultiLine;
    if (m.elided)
        flags |= Elided;
    item->extraFlags = flags;

    item->bounds = m.bounds;
    // Rectangle edges are inclusive, so a width of 100 from x1 = 0 puts x2 at 99.
    if ((flags & MixedDirections) && params.width >= 0 && item->bounds.x2 < item->bounds.x1 + params.width - 1)
        item->bounds.x2 = std::int16_t(item->bounds.x1 + params.width - 1);
    item->textWidth = std::uint16_t((m.width + 32) >> 6);

    int implicitWidth = item->textWidth;
    int implicitHeight = item->bounds.isEmpty() ? 0 : item->bounds.height();
    if (t) {
        implicitWidth += explicitOrDefaultPadding(t->leftPadding, t->padding) +
                         explicitOrDefaultPadding(t->rightPadding, t->padding);
        implicitHeight += explicitOrDefaultPadding(t->topPadding, t->padding) +
                          explicitOrDefaultPadding(t->bottomPadding, t->padding);
    }
    item->setImplicitSizes(implicitWidth, implicitHeight);

    if (t && !t->horizontalAlignment.wasExplicitlySet())
        t->horizontalAlignment.setImplicitly(m.firstParagraphRightToLeft ? Text::AlignRight : Text::AlignLeft);
    item->firstLineAscent.setImplicitly(m.ascent);
    // The entry still shows the old text or layout, so it has to go before the repaint.
    if (GraphicsDevice::m_textCacheEnabled)
        resetTextCacheSlot(&item->node.cacheEntry);
    item->update();
}

RenderTree::Node *TextLight::renderNode(RenderNodeUpdate, Rect *dirty)
{
    // Without dirty, the node is returned with the offset of the last call that had one.
    if (!dirty)
        return &node;
    const int cw = contentWidth();
    const int w = width.value();
    const int h = height.value();
    int ox = 0;
    int oy = 0;
    if (const Text *t = asText()) {
        const int left = explicitOrDefaultPadding(t->leftPadding, t->padding);
        const int right = explicitOrDefaultPadding(t->rightPadding, t->padding);
        const int top = explicitOrDefaultPadding(t->topPadding, t->padding);
        const int bottom = explicitOrDefaultPadding(t->bottomPadding, t->padding);
        // With w 200, cw 120, left 10 and right 20, ox is 10 for left, 60 for right and 35 for
        // centre alignment.
        switch (t->horizontalAlignment.value()) {
        case Text::AlignLeft:
            ox = left;
            break;
        case Text::AlignRight:
            ox = w - cw - right;
            break;
        case Text::AlignHCenter:
            ox = int((left + w - cw - right) * 0.5);
            break;
        default:
            break;
        }
        const int boundsHeight = bounds.isEmpty() ? 0 : bounds.height();
        switch (t->verticalAlignment.value()) {
        case Text::AlignTop:
            oy = top;
            break;
        case Text::AlignBottom:
            // The 1 makes up for the inclusive y2: bounds from 0 to 19, h 100 and bottom 5 give
            // 75, which is 100 - 20 - 5.
            oy = bounds.y1 + h - bounds.y2 - bottom - 1;
            break;
        case Text::AlignVCenter:
            oy = int((h + top - boundsHeight - bottom) * 0.5);
            break;
        default:
            break;
        }
    } else if (extraFlags & FirstParagraphRightToLeft) {
        ox = w - cw;
    }
    offset = Point(std::int16_t(ox), std::int16_t(oy));

    // Fully transparent text has nothing to repaint, so the dirty rectangle is empty, with x2
    // below x1; the offset is already set.
    if (color.value().alpha() == 0) {
        *dirty = Rect(0, 0, -1, -1);
        return &node;
    }
    Rect r(Point(std::int16_t(bounds.x1 + ox), std::int16_t(oy)), bounds.size());
    Transform t;
    if (!r.isEmpty() && drawingTransform(&t))
        r = t.map(PlatformInterface::RectF(r)).toAlignedRect();
    *dirty = r;
    return &node;
}

Text::Text()
{
    hAlignmentChangeEvent.setHandler<&Text::hAlignmentChangeEvent, &Text::onHAlignmentChanged>();
    textChangedEvent.registerOn(elide);
    textChangedEvent.registerOn(wrapMode);
    textChangedEvent.registerOn(leftPadding);
    textChangedEvent.registerOn(rightPadding);
    textChangedEvent.registerOn(bottomPadding);
    textChangedEvent.registerOn(topPadding);
    textChangedEvent.registerOn(padding);
    repaintEvent.registerOn(verticalAlignment);
    hAlignmentChangeEvent.registerOn(horizontalAlignment);
    extraFlags |= IsText;
}

Text::~Text() = default;

// TextNode::freeCache, which lives with the renderer.
void freeNodeCache(RenderTree::TextNode &node)
{
    if (GraphicsDevice::m_textCacheEnabled)
        resetTextCacheSlot(&node.cacheEntry);
}

void Text::HAlignmentChangeEvent::operator()(Text *item) const
{
    // The cached rendering was laid out with the old alignment, which layoutItem passes on, so a
    // repaint alone could show it again.
    freeNodeCache(item->node);
    item->update();
}

void Text::SizeChangedEvent::operator()(Text *item) const
{
    // With neither eliding nor wrapping, a new size does not cause a new measurement.
    if (item->elide.value() == ElideNone && item->wrapMode.value() == NoWrap)
        return;
    // Needed although TextChangedEvent resets the slot too: without a font engine that call
    // returns before its own reset.
    freeNodeCache(item->node);
    TextChangedEvent()(item);
    item->update();
}

} // namespace Oru::Private::Items
