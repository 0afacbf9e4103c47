// Random scenes: culling never changes a pixel, drawing a dirty region gives
// inside it exactly what a whole frame gives, and frames of moving and
// changing rectangles, images and texts repainted in parts give what whole
// frames give, on both CPU engines.
#include <memory>
#include <random>

#include "runtime/render/occlusion.h"
#include "tests/runtime/render/repaint_equivalence.h"
#include "tests/runtime/render/rendertestsupport.h"

namespace RenderTest {
namespace {

// Size of the scenes in RandomScenes; the canvases below take theirs from RandomFrames instead.
constexpr int W = 96;
constexpr int H = 64;
// Filled in before a partial drawing, so a pixel that still holds it was not painted.
constexpr std::uint32_t Untouched = 0x00123456;

// A memory device drawn by the CPU engine of its format.
template <PixelFormat Format>
class CpuCanvas
{
public:
    // The engine is looked up by the same Format as the memory, so the two cannot disagree.
    CpuCanvas()
        : m_memory(Format, RandomFrames<CpuCanvas>::W, RandomFrames<CpuCanvas>::H, 0,
                   Oru::Testing::CpuDevice::registeredCpuEngineFor(Format))
    {
    }
    DrawingDevice &device() { return m_memory.device(); }
    std::uint32_t pixel(int px, int py)
    {
        // Rows are bytesPerLine apart, which may be more than the width needs. For a 16-bit
        // format, pixel (3, 2) starts at 2 * bytesPerLine + 6.
        const DrawingDevice &d = m_memory.device();
        const std::uint8_t *p = d.bits + py * d.bytesPerLine + px * (d.bitsPerPixel() / 8);
        // Zeroed first, because a 16-bit format fills just two of the four bytes and the rest must
        // compare equal.
        std::uint32_t v = 0;
        std::memcpy(&v, p, std::size_t(d.bitsPerPixel() / 8));
        return v;
    }
    // Nothing to wait for, as pixel() reads the device's memory directly.
    void finish() {}

private:
    Oru::Testing::MemoryDrawingDevice m_memory;
};

template <typename Canvas>
void checkFramesOn()
{
    // Fixed seed; enough rounds to meet every placement on every picture.
    RandomFrames<Canvas>::check([] { return std::make_unique<Canvas>(); }, 2024, 40, 6);
}

class PartialRepaint : public RenderFixture
{
protected:
    // Draws a layer that has already been through prepare(). The rectangles come as two pointers
    // and a stride, so the same code walks a plain array of Rect and the rectangles inside the
    // entries of a DirtyRegion.
    void draw(RecordingDevice &target, TestLayer &layer, const Rect *first, const Rect *end, int stride, bool cull)
    {
        GraphicsDevice device(&target.device());
        // Emptied with or without culling, so that each drawing starts from an empty index.
        opaqueIndexer.clear();
        RenderTree::Node *root = layer.getRenderNode(ItemBase::NodeAsItIs);
        if (cull)
            computeOpaqueRegions(root, device.clipRect, 0.996f);
        RenderTree::Renderer renderer(&device);
        renderer.render(Point(), root, first, end, stride);
    }
};

// Every round draws one scene three times: with culling, without it, and inside a swept dirty
// region. The drawing without culling is the reference for the other two.
TEST_F(PartialRepaint, RandomScenes)
{
    std::mt19937 random(4711);
    // Four opaque colours that can hide what lies behind them, and two translucent ones that
    // cannot.
    const std::uint32_t colours[] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF, 0x80FF00FF, 0x4000FFFF};
    const Rect whole(0, 0, W - 1, H - 1);
    for (int round = 0; round < 40; ++round) {
        TestLayer layer;
        TestRectangle background(0, 0, W, H, 0xFF202020);
        ItemBase::appendChild(&layer, &background);
        std::vector<std::unique_ptr<TestRectangle>> items;
        const int count = 2 + int(random() % 10);
        for (int i = 0; i < count; ++i) {
            // Starts at -10, so items also hang over the left and top edges; the sizes below carry
            // others past the right and bottom.
            const int x = int(random() % W) - 10, y = int(random() % H) - 10;
            const int w = 5 + int(random() % 60), h = 5 + int(random() % 40);
            const double radius = random() % 4 == 0 ? double(random() % 12) : 0.0;
            items.push_back(std::make_unique<TestRectangle>(x, y, w, h, colours[random() % 6], radius));
            // An opacity of 0.98 looks nearly solid but still blends, so such an item must not
            // count as cover.
            if (random() % 5 == 0)
                items.back()->opacity.setValue(0.98);
            // The parent is one of the items made before this one, which rules out cycles. The
            // test for i > 0 comes first because random() % 0 is undefined.
            ItemBase *parent = (i > 0 && random() % 3 == 0) ? static_cast<ItemBase *>(items[random() % i].get())
                                                            : static_cast<ItemBase *>(&layer);
            ItemBase::appendChild(parent, items.back().get());
        }
        prepare(layer);
        // A node marked as moved hides nothing. The background is settled so that it can act as
        // cover, while about a quarter of the items stay marked.
        background.node.setFlag(RenderTree::Node::Moved, false);
        for (auto &item : items)
            item->node.setFlag(RenderTree::Node::Moved, random() % 4 == 0);

        RecordingDevice culled(W, H), plain(W, H);
        draw(culled, layer, &whole, &whole + 1, int(sizeof(Rect)), true);
        draw(plain, layer, &whole, &whole + 1, int(sizeof(Rect)), false);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                ASSERT_EQ(culled.pixel(x, y), plain.pixel(x, y)) << x << "," << y << " round " << round;

        RegionRepaintStrategy::Slot slots[6];
        const int dirtyCount = 1 + int(random() % 6);
        for (int i = 0; i < dirtyCount; ++i) {
            const int x = int(random() % W), y = int(random() % H);
            // Edges are inclusive and stop at the last column: x = 90 with 20 more gives 95, not
            // 110.
            const int right = std::min(W - 1, x + int(random() % 40));
            const int bottom = std::min(H - 1, y + int(random() % 30));
            slots[i].rect = Rect(std::int16_t(x), std::int16_t(y), std::int16_t(right), std::int16_t(bottom));
        }
        // Copies taken before the sweep, so the comparison below does not depend on what the sweep
        // does to the slots.
        std::vector<Rect> dirty;
        for (int i = 0; i < dirtyCount; ++i)
            dirty.push_back(slots[i].rect);
        // One region serves all rounds, so every sweep also has to replace what the last one left.
        static DirtyRegion region;
        ASSERT_TRUE(sweepIntoRegion(slots, dirtyCount, region));

        RecordingDevice partial(W, H);
        // Filled as one run of W * H words, which relies on 32-bit pixels and rows without
        // padding.
        auto *p = reinterpret_cast<std::uint32_t *>(partial.device().bits);
        std::fill(p, p + W * H, Untouched);
        // The stride is the size of a whole entry, so a step from one rect lands on the rect of
        // the next entry.
        draw(partial, layer, &region.begin()->rect, &region.end()->rect, int(sizeof(DirtyRegion::Entry)), true);
        for (int y = 0; y < H; ++y) {
            for (int x = 0; x < W; ++x) {
                // Judged by the rectangles as they were made, not by the region, so a mistake in
                // the sweep shows up here too.
                bool inside = false;
                for (const Rect &d : dirty)
                    inside = inside || d.contains(Point(std::int16_t(x), std::int16_t(y)));
                ASSERT_EQ(partial.pixel(x, y), inside ? plain.pixel(x, y) : Untouched)
                    << x << "," << y << " round " << round;
            }
        }
    }

    // The frame sequences run once with 32-bit and once with 16-bit pixels.
    checkFramesOn<CpuCanvas<PixelFormat_ARGB32_Premultiplied>>();
    checkFramesOn<CpuCanvas<PixelFormat_RGB565>>();
}

} // namespace
} // namespace RenderTest
