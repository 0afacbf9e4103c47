// Hardware display layers. The runtime only stores the opaque handles the
// engine creates and passes them back.
#pragma once

#include <cstdint>

#include "runtime/platforminterface/point.h"
#include "runtime/platforminterface/size.h"

namespace Oru::Private {
struct RasterBuffer;
}

namespace Oru::PlatformInterface {

struct Screen;

// Filled by the runtime from a layer item and its render node.
struct LayerPropertiesBase {
    // The item's z value; 0 when the item has no extra properties.
    std::int32_t z = 0;
    // The item is both enabled and visible.
    std::uint8_t enabled = 0;
    float opacity = 1.f;
    Point position;
    // Passed through unchanged from the layer item.
    std::int32_t platformId = 0;
};

struct ItemLayerProperties : LayerPropertiesBase {
    std::uint8_t renderingHints = 0;
    Size size;
    // 0 to 5, the layer item's colour depth.
    std::uint8_t colorDepth = 0;
};

// Same fields as an item layer; a sprite layer carries no rendering hints.
struct SpriteLayerProperties : ItemLayerProperties {
};

struct ImageLayerProperties : LayerPropertiesBase {
    // Copied from the image layer's render node.
    std::int32_t renderNodeValue = 0;
    // The image shown; the engine compares its size with the screen.
    const ::Oru::Private::RasterBuffer *rasterBuffer = nullptr;
};

class LayerEngine
{
public:
    struct ItemLayer;
    struct ImageLayer;
    struct SpriteLayer;

    // A null handle is a layer that is not shown.
    virtual ItemLayer *allocateItemLayer(const Screen *screen, const ItemLayerProperties &properties,
                                         SpriteLayer *spriteLayer) = 0;
    virtual ImageLayer *allocateImageLayer(const Screen *screen, const ImageLayerProperties &properties,
                                           SpriteLayer *spriteLayer) = 0;
    virtual SpriteLayer *allocateSpriteLayer(const Screen *screen, const SpriteLayerProperties &properties) = 0;
    virtual void deallocateItemLayer(ItemLayer *layer) = 0;
    virtual void deallocateImageLayer(ImageLayer *layer) = 0;
    virtual void deallocateSpriteLayer(SpriteLayer *layer) = 0;
    virtual void updateItemLayer(ItemLayer *layer, const ItemLayerProperties &properties) = 0;
    virtual void updateImageLayer(ImageLayer *layer, const ImageLayerProperties &properties) = 0;
    virtual void updateSpriteLayer(SpriteLayer *layer, const SpriteLayerProperties &properties) = 0;

protected:
    ~LayerEngine() = default;
};

} // namespace Oru::PlatformInterface
