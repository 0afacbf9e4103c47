// Random scenes over several frames on any drawing engine: rectangles,
// scaled, rotated and fractionally placed images, and coloured alpha maps
// standing for texts drawn the same ways. Each frame moves, resizes, turns,
// recolours, shows or hides some items and repaints only the rectangles
// their nodes covered before and after, into the picture the frames before
// left; that picture must equal a whole frame drawn afresh.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "runtime/platforminterface/rectf.h"
#include "runtime/raster/graphicsdevice.h"
#include "runtime/render/occlusion.h"
#include "runtime/render/opaqueindexer.h"
#include "runtime/render/renderer.h"
#include "runtime/items/regionsweep.h"
#include "tests/runtime/render/render_items.h"

namespace RenderTest {

using Oru::PlatformInterface::RectF;

// A small texture with a pattern, so that sampling and edges show.
class PatternPicture
{
public:
    PatternPicture(int w, int h, std::uint8_t format, std::uint32_t colour = 0xFFFFFFFFu) : m_format(format)
    {
        const int bytesPerPixel = format == PixelFormat_Alpha8 ? 1 : 4;
        // Rows are padded to a multiple of four bytes, which matters for the one-byte format: a
        // width of 9 gives a stride of 12 and 17 gives 20, while four-byte pixels need no padding.
        const int stride = (w * bytesPerPixel + 3) & ~3;
        m_bytes.assign(std::size_t(stride) * h, 0);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                std::uint8_t *p = m_bytes.data() + y * stride + x * bytesPerPixel;
                // Red rises from 0 in the first column to 255 in the last, and green does the same
                // down the rows. Dividing by w - 1 makes the last column reach 255, and a width or
                // height of 1 divides by 1 instead of 0.
                const auto v = static_cast<std::uint8_t>((x * 255) / (w > 1 ? w - 1 : 1));
                const auto u = static_cast<std::uint8_t>((y * 255) / (h > 1 ? h - 1 : 1));
                if (format == PixelFormat_Alpha8) {
                    // Strokes of a glyph: full, half and no coverage.
                    p[0] = (x + y) % 3 == 0 ? 255 : ((x * y) % 4 == 1 ? 128 : 0);
                    continue;
                }
                std::uint32_t argb = 0xFF000000u | std::uint32_t(v) << 16 | std::uint32_t(u) << 8 | 0x40u;
                // Translucent pixels are scattered among opaque ones, so this picture must blend
                // with what lies below it. The colour channels 0x40, 0x20 and 0x10 stay below the
                // alpha 0x80, as premultiplied pixels require.
                if (format == PixelFormat_ARGB32_Premultiplied && (x + 2 * y) % 5 == 0)
                    argb = 0x80402010u; // premultiplied half-transparent
                std::memcpy(p, &argb, 4);
            }
        texture = Texture{m_bytes.data(),
                          0,
                          Texture::NoCache,
                          0,
                          0,
                          std::int16_t(w),
                          std::int16_t(h),
                          std::int16_t(stride),
                          format,
                          0,
                          0,
                          std::uint32_t(m_bytes.size()),
                          nullptr};
        buffer = RasterBuffer{colour, w, h, 1, &texture};
    }
    // texture points into m_bytes and buffer points at texture. A copy would still hold pointers
    // into the object it was copied from, so copying is ruled out.
    PatternPicture(const PatternPicture &) = delete;
    PatternPicture &operator=(const PatternPicture &) = delete;

    Texture texture;
    RasterBuffer buffer;

private:
    std::uint8_t m_format;
    std::vector<std::uint8_t> m_bytes;
};

// How an image item is placed.
enum class Placement { Scaled, Rotated, Fractional, FractionalScaled };

// An image item whose node rectangle is what the Image item reports: the
// texture mapped through the fill scale and the item's transform.
class PlacedImage : public TestImage
{
public:
    PlacedImage(const RasterBuffer *image, Placement p) : TestImage(0, 0, image->width, image->height, image), how(p) {}

