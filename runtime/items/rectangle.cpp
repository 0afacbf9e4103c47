#include "runtime/items/rectangle.h"

#include "runtime/items/itemgeometry.h"
#include "runtime/rendertree/itemstyle.h"

namespace Oru::Private::Items {

namespace {

// Only Rectangle items own rectangle nodes.
bool rectangleStyle(const ItemBase *item, RenderTree::RectangleStyle *style)
{
    auto *rectangle = static_cast<Rectangle *>(const_cast<ItemBase *>(item));
    style->color = rectangle->color.value();
    style->radius = rectangle->radius.value();
    return true;
}

} // namespace

Rectangle::Rectangle()
{
    RenderTree::itemStyleAccess.rectangle = &rectangleStyle;
    repaintEvent.registerOn(color);
    // A bound radius repaints too, though no scene binds one yet.
    repaintEvent.registerOn(radius);
}

Rectangle::~Rectangle() = default;

RenderTree::Node *Rectangle::renderNode(RenderNodeUpdate, PlatformInterface::Rect *boundingRect)
{
    if (boundingRect) {
        *boundingRect = color.value().alpha() != 0 ? rectAt(0, 0, width.value(), height.value())
                                                   : PlatformInterface::Rect(0, 0, -1, -1);
    }
    return &m_node;
}

} // namespace Oru::Private::Items
