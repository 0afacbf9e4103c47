// The StaticText item: implicit size, alignment and offsets from its record,
// dirty rectangles, and records from statictextc drawn next to Texts. The
// PNG of a few StaticTexts lands in the build folder for a look.
#include "demos/runtime-additions/statictext.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <string>
#include <vector>

#include "demos/runtime-additions/fontenginestatic.h"
#include "demos/runtime-additions/rotation.h"
#include "demos/runtime-additions/statictextrender.h"
#include "runtime/raster/graphicsdevice.h"
#include "runtime/render/renderer.h"
#include "runtime/render/runtimewiring.h"
#include "runtime/text/fontresolver.h"
#include "runtime/text/textrender.h"
#include "runtime_additions_tests_DejaVu_Sans_20_8_font.h"
#include "runtime_additions_tests_static_texts.h"
#include "tests/runtime/items/itemtestsupport.h"
#include "tests/runtime/raster/cpuenginetestsupport.h"

namespace statictexts = app__ui;

namespace {

using namespace ItemTest;
using Oru::PlatformInterface::Point;
using Oru::PlatformInterface::Rgba32;
using Oru::Private::StaticTextItem;
using Oru::Private::Items::StaticText;
using Oru::Private::Items::Text;
using Oru::Testing::CpuDevice;
using Rect = Oru::PlatformInterface::Rect;

// Renders the node once with a rectangle to fill in, so a call also brings the node up to date.
// The offsets test relies on this by calling it before it reads item.offset.
Rect dirtyOf(StaticText &item)
{
    Rect r;
    item.renderNode(Oru::Private::Items::ItemBase::RefreshNode, &r);
    return r;
}

using StaticTextItemTest = ItemFixture;

TEST_F(StaticTextItemTest, RecordsSetImplicitSizeAlignmentAndAscent)
{
    StaticText item;
    item.leftPadding.setValue(3);
    // The general padding is set after the left one and must not overwrite it: the left side stays
    // 3, while the other three sides take 2.
    item.padding.setValue(2);
    item.setStaticTextItem(&statictexts::latin);
    settle();
    EXPECT_EQ(item.width.value(), 3 + statictexts::latin.textWidth + 2);
    EXPECT_EQ(item.height.value(), 2 + statictexts::latin.height + 2);
    EXPECT_EQ(item.firstLineAscent.value(), statictexts::latin.ascent);
    // No alignment was set on the item, so this value comes from the record; the Arabic record
    // below turns it to the right in the same way.
    EXPECT_EQ(item.horizontalAlignment.value(), Text::AlignLeft);
    // The same text under a name with a double underscore.
    EXPECT_EQ(statictexts::TITLE__MAIN.textWidth, statictexts::latin.textWidth);

    item.setStaticTextItem(&statictexts::mixed);
    settle();
    EXPECT_GT(item.width.value(), 3 + statictexts::latin.textWidth + 2);

    item.setStaticTextItem(&statictexts::arabic);
    settle();
    EXPECT_EQ(item.horizontalAlignment.value(), Text::AlignRight);
    EXPECT_NE(statictexts::arabic.flags & StaticTextItem::FirstParagraphRightToLeft, 0);

    item.setStaticTextItem(nullptr);
    settle();
    // The paddings of 3 and 2 are still set here, yet the size drops to 0 by 0 and not to the 5 by
    // 4 that they alone would give.
    EXPECT_EQ(item.width.value(), 0);
    EXPECT_EQ(item.height.value(), 0);
    EXPECT_EQ(item.firstLineAscent.value(), 0);
    EXPECT_EQ(item.textWidth(), 0);
    EXPECT_TRUE(dirtyOf(item).isNull());
}

TEST_F(StaticTextItemTest, ExplicitAlignmentSurvivesANewRecord)
{
    StaticText item;
    EXPECT_FALSE(item.explicitlySetHAlignment().set);
    // Setting the alignment before the record is the point of the test: without it, the Arabic
    // record would switch the item to AlignRight.
    item.horizontalAlignment.setValue(Text::AlignHCenter);
    item.setStaticTextItem(&statictexts::arabic);
    settle();
    EXPECT_EQ(item.horizontalAlignment.value(), Text::AlignHCenter);
    EXPECT_TRUE(item.explicitlySetHAlignment().set);
    EXPECT_EQ(item.explicitlySetHAlignment().value, Text::AlignHCenter);
}

TEST_F(StaticTextItemTest, TransparentOrEmptyGivesTheNullRectangle)
{
    StaticText item;
    EXPECT_TRUE(dirtyOf(item).isNull());
    item.setStaticTextItem(&statictexts::latin);
    settle();
    EXPECT_FALSE(dirtyOf(item).isEmpty());
    // The top byte is the alpha, so this is red with alpha 0. The record is still in place, and
    // only the colour makes the rectangle null.
    item.color.setValue(Rgba32(0x00FF0000u));
    settle();
    EXPECT_TRUE(dirtyOf(item).isNull());
}

TEST_F(StaticTextItemTest, OffsetsFollowAlignmentAndPaddings)
{
    const int cw = statictexts::latin.textWidth;
    const int h = statictexts::latin.height;
    // Left, right, top and bottom are paddings; x and y are where the text must start inside the
    // 200 by 60 item. Centring halves the space left over and cuts the fraction: with a text width
    // of 80, x is (200 + 4 - 80 - 6) * 0.5 = 59, and with a height of 24, y is (60 + 2 - 24 - 8) *
    // 0.5 = 15.
    struct Case {
        Text::HAlignment h;
        Text::VAlignment v;
        int left, right, top, bottom;
        int x, y;
    } cases[] = {
        {Text::AlignLeft, Text::AlignTop, 0, 0, 0, 0, 0, 0},
        {Text::AlignLeft, Text::AlignTop, 4, 0, 3, 0, 4, 3},
        {Text::AlignRight, Text::AlignTop, 0, 5, 0, 0, 200 - 5 - cw, 0},
        {Text::AlignHCenter, Text::AlignVCenter, 4, 6, 2, 8, int((200 + 4 - cw - 6) * 0.5),
         int((60 + 2 - h - 8) * 0.5)},
        {Text::AlignLeft, Text::AlignBottom, 0, 0, 0, 7, 0, 60 - h - 7},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.h) + "/" + std::to_string(c.v) + " " + std::to_string(c.left));
        // A fresh item for each case keeps the explicit alignment and paddings of one case out of
        // the next.
        StaticText item;
        item.width.setValue(200);
        item.height.setValue(60);
        item.horizontalAlignment.setValue(c.h);
        item.verticalAlignment.setValue(c.v);
        item.leftPadding.setValue(c.left);
        item.rightPadding.setValue(c.right);
        item.topPadding.setValue(c.top);
        item.bottomPadding.setValue(c.bottom);
        item.setStaticTextItem(&statictexts::latin);
        settle();
        // The refresh has to come before the offset checks below.
        const Rect dirty = dirtyOf(item);
        EXPECT_EQ(item.offset.x, c.x);
        // The record's own y is taken off the offset, so adding it back puts the top of the
        // rectangle exactly at c.y. Horizontally nothing is taken off, and the left edge is c.x
        // plus the record's x.
        EXPECT_EQ(item.offset.y, c.y - statictexts::latin.y);
        EXPECT_EQ(dirty.x1, statictexts::latin.x + c.x);
        EXPECT_EQ(dirty.y1, c.y);
        // The rectangle covers the record's box and not the item's full width of 200.
        EXPECT_EQ(dirty.width(), statictexts::latin.width);
    }
}

