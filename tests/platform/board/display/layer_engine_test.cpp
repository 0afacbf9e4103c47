// The layer engine on the display-controller stand-in: indices, refusals,
// clamping, sprites, formats, the shadow-load protocol and deallocation,
// read on the register file and the composed frame.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/board/board_allocators.h"
#include "platform/board/display_layer_engine.h"
#include "platform/board/panel_access.h"
#include "platform/board/vexa_engine.h"
#include "runtime/images/texture.h"
#include "standins/mcu/mcu_display.h"
#include "standins/mcu/sim.h"
#include "standins/rtos/sim.h"
#include "tests/platform/board/display/board_run.h"

namespace {

using namespace Oru;
using namespace Oru::PlatformInterface;
using namespace Oru::Platform::Private;
using Oru::Platform::nonCacheableAllocator;

// Reads what the engine has programmed, whether or not a blank has latched it.
std::uintptr_t layerRegister(unsigned layer, unsigned offset)
{
    return McuSim::displayRegister(Mcu::kLayerBlockOffset + Mcu::kLayerBlockSize * layer + offset);
}

// The layer list and the engine are shared by the whole process, so every test has to give back
// its layers. TearDown fails a test that does not.
class LayerEngineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RtosSim::reset();
        McuSim::reset();
        // The engine checks sizes and positions against this screen while the controller composes
        // by the timing below, so the two must agree.
        screen.size = Size(720, 64);
        const Mcu::DisplayTiming timing{720, 64, 2, 2, 2, 2, 2, 2, 1000000, 0};
        Mcu::display_init(&timing);
    }
    void TearDown() override
    {
        for (DisplayLayer *l = DisplayLayer::_head; l;) {
            // Taken before the report, so that the walk does not depend on the entry it has just
            // left.
            DisplayLayer *next = l->next;
            // Every test deallocates what it made; anything left is a leak.
            ADD_FAILURE() << "layer left on index " << int(l->index);
            l = next;
        }
        McuSim::reset();
        RtosSim::reset();
    }

    // Describes an enabled layer. The default depth of 3 gives 32-bit pixels, which drawFrame
    // relies on.
    ItemLayerProperties item(int z, Size size, std::uint8_t depth = 3, Point position = Point())
    {
        ItemLayerProperties p;
        p.z = z;
        p.enabled = 1;
        p.size = size;
        p.colorDepth = depth;
        p.position = position;
        return p;
    }

    DisplayLayerEngine &engine = displayLayerEngine();
    Screen screen;
};

TEST_F(LayerEngineTest, EightLayersAreAllocatedAndANinthOfAnyKindIsRefused)
{
    std::vector<LayerEngine::ItemLayer *> layers;
    for (int i = 0; i < 8; ++i) {
        // Rising z values give each layer its own index, so layers[5] is on index 5.
        layers.push_back(engine.allocateItemLayer(&screen, item(i, Size(8, 8)), nullptr));
        ASSERT_NE(layers.back(), nullptr) << i;
    }
    EXPECT_EQ(DisplayLayer::_count, 8);
    EXPECT_EQ(engine.allocateItemLayer(&screen, item(0, Size(8, 8)), nullptr), nullptr);
    ImageLayerProperties image;
    EXPECT_EQ(engine.allocateImageLayer(&screen, image, nullptr), nullptr);
    // A sprite takes no hardware index, yet it is refused as well while all eight are in use.
    EXPECT_EQ(engine.allocateSpriteLayer(&screen, SpriteLayerProperties()), nullptr);
    EXPECT_EQ(DisplayLayer::_count, 8);
    // The freed index serves the next allocation.
    engine.deallocateItemLayer(layers[5]);
    auto *again = engine.allocateItemLayer(&screen, item(0, Size(8, 8)), nullptr);
    ASSERT_NE(again, nullptr);
    // z is 0, but index 5 is the only free one, so the search has to pass the taken indices to
    // reach it.
    EXPECT_EQ(DisplayLayerEngine::itemLayer(again)->index, 5);
    layers[5] = again;
    for (auto *l : layers)
        engine.deallocateItemLayer(l);
    engine.deallocateItemLayer(nullptr); // nothing
}

