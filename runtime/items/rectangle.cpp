#include "runtime/items/rectangle.h"

#include "runtime/items/itemgeometry.h"
#include "runtime/items/itemstyle.h"

namespace Oru::Private::Items {

Rectangle::Rectangle()
{
    repaintEvent.registerOn(color);
    // A bound radius repaints too, though no scene binds one yet.
    repaintEvent.registerOn(radius);
}

Rectangle::~Rectangle() = default;

bool Rectangle::rectangleStyle(RenderTree::RectangleStyle *style) const
{
    // Reading a bound property may evaluate its binding.
    auto *self = const_cast<Rectangle *>(this);
    style->color = self->color.value();
    style->radius = self->radius.value();
    return true;
}

RenderTree::Node *Rectangle::renderNode(RenderNodeUpdate, PlatformInterface::Rect *boundingRect)
{
    if (boundingRect) {
        *boundingRect = color.value().alpha() != 0 ? rectAt(0, 0, width.value(), height.value())
                                                   : PlatformInterface::Rect(0, 0, -1, -1);
    }
    return &m_node;
}

} // namespace Oru::Private::Items
