#include "runtime/items/imagelayer.h"

#include "runtime/items/itemgeometry.h"

namespace Oru::Private::Items {

ImageLayer::ImageLayer() : LayerBase(ImageLayerFlag)
{
    // A new image is a change of the layer: the next frame hands it over.
    repaintEvent.registerOn(source);
}

ImageLayer::~ImageLayer() = default;

RenderTree::Node *ImageLayer::renderNode(RenderNodeUpdate update, PlatformInterface::Rect *boundingRect)
{
    if (boundingRect)
        *boundingRect = rectAt(0, 0, width.value(), height.value());
    if (update != RefreshNode)
        return &m_node;
    const RasterBuffer *image = ImagePrivate::readyRasterBuffer(source.value());
    m_node.image = image && image->width > 0 && image->height > 0 ? image : nullptr;
    m_node.renderingHints = renderingHints.value();
    m_node.platformId = platformId.value();
    return &m_node;
}

} // namespace Oru::Private::Items