TEST_F(LayerEngineTest, ALayerLargerThanTheScreenIsRefused)
{
    EXPECT_EQ(engine.allocateItemLayer(&screen, item(0, Size(721, 10)), nullptr), nullptr);
    EXPECT_EQ(engine.allocateItemLayer(&screen, item(0, Size(10, 65)), nullptr), nullptr);
    // A refused layer must not stay in the count, or it would use up an index for good.
    EXPECT_EQ(DisplayLayer::_count, 0);
}

TEST_F(LayerEngineTest, AnUpdateBeyondTheScreenStillMovesAndSwitchesTheLayer)
{
    auto *handle = engine.allocateItemLayer(&screen, item(0, Size(16, 8), 3, Point(4, 4)), nullptr);
    ASSERT_NE(handle, nullptr);
    DisplayItemLayer *layer = DisplayLayerEngine::itemLayer(handle);
    BoardTest::runOnBoard([&] {
        DisplayLayerEngine::armPendingLayers();
        BoardTest::waitVerticalBlanks(1);
        // Wider than the 720-pixel screen, switched off and moved down.
        ItemLayerProperties wide = item(0, Size(730, 8), 3, Point(0, 30));
        wide.enabled = 0;
        // Unlike an allocation, an update with too large a size is carried out.
        engine.updateItemLayer(handle, wide);
        EXPECT_FALSE(layerRegister(0, Mcu::kLayerControl) & Mcu::kControlEnable);
        // The right edge is aligned with the screen: 720 - 730 = -10. In y, 30 + 8 is within the
        // 64 rows, so 30 stays.
        EXPECT_EQ(layerRegister(0, Mcu::kLayerPosition), 30u << 16 | std::uint16_t(-10)) << "clamped at the right";
        EXPECT_EQ(layerRegister(0, Mcu::kLayerSize), 8u << 16 | 730u);
        // The buffers hold what the registers describe.
        EXPECT_EQ(layerRegister(0, Mcu::kLayerStride), 730u * 4);
        EXPECT_EQ(layer->buffers[0].descriptor.width, 730);
        EXPECT_EQ(layerRegister(0, Mcu::kLayerAddress), reinterpret_cast<std::uintptr_t>(layer->data()));
        DisplayLayerEngine::armPendingLayers();
        // The former buffers may be scanned until a blank latches the new address, so they are
        // released only after the wait.
        BoardTest::waitVerticalBlanks(2);
        DisplayLayerEngine::releaseRetiredBuffers();
    });
    engine.deallocateItemLayer(handle);
}

// The operations of a layer come first in its table of virtual operations,
// in this order; the observer's onUpdated comes behind them. Read from the
// pointer-to-member encoding of the Itanium C++ ABI (1 + byte offset).
TEST(DisplayLayerSlots, TheLayerOperationsTakeTheFirstNineSlots)
{
#if defined(__x86_64__) || defined(__i386__)
    // A pointer to member function is two words in this ABI: the function or table offset, then
    // the adjustment of this.
    struct Encoded {
        std::uintptr_t pointer;
        std::ptrdiff_t adjustment;
    };
    const auto slotOf = [](auto member) {
        static_assert(sizeof member == sizeof(Encoded));
        Encoded e;
        // The language offers no cast from a member pointer to integers, so its bytes are copied.
        // The assertion above guards the size.
        std::memcpy(&e, &member, sizeof e);
        EXPECT_EQ(e.adjustment, 0) << "in the layer's own table";
        // Functions of these processors' tables are marked by an odd first word. Some other
        // processors keep that mark in the adjustment, hence the check of the architecture.
        EXPECT_EQ(e.pointer % 2, 1u) << "virtual";
        // With 8-byte pointers a first word of 25 means byte offset 24, which is slot 3.
        return int((e.pointer - 1) / sizeof(void *));
    };
    EXPECT_EQ(slotOf(&DisplayLayer::enabled), 0);
    EXPECT_EQ(slotOf(&DisplayLayer::opacity), 1);
    EXPECT_EQ(slotOf(&DisplayLayer::position), 2);
    EXPECT_EQ(slotOf(&DisplayLayer::bpp), 3);
    EXPECT_EQ(slotOf(&DisplayLayer::data), 4);
    EXPECT_EQ(slotOf(&DisplayLayer::frontBuffer), 5);
    EXPECT_EQ(slotOf(&DisplayLayer::format), 6);
    EXPECT_EQ(slotOf(&DisplayLayer::size), 7);
    EXPECT_EQ(slotOf(&DisplayLayer::platformId), 8);
#else
    GTEST_SKIP() << "pointer-to-member encoding of another ABI";
#endif
}