    // Sets the item's geometry and picks the transform for its kind of placement, then derives the
    // node rectangle from both. The angle matters for Rotated alone and fx, fy for the two
    // fractional kinds; Scaled uses none of the three.
    void place(int px, int py, int w, int h, float angle, float fx, float fy)
    {
        x.setValue(px);
        y.setValue(py);
        width.setValue(w);
        height.setValue(h);
        switch (how) {
        case Placement::Scaled:
            transform = nullptr;
            break;
        case Placement::Rotated:
            // The middle of the item is moved to the origin, turned there and moved back, so a 40
            // by 30 item turns about (20, 15). These are sizes after scaling, not those of the
            // source picture.
            own = Transform::fromTranslation(-float(w) / 2.f, -float(h) / 2.f);
            own.rotate(angle);
            own.translate(float(w) / 2.f, float(h) / 2.f);
            transform = &own;
            break;
        case Placement::Fractional:
        case Placement::FractionalScaled:
            own = Transform::fromTranslation(fx, fy);
            transform = &own;
            break;
        }
        const float sx = float(w) / float(source->width), sy = float(h) / float(source->height);
        Transform t = transform ? *transform : Transform();
        // The scale stands on the left so that it acts before the item's transform, whose rotation
        // centre is measured in scaled pixels. A 12 pixel wide source shown 24 wide has sx = 2.
        if (sx != 1.f || sy != 1.f)
            t = Transform::fromScale(sx, sy) * t;
        // The rectangle has to cover all pixels the image touches, partly covered ones too. The
        // dirty rectangles are made from it, and one too small would leave old pixels on the
        // screen.
        nodeRect = t.map(RectF(0, 0, float(source->width), float(source->height))).toAlignedRect();
        update();
    }

    const Placement how;
    // transform points at this member unless the placement is Scaled, so the item must stay at one
    // address. The scene holds its images through unique_ptr, and growing the vector does not move
    // them.
    Transform own;
};

// One random scene and the loop that checks it. The same tree is drawn in two ways, piece by piece
// onto a canvas that lives for the whole round and completely onto a new canvas for each frame,
// and the pixels are compared.
template <typename Canvas>
class RandomFrames
{
public:
    static constexpr int W = 96;
    static constexpr int H = 64;

