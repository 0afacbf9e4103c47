// Pushes changed layer items to the platform's layer engine.
#include "runtime/items/itemlayer.h"
#include "runtime/items/layermanager.h"
#include "runtime/items/screenitem.h"
#include "runtime/render/framepipeline.h"

namespace Oru::Private::Frame {

namespace {

using SpriteLayerNode = RenderTree::LayerNode<PlatformInterface::LayerEngine::SpriteLayer>;

// The hardware sprite an item layer sits in, when its parent is a sprite layer.
PlatformInterface::LayerEngine::SpriteLayer *enclosingSprite(Items::ItemBase *item)
{
    Items::ItemBase *parent = item->parentItem();
    if (!parent)
        return nullptr;
    RenderTree::Node *node = parent->getRenderNode(Items::ItemBase::NodeAsItIs);
    if (node->kind() != RenderTree::Node::SpriteLayer)
        return nullptr;
    return static_cast<SpriteLayerNode *>(node)->platformLayer;
}

} // namespace

void updateLayersAndSprites(Application &application, Items::ItemBase *item, bool &changed, Items::Screen *screen)
{
    auto *layer = Items::LayerBase::as<Items::ItemLayer>(item, Items::LayerBase::ItemLayerFlag);
    if (layer) {
        const int refresh = layer->refreshInterval.value();
        if (refresh > application.maxRefreshInterval)
            application.maxRefreshInterval = refresh;
        if (shouldSkipFrame(application, layer, application.skipFrameCounter))
            return;
    }
    PlatformInterface::LayerEngine *engine = Platform::getPlatformInstance()->layerEngine();
    if (!engine)
        return;
    if (!item->testFlag(Items::ItemBase::IsLayer) || !item->testFlag(Items::ItemBase::LayerChanged))
        return;
    // Image and sprite layers have no item classes yet; only item layers
    // reach the engine.
    if (!layer)
        return;

    RenderTree::ItemLayerNode &node = *static_cast<RenderTree::ItemLayerNode *>(
        layer->getRenderNode(Items::ItemBase::RefreshNode));
    PlatformInterface::ItemLayerProperties properties;
    Items::LayerManager::fillBasicProperties(properties, layer);
    properties.platformId = node.platformId;
    properties.renderingHints = node.renderingHints;
    properties.size = PlatformInterface::Size(static_cast<std::int16_t>(layer->width.value()),
                                              static_cast<std::int16_t>(layer->height.value()));
    properties.colorDepth = node.colorDepth;
    if (node.platformLayer)
        engine->updateItemLayer(node.platformLayer, properties);
    else
        node.platformLayer = engine->allocateItemLayer(screen->platformScreen, properties, enclosingSprite(layer));

    layer->clearFlag(Items::ItemBase::LayerChanged);
    changed = true;
}

} // namespace Oru::Private::Frame
