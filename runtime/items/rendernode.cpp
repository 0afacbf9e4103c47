/*
 * Packs opacity, kind and embedding into the flag word at construction, and takes a dying node out
 * of its layer's queue.
 */
#include "runtime/items/rendernode.h"

#include "runtime/core/application.h"
#include "runtime/items/itembase.h"
#include "runtime/items/rendercontext.h"

namespace Oru::Private::RenderTree {

// An Image node with an item starts as 0x0100 | 0x0200 | 0x2000 = 0x2300.
Node::Node(Kind kind, Items::ItemBase *item)
    : flags(static_cast<std::uint16_t>(FullOpacity | (kind << KindShift) | (item ? EmbeddedInItem : 0))), m_item(item)
{
}

Node::~Node()
{
    Items::ItemBase *owner = item();
    // A layer's own context goes down with the layer.
    if (!owner || !Application::self || owner->isItemLayer())
        return;
    RenderContext *context = RenderContext::contextForItem(owner);
    if (context && !context->fullRepaintRequested)
        context->removeNode(this);
}

} // namespace Oru::Private::RenderTree
