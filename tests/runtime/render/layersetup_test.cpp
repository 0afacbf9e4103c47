// Root set-up and the layer engine: wrapping a plain root, sizing and
// centring it, binding screens by name, and pushing layers to the engine.
#include "runtime/items/applicationitem.h"
#include "runtime/render/itembufferqueue.h"
#include "tests/runtime/render/framepipelinetestsupport.h"

namespace {

using namespace FrameTest;
using Oru::PlatformInterface::Size;
using Oru::Testing::RecordingLayerEngine;

class LayerSetupTest : public FrameFixture
{
protected:
    void TearDown() override
    {
        // The wrapper items outlive the test: give their hardware layer back
        // while its engine is still there.
        if (scene && platform().layerEngine()) {
            Items::Item spare;
            app->setRootItem(&spare);
        }
        platform().setLayerEngine(nullptr);
        FrameFixture::TearDown();
    }
    RecordingLayerEngine layers;
};

TEST_F(LayerSetupTest, PlainRootIsWrappedForItsScreen)
{
    install();
    Items::ItemLayer *wrapper = layer();
    ASSERT_TRUE(wrapper->isItemLayer());
    EXPECT_EQ(wrapper->renderingHints.value(), 4);
    EXPECT_EQ(wrapper->width.value(), 64);
    ASSERT_EQ(screenForItem(scene.get()), screen());
    EXPECT_EQ(screen()->platformScreen, &platform().screens()[0]);
    EXPECT_EQ(screen()->applicationWidth.value(), 64);
    EXPECT_EQ(app->rootItem, screen()->parentItem());
    EXPECT_EQ(platform().calls(), (std::vector<std::string>{"availableScreens", "initializeDisplay"}));
}

struct DepthCase {
    std::uint32_t format;
    int depth;
};

class WrapperDepthTest : public LayerSetupTest, public ::testing::WithParamInterface<DepthCase>
{
};

TEST_P(WrapperDepthTest, FollowsTheScreenFormat)
{
    platform().screens()[0].pixelFormat = GetParam().format;
    install();
    EXPECT_EQ(layer()->colorDepth.value(), GetParam().depth);
}

INSTANTIATE_TEST_SUITE_P(Formats, WrapperDepthTest,
                         ::testing::Values(DepthCase{0, 5}, DepthCase{1, 5}, DepthCase{2, 4}, DepthCase{3, 3},
                                           DepthCase{4, 1}, DepthCase{7, 2}, DepthCase{8, 2}, DepthCase{9, 0},
                                           DepthCase{5, 4}));

TEST_F(LayerSetupTest, RootSizeFollowsTheScreen)
{
    platform().screens()[0].applicationSize = Size(30, 20);
    scene = std::make_unique<Scene>();
    scene->width.setValue(0);
    scene->height.setValue(500);
    app->setRootItem(scene.get());
    EXPECT_EQ(scene->width.value(), 30) << "a zero width takes the default application width";
    EXPECT_EQ(scene->height.value(), 48) << "a root taller than the screen is cut to it";
    EXPECT_EQ(layer()->height.value(), 48);
    EXPECT_EQ(layer()->x.value(), 0) << "no layer engine: not centred";
}

TEST_F(LayerSetupTest, LayerIsCentredWithALayerEngine)
{
    platform().setLayerEngine(&layers);
    scene = std::make_unique<Scene>();
    scene->width.setValue(40);
    scene->height.setValue(20);
    app->setRootItem(scene.get());
    EXPECT_EQ(layer()->x.value(), 12);
    EXPECT_EQ(layer()->y.value(), 14);
}

TEST_F(LayerSetupTest, ApplicationItemIsUsedAsItIs)
{
    Items::Application root;
    Items::Screen named;
    Items::Screen first;
    Items::ItemBase::appendChild(&root, &first);
    Items::ItemBase::appendChild(&root, &named);
    named.outputName.setValue(String("hdmi"));
    platform().screens().resize(2);
    platform().screens()[1].name = "hdmi";
    platform().screens()[1].size = Size(20, 10);
    app->setRootItem(&root);
    EXPECT_EQ(app->rootItem, &root);
    EXPECT_EQ(named.platformScreen, &platform().screens()[1]) << "bound by name first";
    EXPECT_EQ(first.platformScreen, &platform().screens()[0]) << "then the first free screen";
    EXPECT_EQ(named.width.value(), 20);
    app->rootItem = nullptr;
}

TEST_F(LayerSetupTest, LayersAreAllocatedThenUpdated)
{
    platform().setLayerEngine(&layers);
    install();
    frame();
    ASSERT_EQ(layers.calls().size(), 1u);
    EXPECT_EQ(layers.calls()[0].rfind("allocateItemLayer", 0), 0u) << layers.calls()[0];
    EXPECT_NE(layers.calls()[0].find("size 64 48 hints 4 depth 5"), std::string::npos) << layers.calls()[0];
    layers.clearCalls();
    frame();
    EXPECT_TRUE(layers.calls().empty());
    layer()->opacity.setValue(0.5);
    ChangeEventBase::emitChangeEvents();
    const std::vector<std::string> calls = frame();
    ASSERT_EQ(layers.calls().size(), 1u);
    EXPECT_EQ(layers.calls()[0].rfind("updateItemLayer", 0), 0u) << layers.calls()[0];
    EXPECT_EQ(calls, (std::vector<std::string>{"presentFrame 0 0 -1 -1"})) << "a layer change alone presents";
}

TEST_F(LayerSetupTest, RefusedLayerIsNotDrawn)
{
    platform().setLayerEngine(&layers);
    layers.setRefusing(true);
    install();
    for (const std::string &call : frame())
        EXPECT_EQ(call.rfind("beginFrame", 0), std::string::npos) << call;
}

TEST_F(LayerSetupTest, ItemBuffersOfOtherLayersStayQueued)
{
    Items::ItemLayer first;
    Items::ItemLayer second;
    Items::Item inFirst;
    Items::Item inSecond;
    Items::ItemBase::appendChild(&first, &inFirst);
    Items::ItemBase::appendChild(&second, &inSecond);
    for (Items::Item *item : {&inFirst, &inSecond})
        item->extraFlags = Items::ItemBase::BufferContentsDirty;
    ItemBufferQueue::clear();
    ItemBufferQueue::queue(&inFirst);
    ItemBufferQueue::queue(&inSecond);
    ItemBufferQueue::queue(&inFirst);
    ItemBufferQueue::renderBuffersOfLayer(&first.context());
    ASSERT_EQ(ItemBufferQueue::count(), 1);
    EXPECT_EQ(ItemBufferQueue::at(0), &inSecond);
    EXPECT_EQ(inFirst.extraFlags & Items::ItemBase::BufferContentsDirty, 0);
    EXPECT_NE(inSecond.extraFlags & Items::ItemBase::BufferContentsDirty, 0);
    ItemBufferQueue::renderBuffersOfLayer(&second.context());
    EXPECT_EQ(ItemBufferQueue::count(), 0);
}

} // namespace
