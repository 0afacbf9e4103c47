#include "runtime/items/itemlayer.h"

#include "runtime/items/itemgeometry.h"

namespace Oru::Private::Items {

ItemLayer::ItemLayer() : LayerBase(ItemLayerFlag) {}

RenderContext *ItemLayer::layerContext() const
{
    // The context is the layer's working state, not part of its value.
    return &const_cast<ItemLayer *>(this)->m_context;
}

ItemLayer::~ItemLayer()
{
    // Nodes of this layer's subtree may still be queued; they die with it.
    m_context.region.clear();
    m_context.clearDirtyNodes();
}

RenderTree::Node *ItemLayer::renderNode(RenderNodeUpdate update, PlatformInterface::Rect *boundingRect)
{
    if (boundingRect)
        *boundingRect = rectAt(0, 0, width.value(), height.value());
    if (update != RefreshNode)
        return &m_node;
    m_node.colorDepth = checkedColorDepth();
    m_node.renderingHints = renderingHints.value();
    m_node.platformId = platformId.value();
    return &m_node;
}

} // namespace Oru::Private::Items
