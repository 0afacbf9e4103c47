// The board's platform context on the simulated board: bring-up and the
// touch controller, the main loop's touch polling and timing, rand, the
// frame protocol and cache maintenance.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "platform/board/display_layer_engine.h"
#include "platform/board/morvay_platform.h"
#include "platform/board/vexa_engine.h"
#include "runtime/core/eventqueue.h"
#include "runtime/items/handletouchevent.h"
#include "standins/gpu/vexa.h"
#include "standins/mcu/mcu_board.h"
#include "standins/mcu/mcu_display.h"
#include "standins/mcu/mcu_touch.h"
#include "standins/mcu/sim.h"
#include "standins/rtos/sim.h"
#include "standins/rtos/task.h"
#include "tests/platform/board/display/board_run.h"

// The runtime's touch entry, recorded here instead of delivered to items.
namespace {
// The tests drive the one platform instance against simulated RTOS and MCU layers and check what
// comes out: recorded touch points, UART text, cache traces, composed frames and the simulated
// clock. The fixture resets the simulators and then initialises the platform before each test,
// while the display is brought up only inside a board run by the tests that need it. Touch data
// goes from a script through the platform's loop into the queue that touchEventQueue points to,
// and processing that queue ends in the replaced touch entry, which appends to one shared list.
// Times are simulated, so they are compared exactly.
struct Delivered {
    std::uint64_t time;
    int x, y;
    int state;
};
std::vector<Delivered> delivered;
} // namespace

namespace Oru::PlatformInterface {
// Appends one entry per point, not per call, so the list's size counts points. The screen is
// ignored, which lets the tests run without one.
void handleTouchEvent(Screen *, std::uint64_t timestamp, const TouchPoint *points, unsigned count)
{
    for (unsigned i = 0; i < count; ++i)
        delivered.push_back({timestamp, points[i].x, points[i].y, points[i].state});
}
} // namespace Oru::PlatformInterface

namespace {

using namespace Oru;
using namespace Oru::Platform;
using namespace Oru::PlatformInterface;

// The cast is unchecked: the instance linked into this test must really be a MorvayPlatform. Each
// call gives the same object, so its state carries over from test to test unless it is reset.
MorvayPlatform &platform()
{
    return *static_cast<MorvayPlatform *>(getPlatformInstance());
}

class BoardPlatform : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The simulators and the port are reset before the platform is initialised, because
        // initialisation works on their state. The touch list is a global and would otherwise
        // still hold the previous test's points.
        RtosSim::reset();
        McuSim::reset();
        Port::reset();
        delivered.clear();
        platform().initializeHardware();
        platform().initializePlatform();
    }
    void TearDown() override
    {
        // The GPU driver is shut down while the simulators still hold the state of this run, and
        // only then are they reset.
        vexa_deinit();
        McuSim::reset();
        RtosSim::reset();
    }

    // Delivers what the loop posted, as an engine update would.
    static void drainTouchQueue(SinglePointTouchEventQueue &queue) { queue.process(); }
};

TEST_F(BoardPlatform, TouchStartUpWritesTheConfigurationBackWithItsChecksum)
{
    BoardTest::runOnBoard([] { platform().initializeDisplay(nullptr); });
    EXPECT_TRUE(Port::touchAvailable());
    const std::vector<std::uint8_t> &c = McuSim::touchConfigurationWritten();
    // 186 bytes are indices 0 to 185. The checksum loop below stops at 184, so the last byte stays
    // outside the sum.
    ASSERT_EQ(c.size(), 186u);
    EXPECT_EQ(c[5], 1);
    EXPECT_EQ(c[6] & 3, 0);
    EXPECT_EQ(c[185], 1);
    unsigned sum = 0;
    for (int i = 0; i <= 184; ++i)
        sum += c[i];
    // The sum includes the checksum byte itself, so a right one brings the total to a multiple of
    // 256. If the other bytes added up to 0x1234, it would have to be 0xCC, since 0x34 + 0xCC =
    // 0x100.
    EXPECT_EQ(sum % 256, 0u);
    EXPECT_TRUE(Mcu::gpio_read(1, 26)) << "backlight on";
    EXPECT_EQ(McuSim::uartOutput(), "");
}

