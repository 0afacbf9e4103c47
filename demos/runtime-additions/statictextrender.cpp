/*
 * Draws one static-text node glyph by glyph onto the renderer's device. It first folds the node's
 * opacity into the text colour, then narrows the device's clip if the item clips, and walks the
 * layout iterator. Each glyph with visible content takes either the transformed or the plain
 * blend, and the device's clip is put back at the end.
 */
#include "demos/runtime-additions/statictextrender.h"

#include "demos/runtime-additions/statictext.h"
#include "runtime/platforminterface/rectf.h"
#include "runtime/raster/graphicsdevice.h"
#include "runtime/render/renderer.h"
#include "runtime/text/statictextlayoutiterator.h"

namespace Oru::Private::RenderTree {

using PlatformInterface::Point;
using PlatformInterface::Rect;
using PlatformInterface::Rgba32;
using PlatformInterface::Transform;

void renderStaticTextNode(Renderer &renderer, StaticTextNode *node, Point position)
{
    auto *item = static_cast<Items::StaticText *>(node->item());
    const StaticTextItem *layout = node->layout;
    if (!item || !layout)
        return;
    const Rgba32 itemColour = item->color.value();
    // An opacity of 256 keeps the alpha as it is, and 128 turns 255 into (255 * 128 + 128) >> 8 =
    // 128.
    const std::uint32_t alpha = (itemColour.alpha() * std::uint32_t(node->opacity()) + 128) >> 8;
    if (alpha == 0)
        return;
    const Rgba32 colour((itemColour.value & 0x00FFFFFFu) | (alpha << 24));

    GraphicsDevice *device = renderer.device;
    // The returns above come before the clip is touched. A return added below this point would
    // have to restore it.
    const Rect savedClip = device->clipRect;
    const Items::ItemExtraProperties *extras = item->extras();
    if (extras && extras->clip.value())
        device->clipRect = device->clipRect & Rect(position, item->size());

    Transform folded;
    const bool transformed = item->drawingTransform(&folded);
    // The item's own transform applies first, in item coordinates, and the move to the item's
    // position follows.
    const Transform toScreen = folded * Transform::fromTranslation(position.x, position.y);
    const Items::StaticText::ExplicitAlignment alignment = item->explicitlySetHAlignment();
    StaticTextLayoutIterator it(layout, alignment.value, alignment.set, item->textWidth());
    while (!it.atEnd()) {
        // The index is taken before next() advances, so that the alpha map and the glyph position
        // belong together.
        const unsigned i = it.index();
        const GlyphInfo g = it.next();
        const AlphaMap map = layout->alphaMap(i);
        const Rect content = map.contentRect();
        if (content.isEmpty())
            continue;
        const int x = node->layoutOffset.x + g.x;
        const int y = node->layoutOffset.y + g.y;
        if (transformed) {
            // The content's top-left lands on the glyph position.
            const Transform m = Transform::fromTranslation(float(x - content.x1), float(y - content.y1)) * toScreen;
            // With content starting at (3, 2) and a glyph at (20, 15), the translation is (17,
            // 13).
            device->blendTransformed(m, PlatformInterface::RectF(content), map, colour);
        } else {
            const BlitData blit{content.topLeft(), Point(std::int16_t(position.x + x), std::int16_t(position.y + y)),
                                content.size()};
            device->blend(&blit, 1, map, colour);
        }
    }
    device->clipRect = savedClip;
}

} // namespace Oru::Private::RenderTree
