// The render node of an item layer: the platform layer handle and the layer
// settings as last evaluated by the layer item.
#pragma once

#include <cstdint>

#include "runtime/platforminterface/layerengine.h"
#include "runtime/render/rendernode.h"

namespace Oru::Private::RenderTree {

template <typename Handle>
class LayerNode : public Node
{
public:
    LayerNode(Kind kind, Items::ItemBase *item) : Node(kind, item) {}
    virtual ~LayerNode();

    Handle *handle = nullptr;
};

// Releases the hardware layer through the platform's layer engine.
template <>
LayerNode<PlatformInterface::LayerEngine::ItemLayer>::~LayerNode();

class ItemLayerNode : public LayerNode<PlatformInterface::LayerEngine::ItemLayer>
{
public:
    explicit ItemLayerNode(Items::ItemBase *item) : LayerNode(ItemLayer, item) {}
    ~ItemLayerNode() override = default;

    int platformId = 0;
    std::uint8_t colorDepth = 5;
    std::uint8_t renderingHints = 1;
};

} // namespace Oru::Private::RenderTree
