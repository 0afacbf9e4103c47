/*
 * Positions a text whose layout is already fixed in a record, so the work here is sizing and
 * alignment only. setStaticTextItem stores the record and derives the implicit sizes, alignment
 * and ascent from it. renderNode later combines the item's size, padding and alignment into an
 * offset, leaves it on the node and reports the dirty rectangle. Drawing comes back through
 * renderNodeContent, which passes that node on, so the offset has to be computed before the
 * content is drawn.
 */
#include "demos/runtime-additions/statictext.h"

#include "demos/runtime-additions/statictextrender.h"
#include "runtime/items/padding.h"
#include "runtime/items/transformbase.h"
#include "runtime/platforminterface/rectf.h"
#include "runtime/items/itemstyle.h"

namespace Oru::Private::Items {

using PlatformInterface::Point;
using PlatformInterface::Rect;
using PlatformInterface::Transform;

StaticText::StaticText()
{
    // The record never changes, so every property only repaints.
    repaintEvent.registerOn(firstLineAscent);
    repaintEvent.registerOn(color);
    repaintEvent.registerOn(horizontalAlignment);
    repaintEvent.registerOn(verticalAlignment);
    repaintEvent.registerOn(leftPadding);
    repaintEvent.registerOn(rightPadding);
    repaintEvent.registerOn(bottomPadding);
    repaintEvent.registerOn(topPadding);
    repaintEvent.registerOn(padding);
}

StaticText::~StaticText() = default;

void StaticText::renderNodeContent(RenderTree::Renderer &renderer, RenderTree::Node *drawn, Point position)
{
    RenderTree::renderStaticTextNode(renderer, static_cast<RenderTree::StaticTextNode *>(drawn), position);
}

// Keeps the pointer and copies nothing, so the record must stay alive while it is set here. The
// alignment and ascent go through setImplicitly, which keeps them apart from values set
// explicitly. With resolved paddings of 4 on both sides and a textWidth of 50, the implicit width
// becomes 58.
void StaticText::setStaticTextItem(const StaticTextItem *record)
{
    m_record = record;
    node.layout = record;
    int implicitWidth = 0;
    int implicitHeight = 0;
    if (record) {
        horizontalAlignment.setImplicitly(
            (record->flags & StaticTextItem::FirstParagraphRightToLeft) ? Text::AlignRight : Text::AlignLeft);
        firstLineAscent.setImplicitly(record->ascent);
        implicitWidth = explicitOrDefaultPadding(leftPadding, padding) + record->textWidth +
                        explicitOrDefaultPadding(rightPadding, padding);
        implicitHeight = explicitOrDefaultPadding(topPadding, padding) + record->height +
                         explicitOrDefaultPadding(bottomPadding, padding);
    } else {
        horizontalAlignment.setImplicitly(Text::AlignLeft);
        firstLineAscent.setImplicitly(0);
    }
    setImplicitSizes(implicitWidth, implicitHeight);
    update();
}

// When set is false, the AlignLeft in value is only a filler and says nothing about the alignment
// the record asked for.
StaticText::ExplicitAlignment StaticText::explicitlySetHAlignment() const
{
    if (horizontalAlignment.wasExplicitlySet())
        return {horizontalAlignment.value(), true};
    return {Text::AlignLeft, false};
}

// Only a record that mixes left and right aligned paragraphs depends on the item's width, and only
// if that width was set explicitly. For a textWidth of 80 and a width set to 200, textWidth()
// gives 200 for such a record and 80 for others.
bool StaticText::widthFollowsItem() const
{
    return m_record && m_record->hasLeftAndRightAlignedParagraphs() && width.wasExplicitlySet();
}

int StaticText::textWidth() const
{
    if (!m_record)
        return 0;
    return widthFollowsItem() ? width.value() : m_record->textWidth;
}

// The corners are inclusive, hence the - 1: x 2 and width 10 give x2 = 11.
Rect StaticText::bounds() const
{
    if (!m_record)
        return Rect(0, 0, -1, -1);
    const int x1 = m_record->x;
    const int y1 = m_record->y;
    const int w = widthFollowsItem() ? width.value() : m_record->width;
    return Rect(std::int16_t(x1), std::int16_t(y1), std::int16_t(x1 + w - 1), std::int16_t(y1 + m_record->height - 1));
}

// Without a transform *t is left untouched. With one it is written even when the result is false.
bool StaticText::drawingTransform(Transform *t) const
{
    if (!transform.first)
        return false;
    *t = transform.first->transform();
    return t->type() != Transform::Identity;
}

RenderTree::Node *StaticText::renderNode(RenderNodeUpdate, Rect *dirty)
{
    node.layout = m_record;
    const Rect b = bounds();
    int ox = 0;
    int oy = 0;
    if (m_record) {
        const int cw = textWidth();
        const int w = width.value();
        const int h = height.value();
        const int left = explicitOrDefaultPadding(leftPadding, padding);
        const int right = explicitOrDefaultPadding(rightPadding, padding);
        const int top = explicitOrDefaultPadding(topPadding, padding);
        const int bottom = explicitOrDefaultPadding(bottomPadding, padding);
        // The text is placed inside the padded box. With w 100, text 40, left 10 and right 0,
        // right alignment gives 60 and centring gives (100 + 10 - 40 - 0) / 2 = 35.
        switch (horizontalAlignment.value()) {
        case Text::AlignRight:
            ox = w - right - cw;
            break;
        case Text::AlignHCenter:
            ox = int((w + left - cw - right) * 0.5);
            break;
        case Text::AlignLeft:
            ox = left;
            break;
        default:
            break;
        }
        switch (verticalAlignment.value()) {
        case Text::AlignBottom:
            // As b.y2 is b.y1 + height - 1, this reduces to h - height - bottom: 50 - 20 - 4 = 26.
            oy = b.y1 + h - b.y2 - bottom - 1;
            break;
        case Text::AlignVCenter:
            oy = int((h + top - b.height() - bottom) * 0.5);
            break;
        case Text::AlignTop:
            oy = top;
            break;
        default:
            break;
        }
    }
    // Without a record the bounds are the null rectangle, whose y1 is 0.
    offset = Point(std::int16_t(ox), std::int16_t(oy - b.y1));
    // Set before the early returns, so the node is positioned even when no dirty rectangle is
    // wanted.
    node.layoutOffset = offset;
    if (!dirty)
        return &node;
    if (!m_record || color.value().alpha() == 0) {
        *dirty = Rect(0, 0, -1, -1);
        return &node;
    }
    // Here oy is already the top of the bounds, while ox still needs the record's own x1 added.
    Rect r(Point(std::int16_t(b.x1 + ox), std::int16_t(oy)), b.size());
    Transform t;
    if (drawingTransform(&t))
        r = t.map(PlatformInterface::RectF(r)).toAlignedRect();
    *dirty = r;
    return &node;
}

} // namespace Oru::Private::Items