    // makeCanvas() gives a new W x H canvas with device(), pixel(x, y) and
    // finish() (drawing done, pixels may be read).
    template <typename MakeCanvas>
    static void check(MakeCanvas makeCanvas, std::uint32_t seed, int rounds, int frames)
    {
        // One generator feeds all rounds, so a round depends on the draws made in those before it.
        // To repeat a failure, run the same seed from round 0 rather than starting at the failing
        // round.
        std::mt19937 random(seed);
        for (int round = 0; round < rounds; ++round) {
            RandomFrames scene(random);
            std::unique_ptr<Canvas> screen = makeCanvas();
            scene.drawWhole(*screen);
            for (int frame = 1; frame <= frames; ++frame) {
                // The order matters: the old rectangles must be read before change() and
                // prepare(), and the new ones after prepare(), which brings the nodes up to date.
                // The old area needs repainting to erase the item, the new area to show it.
                const std::vector<Rect> before = scene.nodeRects();
                std::vector<bool> changed = scene.change(random);
                scene.prepare();
                const std::vector<Rect> after = scene.nodeRects();
                std::vector<Rect> dirty;
                // The flag catches a new colour that leaves the rectangle as it was. Comparing
                // rectangles catches items that were not chosen themselves but moved, appeared or
                // vanished with a parent.
                for (std::size_t i = 0; i < before.size(); ++i)
                    if (changed[i] || !(before[i] == after[i]))
                        for (const Rect &r : {before[i], after[i]})
                            if (!r.isEmpty())
                                dirty.push_back(r);
                scene.drawDirty(*screen, dirty);
                std::unique_ptr<Canvas> whole = makeCanvas();
                scene.drawWhole(*whole);
                for (int py = 0; py < H; ++py)
                    for (int px = 0; px < W; ++px)
                        if (screen->pixel(px, py) != whole->pixel(px, py)) {
                            ADD_FAILURE() << "round " << round << " frame " << frame << ": pixel " << px << "," << py
                                          << " is " << std::hex << screen->pixel(px, py) << " after repaints, "
                                          << whole->pixel(px, py) << " in a whole frame";
                            // ADD_FAILURE does not stop the test, so this return ends the check at
                            // the first differing pixel instead of reporting a failure for each
                            // one.
                            return;
                        }
            }
        }
    }

private:
    explicit RandomFrames(std::mt19937 &random) : m_pictures{}, m_background(0, 0, W, H, 0xFF202020u)
    {
        m_pictures.push_back(std::make_unique<PatternPicture>(12, 9, PixelFormat_RGB32));
        m_pictures.push_back(std::make_unique<PatternPicture>(10, 10, PixelFormat_ARGB32_Premultiplied));
        m_pictures.push_back(std::make_unique<PatternPicture>(9, 13, PixelFormat_Alpha8, 0xFF10E0F0u));
        m_pictures.push_back(std::make_unique<PatternPicture>(17, 7, PixelFormat_Alpha8, 0xC0FF4020u));
        // The opaque background is the layer's first child and covers the whole canvas, so a
        // repainted rectangle starts from a known colour and not from the last frame's pixels. It
        // is not in m_items and therefore never changes.
        ItemBase::appendChild(&m_layer, &m_background);
        // The last two colours have alpha 0x80 and 0x40. Blending them twice over the same pixel
        // gives a different result from blending once, so a repaint that overlaps itself shows up
        // in the comparison.
        const std::uint32_t colours[] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF, 0x80FF00FF, 0x4000FFFF};
        const int count = 3 + int(random() % 8);
        for (int i = 0; i < count; ++i) {
            ItemBase *item;
            if (random() % 2 == 0) {
                const int w = 5 + int(random() % 40), h = 5 + int(random() % 30);
                const double radius = random() % 4 == 0 ? double(random() % 12) : 0.0;
                m_rectangles.push_back(std::make_unique<TestRectangle>(int(random() % W) - 10, int(random() % H) - 10,
                                                                       w, h, colours[random() % 6], radius));
                item = m_rectangles.back().get();
            } else {
                const auto how = static_cast<Placement>(random() % 4);
                m_images.push_back(
                    std::make_unique<PlacedImage>(&m_pictures[random() % m_pictures.size()]->buffer, how));
                PlacedImage &image = *m_images.back();
                placeAtRandom(image, random);
                if (random() % 4 == 0)
                    image.opacity.setValue(0.7);
                item = &image;
            }
            m_items.push_back(item);
            // About a quarter of the items after the first become children of an earlier item. The
            // index is taken modulo i, so item 3 can choose 0, 1 or 2 but never itself, and the
            // tree gets no cycles; i > 0 also avoids a modulo by zero.
            ItemBase *parent = (i > 0 && random() % 4 == 0) ? m_items[random() % i] : static_cast<ItemBase *>(&m_layer);
            ItemBase::appendChild(parent, item);
        }
        prepare();
    }

    static void placeAtRandom(PlacedImage &image, std::mt19937 &random)
    {
        const RasterBuffer &b = *image.source;
        int w = b.width, h = b.height;
        // Fractional keeps the picture's own size, so its scale stays 1 and the offset alone acts
        // on it. The other placements get 3 to 42 by 3 to 32 pixels.
        if (image.how != Placement::Fractional) {
            w = 3 + int(random() % 40);
            h = 3 + int(random() % 30);
        }
        // Angles run from -180 to 179.875 in steps of an eighth of a degree, and the offsets from
        // 0 to 15/16 of a pixel.
        const float angle = float(int(random() % 360) - 180) + float(random() % 8) / 8.f;
        const float fx = float(random() % 16) / 16.f, fy = float(random() % 16) / 16.f;
        image.place(int(random() % W) - 10, int(random() % H) - 10, w, h, angle, fx, fy);
    }

    void prepare()
    {
        m_layer.prepareRenderNode(WholeLayer, Point(), 1.0, true);
        m_background.node.setFlag(RenderTree::Node::Moved, false);
    }

    // What each item's node covers now; nothing for an item not drawn.
    std::vector<Rect> nodeRects() const
    {
        std::vector<Rect> rects;
        for (ItemBase *item : m_items) {
            bool drawn = true;
            // Hiding a parent hides its children without their own flag having to say so, so the
            // whole chain up to the layer is checked. An undrawn item still gets an entry, because
            // check() matches the lists by index.
            for (ItemBase *i = item; i && i != &m_layer; i = i->parentItem())
                drawn = drawn && !i->testFlag(ItemBase::Culled);
            rects.push_back(drawn ? item->getRenderNode(ItemBase::NodeAsItIs)->rect : Rect());
        }
        return rects;
    }

    // Changes about a third of the items; true for those whose look changed.
    std::vector<bool> change(std::mt19937 &random)
    {
        std::vector<bool> changed(m_items.size(), false);
        for (std::size_t i = 0; i < m_items.size(); ++i) {
            if (random() % 3 != 0)
                continue;
            changed[i] = true;
            ItemBase *item = m_items[i];
            const int what = int(random() % 4);
            if (what == 0) {
                item->visible.setValue(!item->visible.value());
                continue;
            }
            // The node's kind is tested before the cast, since m_items holds plain ItemBase
            // pointers. An item that fits neither this case nor the image case below is shifted by
            // -6 to 6 pixels each way.
            if (what == 1 && item->getRenderNode(ItemBase::NodeAsItIs)->kind() == RenderTree::Node::Rectangle) {
                // The new colour is forced to be opaque, so a translucent rectangle can start to
                // hide what lies behind it.
                static_cast<TestRectangle *>(item)->color = Rgba32(0xFF000000u | std::uint32_t(random()));
                continue;
            }
            if (item->getRenderNode(ItemBase::NodeAsItIs)->kind() == RenderTree::Node::Image) {
                placeAtRandom(*static_cast<PlacedImage *>(item), random);
                continue;
            }
            item->x.setValue(item->x.value() + int(random() % 13) - 6);
            item->y.setValue(item->y.value() + int(random() % 13) - 6);
        }
        return changed;
    }

    void drawWhole(Canvas &canvas)
    {
        // Rectangles include their right and bottom edges, so 96 by 64 pixels end at 95 and 63.
        const Rect whole(0, 0, W - 1, H - 1);
        draw(canvas, &whole, &whole + 1, int(sizeof(Rect)));
    }

    // The disjoint rectangles of the dirty ones, as a frame repaints them.
    void drawDirty(Canvas &canvas, const std::vector<Rect> &dirty)
    {
        if (dirty.empty())
            return;
        std::vector<RegionRepaintStrategy::Slot> slots(dirty.size());
        Rect bounds;
        for (std::size_t i = 0; i < dirty.size(); ++i) {
            slots[i].rect = dirty[i] & Rect(0, 0, W - 1, H - 1);
            bounds = i == 0 ? slots[i].rect : (bounds | slots[i].rect);
        }
        static DirtyRegion region;
        // The sweep makes the rectangles disjoint, so translucent items are blended once per
        // pixel. If it reports failure, the one rectangle around them all is drawn instead, which
        // repaints more but must give the same picture.
        if (sweepIntoRegion(slots.data(), int(slots.size()), region))
            draw(canvas, &region.begin()->rect, &region.end()->rect, int(sizeof(DirtyRegion::Entry)));
        else
            draw(canvas, &bounds, &bounds + 1, int(sizeof(Rect)));
    }

    // Draws the rectangles from first up to end, stepping by stride bytes, because in a region
    // each one sits inside a larger entry. The nodes are used as the last prepare() left them.
    void draw(Canvas &canvas, const Rect *first, const Rect *end, int stride)
    {
        GraphicsDevice device(&canvas.device());
        // The indexer is shared between draws, so it is emptied before the opaque regions are
        // computed for this one. That must be done before render().
        opaqueIndexer.clear();
        RenderTree::Node *root = m_layer.getRenderNode(ItemBase::NodeAsItIs);
        computeOpaqueRegions(root, device.clipRect, 0.996f);
        RenderTree::Renderer renderer(&device);
        renderer.render(Point(), root, first, end, stride);
        // Must come after rendering and before check() reads any pixels.
        canvas.finish();
    }

    // Declared first and so destroyed last, because the images keep pointers to the buffers in
    // these pictures.
    std::vector<std::unique_ptr<PatternPicture>> m_pictures;
    TestLayer m_layer;
    TestRectangle m_background;
    std::vector<std::unique_ptr<TestRectangle>> m_rectangles;
    std::vector<std::unique_ptr<PlacedImage>> m_images;
    std::vector<ItemBase *> m_items;
};

} // namespace RenderTest
