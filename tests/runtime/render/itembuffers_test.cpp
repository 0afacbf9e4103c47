// The frame's item-buffer pass and layer preparation: every dirty buffer of
// the layer is redrawn in the frame however many there are, a buffer that its
// own rendering dirties again is drawn once and leaves the list, and a layer
// prepared without a root keeps its dirty nodes for the next frame.
#include <map>

#include "runtime/render/itembufferqueue.h"
#include "tests/runtime/render/framepipelinetestsupport.h"

namespace {

using namespace FrameTest;
using Oru::SharedImage;

// A 2 x 2 ARGB32 image per buffer item; counts the renders that asked for it.
struct BufferImage {
    BufferImage()
    {
        texture.width = 2;
        texture.height = 2;
        texture.bytesPerLine = 8;
        texture.format = Oru::PixelFormat_ARGB32;
        buffer.color = 0xFFFFFFFFu;
        buffer.width = 2;
        buffer.height = 2;
        buffer.textureCount = 1;
        buffer.textures = &texture;
        std::fill(std::begin(pixels), std::end(pixels), 0xAB);
    }
    std::uint8_t pixels[16];
    Texture texture{pixels, 0, Texture::NoCache, 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr};
    RasterBuffer buffer{};
    int renders = 0;
    // Set: the render marks its own buffer dirty again, as a binding inside
    // the buffer that changes while it is drawn would.
    bool redirties = false;
};

std::map<Items::ItemBase *, BufferImage> images;

SharedImage imageOf(Items::ItemBase *item)
{
    BufferImage &image = images[item];
    ++image.renders;
    if (image.redirties) {
        item->extraFlags = static_cast<std::uint16_t>(item->extraFlags | Items::ItemBase::BufferContentsDirty);
        ItemBufferQueue::queue(item);
    }
    return ImagePrivate::fromRasterBuffer(&image.buffer);
}

// An item buffer whose image is its entry in images.
struct BufferItem : Items::Item {
    SharedImage itemBufferImage() override { return imageOf(this); }
};

class ItemBufferPassTest : public FrameFixture
{
protected:
    void SetUp() override
    {
        FrameFixture::SetUp();
        images.clear();
        ItemBufferQueue::clear();
        layer.width.setValue(64);
        layer.height.setValue(48);
    }
    void TearDown() override
    {
        ItemBufferQueue::clear();
        FrameFixture::TearDown();
    }
    void markDirty(Items::ItemBase &item)
    {
        item.extraFlags = Items::ItemBase::BufferContentsDirty;
        ItemBufferQueue::queue(&item);
    }
    Items::ItemLayer layer;
};

TEST_F(ItemBufferPassTest, EveryDirtyBufferIsRedrawnInTheSameFrame)
{
    std::vector<BufferItem> buffers(40);
    for (BufferItem &buffer : buffers) {
        Items::ItemBase::appendChild(&layer, &buffer);
        markDirty(buffer);
    }
    ASSERT_EQ(ItemBufferQueue::count(), 40);
    ItemBufferQueue::renderBuffersOfLayer(&layer.context());
    EXPECT_EQ(ItemBufferQueue::count(), 0);
    for (BufferItem &buffer : buffers) {
        EXPECT_EQ(images[&buffer].renders, 1) << &buffer - buffers.data();
        EXPECT_EQ(images[&buffer].pixels[15], 0) << "the buffer is cleared before its children are drawn";
        EXPECT_EQ(buffer.extraFlags & Items::ItemBase::BufferContentsDirty, 0);
    }
}

TEST_F(ItemBufferPassTest, ABufferDirtiedByItsOwnRenderLeavesTheList)
{
    BufferItem buffer;
    BufferItem other;
    Items::ItemBase::appendChild(&layer, &buffer);
    Items::ItemBase::appendChild(&layer, &other);
    images[&buffer].redirties = true;
    markDirty(buffer);
    markDirty(other);
    ItemBufferQueue::renderBuffersOfLayer(&layer.context());
    EXPECT_EQ(ItemBufferQueue::count(), 0);
    EXPECT_EQ(images[&buffer].renders, 1);
    EXPECT_EQ(images[&other].renders, 1);
    EXPECT_EQ(buffer.extraFlags & Items::ItemBase::BufferContentsDirty, 0);
}

// A layer whose render node is not there this frame.
struct RootlessLayer : Items::ItemLayer {
    RenderTree::Node *renderNode(RenderNodeUpdate update, Rect *boundingRect) override
    {
        return rootless ? nullptr : Items::ItemLayer::renderNode(update, boundingRect);
    }
    bool rootless = false;
};

TEST_F(ItemBufferPassTest, ALayerPreparedWithoutARootKeepsItsDirtyNodes)
{
    RootlessLayer rootless;
    rootless.width.setValue(64);
    rootless.height.setValue(48);
    Items::Rectangle child;
    Items::ItemBase::appendChild(&rootless, &child);
    child.x.setValue(5);
    child.y.setValue(5);
    child.width.setValue(10);
    child.height.setValue(10);
    ChangeEventBase::emitChangeEvents();
    RenderContext &context = rootless.context();

    Frame::prepareLayer(*app, &rootless, Frame::NormalRepaint);
    ASSERT_NE(context.strategy.rootNode, nullptr);
    context.fullRepaintRequested = 0; // as drawing the first frame does

    child.x.setValue(30);
    ChangeEventBase::emitChangeEvents();
    ASSERT_EQ(context.dirtyNodeCount(), 1);

    // No root this frame: nothing is drawn, the dirty node stays listed.
    const std::uint16_t flags = rootless.flags;
    rootless.flags = static_cast<std::uint16_t>(
        flags & ~(Items::ItemBase::Dirty | Items::ItemBase::SubtreeDirty | Items::ItemBase::ChildOrderDirty));
    rootless.rootless = true;
    Frame::prepareLayer(*app, &rootless, Frame::NormalRepaint);
    EXPECT_EQ(context.strategy.rootNode, nullptr);
    EXPECT_EQ(context.dirtyNodeCount(), 1);

    // The next frame redraws both the old and the new place.
    rootless.flags = flags;
    rootless.rootless = false;
    Frame::prepareLayer(*app, &rootless, Frame::NormalRepaint);
    EXPECT_NE(context.strategy.rootNode, nullptr);
    EXPECT_EQ(text(context.strategy.boundingRect), "5 5 39 14");
    EXPECT_EQ(context.dirtyNodeCount(), 0);
}

} // namespace
