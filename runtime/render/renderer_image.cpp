// Image nodes: tiling, nine-patch borders and the plain or transformed blit.
#include "runtime/platforminterface/numeric.h"
#include "runtime/images/texture.h"
#include "runtime/items/itembase.h"
#include "runtime/items/itemstyle.h"
#include "runtime/render/renderer.h"

namespace Oru::Private::RenderTree {

using Items::ItemBase;
using PlatformInterface::Point;
using PlatformInterface::Rect;
using PlatformInterface::RectF;
using PlatformInterface::Size;
using PlatformInterface::Transform;

namespace {

std::int16_t to16(int v)
{
    return static_cast<std::int16_t>(v);
}

Rect rectOf(int x, int y, int w, int h)
{
    // Corners are inclusive: x 5 with w 10 gives 5 to 14. The results are narrowed to 16 bits
    // without a check, so callers must stay within that range.
    return Rect(to16(x), to16(y), to16(x + w - 1), to16(y + h - 1));
}

} // namespace

void Renderer::renderImageNode(Node *node, Point pos)
{
    auto *image = static_cast<ImageNode *>(node);
    const RasterBuffer *rb = image->getRasterBuffer();
    const ItemBase *item = node->item();
    if (!rb || !item)
        return;
    // Working on a copy lets this node's colour be set without changing *rb. Item buffers pass
    // through here too, but keep the colour they came with.
    RasterBuffer copy = *rb;
    ImageStyle style;
    item->imageStyle(&style);
    if (node->kind() == Node::Image && style.colorized)
        copy.color = style.color.value;

    const Size size = item->size();
    const int itemW = size.width;
    const int itemH = size.height;

    if (image->isBorderImage()) {
        int left = style.border[0], right = style.border[1], top = style.border[2], bottom = style.border[3];
        // Left and top take their room first, and right and bottom get what remains: in an item 30
        // wide, borders of 20 and 20 become 20 and 10. The same numbers cut the texture, so a
        // small item crops its borders instead of squeezing them.
        left = left < itemW ? left : itemW;
        right = right < itemW - left ? right : itemW - left;
        top = top < itemH ? top : itemH;
        bottom = bottom < itemH - top ? bottom : itemH - top;
        // With borders 20 and 10, a texture 60 wide is cut at 20 and 50 and an item 100 wide at 20
        // and 90, so only the middle is stretched, from 30 to 70.
        const int imageColumns[4] = {0, left, copy.width - right, copy.width};
        const int itemColumns[4] = {0, left, itemW - right, itemW};
        const int imageRows[4] = {0, top, copy.height - bottom, copy.height};
        const int itemRows[4] = {0, top, itemH - bottom, itemH};
        for (int column = 0; column < 3; ++column) {
            for (int row = 0; row < 3; ++row) {
                const int sw = imageColumns[column + 1] - imageColumns[column];
                const int sh = imageRows[row + 1] - imageRows[row];
                const int dw = itemColumns[column + 1] - itemColumns[column];
                const int dh = itemRows[row + 1] - itemRows[row];
                // The middle comes out negative when the borders exceed the texture, and empty
                // when they fill the item.
                if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0)
                    continue;
                blendImage(pos, copy, image, rectOf(imageColumns[column], imageRows[row], sw, sh),
                           rectOf(itemColumns[column], itemRows[row], dw, dh));
            }
        }
        return;
    }

    const TilingInfo t = image->computeTilingInfo(&copy);
    const float stepX = float(copy.width) * t.scaleX;
    const float stepY = float(copy.height) * t.scaleY;
    // With a step of zero the loops below would not advance; written this way, the test also
    // catches NaN.
    if (!(stepX > 0.f) || !(stepY > 0.f))
        return;
    for (float ty = t.offsetY; ty < float(itemH); ty += stepY) {
        const float top = ty > 0.f ? ty : 0.f;
        // A tile that begins above the item loses its first rows. With copy.height 40, scale 2,
        // offset -30 and itemH 100, the first pass takes 25 rows from row 15 and fills 0 to 49;
        // the next begins at 50 and takes rows 0 to 24.
        const int sy = ty < 0.f ? static_cast<int>(-ty / t.scaleY) : 0;
        int sh = static_cast<int>((float(itemH) - top) / t.scaleY);
        sh = sh < static_cast<int>(float(itemH) / t.scaleY) ? sh : static_cast<int>(float(itemH) / t.scaleY);
        sh = sh < copy.height - sy ? sh : copy.height - sy;
        for (float tx = t.offsetX; tx < float(itemW); tx += stepX) {
            const float left = tx > 0.f ? tx : 0.f;
            const int sx = tx < 0.f ? static_cast<int>(-tx / t.scaleX) : 0;
            int sw = static_cast<int>((float(itemW) - left) / t.scaleX);
            sw = sw < static_cast<int>(float(itemW) / t.scaleX) ? sw : static_cast<int>(float(itemW) / t.scaleX);
            sw = sw < copy.width - sx ? sw : copy.width - sx;
            if (sw > 0 && sh > 0) {
                const Rect source = rectOf(sx, sy, sw, sh);
                const Rect destination = rectOf(static_cast<int>(left), static_cast<int>(top),
                                                roundNearest(float(sw) * t.scaleX), roundNearest(float(sh) * t.scaleY));
                blendImage(pos, copy, image, source, destination);
            }
            if (!t.tiled)
                break;
        }
        if (!t.tiled)
            break;
    }
}

void Renderer::blendImage(Point pos, const RasterBuffer &rb, ImageNode *node, const Rect &source,
                          const Rect &destination)
{
    const float opacity = node->opacity() / 256.f;
    const Transform *transform = node->getTransform();
    const float dx = destination.x1;
    const float dy = destination.y1;
    const bool sameSize = source.width() == destination.width() && source.height() == destination.height();

    if (sameSize) {
        if (transform && transform->type() >= Transform::UniformScale) {
            // The piece is placed inside the item before the item's transform, and pos comes after
            // it, so that the pieces of one image scale and turn together.
            const Transform m = Transform::fromTranslation(dx, dy) * *transform *
                                Transform::fromTranslation(pos.x, pos.y);
            device->blendTransformed(m, RectF(source), rb, opacity);
            return;
        }
        Point target = pos + destination.topLeft();
        // Rounded to whole pixels, a pure translation can still use the plain blend.
        if (transform && transform->type() == Transform::Translate)
            target += Point(to16(roundNearest(transform->dx())), to16(roundNearest(transform->dy())));
        device->blend(Rect(target, source.size()), source, rb, opacity);
        return;
    }

    // The source size must not be zero here; renderImageNode skips pieces without texels before
    // calling. A piece 30 wide drawn 70 wide is scaled by 7/3.
    Transform m = Transform::fromScale(float(destination.width()) / float(source.width()),
                                       float(destination.height()) / float(source.height())) *
                  Transform::fromTranslation(dx, dy);
    if (transform)
        m = m * *transform;
    m.translate(pos.x, pos.y);
    device->blendTransformed(m, RectF(source), rb, opacity);
}

} // namespace Oru::Private::RenderTree
