// Root set-up and the layer engine: wrapping a plain root, sizing and
// centring it, binding screens by name, and pushing layers to the engine.
#include <algorithm>

#include "runtime/images/sharedimage.h"
#include "runtime/images/texture.h"
#include "runtime/items/applicationitem.h"
#include "runtime/items/imagelayer.h"
#include "runtime/items/spritelayer.h"
#include "runtime/render/itembufferqueue.h"
#include "tests/runtime/render/framepipelinetestsupport.h"

namespace {

using namespace FrameTest;
using Oru::PlatformInterface::Size;
using Oru::Testing::RecordingLayerEngine;

// Installs roots through the application and checks the item tree that results, then the calls
// that reach a recording layer engine. A test that wants hardware layers sets the engine before
// the root is installed, since centring is decided at that moment. From then on, property changes
// are emitted and frame() turns them into allocate, update or deallocate calls, which are compared
// as text. Tests that use their own local root clear app->rootItem before that root is destroyed.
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
        // The platform instance is shared between tests while layers dies with this fixture, so
        // the pointer must not stay behind.
        platform().setLayerEngine(nullptr);
        FrameFixture::TearDown();
    }
    RecordingLayerEngine layers;
};

// The installed tree is root item, Screen, ItemLayer, then the scene. The application's rootItem
// is therefore the screen's parent and not the item that was passed in.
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
    // Only set-up calls are expected, in this order, because no frame has run yet.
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
    // Set before install(), because the wrapper's colour depth is read straight after installation
    // without any frame in between.
    platform().screens()[0].pixelFormat = GetParam().format;
    install();
    EXPECT_EQ(layer()->colorDepth.value(), GetParam().depth);
}

// Each pair is a raw format number and the depth expected for it, run as its own test with a fresh
// set-up. Several formats may share a depth: 2 and 5 both give 4.
INSTANTIATE_TEST_SUITE_P(Formats, WrapperDepthTest,
                         ::testing::Values(DepthCase{0, 5}, DepthCase{1, 5}, DepthCase{2, 4}, DepthCase{3, 3},
                                           DepthCase{4, 1}, DepthCase{7, 2}, DepthCase{8, 2}, DepthCase{9, 0},
                                           DepthCase{5, 4}));

TEST_F(LayerSetupTest, RootSizeFollowsTheScreen)
{
    // The axes are settled separately. Width 0 falls back to the default 30, while height 500 is
    // not zero, so the default 20 plays no part and the screen's 48 limits it.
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
    // Half of the space left over on each axis: (64 - 40) / 2 = 12 and (48 - 20) / 2 = 14.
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
    // The list is resized before the root is installed because each Screen keeps a pointer to its
    // entry, and growing the list later could move the entries.
    platform().screens().resize(2);
    platform().screens()[1].name = "hdmi";
    platform().screens()[1].size = Size(20, 10);
    app->setRootItem(&root);
    EXPECT_EQ(app->rootItem, &root);
    EXPECT_EQ(named.platformScreen, &platform().screens()[1]) << "bound by name first";
    EXPECT_EQ(first.platformScreen, &platform().screens()[0]) << "then the first free screen";
    EXPECT_EQ(named.width.value(), 20);
    // root is a local that dies on return, before TearDown destroys the application, so the
    // application must not go on pointing to it.
    app->rootItem = nullptr;
}

