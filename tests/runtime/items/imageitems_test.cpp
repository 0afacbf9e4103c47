// Rectangle and image items: the content rectangles they report, implicit
// sizes from the source, fill modes and culling of transparent items.
#include <gtest/gtest.h>

#include "runtime/core/changeevent.h"
#include "runtime/items/image.h"
#include "runtime/items/rectangle.h"
#include "tests/runtime/items/itemtestsupport.h"

namespace {

using namespace ItemTest;
using Oru::SharedImage;
using Oru::PlatformInterface::Rgba32;

// An image of w x h pixels in one texture; the pixels are never read here.
struct TestImage {
    // Builds a tightly packed ARGB32 texture, four bytes per pixel. Sizes pass through 16-bit
    // fields, and so does w * 4, so w has to stay below 8192. The buffer points at the texture
    // member of this same object, so a copy would still refer to the original, and the object must
    // outlive the images made from it.
    TestImage(int w, int h, std::uint32_t margins = 0)
    {
        texture.width = static_cast<std::int16_t>(w);
        texture.height = static_cast<std::int16_t>(h);
        texture.bytesPerLine = static_cast<std::int16_t>(w * 4);
        texture.format = Oru::PixelFormat_ARGB32;
        texture.margins = margins;
        buffer.color = 0xFFFFFFFFu;
        buffer.width = w;
        buffer.height = h;
        buffer.textureCount = 1;
        buffer.textures = &texture;
    }
    SharedImage image() const { return ImagePrivate::fromRasterBuffer(&buffer); }

