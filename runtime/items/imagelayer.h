// A layer item that shows an image on a hardware layer of its own: the layer
// engine scans the image's pixels where they are, nothing is drawn. Without
// a ready image the item has no hardware layer.
#pragma once

#include "runtime/core/property.h"
#include "runtime/images/sharedimage.h"
#include "runtime/items/layerbase.h"
#include "runtime/items/layernode.h"

namespace Oru::Private::Items {

class ImageLayer : public LayerBase
{
public:
    ImageLayer();
    ~ImageLayer() override;

    RenderTree::Node *renderNode(RenderNodeUpdate update, PlatformInterface::Rect *boundingRect) override;
    PlatformInterface::Point childrenOffset() const override { return {}; }

    RenderTree::ImageLayerNode &node() { return m_node; }

    Oru::Property<SharedImage> source;

private:
    RenderTree::ImageLayerNode m_node{this};
};

} // namespace Oru::Private::Items
