// Pushes changed layer items to the platform's layer engine: item layers,
// image layers and sprite layers, each with the property record of its kind.
#include "runtime/items/imagelayer.h"
#include "runtime/items/itemlayer.h"
#include "runtime/items/layermanager.h"
#include "runtime/items/screenitem.h"
#include "runtime/items/spritelayer.h"
#include "runtime/render/framepipeline.h"

namespace Oru::Private::Frame {

namespace {

using PlatformInterface::LayerEngine;

// The hardware sprite a layer sits in, when its parent is a sprite layer.
LayerEngine::SpriteLayer *enclosingSprite(Items::ItemBase *item)
{
    // Asked for only when a platform layer is allocated; later updates do not name the parent
    // again.
    Items::ItemBase *parent = item->parentItem();
    if (!parent)
        return nullptr;
    RenderTree::Node *node = parent->getRenderNode(Items::ItemBase::NodeAsItIs);
    if (node->kind() != RenderTree::Node::SpriteLayer)
        return nullptr;
    return static_cast<RenderTree::SpriteLayerNode *>(node)->platformLayer;
}

PlatformInterface::Size sizeOf(Items::ItemBase *item)
{
    // Width and height are narrowed to 16 bits, so a layer has to stay within 32767 pixels a side.
    return PlatformInterface::Size(static_cast<std::int16_t>(item->width.value()),
                                   static_cast<std::int16_t>(item->height.value()));
}

void syncItemLayer(LayerEngine &engine, Items::ItemBase *item, Items::Screen *screen)
{
    // Fetched with RefreshNode, unlike the NodeAsItIs of the kind check, since the settings are
    // copied from the node next.
    auto &node = *static_cast<RenderTree::ItemLayerNode *>(item->getRenderNode(Items::ItemBase::RefreshNode));
    PlatformInterface::ItemLayerProperties properties;
    Items::LayerManager::fillBasicProperties(properties, item);
    properties.platformId = node.platformId;
    properties.renderingHints = node.renderingHints;
    properties.size = sizeOf(item);
    properties.colorDepth = node.colorDepth;
    // The first sync allocates, later ones update the same platform layer. The handle lives in the
    // node, whose destructor gives it back to the layer engine.
    if (node.platformLayer)
        engine.updateItemLayer(node.platformLayer, properties);
    else
        node.platformLayer = engine.allocateItemLayer(screen->platformScreen, properties, enclosingSprite(item));
}

// An image layer holds a platform layer only while it has an image to show.
void syncImageLayer(LayerEngine &engine, Items::ItemBase *item, Items::Screen *screen)
{
    auto &node = *static_cast<RenderTree::ImageLayerNode *>(item->getRenderNode(Items::ItemBase::RefreshNode));
    PlatformInterface::ImageLayerProperties properties;
    Items::LayerManager::fillBasicProperties(properties, item);
    properties.platformId = node.platformId;
    properties.renderNodeValue = node.renderingHints;
    properties.rasterBuffer = node.image;
    // Handle and image: update. Image alone: allocate. Handle alone: deallocate. Neither: nothing
    // to do. The handle is set to null after the release so that a later image allocates anew
    // instead of updating a layer that is gone.
    if (node.platformLayer) {
        if (node.image) {
            engine.updateImageLayer(node.platformLayer, properties);
        } else {
            engine.deallocateImageLayer(node.platformLayer);
            node.platformLayer = nullptr;
        }
    } else if (node.image) {
        node.platformLayer = engine.allocateImageLayer(screen->platformScreen, properties, enclosingSprite(item));
    }
}

void syncSpriteLayer(LayerEngine &engine, Items::ItemBase *item, Items::Screen *screen)
{
    auto &node = *static_cast<RenderTree::SpriteLayerNode *>(item->getRenderNode(Items::ItemBase::RefreshNode));
    PlatformInterface::SpriteLayerProperties properties;
    Items::LayerManager::fillBasicProperties(properties, item);
    properties.platformId = node.platformId;
    properties.renderingHints = 0;
    properties.size = sizeOf(item);
    properties.colorDepth = node.colorDepth;
    // Allocated straight on the screen; unlike for the other two kinds, no enclosing sprite is
    // passed.
    if (node.platformLayer)
        engine.updateSpriteLayer(node.platformLayer, properties);
    else
        node.platformLayer = engine.allocateSpriteLayer(screen->platformScreen, properties);
}

} // namespace

void updateLayersAndSprites(Application &application, Items::ItemBase *item, bool &changed, Items::Screen *screen)
{
    if (auto *layer = Items::LayerBase::as<Items::ItemLayer>(item, Items::LayerBase::ItemLayerFlag)) {
        // Recorded before the skip test, so a layer that sits this frame out still counts.
        // Intervals 1 and 3 give 3, and repaint then does not adapt the multiplier.
        const int refresh = layer->refreshInterval.value();
        if (refresh > application.maxRefreshInterval)
            application.maxRefreshInterval = refresh;
        // A skipped item layer keeps its LayerChanged flag and is synced on a later frame when it
        // is due. Image and sprite layers are not held back.
        if (shouldSkipFrame(application, layer, application.skipFrameCounter))
            return;
    }
    LayerEngine *engine = Platform::getPlatformInstance()->layerEngine();
    if (!engine)
        return;
    if (!item->testFlag(Items::ItemBase::IsLayer) || !item->testFlag(Items::ItemBase::LayerChanged))
        return;

    // The kind picks the function, and with it the node type that the function casts to without a
    // further check.
    switch (item->getRenderNode(Items::ItemBase::NodeAsItIs)->kind()) {
    case RenderTree::Node::ItemLayer:
        syncItemLayer(*engine, item, screen);
        break;
    case RenderTree::Node::ImageLayer:
        syncImageLayer(*engine, item, screen);
        break;
    case RenderTree::Node::SpriteLayer:
        syncSpriteLayer(*engine, item, screen);
        break;
    default:
        break;
    }

    item->clearFlag(Items::ItemBase::LayerChanged);
    // Set to true but not back to false, so a background colour change noted by repaint is kept.
    // It makes repaint present the screen even when no layer was redrawn.
    changed = true;
}

} // namespace Oru::Private::Frame