TEST_F(StaticTextItemTest, MixedRecordAlignsInAnExplicitWidth)
{
    // Stops the test if the record lacks paragraphs of both alignments, since the widths below
    // only follow the item for such a record.
    ASSERT_TRUE(statictexts::mixed.hasLeftAndRightAlignedParagraphs());
    StaticText item;
    item.setStaticTextItem(&statictexts::mixed);
    settle();
    EXPECT_EQ(item.textWidth(), statictexts::mixed.textWidth);
    // With an explicit width, the left and right paragraphs spread to the item's two edges, so
    // both the text width and the dirty rectangle grow to 300.
    item.width.setValue(300);
    settle();
    EXPECT_EQ(item.textWidth(), 300);
    EXPECT_EQ(dirtyOf(item).width(), 300);
}

// Black-on-white renderings, read back as coverage.
struct Canvas {
    static constexpr int Width = 320;
    static constexpr int Height = 200;
    Canvas() : device(Oru::PixelFormat_ARGB32, Width, Height), graphics(&device.device())
    {
        device.fill<std::uint32_t>(0xFFFFFFFFu);
        // The rectangle's right and bottom are the last column and row, 319 and 199, hence the
        // minus 1.
        graphics.clipRect = Rect(0, 0, Width - 1, Height - 1);
    }
    void draw(StaticText &item, Point at)
    {
        // The node must be refreshed before it is rendered, as the renderer reads only the node;
        // no dirty rectangle is wanted here. Earlier drawings stay on the canvas, so several items
        // can be drawn side by side.
        item.renderNode(Oru::Private::Items::ItemBase::RefreshNode, nullptr);
        Oru::Private::RenderTree::Renderer renderer(&graphics);
        Oru::Private::RenderTree::renderStaticTextNode(renderer, &item.node, at);
    }
    // Reads the lowest byte, the blue channel, which is enough for black on white: a white pixel
    // gives 0, a black one 255.
    int ink(int x, int y) { return 255 - int(device.pixel32(x, y) & 0xFF); }

