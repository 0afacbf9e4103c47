// Image and sprite layers on the simulated board: an image layer and a
// sprite (holding an item layer and an image layer) over a full-screen item
// layer, through the frame pipeline and the display controller's layer
// engine. Timer steps move them, hide and show them, and give five more
// image layers their images, of which the eighth hardware layer is the last
// the engine takes. The composed frames are compared with references; the
// run happens in a child process that writes them as PNG files.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/board/board_boot.h"
#include "platform/board/board_image.h"
#include "runtime/core/signal.h"
#include "runtime/core/timer.h"
#include "runtime/images/sharedimage.h"
#include "runtime/images/texture.h"
#include "runtime/items/applicationitem.h"
#include "runtime/items/imagelayer.h"
#include "runtime/items/itemlayer.h"
#include "runtime/items/rectangle.h"
#include "runtime/items/screenitem.h"
#include "runtime/items/spritelayer.h"
#include "standins/mcu/sim.h"
#include "standins/rtos/sim.h"
#include "tests/image_compare/reference_image.h"
#include "tests/support/forked_run.h"

// An image without asset segments.
extern const std::uint8_t *const oxrAssetDataSegments[] = {nullptr};

namespace {

using namespace Oru::Private;
using Oru::PlatformInterface::Rgba32;
using Quiver::Testing::RgbaImage;

constexpr int ScreenWidth = 540;
constexpr int ScreenHeight = 960;
constexpr int StepMs = 200;
constexpr int Extras = 5;
// Frame i shows the scene after step i (steps at every 12th blank).
constexpr int Blanks[] = {10, 22, 34, 46, 58};
constexpr int FrameCount = sizeof Blanks / sizeof Blanks[0];

struct Shared {
    int finished;
    int framesWritten;
    // After the last step: which layers hold a platform layer.
    int pictureShown;
    int spriteShown;
    int extrasShown[Extras];
};

Shared *shared = nullptr;
std::string frameDirectory;

std::string framePath(const std::string &dir, int index)
{
    return dir + "/layers_" + std::to_string(index) + ".png";
}

// An ARGB32 picture of w x h pixels: a frame of one colour around a
// gradient, with a fully transparent square in the middle.
class Picture
{
public:
    Picture(int w, int h, std::uint32_t frame) : pixels(std::size_t(w) * h)
    {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                std::uint32_t argb = 0xFF000000u | std::uint32_t(x * 255 / w) << 16 | std::uint32_t(y * 255 / h);
                if (x < 4 || y < 4 || x >= w - 4 || y >= h - 4)
                    argb = frame;
                else if (x >= w / 3 && x < 2 * w / 3 && y >= h / 3 && y < 2 * h / 3)
                    argb = 0;
                pixels[std::size_t(y) * w + x] = argb;
            }
        texture = Texture{reinterpret_cast<const std::uint8_t *>(pixels.data()),
                          0,
                          Texture::NoCache,
                          0,
                          0,
                          std::int16_t(w),
                          std::int16_t(h),
                          std::int16_t(w * 4),
                          Oru::PixelFormat_ARGB32,
                          0,
                          0,
                          std::uint32_t(pixels.size() * 4),
                          nullptr};
        buffer = RasterBuffer{0xFFFFFFFFu, w, h, 1, &texture};
    }
    Oru::SharedImage image() const { return ImagePrivate::fromRasterBuffer(&buffer); }

    std::vector<std::uint32_t> pixels;
    Texture texture;
    RasterBuffer buffer;
};

// The scene, outermost first:
//   application
//     screen
//       item layer "back" — 540 x 960, a dark fill and two bars
//       image layer "picture" — at (40, 100)
//       sprite layer "sprite" — at (200, 420), 300 x 200, holding:
//         item layer "card" — 120 x 80, a red rounded rectangle on white
//         image layer "badge" — at (140, 0)
//       five image layers "extra 1..5" — down the left edge, without images
// Every 200 ms a step: 1 moves the picture right and the sprite down, 2
// hides the sprite and switches the picture off, 3 shows both again and
// gives the extras their images (the fifth is refused: eight layers are
// taken).
class LayerScene : public Items::Application
{
public:
    LayerScene()
        : tickSlot(this, &LayerScene::ticked), picturePixels(120, 90, 0xFF20C040u), badgePixels(60, 60, 0xFFE0C020u),
          extraPixels(40, 40, 0xFF4080FFu)
    {
        using Items::ItemBase;
        ItemBase::appendChild(this, &screen);
        screen.backgroundColor.setValue(Rgba32(0xFF000000u));

        ItemBase::appendChild(&screen, &back);
        back.width.setValue(ScreenWidth);
        back.height.setValue(ScreenHeight);
        back.colorDepth.setValue(Items::LayerBase::Bpp32);
        addRectangle(back, fill, 0, 0, ScreenWidth, ScreenHeight, 0xFF303848u);
        addRectangle(back, barA, 0, 300, ScreenWidth, 40, 0xFF808080u);
        addRectangle(back, barB, 0, 700, ScreenWidth, 40, 0xFFA0A0A0u);

        ItemBase::appendChild(&screen, &picture);
        picture.x.setValue(40);
        picture.y.setValue(100);
        picture.source.setValue(picturePixels.image());

        ItemBase::appendChild(&screen, &sprite);
        sprite.x.setValue(200);
        sprite.y.setValue(420);
        sprite.width.setValue(300);
        sprite.height.setValue(200);
        ItemBase::appendChild(&sprite, &card);
        card.width.setValue(120);
        card.height.setValue(80);
        addRectangle(card, cardFill, 0, 0, 120, 80, 0xFFFFFFFFu);
        addRectangle(card, cardMark, 10, 10, 100, 60, 0xFFD02020u);
        cardMark.radius.setValue(12);
        ItemBase::appendChild(&sprite, &badge);
        badge.x.setValue(140);
        badge.source.setValue(badgePixels.image());

        for (int i = 0; i < Extras; ++i) {
            ItemBase::appendChild(&screen, &extras[i]);
            extras[i].x.setValue(4);
            extras[i].y.setValue(400 + 50 * i);
        }

        tick.triggered.connect(tickSlot);
        tick.setParentObject(this);
        tick.interval.setValue(StepMs);
        tick.repeat.setValue(true);
        tick.running.setValue(true);
    }

