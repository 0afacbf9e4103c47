// Render nodes of the layer items: they own the platform layer they are
// shown on and give it back when they go.
#pragma once

#include <cstdint>

#include "runtime/platforminterface/layerengine.h"
#include "runtime/platforminterface/platformcontext.h"
#include "runtime/rendertree/rendernode.h"

namespace Oru::Private::RenderTree {

namespace LayerNodeDetail {

inline void deallocate(PlatformInterface::LayerEngine *engine, PlatformInterface::LayerEngine::ItemLayer *layer)
{
    engine->deallocateItemLayer(layer);
}
inline void deallocate(PlatformInterface::LayerEngine *engine, PlatformInterface::LayerEngine::ImageLayer *layer)
{
    engine->deallocateImageLayer(layer);
}
inline void deallocate(PlatformInterface::LayerEngine *engine, PlatformInterface::LayerEngine::SpriteLayer *layer)
{
    engine->deallocateSpriteLayer(layer);
}

} // namespace LayerNodeDetail

template <typename PlatformLayer>
class LayerNode : public Node
{
public:
    LayerNode(Kind kind, Items::ItemBase *item) : Node(kind, item) {}
    virtual ~LayerNode()
    {
        if (!platformLayer)
            return;
        Platform::PlatformContext *platform = Platform::getPlatformInstance();
        if (PlatformInterface::LayerEngine *engine = platform ? platform->layerEngine() : nullptr)
            LayerNodeDetail::deallocate(engine, platformLayer);
    }

    // Null until the frame code allocates the layer.
    PlatformLayer *platformLayer = nullptr;
};

// As last computed when the layer item prepared its node.
class ItemLayerNode : public LayerNode<PlatformInterface::LayerEngine::ItemLayer>
{
public:
    explicit ItemLayerNode(Items::ItemBase *item) : LayerNode(ItemLayer, item) {}

    int platformId = 0;
    std::uint8_t colorDepth = 5;
    std::uint8_t renderingHints = 1;
};

} // namespace Oru::Private::RenderTree