TEST_F(BoardPlatform, ATouchControllerThatIsNotA911LogsAndTheDisplayStillComesUp)
{
    for (McuSim::TouchFault fault :
         {McuSim::TouchFault::WrongId, McuSim::TouchFault::BadChecksum, McuSim::TouchFault::NoAnswer}) {
        // Each fault needs a fresh board, and the fixture prepares only one per test, so its steps
        // are repeated here. The fault is set after the reset and before the display start-up,
        // which is when the controller is probed.
        RtosSim::reset();
        McuSim::reset();
        Port::reset();
        platform().initializeHardware();
        platform().initializePlatform();
        McuSim::setTouchFault(fault);
        BoardTest::runOnBoard([] {
            platform().initializeDisplay(nullptr);
            EXPECT_NE(platform().layerEngine(), nullptr);
            BoardTest::waitVerticalBlanks(2);
        });
        EXPECT_FALSE(Port::touchAvailable());
        // Comparing the whole output also shows that the message is printed once and that nothing
        // else is logged.
        EXPECT_EQ(McuSim::uartOutput(), "Touch IC (GT911) initialization failed\r\n");
        EXPECT_TRUE(McuSim::touchConfigurationWritten().empty());
        EXPECT_GE(Port::currentFrame.load(), 2);
        // Ends this pass's GPU driver before the next pass resets the simulators under it.
        vexa_deinit();
    }
}

// Runs the loop in the GUI task for `ms` with a touch script.
void runLoop(const std::vector<McuSim::TouchEvent> &script, std::uint64_t ms, SinglePointTouchEventQueue &queue)
{
    // Script times are absolute simulated milliseconds, whereas the run length counts from the end
    // of the display start-up.
    McuSim::setTouchScript(script);
    BoardTest::runOnBoard([&] {
        platform().initializeDisplay(nullptr);
        const std::uint64_t end = platform().currentTimestamp() + ms;
        // Without an application nothing else wakes the loop at the end.
        RtosSim::addTimedInterrupt(end * 1000, 40, [] { resume(0); });
        // All ones means that no update is due, so the loop sleeps between touches instead of
        // spinning.
        platform().scheduleEngineUpdate(~std::uint64_t(0));
        while (platform().currentTimestamp() < end) {
            platform().runLoopOnce();
            queue.process();
        }
    });
}

TEST_F(BoardPlatform, TouchPressMoveAndReleaseBecomeOnePointEach)
{
    SinglePointTouchEventQueue queue;
    touchEventQueue = &queue;
    // Four script entries give three points. The one at 260 repeats position 10, 20 and is
    // dropped, and the release at 400 carries 0, 0 but is reported at 30, 40, the last position
    // read.
    runLoop({{200, true, 10, 20}, {260, true, 10, 20}, {320, true, 30, 40}, {400, false, 0, 0}}, 600, queue);
    // The queue lives on this test's stack. The global pointer is cleared before the first ASSERT,
    // because a failing ASSERT returns at once and would leave it dangling.
    touchEventQueue = nullptr;
    ASSERT_EQ(delivered.size(), 3u);
    EXPECT_EQ(delivered[0].state, TouchPoint::Pressed);
    EXPECT_EQ(delivered[0].time, 200u);
    EXPECT_EQ(delivered[1].state, TouchPoint::Moved);
    EXPECT_EQ(delivered[1].x, 30);
    EXPECT_EQ(delivered[2].state, TouchPoint::Released);
    EXPECT_EQ(delivered[2].x, 30) << "at the last position";
    EXPECT_EQ(delivered[2].y, 40);
}

TEST_F(BoardPlatform, WhilePressedThePollIsThrottledTo20MsAndAReleaseInBetweenArrives)
{
    SinglePointTouchEventQueue queue;
    touchEventQueue = &queue;
    // A move 5 ms after the press, a release 5 ms after that.
    runLoop({{200, true, 10, 20}, {205, true, 50, 60}, {210, false, 0, 0}}, 400, queue);
    touchEventQueue = nullptr;
    // The press is read at 200, so the next read waits until 220. By then the script has been
    // through the move at 205 and the release at 210, so 50, 60 is never seen and only the release
    // comes through.
    ASSERT_EQ(delivered.size(), 2u);
    EXPECT_EQ(delivered[0].state, TouchPoint::Pressed);
    EXPECT_EQ(delivered[1].state, TouchPoint::Released) << "the release is not lost";
    EXPECT_EQ(delivered[1].time, 220u) << "read once the 20 ms have passed";
}