    // The device must be declared before graphics, which is built from a pointer to it; members
    // are initialised in the order of declaration.
    CpuDevice device;
    Oru::Private::GraphicsDevice graphics;
};

TEST_F(StaticTextItemTest, LatinRecordLandsWhereATextDrawsTheSameFont)
{
    Oru::Private::installRuntime(Oru::Private::constructStaticTextBuild());
    Canvas fromRecord;
    StaticText st;
    st.setStaticTextItem(&statictexts::latin);
    settle();
    fromRecord.draw(st, Point(10, 10));

    Canvas fromText;
    Text text;
    text.font.setValue(Oru::Private::FontPointer::fromEngine(&oru_font_DejaVuSans_20_400_8_ENGINE));
    text.text.setValue(Oru::Private::String("Hello, world"));
    settle();
    text.renderNode(Oru::Private::Items::ItemBase::RefreshNode, nullptr);
    text.node.setOpacity(256);
    Oru::Private::renderTextNode(&fromText.graphics, &text.node, Point(10, 10));

    // Every clearly inked pixel of one has ink within 1 px in the other.
    auto near = [](Canvas &c, int x, int y) {
        // Looks at the 3 by 3 block around the pixel with a limit of 32, far below the 160 that
        // selects pixels. A dark pixel thus needs only a faint partner, which leaves room for
        // differences in antialiasing and rounding.
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (c.ink(x + dx, y + dy) > 32)
                    return true;
        return false;
    };
    int inked = 0;
    // The outermost pixels are left out so that near() stays on the canvas: x = 1 reads column 0
    // and x = 318 reads column 319. Both directions are checked, because one alone would miss
    // extra ink in the other drawing.
    for (int y = 1; y < Canvas::Height - 1; ++y)
        for (int x = 1; x < Canvas::Width - 1; ++x) {
            if (fromRecord.ink(x, y) > 160) {
                ++inked;
                EXPECT_TRUE(near(fromText, x, y)) << x << "," << y;
            }
            if (fromText.ink(x, y) > 160) {
                EXPECT_TRUE(near(fromRecord, x, y)) << x << "," << y;
            }
        }
    // Two blank canvases would pass the loop above, so a minimum of ink is required.
    EXPECT_GT(inked, 100);
    // The checks since installRuntime are all EXPECTs, which carry on after a failure; an ASSERT
    // would return early and leave the runtime installed for later tests.
    Oru::Private::uninstallRuntime();
}

TEST_F(StaticTextItemTest, ArabicRecordDrawsRightAligned)
{
    Canvas canvas;
    StaticText st;
    st.width.setValue(300);
    st.setStaticTextItem(&statictexts::arabic);
    settle();
    canvas.draw(st, Point(0, 0));
    // Right-aligned in 300 px: ink near the right edge, none at the left.
    int leftInk = 0;
    int rightInk = 0;
    // Each pixel darker than the limit adds 1 to the half it lies in, split at column 150 of the
    // 300.
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 300; ++x)
            (x < 150 ? leftInk : rightInk) += canvas.ink(x, y) > 128;
    EXPECT_EQ(leftInk, 0);
    EXPECT_GT(rightInk, 50);
}

