/*
 * Draws one text node, from its cache entry if it has or gets one, otherwise glyph by glyph
 * through doTextLayout. renderTextNode works out the colour, clip and transform first, since both
 * ways need them, and drawEntry then places a cached alpha map or path. The device's clip is
 * narrowed for the duration of the call and put back at the end.
 */
#include "runtime/text/textrender.h"

#include "runtime/core/application.h"
#include "runtime/platforminterface/rectf.h"
#include "runtime/raster/graphicsdevice.h"
#include "runtime/text/textcache.h"
#include "runtime/text/textitem.h"

namespace Oru::Private {

using PlatformInterface::Point;
using PlatformInterface::Rect;
using PlatformInterface::Rgba32;
using PlatformInterface::Transform;

namespace {

void drawEntry(GraphicsDevice *device, TextCacheEntry &entry, const Items::TextLight &item, Point position,
               const Transform *transform, Rgba32 colour)
{
    const AlphaMap &map = entry.map;
    // The entry's content (inside its margins) lands where the text's ink starts.
    const int x = item.offset.x + item.bounds.x1 - map.leftMargin();
    // bounds.y1 is absent because offset.y already is the top of the text; the uncached branches
    // subtract bounds.y1 from it to reach the baseline.
    const int y = item.offset.y - map.topMargin();
    if (!entry.path) {
        const Rect content = map.contentRect();
        if (transform) {
            // The factors apply from left to right: first into the item's coordinates, then the
            // item's transform, then the item's place on the device. Another order would transform
            // around the wrong origin.
            const Transform m = Transform::fromTranslation(float(x), float(y)) * *transform *
                                Transform::fromTranslation(position.x, position.y);
            device->blendTransformed(m, PlatformInterface::RectF(content), map, colour);
        } else {
            // The source starts at the content, not at the map's corner, so content.x1 and
            // content.y1 are added to the target too. With offset 4, bounds.x1 1 and a left margin
            // of 2, x is 3, and content starting at 2 lands at 5.
            const BlitData blit{
                content.topLeft(),
                Point(std::int16_t(position.x + x + content.x1), std::int16_t(position.y + y + content.y1)),
                content.size()};
            device->blend(&blit, 1, map, colour);
        }
        return;
    }
    Transform m = Transform::fromTranslation(float(x), float(y));
    m = transform ? m * *transform * Transform::fromTranslation(position.x, position.y)
                  : m * Transform::fromTranslation(position.x, position.y);
    device->blendPath(m, &entry.pathHandle, &entry.pathData, colour);
}

} // namespace

void renderTextNode(GraphicsDevice *device, RenderTree::TextNode *node, Point position)
{
    auto *item = static_cast<Items::TextLight *>(node->item());
    if (!item)
        return;
    const Rgba32 itemColour = item->color.value();
    // Opacity counts in 256ths, with 128 added for rounding: alpha 255 at opacity 128 gives (32640
    // + 128) >> 8 = 128. The colour channels stay as they are.
    const std::uint32_t alpha = (itemColour.alpha() * std::uint32_t(node->opacity()) + 128) >> 8;
    const Rgba32 colour((itemColour.value & 0x00FFFFFFu) | (alpha << 24));
    if (alpha == 0)
        return;
    const FontEngine *engine = item->fontEngine();
    if (!engine)
        return;

    // The returns above come before the clip changes; one added below this point would have to
    // restore it.
    const Rect savedClip = device->clipRect;
    const Items::ItemExtraProperties *extras = item->extras();
    if (extras && extras->clip.value())
        device->clipRect = device->clipRect & Rect(position, item->size());

    Transform folded;
    const Transform *transform = item->drawingTransform(&folded) ? &folded : nullptr;
    const TextLayoutItem layout = item->layoutItem(engine);
    TextCacheEntry *entry = node->cacheEntry;
    // If filling yields no entry, the text is still drawn by the uncached branches below. Without
    // an Application the frame number is 0.
    if (!entry && GraphicsDevice::m_textCacheEnabled) {
        const unsigned frame = Application::self ? Application::self->frameCount : 0;
        entry = fillTextCacheEntry(&node->cacheEntry, layout, item->bounds, item->text.value().length(), frame);
    }
    if (entry) {
        // Stamped on every use, not just on filling, so the entry's age counts from its last
        // drawing.
        entry->lastUsed = Application::self ? Application::self->frameCount : 0;
        drawEntry(device, *entry, *item, position, transform, colour);
    } else if (transform) {
        const Transform m = *transform * Transform::fromTranslation(position.x, position.y);
        GraphicsDeviceWithTransform target{device, &m};
        // The origin stays in item coordinates because m already contains position; adding it here
        // would move the text twice.
        const Point origin(item->offset.x, std::int16_t(item->offset.y - item->bounds.y1));
        doTextLayout(layout, origin, colour, &blendToGraphicsDeviceWithTransform, device->device, device, &m, &target);
    } else {
        // Subtracting bounds.y1 turns the top into the first baseline: offset.y 0 with y1 -12 puts
        // it 12 pixels below position.
        const Point origin(std::int16_t(position.x + item->offset.x),
                           std::int16_t(position.y + item->offset.y - item->bounds.y1));
        doTextLayout(layout, origin, colour, &blendToGraphicsDevice, device->device, device, nullptr, device);
    }
    device->clipRect = savedClip;
}

} // namespace Oru::Private