TEST_F(LayerEngineTest, EqualZTakesTheNextFreeIndexWrappingAfter7)
{
    auto *a = engine.allocateItemLayer(&screen, item(6, Size(4, 4)), nullptr);
    auto *b = engine.allocateItemLayer(&screen, item(6, Size(4, 4)), nullptr);
    auto *c = engine.allocateItemLayer(&screen, item(6, Size(4, 4)), nullptr);
    auto *d = engine.allocateItemLayer(&screen, item(0x10F, Size(4, 4)), nullptr); // low byte 15 -> 7 -> taken
    // The first gets the index its z asks for, the second finds 6 taken and moves to 7, and the
    // third wraps to 0. The fourth starts at 7, passes 7 and 0 and ends on 1.
    EXPECT_EQ(DisplayLayerEngine::itemLayer(a)->index, 6);
    EXPECT_EQ(DisplayLayerEngine::itemLayer(b)->index, 7);
    EXPECT_EQ(DisplayLayerEngine::itemLayer(c)->index, 0);
    EXPECT_EQ(DisplayLayerEngine::itemLayer(d)->index, 1);
    for (auto *l : {a, b, c, d})
        engine.deallocateItemLayer(l);
}

TEST_F(LayerEngineTest, PositionsAreClampedAgainstTheRightAndBottomOnly)
{
    auto *a = engine.allocateItemLayer(&screen, item(0, Size(200, 10), 3, Point(700, 60)), nullptr);
    // Both coordinates are pulled back until the layer fits: 720 - 200 = 520 and 64 - 10 = 54.
    EXPECT_EQ(layerRegister(0, Mcu::kLayerPosition), 54u << 16 | 520u);
    auto *b = engine.allocateItemLayer(&screen, item(1, Size(20, 10), 3, Point(-15, -3)), nullptr);
    // Negative coordinates pass through unclamped. The inner cast cuts -3 to 0xFFFD, and the outer
    // one makes the shift unsigned so that it does not run into a sign bit.
    EXPECT_EQ(layerRegister(1, Mcu::kLayerPosition), std::uint32_t(std::uint16_t(-3)) << 16 | std::uint16_t(-15));
    EXPECT_EQ(layerRegister(1, Mcu::kLayerControl) & 3u, 2u) << "per-pixel alpha";
    engine.deallocateItemLayer(a);
    engine.deallocateItemLayer(b);
}