TEST_F(BoardPlatform, AFailedReadWhilePressedGivesARelease)
{
    SinglePointTouchEventQueue queue;
    touchEventQueue = &queue;
    McuSim::setTouchScript({{300, true, 15, 25}});
    BoardTest::runOnBoard([&] {
        // Wakes the sleeping loop at 250 ms so that the first loop can end. The second phase needs
        // its own interrupt at 400 ms for the same reason.
        RtosSim::addTimedInterrupt(250 * 1000, 40, [] { resume(0); });
        platform().initializeDisplay(nullptr);
        McuSim::setTouchScript({{200, true, 10, 20}});
        platform().scheduleEngineUpdate(~std::uint64_t(0));
        while (platform().currentTimestamp() < 250) {
            platform().runLoopOnce();
            queue.process();
        }
        // Armed only after the press has been delivered, so the one failing read falls into the
        // pressed state. The script never lifts the finger, so the release can come only from that
        // failure.
        McuSim::failTouchReads(1);
        RtosSim::addTimedInterrupt(400 * 1000, 40, [] { resume(0); });
        while (platform().currentTimestamp() < 400) {
            platform().runLoopOnce();
            queue.process();
        }
    });
    touchEventQueue = nullptr;
    ASSERT_EQ(delivered.size(), 2u);
    EXPECT_EQ(delivered[1].state, TouchPoint::Released);
    // A failed read brings no coordinates, so the release repeats those of the press.
    EXPECT_EQ(delivered[1].x, 10);
}

TEST_F(BoardPlatform, FifteenReportedPointsAreReadAsTen)
{
    SinglePointTouchEventQueue queue;
    touchEventQueue = &queue;
    McuSim::setTouchFault(McuSim::TouchFault::ReportFifteen);
    runLoop({{200, true, 10, 20}}, 300, queue);
    touchEventQueue = nullptr;
    ASSERT_FALSE(McuSim::touchRecordReads().empty());
    // 80 bytes for ten points are 8 bytes each. Reading all fifteen would have asked for 120.
    EXPECT_EQ(McuSim::touchRecordReads()[0], 80u);
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0].x, 10);
}

TEST_F(BoardPlatform, ScheduledUpdatesWakeTheLoopAtOnceOrNotAtAll)
{
    BoardTest::runOnBoard([] {
        platform().scheduleEngineUpdate(0); // in the past
        const std::uint64_t before = platform().currentTimestamp();
        platform().runLoopOnce();
        EXPECT_EQ(platform().currentTimestamp(), before) << "no wait";
        // All ones: the loop sleeps until an interrupt gives the semaphore.
        platform().scheduleEngineUpdate(~std::uint64_t(0));
        RtosSim::addTimedInterrupt(RtosSim::nowUs() + 500000, 40, [] { resume(0); });
        platform().runLoopOnce(); // the update due from before
        platform().runLoopOnce();
        // Both turns are needed: the first handles the update still due and does not wait, the
        // second sleeps until the interrupt 500000 us later, which is 500 ms.
        EXPECT_EQ(platform().currentTimestamp(), before + 500);
    });
}

TEST_F(BoardPlatform, AnImmediateRequestSurvivesTheGuiTasksLaterWrite)
{
    BoardTest::runOnBoard([] {
        platform().scheduleEngineUpdate(~std::uint64_t(0));
        // Uses up whatever was due, so the test starts with nothing pending.
        platform().update();
        // Another task asks for an update now; then, inside updateEngine, the
        // GUI task schedules its next timer far ahead.
        platform().scheduleEngineUpdate(0);
        platform().scheduleEngineUpdate(platform().currentTimestamp() + 10000);
        // The runtime's own slot answers the time the next update is due.
        Oru::Platform::PlatformContext &context = platform();
        // The later write must not replace the earlier request. The request for 0 is consumed by
        // this call, and the time 10000 ms ahead is kept and returned as the next one due.
        EXPECT_EQ(context.update(), platform().currentTimestamp() + 10000) << "the request ran the engine now";
        platform().scheduleEngineUpdate(0);
        platform().scheduleEngineUpdate(platform().currentTimestamp() + 10000);
        const std::uint64_t before = platform().currentTimestamp();
        platform().runLoopOnce();
        EXPECT_EQ(platform().currentTimestamp(), before) << "woken at once";
    });
}