    Items::Screen screen;
    Items::ItemLayer back;
    Items::Rectangle fill, barA, barB;
    Items::ImageLayer picture;
    Items::SpriteLayer sprite;
    Items::ItemLayer card;
    Items::Rectangle cardFill, cardMark;
    Items::ImageLayer badge;
    Items::ImageLayer extras[Extras];
    Items::Timer tick;
    Slot<LayerScene, void()> tickSlot;
    int step = 0;

private:
    static void addRectangle(Items::ItemBase &parent, Items::Rectangle &r, int x, int y, int w, int h,
                             std::uint32_t argb)
    {
        Items::ItemBase::appendChild(&parent, &r);
        r.x.setValue(x);
        r.y.setValue(y);
        r.width.setValue(w);
        r.height.setValue(h);
        r.color.setValue(Rgba32(argb));
    }

    static void ticked(LayerScene *scene) { scene->nextStep(); }

    void nextStep()
    {
        switch (++step) {
        case 1:
            picture.x.setValue(picture.x.value() + 100);
            sprite.y.setValue(sprite.y.value() + 100);
            break;
        case 2:
            sprite.visible.setValue(false);
            picture.enabled.setValue(false);
            break;
        case 3:
            sprite.visible.setValue(true);
            picture.enabled.setValue(true);
            for (Items::ImageLayer &extra : extras)
                extra.source.setValue(extraPixels.image());
            break;
        default:
            record();
            break;
        }
    }

    void record()
    {
        if (step != 4)
            return;
        shared->pictureShown = picture.node().platformLayer != nullptr;
        shared->spriteShown = sprite.node().platformLayer != nullptr;
        for (int i = 0; i < Extras; ++i)
            shared->extrasShown[i] = extras[i].node().platformLayer != nullptr;
    }

    Picture picturePixels;
    Picture badgePixels;
    Picture extraPixels;
};

void keepFrame(std::uint64_t blank, const std::uint8_t *rgb, int width, int height)
{
    for (int i = 0; i < FrameCount; ++i) {
        if (blank != std::uint64_t(Blanks[i]))
            continue;
        RgbaImage image(width, height);
        for (std::size_t p = 0; p < std::size_t(width) * height; ++p) {
            image.rgba[p * 4] = rgb[p * 3];
            image.rgba[p * 4 + 1] = rgb[p * 3 + 1];
            image.rgba[p * 4 + 2] = rgb[p * 3 + 2];
            image.rgba[p * 4 + 3] = 255;
        }
        if (Quiver::Testing::writePng(framePath(frameDirectory, i), image))
            ++shared->framesWritten;
    }
}

Shared run()
{
    return Quiver::Testing::runInChild<Shared>([](Shared &s) {
        shared = &s;
        Oru::Platform::bootBoard();
        McuSim::setFrameHook(keepFrame);
        Oru::Platform::createGuiTask();
        RtosSim::setRunLimitMs(Blanks[FrameCount - 1] * 1000 / 60 + 50);
        Oru::Platform::startScheduler();
        shared->finished = 1;
    });
}

TEST(LayerItems, ImageAndSpriteLayersMoveHideShowAndTheNinthLayerIsRefused)
{
    frameDirectory = ::testing::TempDir() + "layer_items";
    std::filesystem::create_directories(frameDirectory);
    const Shared r = run();
    ASSERT_EQ(r.finished, 1);
    ASSERT_EQ(r.framesWritten, FrameCount);
    EXPECT_TRUE(r.pictureShown);
    EXPECT_TRUE(r.spriteShown);
    // back, picture, card, badge and four extras: eight hardware layers.
    for (int i = 0; i < Extras; ++i)
        EXPECT_EQ(r.extrasShown[i], i < 4 ? 1 : 0) << "extra " << i + 1;

    // 0 as built; 1 moved; 2 sprite hidden, picture off; 3 all shown with
    // four extras; 4 the same a step later.
    for (int i = 0; i < FrameCount; ++i) {
        RgbaImage frame;
        ASSERT_TRUE(Quiver::Testing::readPng(framePath(frameDirectory, i), frame)) << i;
        EXPECT_TRUE(Quiver::Testing::matchesReference(frame, std::string(LAYER_ITEMS_REFERENCE_DIR) + "/layers_" +
                                                                 std::to_string(i) + ".png"))
            << "frame " << i << " (blank " << Blanks[i] << ")";
    }
}

} // namespace

Oru::Private::Items::ItemBase *Oru::Platform::imageRootItem()
{
    static LayerScene root;
    return &root;
}