TEST_F(LayerEngineTest, ADisabledSpriteHidesItsMembersAndMovingItMovesThem)
{
    SpriteLayerProperties sp;
    sp.enabled = 1;
    sp.position = Point(10, 5);
    auto *sprite = engine.allocateSpriteLayer(&screen, sp);
    ASSERT_NE(sprite, nullptr);
    auto *a = engine.allocateItemLayer(&screen, item(0, Size(8, 8), 3, Point(1, 2)), sprite);
    auto *b = engine.allocateItemLayer(&screen, item(1, Size(8, 8), 3, Point(3, 4)), sprite);
    // Members are placed relative to the sprite: (10, 5) + (1, 2) gives x 11 and y 7.
    EXPECT_EQ(layerRegister(0, Mcu::kLayerPosition), 7u << 16 | 11u);
    EXPECT_EQ(layerRegister(1, Mcu::kLayerPosition), 9u << 16 | 13u);
    sp.enabled = 0;
    // One update of the sprite must reprogram every member, although no member is updated itself.
    engine.updateSpriteLayer(sprite, sp);
    EXPECT_FALSE(layerRegister(0, Mcu::kLayerControl) & Mcu::kControlEnable);
    EXPECT_FALSE(layerRegister(1, Mcu::kLayerControl) & Mcu::kControlEnable);
    EXPECT_TRUE(DisplayLayerEngine::itemLayer(a)->enabled()) << "members keep their own flag";
    sp.enabled = 1;
    sp.position = Point(20, 0);
    engine.updateSpriteLayer(sprite, sp);
    EXPECT_TRUE(layerRegister(0, Mcu::kLayerControl) & Mcu::kControlEnable);
    // The new origin (20, 0) plus the member's own (1, 2). The member's stored position is not
    // changed by the move.
    EXPECT_EQ(layerRegister(0, Mcu::kLayerPosition), 2u << 16 | 21u);
    // A deallocated sprite leaves no member pointing at it.
    engine.deallocateSpriteLayer(sprite);
    EXPECT_EQ(DisplayLayerEngine::itemLayer(a)->sprite, nullptr);
    EXPECT_EQ(DisplayLayerEngine::itemLayer(b)->sprite, nullptr);
    // The registry of members is shared by all sprites, so an entry left here would count against
    // later ones.
    EXPECT_EQ(_observers.count, 0);
    // Without a sprite the member falls back to its own position (1, 2), and the register follows
    // at once.
    EXPECT_EQ(layerRegister(0, Mcu::kLayerPosition), 2u << 16 | 1u);
    engine.deallocateItemLayer(a);
    engine.deallocateItemLayer(b);
}

TEST_F(LayerEngineTest, ANinthSpriteMemberStaysOutside)
{
    auto *sprite = engine.allocateSpriteLayer(&screen, SpriteLayerProperties());
    std::vector<LayerEngine::ItemLayer *> layers;
    for (int i = 0; i < 8; ++i)
        layers.push_back(engine.allocateItemLayer(&screen, item(i, Size(4, 4)), sprite));
    // All eight layers joined the sprite, which shows that the sprite itself uses none of the
    // eight indices.
    EXPECT_EQ(_observers.count, 8);
    // A ninth member: the observers are full (the layer count too, so use a
    // fresh sprite after freeing one layer).
    engine.deallocateItemLayer(layers[7]);
    auto *other = engine.allocateSpriteLayer(&screen, SpriteLayerProperties());
    // The handle is an opaque interface type. The cast reaches the class behind it, so that a
    // member can be registered directly.
    DisplaySprite *s = reinterpret_cast<DisplaySprite *>(other);
    auto *outside = engine.allocateItemLayer(&screen, item(7, Size(4, 4)), nullptr);
    // Freeing layers[7] took its entry out of the registry. The new member belongs to another
    // sprite but fills the same registry, which is full again at 8.
    s->registerObserver(DisplayLayerEngine::itemLayer(outside)); // 7 members + this = 8: fits
    auto *ninth = engine.allocateItemLayer(&screen, item(7, Size(4, 4)), nullptr);
    EXPECT_EQ(ninth, nullptr) << "eight hardware layers";
    // The old handle in this place was deallocated above. Replacing it lets the last loop free the
    // new layer and not the old one twice.
    layers[7] = outside;
    EXPECT_EQ(_observers.count, 8);
    engine.deallocateSpriteLayer(other);
    engine.deallocateSpriteLayer(sprite);
    for (auto *l : layers)
        engine.deallocateItemLayer(l);
}

