#include "runtime/items/spritelayer.h"

#include "runtime/items/itemgeometry.h"
#include "runtime/platforminterface/log.h"

namespace Oru::Private::Items {

SpriteLayer::SpriteLayer() : LayerBase(SpriteLayerFlag) {}

SpriteLayer::~SpriteLayer() = default;

RenderTree::Node *SpriteLayer::renderNode(RenderNodeUpdate update, PlatformInterface::Rect *boundingRect)
{
    if (boundingRect)
        *boundingRect = rectAt(0, 0, width.value(), height.value());
    if (update != RefreshNode)
        return &m_node;
    // As for item layers: a depth above 5 (or a negative one) is refused.
    const std::uint8_t depth = colorDepth.value();
    if (depth > MaxColorDepth)
        PlatformInterface::error(89, 124, depth);
    m_node.colorDepth = depth;
    m_node.platformId = platformId.value();
    return &m_node;
}

} // namespace Oru::Private::Items