    std::uint8_t pixels[4] = {};
    Texture texture{pixels, 0, Texture::NoCache, 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr};
    RasterBuffer buffer{};
};

// Asks the item to refresh its render node and returns the rectangle it reports. An item that
// draws nothing leaves an empty rectangle.
Rect contentRect(ItemBase &item)
{
    Rect rect;
    item.renderNode(ItemBase::RefreshNode, &rect);
    return rect;
}

class ImageItemsTest : public ItemFixture
{
};

TEST_F(ImageItemsTest, RectangleCoversItselfUnlessTransparent)
{
    Rectangle rect;
    rect.width.setValue(30);
    rect.height.setValue(20);
    EXPECT_EQ(rect.color.value(), Rgba32(0xFFFFFFFFu));
    // Right and bottom are inclusive, so a 30 x 20 item ends at 29 and 19.
    EXPECT_EQ(contentRect(rect), Rect(0, 0, 29, 19));
    // The top byte is alpha. With alpha 0 the red part does not matter: the content is empty,
    // although the node keeps its Rectangle kind.
    rect.color.setValue(Rgba32(0x00FF0000u));
    EXPECT_TRUE(contentRect(rect).isEmpty());
    EXPECT_EQ(rect.getRenderNode(ItemBase::NodeAsItIs)->kind(), RenderTree::Node::Rectangle);
}

TEST_F(ImageItemsTest, TransparentItemsAreCulled)
{
    TestImage picture(10, 10);
    TestLayer layer;
    Rectangle visible;
    Rectangle transparent;
    ColorizedImage colorized;
    for (ItemBase *item : {static_cast<ItemBase *>(&visible), static_cast<ItemBase *>(&transparent),
                           static_cast<ItemBase *>(&colorized)}) {
        item->width.setValue(10);
        item->height.setValue(10);
        ItemBase::appendChild(&layer, item);
    }
    // Both colours here have alpha 0, once on a plain rectangle and once as the tint of an image
    // that does have a source. Either is enough for culling.
    transparent.color.setValue(Rgba32(0x00FFFFFFu));
    colorized.source.setValue(picture.image());
    colorized.color.setValue(Rgba32(0x00123456u));
    settle();
    layer.prepareRenderNode(WholeLayer, Point(), 1.0, true);
    EXPECT_FALSE(visible.testFlag(ItemBase::Culled));
    EXPECT_TRUE(transparent.testFlag(ItemBase::Culled));
    EXPECT_TRUE(colorized.testFlag(ItemBase::Culled));

    // Only the alpha byte changes, from 00 to FF, and the next prepare has to take the Culled flag
    // away again.
    colorized.color.setValue(Rgba32(0xFF123456u));
    settle();
    layer.prepareRenderNode(WholeLayer, Point(), 1.0, true);
    EXPECT_FALSE(colorized.testFlag(ItemBase::Culled));
    EXPECT_TRUE(colorized.isColorized());
}

TEST_F(ImageItemsTest, SourceSetsTheImplicitSize)
{
    TestImage picture(120, 120);
    Image image;
    settle();
    EXPECT_EQ(image.width.value(), 0);
    EXPECT_TRUE(contentRect(image).isEmpty());
    EXPECT_FALSE(image.isColorized());

    image.source.setValue(picture.image());
    settle();
    EXPECT_EQ(image.width.value(), 120);
    EXPECT_EQ(image.height.value(), 120);
    EXPECT_EQ(contentRect(image), Rect(0, 0, 119, 119));

    Image sized;
    // An explicit width wins over the 120 pixels of the source, while the untouched height still
    // takes them.
    sized.width.setValue(50);
    sized.source.setValue(picture.image());
    settle();
    EXPECT_EQ(sized.width.value(), 50);
    EXPECT_EQ(sized.height.value(), 120);
}

// One parameter set: how a 100 x 50 source is placed in an item of the given size. The expected
// rectangle has inclusive edges, so (0, 0, -1, -1) is an empty one.
struct FillCase {
    Image::FillMode mode;
    int itemWidth;
    int itemHeight;
    Image::HorizontalAlignment h;
    Image::VerticalAlignment v;
    Rect expected;
};

class FillModeTest : public ImageItemsTest, public ::testing::WithParamInterface<FillCase>
{
};

TEST_P(FillModeTest, CoversTheExpectedRectangle)
{
    const FillCase &c = GetParam();
    TestImage picture(100, 50);
    Image image;
    // All properties are written before the single settle(), so the result does not depend on
    // intermediate layouts.
    image.source.setValue(picture.image());
    image.width.setValue(c.itemWidth);
    image.height.setValue(c.itemHeight);
    image.fillMode.setValue(c.mode);
    image.horizontalAlignment.setValue(c.h);
    image.verticalAlignment.setValue(c.v);
    settle();
    EXPECT_EQ(contentRect(image), c.expected);
}

// Fitting 100 x 50 into 200 x 200 scales by 2 to 200 x 100; centring leaves (200 - 100) / 2 = 50
// above, hence rows 50 to 149, and bottom alignment gives 100 to 199. Cropping into 100 x 100 also
// scales by 2, but the overhang is cut to the item. Padding does not scale: right alignment starts
// at 300 - 100 = 200, and vertical centring at (100 - 50) / 2 = 25.
INSTANTIATE_TEST_SUITE_P(
    Modes, FillModeTest,
    ::testing::Values(
        FillCase{Image::PreserveAspectFit, 200, 200, Image::AlignHCenter, Image::AlignVCenter, Rect(0, 50, 199, 149)},
        FillCase{Image::PreserveAspectFit, 200, 200, Image::AlignLeft, Image::AlignBottom, Rect(0, 100, 199, 199)},
        FillCase{Image::Stretch, 200, 200, Image::AlignHCenter, Image::AlignVCenter, Rect(0, 0, 199, 199)},
        FillCase{Image::PreserveAspectCrop, 100, 100, Image::AlignHCenter, Image::AlignVCenter, Rect(0, 0, 99, 99)},
        FillCase{Image::Tile, 250, 70, Image::AlignHCenter, Image::AlignVCenter, Rect(0, 0, 249, 69)},
        FillCase{Image::Pad, 300, 100, Image::AlignLeft, Image::AlignTop, Rect(0, 0, 99, 49)},
        FillCase{Image::Pad, 300, 100, Image::AlignRight, Image::AlignVCenter, Rect(200, 25, 299, 74)},
        // A zero-size item has nothing to scale into and draws nothing.
        FillCase{Image::PreserveAspectFit, 0, 200, Image::AlignHCenter, Image::AlignVCenter, Rect(0, 0, -1, -1)},
        FillCase{Image::PreserveAspectFit, 200, 0, Image::AlignHCenter, Image::AlignVCenter, Rect(0, 0, -1, -1)}));

TEST_F(ImageItemsTest, TilingOffsetsStartAtOrBeforeTheEdge)
{
    TestImage picture(100, 50);
    Image image;
    image.source.setValue(picture.image());
    image.width.setValue(250);
    image.height.setValue(70);
    image.fillMode.setValue(Image::Tile);
    settle();
    const RenderTree::TilingInfo info = image.node().computeTilingInfo(&picture.buffer);
    EXPECT_TRUE(info.tiled);
    // Centring one tile puts it at (250 - 100) / 2 = 75 and (70 - 50) / 2 = 10. Stepping back one
    // tile gives -25 and -40, so the tiles cover the item from its left and top edges on.
    EXPECT_EQ(info.offsetX, 75 - 100);
    EXPECT_EQ(info.offsetY, 10 - 50);
    EXPECT_FLOAT_EQ(info.scaleX, 1.f);
}

TEST_F(ImageItemsTest, BorderImageKeepsTheTransparentMargins)
{
    // 2 transparent columns on the left and 3 rows at the bottom.
    TestImage picture(20, 20);
    // Only the texture shrinks; the buffer keeps its full size of 20 x 20. The columns 0 and 1 and
    // the rows 17 to 19 are therefore known to be transparent.
    picture.texture.x = 2;
    picture.texture.width = 18;
    picture.texture.height = 17;
    BorderImage border;
    border.width.setValue(100);
    border.height.setValue(60);
    EXPECT_TRUE(contentRect(border).isEmpty());
    border.source.setValue(picture.image());
    settle();
    // The margins are not scaled with the item: the left edge starts at 2, and the bottom ends at
    // 59 - 3 = 56. No margin exists at the top or right, so those edges stay at 0 and 99.
    EXPECT_EQ(contentRect(border), Rect(2, 0, 99, 56));
    EXPECT_EQ(border.getRenderNode(ItemBase::NodeAsItIs)->extraFlags & BorderImage::BorderNodeFlag, 1);
}

} // namespace