TEST_F(LayerEngineTest, ColorDepthPicksFormatStrideAndGpuFormat)
{
    struct Case {
        std::uint8_t depth;
        PixelFormat format;
        std::uint32_t stride;
        std::uint8_t hardware;
        std::uint8_t vexa;
    };
    // Strides are for 10 pixels: 20 bytes at 16 bits and 40 at 32 bits. Depths 0 and 1 share
    // RGB565, and 5 is treated like 3.
    const Case cases[] = {
        {0, PixelFormat_RGB565, 20, Mcu::kFormatRgb565, VEXA_BGR565},
        {1, PixelFormat_RGB565, 20, Mcu::kFormatRgb565, VEXA_BGR565},
        {2, PixelFormat_ARGB4444, 20, Mcu::kFormatArgb4444, VEXA_BGRA4444},
        {3, PixelFormat_ARGB32, 40, Mcu::kFormatArgb8888, VEXA_BGRA8888},
        {5, PixelFormat_ARGB32, 40, Mcu::kFormatArgb8888, VEXA_BGRA8888},
    };
    for (const Case &c : cases) {
        auto *handle = engine.allocateItemLayer(&screen, item(2, Size(10, 6), c.depth), nullptr);
        DisplayItemLayer *l = DisplayLayerEngine::itemLayer(handle);
        EXPECT_EQ(l->format(), c.format);
        EXPECT_EQ(l->stride(), c.stride);
        // Drawing, the GPU descriptors and the scan-out all address the same memory. A stride that
        // differs in one of them would skew the picture.
        EXPECT_EQ(l->device.bytesPerLine, std::int32_t(c.stride));
        EXPECT_EQ(l->device.drawingEngine, &vexaEngine);
        EXPECT_EQ(l->buffers[0].descriptor.format, c.vexa);
        EXPECT_EQ(l->buffers[1].descriptor.stride, std::int32_t(c.stride));
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(l->buffers[0].aligned) % 32, 0u);
        EXPECT_EQ(layerRegister(2, Mcu::kLayerStride), c.stride);
        // The format is a 4-bit field from bit 24 up.
        EXPECT_EQ((layerRegister(2, Mcu::kLayerControl) >> 24) & 15, c.hardware);
        // Freed in every round, so that z = 2 gets index 2 again and the register checks keep
        // looking at the right layer.
        engine.deallocateItemLayer(handle);
    }
}

using LayerEngineDeathTest = LayerEngineTest;

// The fixture alias ends in DeathTest, and GoogleTest runs such suites before the others.
TEST_F(LayerEngineDeathTest, AnAlpha8ImageLayerStopsWith100051)
{
    std::uint8_t pixels[16] = {};
    Oru::Private::Texture texture{};
    texture.data = pixels;
    texture.format = PixelFormat_Alpha8;
    texture.width = texture.height = 4;
    texture.bytesPerLine = 4;
    Oru::Private::RasterBuffer raster{0xFFFFFFFFu, 4, 4, 1, &texture};
    ImageLayerProperties p;
    p.rasterBuffer = &raster;
    // The pattern contains the reported line, so moving that check within its source changes the
    // text expected here.
    EXPECT_DEATH(engine.allocateImageLayer(&screen, p, nullptr), "100051, line: 63, params: 5,");
}

TEST_F(LayerEngineTest, AnImageLayerScansTheImageItself)
{
    // Only the five red bits are set, which scans out as a red of 255.
    std::vector<std::uint16_t> pixels(16 * 8, 0xF800);
    Oru::Private::Texture texture{};
    texture.data = reinterpret_cast<const std::uint8_t *>(pixels.data());
    texture.format = PixelFormat_RGB565;
    texture.width = 16;
    texture.height = 8;
    texture.bytesPerLine = 32;
    Oru::Private::RasterBuffer raster{0xFFFFFFFFu, 16, 8, 1, &texture};
    ImageLayerProperties p;
    p.z = 4;
    p.enabled = 1;
    p.rasterBuffer = &raster;
    auto *image = engine.allocateImageLayer(&screen, p, nullptr);
    ASSERT_NE(image, nullptr);
    // The register points at the image memory itself and no copy is made. The pixels must
    // therefore stay alive as long as the layer can be scanned.
    EXPECT_EQ(layerRegister(4, Mcu::kLayerAddress), reinterpret_cast<std::uintptr_t>(pixels.data()));
    // Size and stride come from the image, as the properties only carry the raster buffer: 16
    // pixels of 2 bytes make the 32 bytes per row.
    EXPECT_EQ(layerRegister(4, Mcu::kLayerSize), 8u << 16 | 16u);
    EXPECT_EQ(layerRegister(4, Mcu::kLayerStride), 32u);
    BoardTest::runOnBoard([&] {
        DisplayLayerEngine::armPendingLayers();
        BoardTest::waitVerticalBlanks(1);
    });
    EXPECT_EQ(McuSim::lastFrame()[0], 255);
    engine.deallocateImageLayer(image);
}

