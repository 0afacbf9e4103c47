// A Shape in an item tree drawn by the renderer: its node covers the
// stroked path at the item's place, it draws there, and only inside the
// dirty rectangles.
#include "demos/runtime-additions/shape.h"

#include <gtest/gtest.h>

#include "runtime/core/changeevent.h"
#include "runtime/platforminterface/rgba32.h"
#include "runtime/render/renderer.h"
#include "tests/runtime/render/rendertestsupport.h"

namespace {

using namespace RenderTest;
using Oru::Private::String;

constexpr int W = 64;
constexpr int H = 48;

class ShapeRender : public RenderFixture
{
protected:
    ShapeRender()
    {
        shape.x.setValue(10);
        shape.y.setValue(5);
        shape.width.setValue(30);
        shape.height.setValue(30);
        svg.path.setValue(String("M 4 4 h 20 v 20 h -20 z"));
        path.fillColor.setValue(Rgba32(0xFFFF0000u));
        path.strokeColor.setValue(Rgba32(0xFF0000FFu));
        path.strokeWidth.setValue(2);
        appendChild(&path, &svg);
        appendChild(&shape, &path);
        ItemBase::appendChild(&layer, &shape);
        ChangeEventBase::emitChangeEvents();
    }
    ~ShapeRender() override { path.freePathHandle(); }

    void draw(RecordingDevice &target, const std::vector<Rect> &dirty)
    {
        GraphicsDevice device(&target.device());
        RenderTree::Renderer renderer(&device);
        renderer.render(Point(), layer.getRenderNode(ItemBase::NodeAsItIs), dirty.data(), dirty.data() + dirty.size(),
                        int(sizeof(Rect)));
    }

    TestLayer layer;
    Shape shape;
    ShapePath path;
    PathSvg svg;
};

TEST_F(ShapeRender, TheNodeCoversTheStrokeAtTheItemsPlace)
{
    prepare(layer);
    // (4, 4)-(24, 24) grown by the square cap's 1.41, at (10, 5).
    EXPECT_EQ(shape.node().rect, Rect(12, 7, 35, 30));
    EXPECT_EQ(shape.node().kind(), RenderTree::Node::Custom);
}

TEST_F(ShapeRender, ItDrawsAtItsPlaceInsideTheDirtyRectangle)
{
    prepare(layer);
    RecordingDevice target(W, H);
    draw(target, {Rect(0, 0, W - 1, 19)});
    // Fill inside, stroke on the edge (x = 14), nothing outside.
    EXPECT_EQ(target.pixel(25, 15), 0xFF0000u);
    EXPECT_EQ(target.pixel(14, 15), 0x0000FFu);
    EXPECT_EQ(target.pixel(11, 15), 0u);
    // Below the dirty rectangle nothing was drawn.
    EXPECT_EQ(target.pixel(25, 22), 0u);
}

TEST_F(ShapeRender, TheItemOpacityReachesThePaths)
{
    shape.opacity.setValue(0.5);
    path.strokeWidth.setValue(0);
    ChangeEventBase::emitChangeEvents();
    prepare(layer);
    RecordingDevice target(W, H);
    draw(target, {Rect(0, 0, W - 1, H - 1)});
    const std::uint32_t red = target.pixel(25, 15) >> 16;
    EXPECT_GE(red, 0x7Eu);
    EXPECT_LE(red, 0x81u);
}

} // namespace
