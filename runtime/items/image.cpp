/*
 * Supplies image items with their render nodes, bounding rectangles and drawing parameters.
 * Property changes schedule a repaint, and for plain and colorized images also renew the implicit
 * size. renderNode then works out which area the image covers, while the style, source and
 * transform getters give the drawing data. Those getters share helpers that look at the node's
 * border flag to decide which item class to cast to, so the flag must match the real class.
 */
#include "runtime/items/image.h"

#include "runtime/platforminterface/numeric.h"
#include "runtime/items/itemgeometry.h"
#include "runtime/items/transformbase.h"
#include "runtime/platforminterface/rectf.h"
#include "runtime/platforminterface/transform.h"
#include "runtime/items/itemstyle.h"

namespace Oru::Private::Items {

using PlatformInterface::Rect;
using PlatformInterface::RectF;
using PlatformInterface::Transform;

namespace {

// Corners are inclusive, so a right edge of -1 with a left edge of 0 means zero width.
constexpr Rect EmptyRect(0, 0, -1, -1);

// Returns null for a buffer that is not ready or has a zero dimension, so callers need a single
// test before they compute with its size.
const RasterBuffer *drawableRasterBuffer(const SharedImage &image)
{
    const RasterBuffer *raster = ImagePrivate::readyRasterBuffer(image);
    if (!raster || raster->width == 0 || raster->height == 0)
        return nullptr;
    return raster;
}

bool isBorderImage(const ItemBase *item)
{
    return (const_cast<ItemBase *>(item)->getRenderNode(ItemBase::NodeAsItIs)->extraFlags &
            BorderImage::BorderNodeFlag) != 0;
}

// Image nodes belong to Image, ColorizedImage and BorderImage items; the
// node's border flag tells which.
bool imageStyle(const ItemBase *item, RenderTree::ImageStyle *style)
{
    // For a border image only the four border widths are written; the fill mode, alignment and
    // color fields keep whatever the caller put there.
    if (isBorderImage(item)) {
        auto *border = static_cast<BorderImage *>(const_cast<ItemBase *>(item));
        style->border[0] = border->borderLeft.value();
        style->border[1] = border->borderRight.value();
        style->border[2] = border->borderTop.value();
        style->border[3] = border->borderBottom.value();
        return true;
    }
    auto *image = static_cast<Image *>(const_cast<ItemBase *>(item));
    style->fillMode = image->fillMode.value();
    style->horizontalAlignment = image->horizontalAlignment.value();
    style->verticalAlignment = image->verticalAlignment.value();
    style->colorized = image->isColorized();
    // The color exists only in ColorizedImage, so the cast depends on the flag its constructor
    // sets.
    if (style->colorized)
        style->color = static_cast<ColorizedImage *>(image)->color.value();
    return true;
}

const RasterBuffer *imageSource(const ItemBase *item)
{
    auto *self = const_cast<ItemBase *>(item);
    const SharedImage &source = isBorderImage(item) ? static_cast<BorderImage *>(self)->source.value()
                                                    : static_cast<Image *>(self)->source.value();
    return ImagePrivate::readyRasterBuffer(source);
}

const Transform *imageTransform(const ItemBase *item)
{
    if (isBorderImage(item))
        return nullptr;
    const auto *image = static_cast<const Image *>(item);
    // The pointer refers to the item's own cached matrix, which renderNode refreshes. It is null
    // when the item has no transforms, and the cache is then not consulted.
    return image->transform.first ? &image->foldedTransform : nullptr;
}

} // namespace

// Clears the colorized flag; the ColorizedImage constructor runs afterwards and sets it again. One
// handler serves the source and all layout properties.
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

// An image without a buffer gets implicit size 0 by 0, so a cleared source does not keep the old
// size.
void Image::onImageChanged()
{
    const RasterBuffer *raster = source.value().rasterBuffer();
    setImplicitSizes(raster ? raster->width : 0, raster ? raster->height : 0);
    update();
}

RenderTree::Node *Image::renderNode(RenderNodeUpdate, Rect *boundingRect)
{
    const RasterBuffer *raster = drawableRasterBuffer(source.value());
    // Without a rectangle to fill, the caller just wants the node, and the cached transform is not
    // refreshed.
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

    if (transform.first)
        foldedTransform = transform.first->transform();
    Transform t = transform.first ? foldedTransform : Transform();
    const RenderTree::TilingInfo info = m_node.computeTilingInfo(raster);
    // Tiles fill the whole item, so its mapped rectangle is the bound and the single textures need
    // not be looked at.
    if (info.tiled) {
        *boundingRect = t.map(RectF(rectAt(0, 0, w, h))).toAlignedRect();
        return &m_node;
    }
    // Offset and scale are put in front of the item's transform, so a texture point is scaled
    // first, then shifted, then transformed.
    if (info.offsetX != 0 || info.offsetY != 0)
        t = Transform::fromTranslation(info.offsetX, info.offsetY) * t;
    if (!fuzzyCompare(info.scaleX, 1.f) || !fuzzyCompare(info.scaleY, 1.f))
        t = Transform::fromScale(info.scaleX, info.scaleY) * t;
    // The item's area taken back into texture coordinates. With width 100, offset 10 and scale 2
    // it starts at -5 and is 50 wide; scaling and shifting lead back to 0 and 100.
    const Rect visible = RectF(-info.offsetX / info.scaleX, -info.offsetY / info.scaleY, w / info.scaleX,
                               h / info.scaleY)
                             .toAlignedRect();
    Rect covered;
    for (int i = 0; i < raster->textureCount; ++i) {
        const Rect textureRect = raster->textures[i].actualRect();
        // Without any mapping the texture's rectangle is used as it is. Otherwise it is cut to the
        // visible part before mapping, so cropped image areas do not enlarge the bound.
        if (t.type() == Transform::Identity)
            covered |= textureRect;
        else
            covered |= t.map(RectF(textureRect & visible)).toAlignedRect();
    }
    *boundingRect = covered;
    return &m_node;
}

// The Items:: prefix is needed to reach the shared helper, since the plain name would find this
// member.
bool Image::imageStyle(RenderTree::ImageStyle *style) const
{
    return Items::imageStyle(this, style);
}

const RasterBuffer *Image::nodeImage() const
{
    return imageSource(this);
}

const Transform *Image::nodeTransform() const
{
    return imageTransform(this);
}

ColorizedImage::ColorizedImage()
{
    extraFlags = static_cast<std::uint16_t>(extraFlags | ColorizedFlag);
    // A new color changes no size, so a repaint is enough.
    repaintEvent.registerOn(color);
}

ColorizedImage::~ColorizedImage() = default;

BorderImage::BorderImage()
{
    // Marks the node so that the shared helpers cast this item to BorderImage and not to Image.
    m_node.setBorderImage(true);
    repaintEvent.registerOn(source);
    repaintEvent.registerOn(borderLeft);
    repaintEvent.registerOn(borderRight);
    repaintEvent.registerOn(borderTop);
    repaintEvent.registerOn(borderBottom);
}

BorderImage::~BorderImage() = default;

bool BorderImage::imageStyle(RenderTree::ImageStyle *style) const
{
    return Items::imageStyle(this, style);
}

const RasterBuffer *BorderImage::nodeImage() const
{
    return imageSource(this);
}

const Transform *BorderImage::nodeTransform() const
{
    return imageTransform(this);
}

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
    // Textures may reach past the raster buffer; that excess must not count as content.
    content = content &
              Rect(0, 0, static_cast<std::int16_t>(raster->width - 1), static_cast<std::int16_t>(raster->height - 1));
    *boundingRect = Rect(content.x1, content.y1, clamp16(width.value() - 1 + content.x2 - raster->width + 1),
                         clamp16(height.value() - 1 + content.y2 - raster->height + 1));
    return &m_node;
}

} // namespace Oru::Private::Items