// Draws a colour straight into a layer's back buffer and puts it on the
// hardware, as beginFrame, drawing and endFrame would.
void drawFrame(DisplayItemLayer *layer, std::uint32_t argb)
{
    // data() gives the back buffer as read-only memory, and the cast allows drawing without a
    // device.
    auto *pixels = const_cast<std::uint8_t *>(layer->data());
    // Writes 4 bytes per pixel and leaves no gap between rows, so the layer must be 32 bits deep
    // with a stride of exactly width times 4.
    for (int i = 0; i < layer->size().width * layer->size().height; ++i)
        std::memcpy(pixels + i * 4, &argb, 4);
    // Must come before the flip: the hardware gets the buffer just drawn, while backBuffer still
    // selects it. Afterwards the other buffer is the one to draw into.
    layer->driverBufferUpdate();
    layer->backBuffer ^= 1;
}

TEST_F(LayerEngineTest, ChangesReachTheFrameOnlyAfterArmingAndAVerticalBlank)
{
    auto *handle = engine.allocateItemLayer(&screen, item(0, Size(4, 4)), nullptr);
    DisplayItemLayer *layer = DisplayLayerEngine::itemLayer(handle);
    BoardTest::runOnBoard([&] {
        drawFrame(layer, 0xFF00FF00);
        DisplayLayerEngine::armPendingLayers();
        BoardTest::waitVerticalBlanks(1);
        // Byte 1 is the green of the top left pixel.
        EXPECT_EQ(McuSim::lastFrame()[1], 255);
        // Only the position changes. The drawn pixels have to move along without being drawn
        // again.
        engine.updateItemLayer(handle, item(0, Size(4, 4), 3, Point(100, 0)));
        BoardTest::waitVerticalBlanks(2);
        EXPECT_EQ(McuSim::lastFrame()[1], 255) << "not armed yet";
        DisplayLayerEngine::armPendingLayers();
        EXPECT_EQ(McuSim::lastFrame()[1], 255) << "armed, before the blank";
        // Arming only marks the change for loading, and the blank is what makes it visible.
        BoardTest::waitVerticalBlanks(1);
        EXPECT_EQ(McuSim::lastFrame()[1], 0);
        // Pixel 100 of the first row starts at byte 300, and its green is byte 301.
        EXPECT_EQ(McuSim::lastFrame()[100 * 3 + 1], 255);
    });
    engine.deallocateItemLayer(handle);
}

TEST_F(LayerEngineTest, ADeallocatedLayerLeavesTheFrameAfterOneBlankAndItsBuffersAreFreedOnlyThen)
{
    auto *handle = engine.allocateItemLayer(&screen, item(0, Size(4, 4)), nullptr);
    DisplayItemLayer *layer = DisplayLayerEngine::itemLayer(handle);
    BoardTest::runOnBoard([&] {
        drawFrame(layer, 0xFFFF0000);
        DisplayLayerEngine::armPendingLayers();
        BoardTest::waitVerticalBlanks(1);
        EXPECT_EQ(McuSim::lastFrame()[0], 255);
        // Measured with both buffers allocated, as the mark for the two comparisons below.
        const unsigned inUse = nonCacheableAllocator.heap().bytesInUse();
        // From here on the layer pointer must not be used. The switch-off needs no separate
        // arming, since the next blank already removes the layer.
        engine.deallocateItemLayer(handle);
        // Still scanned until the switch-off is latched: under ASan a read
        // of freed buffers at the next blank would stop the test.
        EXPECT_EQ(DisplayLayerEngine::retiredBufferCount(), 2u);
        // A retired buffer still counts as heap memory in use.
        EXPECT_EQ(nonCacheableAllocator.heap().bytesInUse(), inUse);
        BoardTest::waitVerticalBlanks(1);
        EXPECT_EQ(McuSim::lastFrame()[0], 0) << "gone one blank after the switch-off";
        // The blank alone frees nothing. Memory returns to the heap with this call, once the
        // hardware has stopped reading it.
        DisplayLayerEngine::releaseRetiredBuffers();
        EXPECT_EQ(DisplayLayerEngine::retiredBufferCount(), 0u);
        EXPECT_LT(nonCacheableAllocator.heap().bytesInUse(), inUse);
    });
}

