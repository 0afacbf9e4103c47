/*
 * Reports the layer's area and copies its colour depth and platform id into the node on a refresh.
 */
#include "runtime/items/spritelayer.h"

#include "runtime/items/itemgeometry.h"

namespace Oru::Private::Items {

SpriteLayer::SpriteLayer() : LayerBase(SpriteLayerFlag) {}

SpriteLayer::~SpriteLayer() = default;

RenderTree::Node *SpriteLayer::renderNode(RenderNodeUpdate update, PlatformInterface::Rect *boundingRect)
{
    if (boundingRect)
        *boundingRect = rectAt(0, 0, width.value(), height.value());
    // Without a refresh the node keeps its earlier values, though the bounding rectangle is
    // already filled in.
    if (update != RefreshNode)
        return &m_node;
    m_node.colorDepth = checkedColorDepth();
    m_node.platformId = platformId.value();
    return &m_node;
}

} // namespace Oru::Private::Items