TEST_F(LayerSetupTest, LayersAreAllocatedThenUpdated)
{
    platform().setLayerEngine(&layers);
    install();
    frame();
    ASSERT_EQ(layers.calls().size(), 1u);
    // rfind with position 0 can match only at the start, so a result of 0 means the call begins
    // with this name.
    EXPECT_EQ(layers.calls()[0].rfind("allocateItemLayer", 0), 0u) << layers.calls()[0];
    EXPECT_NE(layers.calls()[0].find("size 64 48 hints 4 depth 5"), std::string::npos) << layers.calls()[0];
    layers.clearCalls();
    // With nothing changed since the last frame, the engine must hear nothing.
    frame();
    EXPECT_TRUE(layers.calls().empty());
    layer()->opacity.setValue(0.5);
    ChangeEventBase::emitChangeEvents();
    const std::vector<std::string> calls = frame();
    ASSERT_EQ(layers.calls().size(), 1u);
    EXPECT_EQ(layers.calls()[0].rfind("updateItemLayer", 0), 0u) << layers.calls()[0];
    // The rectangle 0 0 -1 -1 is empty, its right and bottom edges lying before its left and top.
    // The frame is shown with the new opacity, but no item is drawn again.
    EXPECT_EQ(calls, (std::vector<std::string>{"presentFrame 0 0 -1 -1"})) << "a layer change alone presents";
}

TEST_F(LayerSetupTest, RefusedLayerIsNotDrawn)
{
    platform().setLayerEngine(&layers);
    // Refusal is switched on before any frame runs, so the very first allocation request is
    // already turned down.
    layers.setRefusing(true);
    install();
    for (const std::string &call : frame())
        EXPECT_EQ(call.rfind("beginFrame", 0), std::string::npos) << call;
}