TEST_F(LayerEngineTest, AGrowingUpdateNeverProgramsAScanPastTheBuffers)
{
    // At depth 1 a buffer needs 8 x 2 bytes for each of 4 rows, 64 bytes in all. The update below
    // needs 64 bytes for each of 8 rows, 512 in all.
    auto *handle = engine.allocateItemLayer(&screen, item(0, Size(8, 4), 1), nullptr);
    DisplayItemLayer *layer = DisplayLayerEngine::itemLayer(handle);
    BoardTest::runOnBoard([&] {
        DisplayLayerEngine::armPendingLayers();
        BoardTest::waitVerticalBlanks(1);
        // Deeper and larger: 16-bit 8 x 4 becomes 32-bit 16 x 8.
        engine.updateItemLayer(handle, item(0, Size(16, 8), 3));
        // Size, stride and address have to change together. The new size with the old address
        // would make the scan run past the small buffers.
        const std::uint32_t size = std::uint32_t(layerRegister(0, Mcu::kLayerSize));
        const std::uint32_t stride = std::uint32_t(layerRegister(0, Mcu::kLayerStride));
        EXPECT_EQ(size, 8u << 16 | 16u);
        EXPECT_EQ(stride, 64u);
        EXPECT_EQ(layerRegister(0, Mcu::kLayerAddress), reinterpret_cast<std::uintptr_t>(layer->data()));
        EXPECT_EQ(layer->device.format, PixelFormat_ARGB32);
        EXPECT_EQ(layer->buffers[0].descriptor.height, 8);
        DisplayLayerEngine::armPendingLayers();
        BoardTest::waitVerticalBlanks(2); // ASan: the blank scans 8 rows of 64 bytes
        DisplayLayerEngine::releaseRetiredBuffers();
        EXPECT_EQ(DisplayLayerEngine::retiredBufferCount(), 0u);
    });
    engine.deallocateItemLayer(handle);
}

TEST_F(LayerEngineTest, PanelAccessDrivesTheExpanderAndTheDsiHost)
{
    pullPowerPin(true);
    pullResetPin(true);
    // Power and reset are separate bits of one expander port: 0x400 for power and 0x4 for reset.
    // Releasing reset below must leave the power bit alone.
    EXPECT_EQ(Mcu::expander_pins(), 0x404u);
    pullResetPin(false);
    EXPECT_EQ(Mcu::expander_pins(), 0x400u);
    const std::uint8_t command[] = {0x11};
    // One byte to send and nothing to receive, which is why the second buffer is null with length
    // 0.
    Mcu::DsiTransfer t{0, 0x05, command, 1, nullptr, 0};
    EXPECT_EQ(rm68191Resource.dsiDevice->transfer(&t), 0);
    McuSim::failDsiTransfer(-3);
    // The driver's failure code has to come back unchanged, not as a general error value.
    EXPECT_EQ(dsiTransfer(&t), -3);
    // The failed transfer is recorded too, so two entries are expected.
    ASSERT_EQ(McuSim::dsiTransfers().size(), 2u);
    EXPECT_EQ(McuSim::dsiTransfers()[0].tx, std::vector<std::uint8_t>{0x11});
}

} // namespace
