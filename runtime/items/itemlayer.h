// A layer item drawn into a hardware layer of its own. It owns the render
// context that collects its dirty areas; its children are placed in layer
// coordinates, its own position goes to the layer engine.
#pragma once

#include "runtime/items/layerbase.h"
#include "runtime/items/layernode.h"
#include "runtime/items/rendercontext.h"

namespace Oru::Private::Items {

class ItemLayer : public LayerBase
{
public:
    ItemLayer();
    ~ItemLayer() override;

    RenderTree::Node *renderNode(RenderNodeUpdate update, PlatformInterface::Rect *boundingRect) override;
    PlatformInterface::Point childrenOffset() const override { return {}; }

    RenderContext &context() { return m_context; }
    RenderContext *layerContext() const override;
    RenderTree::ItemLayerNode &node() { return m_node; }

private:
    RenderContext m_context{this};
    RenderTree::ItemLayerNode m_node{this};
};

} // namespace Oru::Private::Items
