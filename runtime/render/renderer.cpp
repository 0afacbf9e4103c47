/*
 * Walks a node tree, parents before children, and draws each node where dirty rectangles, index
 * cells and its own rectangle meet. renderTree narrows the dirty range, sends a RenderVisitor
 * through opaqueIndexer and then recurses; the visitor sets device->clipRect for each piece and
 * calls renderNode, which picks the method for the node's kind. That clip is shared state:
 * renderTree saves and restores it, and the drawing methods work within it. The index must hold
 * this frame's occluders beforehand, and drawing uses them up.
 */
#include "runtime/render/renderer.h"

#include "runtime/platforminterface/numeric.h"
#include "runtime/images/texture.h"
#include "runtime/items/itembase.h"
#include "runtime/items/itemstyle.h"
#include "runtime/render/opaqueindexer.h"
#include "runtime/text/textcache.h"
#include "runtime/text/textrender.h"

namespace Oru::Private::RenderTree {

using Items::ItemBase;
using PlatformInterface::Point;
using PlatformInterface::Rect;

namespace {

bool outsideHorizontally(const Rect &d, const Rect &n)
{
    return d.x2 < n.x1 || d.x1 > n.x2;
}

// Drops the dirty rectangles at either end of the range that cannot touch
// the node; false when none is left.
bool narrow(DirtyRange &range, const Rect &n)
{
    // Only the ends are trimmed, so misses in between remain and the visitor tests for them again.
    // Each rectangle is judged alone, so the order of the list affects only how many are dropped.
    while (range.first != range.end && (range.first->y2 < n.y1 || outsideHorizontally(*range.first, n)))
        range.first = range.next(range.first);
    while (range.first != range.end) {
        const Rect *last = range.previous(range.end);
        if (!(last->y1 > n.y2 || outsideHorizontally(*last, n)))
            break;
        range.end = last;
    }
    return range.first != range.end;
}

} // namespace

void Renderer::render(Point offset, Node *node, const Rect *first, const Rect *end, int stride)
{
    renderTree(Point(), offset, node, DirtyRange{first, end, stride}, false);
}

void Renderer::render(Point offset, Point childOffset, Node *node, const Rect &clip)
{
    renderTree(offset, childOffset, node, DirtyRange{&clip, &clip + 1, int(sizeof(Rect))}, true);
}

void Renderer::renderTree(Point offset, Point childOffset, Node *node, DirtyRange range, bool moveNodeRect)
{
    ItemBase *item = node->item();
    const Point c = item ? childOffset + item->childrenOffset() : childOffset;
    const Rect nodeRect = moveNodeRect ? node->rect.translated(offset) : node->rect;
    // This return and the next one skip the children as well, so a node's rectangle has to enclose
    // those of its whole subtree.
    if (!nodeRect.intersects(device->clipRect))
        return;
    if (!narrow(range, nodeRect))
        return;

    // A copy is needed because the visitor overwrites device->clipRect while the index is still
    // handing out cells of this rectangle.
    const Rect clip = device->clipRect;
    if (node->kind() != Node::PlainItem) {
        RenderVisitor visitor{this, offset, c, node, range};
        opaqueIndexer.visit(visitor, clip);
        device->clipRect = clip;
    }
    if (!item)
        return;

    const Items::ItemExtraProperties *extras = item->extras();
    if (extras && extras->clip.value())
        device->clipRect = clip & nodeRect;
    if (!item->testFlag(ItemBase::NothingPainted)) {
        for (ItemBase *child : item->children()) {
            if (child->testFlag(ItemBase::Culled))
                continue;
            renderTree(offset, c, child->getRenderNode(ItemBase::NodeAsItIs), range, moveNodeRect);
        }
    }
    device->clipRect = clip;
}

void RenderVisitor::operator()(Node *&occluder, const Rect &cell)
{
    // Drawing runs back to front, so another node still recorded here has yet to be drawn and will
    // cover this one. When the occluder's own turn comes it clears the entry, which lets it and
    // the nodes in front of it paint the cell.
    if (occluder == node)
        occluder = nullptr;
    else if (occluder)
        return;

    // A node draws nothing outside its rectangle, the area repaints are
    // tracked by: an anti-aliased edge of a scaled or rotated image, or a
    // glyph reaching past its text, would otherwise be painted by a whole
    // frame and left stale by every partial repaint after it.
    const Rect bounds = node->rect.translated(offset);
    // The node is drawn once per piece, so the dirty rectangles need to be disjoint: where two
    // overlap, a translucent node would be blended twice.
    for (const Rect *d = range.first; d != range.end; d = range.next(d)) {
        const Rect part = *d & cell;
        if (!bounds.intersects(part))
            continue;
        renderer->device->clipRect = part & bounds;
        renderer->renderNode(node, childOffset + offset);
    }
}

void Renderer::renderNode(Node *node, Point pos)
{
    switch (node->kind()) {
    case Node::Image:
    case Node::ItemBuffer:
        renderImageNode(node, pos);
        break;
    case Node::AnimatedSprite:
        renderAnimatedSpriteNode(node, pos);
        break;
    case Node::Rectangle:
        renderRectangleNode(node, pos);
        break;
    case Node::Text:
        renderTextNode(node, pos);
        break;
    case Node::StaticText:
        renderStaticTextNode(node, pos);
        break;
    case Node::Custom:
        renderCustomNode(node, pos);
        break;
    case Node::PaintedItem:
        renderPaintedItemNode(node, pos);
        break;
    default:
        // Plain items, screens, the application item and layers draw nothing
        // here; the frame code handles the layers.
        break;
    }
}

void Renderer::renderRectangleNode(Node *node, Point pos)
{
    const ItemBase *item = node->item();
    RectangleStyle style;
    if (!item || !item->rectangleStyle(&style))
        return;
    const PlatformInterface::Size size = item->size();
    const Rect r(pos, size);
    // Opacity counts 256 as full, and the 128 rounds the result: alpha 255 stays 255 at opacity
    // 256 and becomes 128 at opacity 128.
    const std::uint32_t alpha = (style.color.alpha() * std::uint32_t(node->opacity()) + 128) >> 8;
    const PlatformInterface::Rgba32 colour((style.color.value & 0x00FFFFFFu) | (alpha << 24));
    int radius = static_cast<int>(style.radius);

    const Rect c = device->clipRect & r;
    if (c.isEmpty())
        return;
    PlatformInterface::DrawingEngine *engine = device->device->drawingEngine;
    if (radius != 0) {
        const int w = r.x2 - r.x1 + 1;
        const int h = r.y2 - r.y1 + 1;
        const int limit = (w < h ? w : h) / 2;
        // A corner can take at most half the shorter side, so a 40 by 20 rectangle is limited to
        // radius 10. The limit comes from the whole r, not from the clipped c, so corners keep
        // their shape when only a part is redrawn.
        if (radius > limit)
            radius = limit;
        engine->blendRoundedRect(device->device, r, c, colour, radius,
                                 PlatformInterface::DrawingEngine::BlendMode_SourceOver);
    } else {
        engine->blendRect(device->device, c, colour, PlatformInterface::DrawingEngine::BlendMode_SourceOver);
    }
}

void Renderer::renderAnimatedSpriteNode(Node *node, Point pos)
{
    auto *sprite = static_cast<AnimatedSpriteNode *>(node);
    const RasterBuffer *sheet = sprite->spriteSheet;
    if (!sheet)
        return;
    int sx = 0;
    int sy = 0;
    if (!sprite->singleFrame && sheet->width > 0) {
        // Frames lie end to end and wrap at the sheet's width: with a sheet 100 wide and frames 25
        // wide, frame 5 begins at 125, which gives sx 25 in the second row. This needs rows made
        // of whole frames. The 64-bit product keeps a large frame number from overflowing.
        const std::int64_t along = std::int64_t(sprite->frameWidth) * sprite->currentFrame;
        sx = static_cast<int>(along % sheet->width);
        sy = static_cast<int>((along / sheet->width) * sprite->frameHeight);
    }
    const PlatformInterface::Size frame(static_cast<std::int16_t>(sprite->frameWidth),
                                        static_cast<std::int16_t>(sprite->frameHeight));
    const Rect source(Point(static_cast<std::int16_t>(sx), static_cast<std::int16_t>(sy)), frame);
    device->blend(Rect(pos, frame), source, *sheet, node->opacity() / 256.f);
}

void Renderer::renderTextNode(Node *node, Point pos)
{
    // Qualified because the plain name would find this member function instead of the free one.
    Private::renderTextNode(device, static_cast<TextNode *>(node), pos);
}

void Renderer::renderStaticTextNode(Node *node, Point pos)
{
    if (ItemBase *item = node->item())
        item->renderNodeContent(*this, node, pos);
}

void Renderer::renderCustomNode(Node *node, Point pos)
{
    static_cast<CustomNode *>(node)->render(device->device, pos, device->clipRect);
}

void Renderer::renderPaintedItemNode(Node *node, Point pos)
{
    auto *painted = static_cast<PaintedItemNode *>(node);
    ItemBase *item = node->item();
    if (!painted->delegate || !item)
        return;
    PlatformInterface::Transform m = PlatformInterface::Transform::fromTranslation(pos.x, pos.y);
    // The item's transform applies first, in item coordinates, and the move to pos follows it.
    if (const PlatformInterface::Transform *t = item->nodeTransform())
        m = *t * m;
    item->paintDelegate(painted->delegate, device->device, device->clipRect, m, node->opacity() / 256.f);
}

void TextNode::freeCache()
{
    if (GraphicsDevice::m_textCacheEnabled)
        resetTextCacheSlot(&cacheEntry);
}

} // namespace Oru::Private::RenderTree
