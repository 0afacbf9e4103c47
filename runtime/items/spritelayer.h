// A layer item that groups layer items and image layers on the hardware:
// moving, showing or hiding it moves, shows or hides them together. It draws
// nothing and takes no hardware layer of its own; its layer children are
// placed relative to it.
#pragma once

#include "runtime/items/layerbase.h"
#include "runtime/items/layernode.h"

namespace Oru::Private::Items {

class SpriteLayer : public LayerBase
{
public:
    SpriteLayer();
    ~SpriteLayer() override;

    RenderTree::Node *renderNode(RenderNodeUpdate update, PlatformInterface::Rect *boundingRect) override;
    PlatformInterface::Point childrenOffset() const override { return {}; }

    RenderTree::SpriteLayerNode &node() { return m_node; }

private:
    RenderTree::SpriteLayerNode m_node{this};
};

} // namespace Oru::Private::Items
