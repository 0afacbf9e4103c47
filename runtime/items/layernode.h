// Render nodes of the layer items: they own the platform layer they are
// shown on and give it back when they go.
#pragma once

#include <cstdint>

#include "runtime/platforminterface/layerengine.h"
#include "runtime/platforminterface/platformcontext.h"
#include "runtime/items/rendernode.h"

namespace Oru::Private {
struct RasterBuffer;
}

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

// The image an image layer shows, as of the last evaluation; without one the
// layer has no platform layer.
class ImageLayerNode : public LayerNode<PlatformInterface::LayerEngine::ImageLayer>
{
public:
    explicit ImageLayerNode(Items::ItemBase *item) : LayerNode(ImageLayer, item) {}

    const RasterBuffer *image = nullptr;
    int platformId = 0;
    std::int32_t renderingHints = 1;
};

class SpriteLayerNode : public LayerNode<PlatformInterface::LayerEngine::SpriteLayer>
{
public:
    explicit SpriteLayerNode(Items::ItemBase *item) : LayerNode(SpriteLayer, item) {}

    int platformId = 0;
    std::uint8_t colorDepth = 5;
};

} // namespace Oru::Private::RenderTree
