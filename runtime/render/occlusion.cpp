#include "runtime/render/occlusion.h"

#include <cmath>

#include "runtime/images/texture.h"
#include "runtime/items/itembase.h"
#include "runtime/items/itemstyle.h"
#include "runtime/render/opaqueindexer.h"
#include "runtime/items/rendernodes.h"

namespace Oru::Private::RenderTree {

using Items::ItemBase;
using PlatformInterface::Point;
using PlatformInterface::Rect;
using PlatformInterface::RectF;
using PlatformInterface::Transform;

namespace {

constexpr int MinimumOccluderSize = 16;

bool opaqueFormat(int format)
{
    return format == PixelFormat_RGB32 || format == PixelFormat_RGB565;
}

// Layer-space bounds of an item-space rectangle, shrunk to whole pixels so
// that no partly covered pixel counts as hidden.
Rect innerLayerRect(RectF local, const Transform *transform, Point pos)
{
    if (transform)
        local = transform->map(local);
    const int x1 = static_cast<int>(std::ceil(local.x)) + pos.x;
    const int y1 = static_cast<int>(std::ceil(local.y)) + pos.y;
    const int x2 = static_cast<int>(std::floor(local.x + local.width)) - 1 + pos.x;
    const int y2 = static_cast<int>(std::floor(local.y + local.height)) - 1 + pos.y;
    if (x2 < x1 || y2 < y1)
        return Rect();
    return Rect(static_cast<std::int16_t>(x1), static_cast<std::int16_t>(y1), static_cast<std::int16_t>(x2),
                static_cast<std::int16_t>(y2));
}

// The area an image paints: the item, or less when the image is fitted or
// aligned inside it. The node's rectangle may be the whole texture's, which
// a smaller item clips.
Rect paintedImageRect(ImageNode *image, const ItemBase *item, Point pos)
{
    const RasterBuffer *rb = image->getRasterBuffer();
    const float w = item->size().width;
    const float h = item->size().height;
    RectF local(0.f, 0.f, w, h);
    const TilingInfo t = image->computeTilingInfo(rb);
    if (!t.tiled && rb) {
        const RectF drawn(t.offsetX, t.offsetY, float(rb->width) * t.scaleX, float(rb->height) * t.scaleY);
        const float x1 = drawn.x > 0.f ? drawn.x : 0.f;
        const float y1 = drawn.y > 0.f ? drawn.y : 0.f;
        const float x2 = drawn.x + drawn.width < w ? drawn.x + drawn.width : w;
        const float y2 = drawn.y + drawn.height < h ? drawn.y + drawn.height : h;
        local = RectF(x1, y1, x2 - x1, y2 - y1);
    }
    return innerLayerRect(local, image->getTransform(), pos);
}

void fill(Node *node, const Rect &clip, float threshold, Point offset)
{
    if (!node->rect.intersects(clip))
        return;
    ItemBase *item = node->item();
    const Point pos = item ? offset + item->childrenOffset() : offset;
    if (item && !item->testFlag(ItemBase::NothingPainted)) {
        for (ItemBase *child : item->reverseChildren()) {
            if (!child->testFlag(ItemBase::Culled))
                fill(child->getRenderNode(ItemBase::NodeAsItIs), clip, threshold, pos);
        }
    }
    // Only the part inside the clip can hide anything this frame.
    const Rect opaque = opaqueRectOf(node, pos, threshold) & clip;
    if (opaque.isEmpty() || opaque.width() < MinimumOccluderSize || opaque.height() < MinimumOccluderSize)
        return;
    opaqueIndexer.insert(node, opaque, clip);
}

// An image drawn enlarged is resampled between texels: its outer pixels, as
// far as half a texel reaches in from each edge, mix in the transparent
// outside of the texture and hide nothing beneath. The opaque part is shrunk
// by that many pixels per side (none for an image drawn one to one or
// reduced, whose pixel centres all fall inside the texture).
struct ResampledMargin {
    int x = 0;
    int y = 0;
};

ResampledMargin resampledMargin(ImageNode *image, const Transform *transform)
{
    const TilingInfo t = image->computeTilingInfo(image->getRasterBuffer());
    float sx = t.scaleX, sy = t.scaleY;
    if (transform && transform->type() == Transform::Scale) {
        sx *= std::fabs(transform->m11());
        sy *= std::fabs(transform->m22());
    }
    // Pixel x of an edge samples at (x + 0.5) / scale - 0.5 texels: below 0
    // for x < scale / 2 - 0.5; a pixel exactly on that bound samples at 0,
    // which the GPU's rounding may take from just outside.
    const auto margin = [](float scale) {
        if (!(scale > 1.f))
            return 0;
        return static_cast<int>(std::floor(0.5f * scale - 0.5f)) + 1;
    };
    return {margin(sx), margin(sy)};
}

Rect shrunk(const Rect &r, ResampledMargin m)
{
    if (r.isEmpty() || r.width() <= 2 * m.x || r.height() <= 2 * m.y)
        return Rect();
    return Rect(static_cast<std::int16_t>(r.x1 + m.x), static_cast<std::int16_t>(r.y1 + m.y),
                static_cast<std::int16_t>(r.x2 - m.x), static_cast<std::int16_t>(r.y2 - m.y));
}

} // namespace

Rect opaqueRectOf(Node *node, Point pos, float threshold)
{
    // A node that moved this frame still has parts of its old place to
    // repaint behind it.
    if (node->testFlag(Node::Moved))
        return Rect();
    if (!(float(node->opacity()) / 256.f > threshold))
        return Rect();
    const ItemBase *item = node->item();
    if (!item)
        return Rect();

    Rect painted;
    switch (node->kind()) {
    case Node::Rectangle: {
        RectangleStyle style;
        if (!item->rectangleStyle(&style))
            return Rect();
        if (style.color.alpha() != 255 || style.radius > 0)
            return Rect();
        painted = Rect(pos, item->size());
        break;
    }
    case Node::Image: {
        auto *image = static_cast<ImageNode *>(node);
        if (!image->isOpaque())
            return Rect();
        const Transform *transform = image->getTransform();
        if (transform && transform->type() > Transform::Scale)
            return Rect();
        // A border image stretches each of its nine parts on its own, and
        // every seam between them is resampled: it hides nothing.
        if (image->isBorderImage())
            return Rect();
        painted = shrunk(paintedImageRect(image, item, pos), resampledMargin(image, transform));
        break;
    }
    case Node::AnimatedSprite: {
        auto *sprite = static_cast<AnimatedSpriteNode *>(node);
        const RasterBuffer *sheet = sprite->spriteSheet;
        if (!sheet || sheet->textureCount < 1 || !opaqueFormat(sheet->textures[0].format))
            return Rect();
        painted = Rect(pos, PlatformInterface::Size(static_cast<std::int16_t>(sprite->frameWidth),
                                                    static_cast<std::int16_t>(sprite->frameHeight)));
        break;
    }
    default:
        return Rect();
    }
    const Rect r = node->rect & painted;
    if (r.isEmpty() || r.width() < MinimumOccluderSize || r.height() < MinimumOccluderSize)
        return Rect();
    return r;
}

void computeOpaqueRegions(Node *root, const Rect &clip, float threshold, Point offset)
{
    fill(root, clip, threshold, offset);
}

} // namespace Oru::Private::RenderTree