TEST_F(StaticTextItemTest, ATurnedItemDrawsAndReportsThroughItsTransform)
{
    // Half a turn about the text's centre: the same box, the glyphs upside down.
    StaticText item;
    item.setStaticTextItem(&statictexts::latin);
    Oru::Private::Items::Rotation turn;
    turn.angle.setValue(180);
    // Turning by 180 degrees about the centre maps x to width - x and y to height - y, so the box
    // lands on itself.
    turn.originX.setValue(statictexts::latin.width / 2.0);
    turn.originY.setValue(statictexts::latin.height / 2.0);
    item.transform.append(&turn);
    settle();
    const Rect dirty = dirtyOf(item);
    // The tolerances allow a pixel of rounding at each edge, and so two in the width.
    EXPECT_NEAR(dirty.x1, 0, 1);
    EXPECT_NEAR(dirty.y1, 0, 1);
    EXPECT_NEAR(dirty.width(), statictexts::latin.width, 2);

    Canvas turned;
    turned.draw(item, Point(20, 20));
    Canvas upright;
    StaticText plain;
    plain.setStaticTextItem(&statictexts::latin);
    settle();
    upright.draw(plain, Point(20, 20));
    // The "H" stands at the left upright and at the right when turned.
    auto inkIn = [](Canvas &c, int x0, int x1) {
        int n = 0;
        // The rows match the drawing position of 20 used for both canvases.
        for (int y = 20; y < 20 + statictexts::latin.height; ++y)
            for (int x = x0; x < x1; ++x)
                n += c.ink(x, y) > 128;
        return n;
    };
    const int w = statictexts::latin.width;
    // The half turn moves the first 15 columns to the last 15. For a width of 80, columns 20 to 34
    // upright must hold as many dark pixels as columns 85 to 99 turned.
    EXPECT_EQ(inkIn(upright, 20, 20 + 15), inkIn(turned, 20 + w - 15, 20 + w));
    EXPECT_GT(inkIn(turned, 20 + w - 15, 20 + w), 20);
}

bool writePng(const std::string &file, CpuDevice &device, int width, int height)
{
    std::vector<std::uint8_t> rgb;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::uint32_t p = device.pixel32(x, y);
            // The casts keep the low eight bits, so 0xFF102030 becomes the bytes 10, 20, 30 in hex
            // and the alpha is dropped.
            rgb.insert(rgb.end(), {std::uint8_t(p >> 16), std::uint8_t(p >> 8), std::uint8_t(p)});
        }
    // libpng's simplified interface needs the structure zeroed and its version set before the
    // call.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = std::uint32_t(width);
    image.height = std::uint32_t(height);
    image.format = PNG_FORMAT_RGB;
    // A row stride of 0 means tightly packed rows, as built above. The call returns 0 on failure.
    return png_image_write_to_file(&image, file.c_str(), 0, rgb.data(), 0, nullptr) != 0;
}

TEST_F(StaticTextItemTest, APictureOfStaticTexts)
{
    Canvas canvas;
    StaticText latin, arabic, wide, narrow;
    latin.setStaticTextItem(&statictexts::latin);
    arabic.width.setValue(300);
    arabic.setStaticTextItem(&statictexts::arabic);
    wide.width.setValue(300);
    wide.setStaticTextItem(&statictexts::mixed);
    narrow.width.setValue(200);
    narrow.setStaticTextItem(&statictexts::mixed);
    settle();
    canvas.draw(latin, Point(10, 2));
    canvas.draw(arabic, Point(10, 28));
    canvas.draw(wide, Point(10, 56));
    canvas.draw(narrow, Point(10, 110));
    // The mixed record's Arabic paragraph ends at each item's right edge.
    auto rightmostInk = [&](int y0, int y1) {
        // A strip without ink gives -1, which fails the checks below instead of passing unnoticed.
        int right = -1;
        for (int y = y0; y < y1; ++y)
            for (int x = 0; x < Canvas::Width; ++x)
                if (canvas.ink(x, y) > 128 && x > right)
                    right = x;
        return right;
    };
    // Rows 82 to 105 hold the second paragraph of the wide item, which starts at x = 10 and is 300
    // wide, so its ink should end near 310; the narrow one ends near 210.
    EXPECT_NEAR(rightmostInk(56 + 26, 56 + 50), 10 + 300, 3);
    EXPECT_NEAR(rightmostInk(110 + 26, 110 + 50), 10 + 200, 3);
    const std::string file = std::string(ORU_ADDITIONS_OUTPUT_DIR) + "/static_texts.png";
    EXPECT_TRUE(writePng(file, canvas.device, Canvas::Width, Canvas::Height)) << file;
}

} // namespace
