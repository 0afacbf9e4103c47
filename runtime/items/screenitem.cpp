/*
 * Implements the screen item, which notes background colour changes through an event registered on
 * the property, and the search for the screen above an item.
 */
#include "runtime/items/screenitem.h"

#include "runtime/items/itemgeometry.h"

namespace Oru::Private::Items {

Screen::Screen()
{
    m_backgroundColorEvent.setHandler<&Screen::m_backgroundColorEvent, &Screen::onBackgroundColorChanged>();
    m_backgroundColorEvent.registerOn(backgroundColor);
}

Screen::~Screen() = default;

RenderTree::Node *Screen::renderNode(RenderNodeUpdate, PlatformInterface::Rect *boundingRect)
{
    if (boundingRect)
        *boundingRect = rectAt(0, 0, width.value(), height.value());
    return &m_node;
}

Screen *screenForItem(ItemBase *item)
{
    for (; item; item = item->parentItem()) {
        // The node kind is what justifies the downcast, so other item classes must not give their
        // node the kind Screen.
        if (item->getRenderNode(ItemBase::NodeAsItIs)->kind() == RenderTree::Node::Screen)
            return static_cast<Screen *>(item);
    }
    return nullptr;
}

} // namespace Oru::Private::Items
