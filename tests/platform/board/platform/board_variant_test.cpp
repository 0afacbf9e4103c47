// The board builds on the simulated board: the HDMI modes' display path
// (video PLL, DSI, bridge, display controller), no touch and the main loop
// without polling; the RM68200 panel's screen and timing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "platform/board/board_variant.h"
#include "platform/board/display_bring_up.h"
#include "platform/board/display_layer_engine.h"
#include "platform/board/morvay_platform.h"
#include "runtime/platforminterface/pixelformat.h"
#include "standins/gpu/vexa.h"
#include "standins/mcu/mcu_touch.h"
#include "standins/mcu/sim.h"
#include "standins/rtos/semphr.h"
#include "standins/rtos/sim.h"
#include "standins/rtos/task.h"
#include "tests/platform/board/display/board_run.h"

namespace {

using namespace Oru;
using namespace Oru::Platform;
using namespace Oru::PlatformInterface;

// The cast is unchecked and holds only where getPlatformInstance returns a MorvayPlatform. The GPU
// tests' fixture defines the same function with another class, so the two cannot share one test
// program.
MorvayPlatform &platform()
{
    return *static_cast<MorvayPlatform *>(getPlatformInstance());
}

// Advances by one character after each hit, so overlapping occurrences count too: "aa" is found
// twice in "aaa".
int countOf(const std::string &text, const std::string &part)
{
    int n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// Matches any substring of any recorded event, so a short part such as "i2c" in an EXPECT_FALSE
// rules out a whole family of events.
bool hasEvent(const std::string &part)
{
    for (const std::string &e : McuSim::events())
        if (e.find(part) != std::string::npos)
            return true;
    return false;
}

class BoardVariantTest : public ::testing::Test
{
protected:
    // The simulators are reset first, then the variant is chosen, then the hardware starts. The
    // choice has to precede initializeHardware: the HDMI test expects the events of start alone to
    // be free of any touch bus. Whatever a test injects into the simulators has to follow this
    // call, or the resets come after it.
    void start(const BoardVariant &variant)
    {
        RtosSim::reset();
        McuSim::reset();
        Port::reset();
        selectBoardVariant(variant);
        platform().initializeHardware();
        platform().initializePlatform();
    }
    void TearDown() override
    {
        vexa_deinit();
        McuSim::reset();
        RtosSim::reset();
        // The selection is global and outlives the test, so it is put back for whichever test runs
        // next.
        selectBoardVariant(rm68191Board);
    }

    static ItemLayerProperties itemOfSize(Size size)
    {
        ItemLayerProperties p;
        p.enabled = 1;
        p.size = size;
        p.colorDepth = 32;
        return p;
    }

    // Brings the display up and checks the screen and the layer limits.
    static void expectScreenAndLayerLimits(int width, int height)
    {
        unsigned count = 0;
        Screen *screen = platform().availableScreens(count);
        // A failed ASSERT leaves only this helper; the calling test carries on with its own
        // checks.
        ASSERT_EQ(count, 1u);
        EXPECT_EQ(screen->size.width, width);
        EXPECT_EQ(screen->size.height, height);
        EXPECT_EQ(screen->pixelFormat, std::uint32_t(PixelFormat_RGB32));
        BoardTest::runOnBoard([&] {
            LayerEngine *engine = platform().layerEngine();
            LayerEngine::ItemLayer *full = engine->allocateItemLayer(
                screen, itemOfSize(Size(std::int16_t(width), std::int16_t(height))), nullptr);
            EXPECT_NE(full, nullptr);
            if (full)
                engine->deallocateItemLayer(full);
            // The full-size layer has been given back by now, so a refusal comes from the size and
            // not from a layer still held. Each request is one pixel too large in a single
            // direction, such as 1281x720 and then 1280x721, which tests the two limits
            // separately.
            EXPECT_EQ(engine->allocateItemLayer(screen, itemOfSize(Size(std::int16_t(width + 1), std::int16_t(height))),
                                                nullptr),
                      nullptr);
            EXPECT_EQ(engine->allocateItemLayer(screen, itemOfSize(Size(std::int16_t(width), std::int16_t(height + 1))),
                                                nullptr),
                      nullptr);
        });
        EXPECT_EQ(McuSim::displayWidth(), width);
        EXPECT_EQ(McuSim::displayHeight(), height);
    }
};

// Expected values for one mode. The cases fill it by position, so the order of the fields matters:
// for each direction sync width, front porch, back porch.
struct HdmiCase {
    const BoardVariant *variant;
    int width, height;
    std::uint32_t pllHz, pixelHz, bitClockHz;
    std::uint16_t hsync, hfp, hbp, vsync, vfp, vbp;
};

class HdmiModes : public BoardVariantTest, public ::testing::WithParamInterface<HdmiCase>
{
};

TEST_P(HdmiModes, TheDisplayPathFollowsTheModesTables)
{
    const HdmiCase &c = GetParam();
    start(*c.variant);
    // Boot clocks: the video PLL at 41 + 1/960000.
    EXPECT_TRUE(hasEvent("video pll 41 1 960000 0"));
    EXPECT_FALSE(hasEvent("i2c ")) << "no touch controller bus";
    expectScreenAndLayerLimits(c.width, c.height);

    // Read after expectScreenAndLayerLimits, because that call brings the display up and fills
    // these records.
    const McuSim::VideoRecord &r = McuSim::videoRecord();
    EXPECT_EQ(r.pllHz, c.pllHz);
    EXPECT_EQ(r.rootHz[Mcu::ClockRootDisplayPixel], c.pixelHz);
    EXPECT_EQ(Platform::Private::dsiClocks().dpiHz, c.pixelHz);
    // 24 bits per pixel over two lanes make 12 bits per lane and pixel: 27 MHz needs 324 MHz.
    EXPECT_EQ(r.requestedBitClockHz, 12 * c.pixelHz);
    EXPECT_EQ(r.bitClockHz, c.bitClockHz);
    EXPECT_EQ(r.lanes, 2u);
    EXPECT_EQ(r.pixelInterface.pixelPayload, c.width);
    EXPECT_EQ(r.pixelInterface.colorCodingBits, 24);
    EXPECT_EQ(r.pixelInterface.pixelPacketBits, 24);
    EXPECT_EQ(r.pixelInterface.videoMode, Mcu::DsiNonBurstSyncPulse);
    EXPECT_EQ(r.pixelInterface.polarityFlags, 0);
    // Lines count from 0, so 480 lines end at 479.
    EXPECT_EQ(r.pixelInterface.lastLine, c.height - 1);
    // The sync width converted from pixels to byte clocks: 62 * 40500000 / 27000000 = 93. The
    // product needs 64 bits, as 40 * 111375000 in the 1280x720 mode already exceeds 32.
    EXPECT_EQ(r.hsyncBytes, std::uint32_t(std::uint64_t(c.hsync) * (c.bitClockHz / 8) / c.pixelHz));
    EXPECT_TRUE(r.bridgeUp);
    EXPECT_EQ(r.bridgeFlags, 0u);
    EXPECT_EQ(r.bridgeLanes, 2u);
    const Mcu::BridgeMode &b = r.bridgeMode;
    EXPECT_EQ(b.width, c.width);
    EXPECT_EQ(b.height, c.height);
    EXPECT_EQ((std::vector<int>{b.hsync, b.hfp, b.hbp, b.vsync, b.vfp, b.vbp}),
              (std::vector<int>{c.hsync, c.hfp, c.hbp, c.vsync, c.vfp, c.vbp}));
    const Mcu::DisplayTiming &t = McuSim::displayTiming();
    EXPECT_EQ((std::vector<int>{t.width, t.height, t.hsync, t.hfp, t.hbp, t.vsync, t.vfp, t.vbp}),
              (std::vector<int>{c.width, c.height, c.hsync, c.hfp, c.hbp, c.vsync, c.vfp, c.vbp}));
    EXPECT_EQ(t.polarityFlags, 0xB);
    EXPECT_EQ(t.pixelClockHz, c.pixelHz);
    EXPECT_FALSE(hasEvent("led driver"));
    EXPECT_FALSE(hasEvent("panel "));
}

// The figures of a case depend on each other. The pixel clock is the PLL divided by a whole number
// (594 / 22 = 27 MHz, 594 / 8 = 74.25, 260 / 4 = 65), and the totals with blanking set the frame
// rate: 1650 x 750 at 74.25 MHz is 60 frames a second. Changing one number alone breaks that.
INSTANTIATE_TEST_SUITE_P(
    Modes, HdmiModes,
    ::testing::Values(HdmiCase{&hdmi720x480Board, 720, 480, 594000000, 27000000, 324000000, 62, 16, 60, 6, 9, 30},
                      HdmiCase{&hdmi1280x720Board, 1280, 720, 594000000, 74250000, 891000000, 40, 110, 220, 5, 5, 20},
                      HdmiCase{&hdmi1024x768Board, 1024, 768, 260000000, 65000000, 780000000, 136, 24, 160, 6, 3, 29}));

TEST_F(BoardVariantTest, HdmiHasNoTouchAndLogsItOnce)
{
    start(hdmi720x480Board);
    McuSim::setTouchScript({{10, true, 100, 100}, {60, false, 100, 100}});
    BoardTest::runOnBoard([] {
        platform().initializeDisplay(nullptr);
        platform().layerEngine();
        // Five rounds, each scheduling an update 20 ahead, span 100 and so pass both the scripted
        // press at 10 and the release at 60. The message must still appear once, not once per
        // round.
        for (int i = 0; i < 5; ++i) {
            platform().scheduleEngineUpdate(platform().currentTimestamp() + 20);
            platform().runLoopOnce();
        }
    });
    EXPECT_EQ(countOf(McuSim::uartOutput(), "Touch is not enabled for the selected display\r\n"), 1);
    EXPECT_FALSE(Port::touchAvailable());
    EXPECT_FALSE(Port::touchDataAvailable);
    EXPECT_FALSE(hasEvent("pulse"));
    EXPECT_FALSE(hasEvent("i2c"));
}

TEST_F(BoardVariantTest, HdmiLoopSleepsWithoutLimitUntilAnUpdateIsScheduled)
{
    start(hdmi720x480Board);
    std::uint64_t wokeAt = 0;
    // A far update: beyond 32 bits of milliseconds from now.
    platform().scheduleEngineUpdate(std::uint64_t(1) << 40);
    // The lambda given to runOnBoard captures nothing and reaches wokeAt through this static
    // pointer. It is assigned separately because a static's initialiser runs only the first time,
    // while wokeAt is a new local on each run.
    static std::uint64_t *woke = nullptr;
    woke = &wokeAt;
    TaskHandle_t waker = nullptr;
    // Schedules an update that is due at once, from another task, while the main loop sleeps. A
    // FreeRTOS task function must not return, hence the vTaskDelete at its end.
    xTaskCreate(
        [](void *) {
            vTaskDelay(3000);
            platform().scheduleEngineUpdate(platform().currentTimestamp());
            vTaskDelete(nullptr);
        },
        "waker", 1024, nullptr, 3, &waker);
    BoardTest::runOnBoard([] {
        platform().runLoopOnce();
        *woke = platform().currentTimestamp();
    });
    // Cut to 32 bits, the far update of 1 << 40 would be 0 and thus already due, and the loop
    // would return at once instead of at 3000.
    EXPECT_EQ(wokeAt, 3000u);
}

TEST_F(BoardVariantTest, ABridgeFailureIsFatalAtLine614)
{
    // The block runs in a child process, so the parent's board is never started here, though
    // TearDown still runs on it. The failure is set after start because start resets the
    // simulator. The pattern pins both the error code and the reported line, so moving the code
    // that raises the error means changing it here too.
    EXPECT_DEATH(
        {
            // The fatal error's text goes to the console (standard output).
            dup2(STDERR_FILENO, STDOUT_FILENO);
            start(hdmi1280x720Board);
            McuSim::failBridgeInit(5);
            Platform::Private::prepareDisplayController();
        },
        "100015, line: 614");
}

TEST_F(BoardVariantTest, Rm68200HasOne720x1280ScreenAndItsTiming)
{
    start(rm68200Board);
    expectScreenAndLayerLimits(720, 1280);
    const Mcu::DisplayTiming &t = McuSim::displayTiming();
    EXPECT_EQ((std::vector<int>{t.hsync, t.hfp, t.hbp, t.vsync, t.vfp, t.vbp}),
              (std::vector<int>{8, 32, 32, 2, 16, 14}));
    EXPECT_EQ(t.polarityFlags, 0xB);
    const McuSim::VideoRecord &r = McuSim::videoRecord();
    EXPECT_EQ(r.pixelInterface.pixelPayload, 720);
    EXPECT_EQ(r.pixelInterface.lastLine, 1279);
    // Integer division: 528 MHz / 9 is expected as 58666666 Hz, with the fraction dropped.
    EXPECT_EQ(r.rootHz[Mcu::ClockRootDisplayPixel], 528000000u / 9);
    EXPECT_TRUE(hasEvent("panel rm68200 up 720x1280 h 8 32 32 v 2 16 14"));
    EXPECT_TRUE(hasEvent("led driver"));
    // The reverse of the HDMI modes, which need the bridge and must show neither panel nor LED
    // driver.
    EXPECT_FALSE(hasEvent("bridge"));
}

TEST_F(BoardVariantTest, Rm68191StaysTheDefault540x960Panel)
{
    start(rm68191Board);
    expectScreenAndLayerLimits(540, 960);
    // Divides evenly, to 35.2 MHz.
    EXPECT_EQ(McuSim::videoRecord().rootHz[Mcu::ClockRootDisplayPixel], 528000000u / 15);
    EXPECT_TRUE(hasEvent("panel rm68191 up 540x960 h 2 32 30 v 2 16 14"));
}

} // namespace
