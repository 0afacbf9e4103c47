#include "runtime/items/image.h"

#include <algorithm>

#include "runtime/core/numeric.h"
#include "runtime/items/itemgeometry.h"
#include "runtime/items/transformbase.h"
#include "runtime/platforminterface/rectf.h"
#include "runtime/platforminterface/transform.h"

namespace Oru::Private::Items {

using PlatformInterface::Rect;
using PlatformInterface::RectF;
using PlatformInterface::Transform;

namespace {

constexpr Rect EmptyRect(0, 0, -1, -1);

const RasterBuffer *drawableRasterBuffer(const SharedImage &image)
{
    const RasterBuffer *raster = ImagePrivate::readyRasterBuffer(image);
    if (!raster || raster->width == 0 || raster->height == 0)
        return nullptr;
    return raster;
}

// The offset that puts an image of extent scaled into an item of extent
// itemExtent at the start, the end or the centre.
int alignedOffset(int itemExtent, int imageExtent, float scale, int alignment, int endValue, int centreValue)
{
    const int scaled = static_cast<int>(static_cast<float>(imageExtent) * scale);
    if (alignment == endValue)
        return itemExtent - scaled;
    if (alignment == centreValue)
        return (itemExtent - scaled) / 2;
    return 0;
}

} // namespace

Image::Image()
{
    extraFlags = static_cast<std::uint16_t>(extraFlags & ~ColorizedFlag);
    m_imageChangedEvent.setHandler<&Image::m_imageChangedEvent, &Image::onImageChanged>();
    m_imageChangedEvent.registerOn(source);
    m_imageChangedEvent.registerOn(fillMode);
    m_imageChangedEvent.registerOn(horizontalAlignment);
    m_imageChangedEvent.registerOn(verticalAlignment);
}

Image::~Image() = default;

void Image::onImageChanged()
{
    const RasterBuffer *raster = source.value().rasterBuffer();
    setImplicitSizes(raster ? raster->width : 0, raster ? raster->height : 0);
    update();
}

Image::TilingInfo Image::computeTilingInfo(const RasterBuffer *raster)
{
    TilingInfo info;
    if (!raster || raster->width == 0 || raster->height == 0)
        return info;
    const int w = width.value();
    const int h = height.value();
    const float sx = static_cast<float>(w) / static_cast<float>(raster->width);
    const float sy = static_cast<float>(h) / static_cast<float>(raster->height);
    switch (fillMode.value()) {
    case Stretch:
        info.scaleX = sx;
        info.scaleY = sy;
        break;
    case PreserveAspectFit:
        info.scaleX = info.scaleY = std::min(sx, sy);
        break;
    case PreserveAspectCrop:
        info.scaleX = info.scaleY = std::max(sx, sy);
        break;
    case Tile:
        info.tiled = true;
        break;
    case TileVertically:
        info.tiled = true;
        info.scaleX = sx;
        break;
    case TileHorizontally:
        info.tiled = true;
        info.scaleY = sy;
        break;
    default:
        break;
    }
    int ox = alignedOffset(w, raster->width, info.scaleX, horizontalAlignment.value(), AlignRight, AlignHCenter);
    int oy = alignedOffset(h, raster->height, info.scaleY, verticalAlignment.value(), AlignBottom, AlignVCenter);
    if (info.tiled) {
        // Tiles start at or before the item's edge.
        if (ox > 0)
            ox -= (ox + raster->width - 1) / raster->width * raster->width;
        if (oy > 0)
            oy -= (oy + raster->height - 1) / raster->height * raster->height;
    }
    info.offsetX = static_cast<std::int16_t>(ox);
    info.offsetY = static_cast<std::int16_t>(oy);
    return info;
}

RenderTree::Node *Image::renderNode(RenderNodeUpdate, Rect *boundingRect)
{
    const RasterBuffer *raster = drawableRasterBuffer(source.value());
    if (!boundingRect)
        return &m_node;
    *boundingRect = EmptyRect;
    if (!raster)
        return &m_node;
    if (isColorized() && static_cast<ColorizedImage *>(this)->color.value().alpha() == 0)
        return &m_node;
    const int w = width.value();
    const int h = height.value();
    // A zero-size item has no scale to fit into: it draws nothing.
    if (w <= 0 || h <= 0)
        return &m_node;

    Transform t = transform ? transform->transform() : Transform();
    const TilingInfo info = computeTilingInfo(raster);
    if (info.tiled) {
        *boundingRect = t.map(RectF(rectAt(0, 0, w, h))).toAlignedRect();
        return &m_node;
    }
    if (info.offsetX != 0 || info.offsetY != 0)
        t = Transform::fromTranslation(info.offsetX, info.offsetY) * t;
    if (!fuzzyCompare(info.scaleX, 1.f) || !fuzzyCompare(info.scaleY, 1.f))
        t = Transform::fromScale(info.scaleX, info.scaleY) * t;
    const Rect visible = RectF(-info.offsetX / info.scaleX, -info.offsetY / info.scaleY, w / info.scaleX,
                               h / info.scaleY)
                             .toAlignedRect();
    Rect covered;
    for (int i = 0; i < raster->textureCount; ++i) {
        const Rect textureRect = raster->textures[i].actualRect();
        if (t.type() == Transform::Identity)
            covered |= textureRect;
        else
            covered |= t.map(RectF(textureRect & visible)).toAlignedRect();
    }
    *boundingRect = covered;
    return &m_node;
}

ColorizedImage::ColorizedImage()
{
    extraFlags = static_cast<std::uint16_t>(extraFlags | ColorizedFlag);
    repaintEvent.registerOn(color);
}

ColorizedImage::~ColorizedImage() = default;

BorderImage::BorderImage()
{
    m_node.extraFlags = BorderNodeFlag;
    repaintEvent.registerOn(source);
    repaintEvent.registerOn(borderLeft);
    repaintEvent.registerOn(borderRight);
    repaintEvent.registerOn(borderTop);
    repaintEvent.registerOn(borderBottom);
}

BorderImage::~BorderImage() = default;

RenderTree::Node *BorderImage::renderNode(RenderNodeUpdate, Rect *boundingRect)
{
    const RasterBuffer *raster = drawableRasterBuffer(source.value());
    if (!boundingRect)
        return &m_node;
    if (!raster) {
        *boundingRect = EmptyRect;
        return &m_node;
    }
    Rect content;
    for (int i = 0; i < raster->textureCount; ++i) {
        const Texture &texture = raster->textures[i];
        content |= Rect(texture.x, texture.y, static_cast<std::int16_t>(texture.x + texture.width - 1),
                        static_cast<std::int16_t>(texture.y + texture.height - 1));
    }
    content = content & Rect(0, 0, static_cast<std::int16_t>(raster->width - 1),
                             static_cast<std::int16_t>(raster->height - 1));
    *boundingRect = Rect(content.x1, content.y1,
                         clamp16(width.value() - 1 + content.x2 - raster->width + 1),
                         clamp16(height.value() - 1 + content.y2 - raster->height + 1));
    return &m_node;
}

} // namespace Oru::Private::Items