TEST_F(BoardPlatform, TimestampsKeepGrowingAcrossTheTickWrap)
{
    // The fixture has already initialised the platform near time zero. The clock has to be moved
    // before initialisation, so everything is reset and started again.
    RtosSim::reset();
    McuSim::reset();
    Port::reset();
    RtosSim::setClockUs((std::uint64_t(1) << 32) * 1000 - 100000); // 100 ms before the wrap
    platform().initializePlatform();
    std::vector<std::uint64_t> wakes;
    BoardTest::runOnBoard([&] {
        // The run starts at wrap - 100 ms, so the six deadlines are wrap - 50, the wrap itself,
        // then + 50, + 100, + 150 and + 200. A timestamp cut to 32 bits would break the 50 ms
        // steps at the wrap.
        std::uint64_t next = platform().currentTimestamp() + 50;
        for (int i = 0; i < 6; ++i) {
            platform().scheduleEngineUpdate(next);
            const std::uint64_t due = platform().update();
            if (platform().currentTimestamp() < due)
                platform().runLoopOnce(); // waits until due
            wakes.push_back(platform().currentTimestamp());
            next += 50;
        }
    });
    ASSERT_EQ(wakes.size(), 6u);
    for (std::size_t i = 1; i < wakes.size(); ++i)
        EXPECT_EQ(wakes[i] - wakes[i - 1], 50u) << i;
    EXPECT_GT(wakes.back(), std::uint64_t(1) << 32);
}

TEST_F(BoardPlatform, RandIsParkMillerWith48271)
{
    double value = 0;
    for (int i = 0; i < 10000; ++i)
        value = platform().rand();
    // 399268537 is the 10000th value of this generator from seed 1. Each step multiplies by 48271
    // modulo 2147483647, so the first result is 48271 / 2147483647.
    EXPECT_EQ(value, 399268537 / 2147483647.0);
    std::minstd_rand reference(1);
    // Puts the generator back to its start, in step with the reference seeded with 1. Both sides
    // do the same division, so exact equality holds.
    Port::reset();
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(platform().rand(), reference() / 2147483647.0);
}

// A flush cleans and invalidates line by line; the trace shows each flush as
// one line (its first 32-byte line and the bytes of all its lines), and
// two flushes as two lines even when the second goes on where the first
// ended.
TEST_F(BoardPlatform, FlushCachesCleansEvery32ByteLineOfAnUnalignedSpan)
{
    alignas(64) static std::uint8_t block[256];
    // Collects the flush events recorded since the given index and cuts off whatever precedes
    // "dcache", so only the operation, address and size are compared.
    const auto flushLines = [](std::size_t from) {
        std::vector<std::string> lines;
        for (std::size_t i = from; i < McuSim::events().size(); ++i)
            if (McuSim::events()[i].find("clean-invalidate") != std::string::npos)
                lines.push_back(McuSim::events()[i].substr(McuSim::events()[i].find("dcache")));
        return lines;
    };
    std::size_t before = McuSim::events().size();
    std::uint64_t calls = McuSim::cleanInvalidateCalls();
    platform().flushCachesForAsyncRead(block + 30, 40); // bytes 30..69: lines 0, 32, 64
    EXPECT_EQ(McuSim::cleanInvalidateCalls() - calls, 3u);
    EXPECT_EQ(flushLines(before),
              std::vector<std::string>{"dcache clean-invalidate " + McuSim::traceAddress(block) + " 96 bytes"});

    before = McuSim::events().size();
    calls = McuSim::cleanInvalidateCalls();
    platform().flushCachesForAsyncRead(block + 64, 32);
    platform().flushCachesForAsyncRead(block + 96, 33); // lines 96 and 128
    // One line for the first span and two for the second: 33 bytes from 96 end at byte 128, which
    // is already in the next line.
    EXPECT_EQ(McuSim::cleanInvalidateCalls() - calls, 3u);
    EXPECT_EQ(flushLines(before),
              (std::vector<std::string>{"dcache clean-invalidate " + McuSim::traceAddress(block + 64) + " 32 bytes",
                                        "dcache clean-invalidate " + McuSim::traceAddress(block + 96) + " 64 bytes"}));

    const std::size_t after = McuSim::events().size();
    platform().flushCachesForAsyncRead(block, 0);
    EXPECT_EQ(McuSim::events().size(), after);
    // The base count is still the one taken before the last two flushes, so an unchanged 3 shows
    // that the empty span touched no line.
    EXPECT_EQ(McuSim::cleanInvalidateCalls() - calls, 3u);
}