TEST_F(LayerSetupTest, ImageAndSpriteLayersReachTheEngineWithTheirRecords)
{
    platform().setLayerEngine(&layers);
    // Pixels, texture and image are declared outside the inner block because they refer to each
    // other by pointer and the layer items show them. They must outlive those items. A row is 3 *
    // 4 = 12 bytes, and two rows make the 24 bytes of the array.
    std::uint32_t pixels[6] = {};
    Texture texture{reinterpret_cast<const std::uint8_t *>(pixels),
                    0,
                    Texture::NoCache,
                    0,
                    0,
                    3,
                    2,
                    12,
                    Oru::PixelFormat_ARGB32,
                    0,
                    0,
                    sizeof pixels,
                    nullptr};
    const RasterBuffer image{0xFFFFFFFFu, 3, 2, 1, &texture};
    {
        // Application { Screen { ItemLayer, SpriteLayer at (5, 6) 30 x 20 { ItemLayer, ImageLayer }, ImageLayer } }
        Items::Application root;
        Items::Screen screenItem;
        Items::ItemLayer back, inSprite;
        Items::SpriteLayer sprite;
        Items::ImageLayer badge, loose;
        Items::ItemBase::appendChild(&root, &screenItem);
        Items::ItemBase::appendChild(&screenItem, &back);
        Items::ItemBase::appendChild(&screenItem, &sprite);
        Items::ItemBase::appendChild(&sprite, &inSprite);
        Items::ItemBase::appendChild(&sprite, &badge);
        Items::ItemBase::appendChild(&screenItem, &loose);
        for (Items::ItemBase *item :
             {static_cast<Items::ItemBase *>(&back), static_cast<Items::ItemBase *>(&inSprite)}) {
            item->width.setValue(8);
            item->height.setValue(8);
        }
        sprite.x.setValue(5);
        sprite.y.setValue(6);
        sprite.width.setValue(30);
        sprite.height.setValue(20);
        // Shows up in the engine's record as "depth 1", whereas the item layers keep their default
        // and report 4.
        sprite.colorDepth.setValue(Items::LayerBase::Bpp16);
        // For an image layer the hints arrive as the record's value, hence "value 9" for badge.
        // loose keeps its default and later reports 2.
        badge.renderingHints.setValue(9);
        badge.source.setValue(ImagePrivate::fromRasterBuffer(&image));
        app->setRootItem(&root);
        ChangeEventBase::emitChangeEvents();
        frame();
        // The sprite before its members, which sit in it; an image layer
        // without an image gets no layer.
        EXPECT_EQ(layers.calls(),
                  (std::vector<std::string>{
                      "allocateItemLayer 1 in 0: z 0 enabled 1 opacity 1 at 0 0 size 8 8 hints 2 depth 4",
                      "allocateSpriteLayer 2: z 0 enabled 1 opacity 1 at 5 6 size 30 20 hints 0 depth 1",
                      "allocateItemLayer 3 in 2: z 0 enabled 1 opacity 1 at 0 0 size 8 8 hints 2 depth 4",
                      "allocateImageLayer 4 in 2: z 0 enabled 1 opacity 1 at 0 0 value 9"}));
        // Handles are numbered in order of allocation, and "in 2" names the sprite's handle as the
        // container, with "in 0" for a layer outside any sprite.
        EXPECT_EQ(RecordingLayerEngine::handleNumber(badge.node().platformLayer), 4);
        EXPECT_EQ(loose.node().platformLayer, nullptr);

        // Moving the sprite and hiding it update it alone; an image arriving
        // allocates, a change updates, its loss gives the layer back.
        layers.clearCalls();
        sprite.x.setValue(50);
        sprite.visible.setValue(false);
        // Takes number 5, the next one after the four allocated in the first frame.
        loose.source.setValue(ImagePrivate::fromRasterBuffer(&image));
        ChangeEventBase::emitChangeEvents();
        frame();
        // (Its members are hidden with it and pass that on as well.)
        EXPECT_EQ(layers.calls(), (std::vector<std::string>{
                                      "updateSpriteLayer 2: z 0 enabled 0 opacity 1 at 50 6 size 30 20 hints 0 depth 1",
                                      "updateItemLayer 3: z 0 enabled 0 opacity 1 at 0 0 size 8 8 hints 2 depth 4",
                                      "updateImageLayer 4: z 0 enabled 0 opacity 1 at 0 0 value 9",
                                      "allocateImageLayer 5 in 0: z 0 enabled 1 opacity 1 at 0 0 value 2"}));
        layers.clearCalls();
        loose.y.setValue(7);
        ChangeEventBase::emitChangeEvents();
        frame();
        // The log is not cleared between these two frames, so the update from the move and the
        // deallocation from the lost image are checked as one ordered list.
        loose.source.setValue(Oru::SharedImage());
        ChangeEventBase::emitChangeEvents();
        frame();
        EXPECT_EQ(layers.calls(),
                  (std::vector<std::string>{"updateImageLayer 5: z 0 enabled 1 opacity 1 at 0 7 value 2",
                                            "deallocateImageLayer 5"}));
        EXPECT_EQ(loose.node().platformLayer, nullptr);
        // Cleared last, so the log holds just what the destructors send at the end of the block.
        // The engine stays attached until TearDown and can still receive it. Layer 5 was given
        // back earlier and is not looked for.
        layers.clearCalls();
        app->rootItem = nullptr;
    }
    // Destroyed layer items give their layers back.
    for (const char *call : {"deallocateItemLayer 1", "deallocateSpriteLayer 2", "deallocateImageLayer 4"})
        EXPECT_NE(std::find(layers.calls().begin(), layers.calls().end(), call), layers.calls().end()) << call;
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
    // Queued a second time on purpose: rendering the first layer must leave no entry for this
    // item, so of three queue calls one entry remains.
    ItemBufferQueue::queue(&inFirst);
    ItemBufferQueue::renderBuffersOfLayer(&first.context());
    ASSERT_EQ(ItemBufferQueue::count(), 1);
    EXPECT_EQ(ItemBufferQueue::at(0), &inSecond);
    // The dirty flag follows the list: cleared for the buffer that was handled, kept for the one
    // that still waits for its own layer.
    EXPECT_EQ(inFirst.extraFlags & Items::ItemBase::BufferContentsDirty, 0);
    EXPECT_NE(inSecond.extraFlags & Items::ItemBase::BufferContentsDirty, 0);
    ItemBufferQueue::renderBuffersOfLayer(&second.context());
    EXPECT_EQ(ItemBufferQueue::count(), 0);
}

} // namespace
