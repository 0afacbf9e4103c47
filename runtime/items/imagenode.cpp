// Image nodes' answers about their item: the image it shows, whether that is
// opaque, its transform and how it is scaled and placed inside the item.
#include "runtime/images/texture.h"
#include "runtime/items/itembase.h"
#include "runtime/items/itemstyle.h"
#include "runtime/items/rendernodes.h"

namespace Oru::Private::RenderTree {

using Items::ItemBase;
using PlatformInterface::Size;
using PlatformInterface::Transform;

namespace {

// The cast keeps the low 16 bits; unlike the item's position it does not saturate.
std::int16_t to16(int v)
{
    return static_cast<std::int16_t>(v);
}

} // namespace

// Only image and item-buffer nodes ask their item for pixels; another kind, or a node without an
// item, answers null.
const RasterBuffer *ImageNode::getRasterBuffer() const
{
    const ItemBase *owner = item();
    if (!owner)
        return nullptr;
    return kind() == Image || kind() == ItemBuffer ? owner->nodeImage() : nullptr;
}

bool ImageNode::isOpaque() const
{
    const RasterBuffer *rb = getRasterBuffer();
    // An image split over several textures counts as not opaque, whatever its formats.
    if (!rb || rb->textureCount != 1)
        return false;
    const int format = rb->textures[0].format;
    return format == PixelFormat_RGB32 || format == PixelFormat_RGB565;
}

const Transform *ImageNode::getTransform() const
{
    // A nine-patch is drawn without a transform, so this returns null before the item is asked.
    if (isBorderImage() || (kind() != Image && kind() != ItemBuffer))
        return nullptr;
    const ItemBase *owner = item();
    return owner ? owner->nodeTransform() : nullptr;
}

TilingInfo ImageNode::computeTilingInfo(const RasterBuffer *rb) const
{
    TilingInfo t;
    const ItemBase *owner = item();
    // The early return also keeps the divisions below from dividing by zero.
    if (!rb || rb->width == 0 || rb->height == 0 || !owner)
        return t;
    const Size size = owner->size();
    const float sx = float(size.width) / float(rb->width);
    const float sy = float(size.height) / float(rb->height);
    int horizontal = ImageStyle::AlignStart;
    int vertical = ImageStyle::AlignStart;

    if (kind() == ItemBuffer) {
        t.scaleX = sx;
        t.scaleY = sy;
        horizontal = vertical = ImageStyle::AlignCenter;
    } else {
        ImageStyle style;
        // The result is not checked: an item without an image style leaves the defaults of
        // ImageStyle in place.
        owner->imageStyle(&style);
        horizontal = style.horizontalAlignment;
        vertical = style.verticalAlignment;
        switch (style.fillMode) {
        case ImageStyle::Stretch:
            t.scaleX = sx;
            t.scaleY = sy;
            break;
        // An image of 100 by 50 in an item of 200 by 200 gives sx 2 and sy 4. Fit takes 2 and
        // draws 200 by 100; crop takes 4 and draws 400 by 200, which centring places at x -100.
        case ImageStyle::PreserveAspectFit:
            t.scaleX = t.scaleY = sx < sy ? sx : sy;
            break;
        case ImageStyle::PreserveAspectCrop:
            t.scaleX = t.scaleY = sx > sy ? sx : sy;
            break;
        case ImageStyle::Tile:
            t.tiled = true;
            break;
        case ImageStyle::TileVertically:
            t.tiled = true;
            t.scaleX = sx;
            break;
        case ImageStyle::TileHorizontally:
            t.tiled = true;
            t.scaleY = sy;
            break;
        // Pad ends here and, like Tile, keeps the scale TilingInfo starts with.
        default:
            break;
        }
    }

    const int scaledWidth = static_cast<int>(float(rb->width) * t.scaleX);
    const int scaledHeight = static_cast<int>(float(rb->height) * t.scaleY);
    auto offsetFor = [](int alignment, int extent, int scaled) {
        if (alignment == ImageStyle::AlignEnd)
            return extent - scaled;
        if (alignment == ImageStyle::AlignCenter)
            return (extent - scaled) / 2;
        return 0;
    };
    int offsetX = offsetFor(horizontal, size.width, scaledWidth);
    int offsetY = offsetFor(vertical, size.height, scaledHeight);
    // Stepping back by whole tiles keeps the pattern's phase: a 30 wide tile centred in 100 starts
    // at 35, then 5, then -25. A scaled size of 0 is skipped because the loop would never end.
    if (t.tiled) {
        // Tiles must also cover the start edge.
        if (scaledWidth > 0)
            while (offsetX > 0)
                offsetX -= scaledWidth;
        if (scaledHeight > 0)
            while (offsetY > 0)
                offsetY -= scaledHeight;
    }
    t.offsetX = to16(offsetX);
    t.offsetY = to16(offsetY);
    return t;
}

} // namespace Oru::Private::RenderTree
