#include "runtime/items/item.h"

namespace Oru::Private::Items {

// The node member goes first, before the item base unlinks the item.
Item::~Item() = default;

RenderTree::Node *Item::renderNode(RenderNodeUpdate, PlatformInterface::Rect *boundingRect)
{
    if (boundingRect)
        *boundingRect = PlatformInterface::Rect();
    return &m_node;
}

} // namespace Oru::Private::Items