TEST_F(BoardPlatform, FramesFlipAtTheirVerticalBlank)
{
    // Without a layer there is no device to draw on, and ending such a frame must be harmless,
    // even before the display is up.
    EXPECT_EQ(platform().beginFrame(nullptr, Rect(0, 0, 1, 1), -1), nullptr);
    platform().endFrame(nullptr);
    unsigned count = 0;
    EXPECT_EQ(platform().availableScreens(count)->size.width, 540);
    EXPECT_EQ(count, 1u);
    BoardTest::runOnBoard([&] {
        LayerEngine *engine = platform().layerEngine();
        ItemLayerProperties p;
        p.enabled = 1;
        p.size = Size(540, 960);
        p.colorDepth = 3;
        auto *layer = engine->allocateItemLayer(platform().availableScreens(count), p, nullptr);
        ASSERT_NE(layer, nullptr);
        // Starts just after a blank, so the frame counter read next has a whole period before it
        // moves on.
        BoardTest::waitVerticalBlanks(1);
        const int start = Port::currentFrame;
        // The rectangle's right and bottom edges are inclusive: 539, 959 covers the full 540 x 960
        // layer.
        DrawingDevice *device = platform().beginFrame(layer, Rect(0, 0, 539, 959), -1);
        ASSERT_NE(device, nullptr);
        device->drawingEngine->blendRect(device, Rect(0, 0, 539, 959), Rgba32(0xFFFF0000),
                                         DrawingEngine::BlendMode_SourceOver);
        platform().endFrame(layer);
        EXPECT_EQ(Port::currentFrame, start + 1) << "endFrame returns at its target blank";
        // The red frame is drawn but not yet presented, so the first byte of the composed frame is
        // still 0. It becomes 255 only after presentFrame and one more blank.
        EXPECT_EQ(McuSim::lastFrame()[0], 0);
        platform().presentFrame(nullptr, Rect());
        EXPECT_TRUE(Mcu::display_layer_shadow_load_pending(0));
        EXPECT_EQ(McuSim::lastFrame()[0], 0) << "not before the blank";
        BoardTest::waitVerticalBlanks(1);
        EXPECT_EQ(McuSim::lastFrame()[0], 255);
        // Nothing pending: presentFrame arms nothing.
        platform().presentFrame(nullptr, Rect());
        EXPECT_FALSE(Mcu::display_layer_shadow_load_pending(0));
        // A 2 s animation, a frame per blank: 120 blanks.
        const int animationStart = Port::currentFrame;
        const std::uint64_t t0 = platform().currentTimestamp();
        // The loop has no wait of its own; endFrame blocks until a blank and so sets the pace.
        // 2000 ms at 60 blanks a second are 120, give or take one at the edges.
        while (platform().currentTimestamp() < t0 + 2000) {
            DrawingDevice *d = platform().beginFrame(layer, Rect(0, 0, 9, 9), 1);
            d->drawingEngine->blendRect(d, Rect(0, 0, 9, 9), Rgba32(0xFF00FF00), DrawingEngine::BlendMode_SourceOver);
            platform().endFrame(layer);
            platform().presentFrame(nullptr, Rect());
        }
        EXPECT_NEAR(Port::currentFrame - animationStart, 120, 1);
        engine->deallocateItemLayer(layer);
        // The display changes buffers only at a blank, so one has to pass after the layer is given
        // up before the retired buffers are released.
        BoardTest::waitVerticalBlanks(1);
        Oru::Platform::Private::DisplayLayerEngine::releaseRetiredBuffers();
    });
}

} // namespace
