// The oscillator demo: pixelBlend on memory devices, the painting of arc
// and bob, and the tree on a 540 x 960 test screen in virtual time (the
// tick, autoReplay, the Replay button).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "demos/demo_oscillator/oscillator.h"
#include "demos/demo_oscillator/pixelblend.h"
#include "demos/runtime-additions/fontenginestatic.h"
#include "runtime/core/application.h"
#include "runtime/core/behaviorlight.h"
#include "runtime/core/changeevent.h"
#include "runtime/items/layoutitem.h"
#include "runtime/render/runtimewiring.h"
#include "runtime/text/fontresolver.h"
#include "tests/runtime/raster/cpuenginetestsupport.h"
#include "tests/runtime/support/memorydrawingdevice.h"
#include "tests/runtime/support/testplatform.h"

namespace {

using Oru::PlatformInterface::Rect;
using Oru::PlatformInterface::Rgba32;
using Oru::PlatformInterface::Size;
using Oru::PlatformInterface::Transform;
using Oru::Testing::MemoryDrawingDevice;
using Oru::Testing::TestPlatform;
namespace Items = Oru::Private::Items;

// Runs each format through one write inside the clip and four outside it, comparing raw bytes so
// that a stray write to a neighbouring byte shows up.
TEST(PixelBlend, WritesThePixelInTheDevicesFormatAndNothingElse)
{
    struct Case {
        const char *name;
        Oru::PixelFormat format;
        int bytes;
        // Only the first bytes entries are compared; the rest are padding for the narrower
        // formats.
        std::uint8_t expected[4]; // the pixel's bytes after the write over 0xAA
    };
    const Case cases[] = {
        // 0xFF8C22: red 31, green 35, blue 4 = 0xFC64.
        {"RGB565 little endian", Oru::PixelFormat_RGB565, 2, {0x64, 0xFC, 0xAA, 0xAA}},
        {"24 bits: blue, green, red", Oru::PixelFormat_RGB888, 3, {0x22, 0x8C, 0xFF, 0xAA}},
        {"32 bits keep the fourth byte", Oru::PixelFormat_ARGB32, 4, {0x22, 0x8C, 0xFF, 0xAA}},
    };
    // The alpha of 0x80 is deliberate input: the expected bytes are the full colour, so mixing
    // with the 0xAA background would fail the test.
    const Rgba32 colour(0x80FF8C22u);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MemoryDrawingDevice memory(c.format, 8, 4);
        std::memset(memory.buffer().data(), 0xAA, memory.buffer().size());
        const Rect clip(2, 1, 5, 2);
        Oscillator::pixelBlend(&memory.device(), clip, 5, 2, colour); // a corner: edges count
        const std::uint8_t *at = memory.device().bits + 2 * memory.device().bytesPerLine + 5 * c.bytes;
        for (int i = 0; i < c.bytes; ++i)
            EXPECT_EQ(at[i], c.expected[i]) << "byte " << i;
        // Outside the clip nothing changes.
        std::vector<std::uint8_t> before = memory.buffer();
        // One point just beyond each edge of the clip: left, right, above and below.
        for (const auto &[x, y] : {std::pair{1, 1}, std::pair{6, 1}, std::pair{3, 0}, std::pair{3, 3}})
            Oscillator::pixelBlend(&memory.device(), clip, x, y, colour);
        EXPECT_EQ(memory.buffer(), before);
    }
    // Formats below 16 bits are left alone: three bytes there would hit
    // neighbouring pixels and could run past the row.
    MemoryDrawingDevice eight(Oru::PixelFormat_RGB332, 4, 2);
    std::memset(eight.buffer().data(), 0xAA, eight.buffer().size());
    const std::vector<std::uint8_t> before = eight.buffer();
    // The bottom right pixel lies inside the clip, so only the format can stop this write.
    Oscillator::pixelBlend(&eight.device(), Rect(0, 0, 3, 1), 3, 1, colour);
    EXPECT_EQ(eight.buffer(), before);
}

// The painted pixels of one colour, as points.
std::vector<std::pair<int, int>> pixelsOf(MemoryDrawingDevice &memory, std::uint32_t rgb)
{
    std::vector<std::pair<int, int>> points;
    const auto &d = memory.device();
    for (int y = 0; y < d.size.height; ++y)
        for (int x = 0; x < d.size.width; ++x) {
            std::uint32_t v;
            // Reads four bytes per pixel, so the device must be a 32-bit one. On a little-endian
            // host the value is 0xXXRRGGBB; the top byte is masked off because pixelBlend does not
            // write it.
            std::memcpy(&v, d.bits + y * d.bytesPerLine + x * 4, 4);
            if ((v & 0xFFFFFFu) == rgb)
                points.emplace_back(x, y);
        }
    return points;
}

// With a 200 x 200 item at (50, 40) the pivot is (150, 140), the arc's radius 90 and the bob's
// centre 70 away. The arc and the bob use different blues, so each can be picked out by its exact
// colour.
TEST(OscillatorPaint, TheArcBelowThePivotAndTheBobAtTheAngle)
{
    OscillatorPaintedItem pendulum;
    EXPECT_EQ(pendulum.boundingRect(Size(200, 200)), Rect(0, 0, 199, 199));
    pendulum.angle.setValue(90);
    MemoryDrawingDevice memory(Oru::PixelFormat_RGB32, 300, 300);
    // The item at (50, 40) on the device.
    pendulum.paint(&memory.device(), Rect(0, 0, 299, 299), Transform::fromTranslation(50, 40), Size(200, 200), 1.f);
    const auto arc = pixelsOf(memory, 0x000009);
    ASSERT_GT(arc.size(), 100u);
    for (const auto &[x, y] : arc) {
        EXPECT_NEAR(std::hypot(x - 150, y - 140), 90, 1.5) << x << "," << y;
        // The sine of 30 degrees times 90 is 45, but at 150 degrees the rounded radian factor
        // gives slightly less, and truncation yields 184 instead of 185.
        EXPECT_GE(y, 140 + 44) << "from 30 to 150 degrees: below the pivot";
    }
    // The bob's centre: 70 below the pivot, each coordinate truncated.
    const double down = 90 * 0.0174533;
    // Uses the same rounded factor as paint, so truncation falls on the same pixel: the cosine at
    // 90 degrees comes out just below zero, which makes bobX 149.
    const int bobX = static_cast<int>(150 + 70 * std::cos(down));
    const int bobY = static_cast<int>(140 + 70 * std::sin(down));
    EXPECT_NEAR(bobX, 150, 1);
    EXPECT_NEAR(bobY, 210, 1);
    const auto bob = pixelsOf(memory, 0x0000FF);
    ASSERT_GT(bob.size(), 60u);
    for (const auto &[x, y] : bob)
        EXPECT_NEAR(std::hypot(x - bobX, y - bobY), 20, 1.5) << x << "," << y;

    // Nothing outside the clip.
    MemoryDrawingDevice clipped(Oru::PixelFormat_RGB32, 300, 300);
    // The clip ends at y 199, while the bob spans about 189 to 229, so the cut goes through its
    // outline. The final check that some blue remains keeps the loop from passing on an empty
    // list.
    pendulum.paint(&clipped.device(), Rect(0, 0, 299, 199), Transform::fromTranslation(50, 40), Size(200, 200), 1.f);
    for (const auto &[x, y] : pixelsOf(clipped, 0x0000FF))
        EXPECT_LE(y, 199);
    EXPECT_FALSE(pixelsOf(clipped, 0x0000FF).empty());
}

// Repeats change events and layouts until a whole pass reports nothing, because a layout can
// change properties and a property can make a layout dirty again. It does not return if changes
// keep causing each other.
void settle()
{
    bool again = true;
    while (again) {
        again = Oru::Private::ChangeEventBase::emitChangeEvents();
        // The call stands to the left of || so that it runs even when again is already true.
        again = Items::LayoutItem::processDirtyLayouts() || again;
        again = Oru::Private::ChangeEventBase::emitChangeEvents() || again;
    }
}

// Gives each test its own application and oscillator tree on a reset platform, with time moved
// only by runTo.
class OscillatorDemo : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TestPlatform::instance().reset();
        TestPlatform::configuration().textCacheEnabled = 0;
        TestPlatform::instance().screens()[0].size = Size(540, 960);
        TestPlatform::instance().screens()[0].pixelFormat = Oru::PixelFormat_ARGB32;
        // Size and format repeat those of the screen above, since this device receives its frames.
        device = std::make_unique<Oru::Testing::CpuDevice>(Oru::PixelFormat_ARGB32, 540, 960);
        TestPlatform::instance().setFrameDevice(&device->device());
        // The runtime is installed before the application and the tree are built, and the first
        // settle evaluates the bindings before a test reads any value.
        Oru::Private::installRuntime(Oru::Private::constructStaticTextBuild());
        app = std::make_unique<Oru::Application>();
        root = std::make_unique<oscillator>();
        app->setRootItem(root.get());
        settle();
    }
    void TearDown() override
    {
        // Pending changes are handled while the items still exist; then the tree, the application
        // and the runtime go in the reverse of their construction order.
        settle();
        root.reset();
        app.reset();
        Oru::Private::allBehaviorDisabled = true;
        Oru::Private::uninstallRuntime();
    }

    // The platform's loop reaching t in 50 ms steps from where it is.
    void runTo(std::uint64_t t)
    {
        // From 0, runTo(100) stops at 50 and 100; the minimum keeps the last step from
        // overshooting t. A t already reached does nothing, as time cannot go back.
        while (now < t) {
            now = std::min<std::uint64_t>(t, now + 50);
            TestPlatform::instance().setTimestamp(now);
            Oru::PlatformInterface::updateEngine(now);
            settle();
        }
    }

    std::unique_ptr<Oru::Testing::CpuDevice> device;
    std::unique_ptr<Oru::Application> app;
    std::unique_ptr<oscillator> root;
    std::uint64_t now = 0;
};

// One tick comes every 100 ms and takes 1 off the amplitude of 50. The angle is computed from the
// amplitude before that step, so the tick at 5000 ms still swings with 1 and the first certain
// rest is at 5100 ms.
TEST_F(OscillatorDemo, TheSwingDecaysToRestAfterFiftyTicks)
{
    EXPECT_EQ(root->app.x.value(), 170);
    EXPECT_EQ(root->app.y.value(), 380);
    EXPECT_EQ(root->replay.x.value(), 65);
    EXPECT_EQ(root->replay.y.value(), 60);
    runTo(100);
    EXPECT_EQ(root->delegate.angle.value(), 40); // 90 - 50 cos 0
    EXPECT_EQ(root->delegate.amplitude.value(), 49);
    for (std::uint64_t t = 200; t <= 7000; t += 100) {
        runTo(t);
        EXPECT_GE(root->delegate.amplitude.value(), 0) << t;
        if (t >= 5100) {
            EXPECT_EQ(root->delegate.angle.value(), 90) << t;
        }
    }
    EXPECT_EQ(root->delegate.amplitude.value(), 0);
    // 70 ticks in 7000 ms: time goes on counting after the swing has come to rest.
    EXPECT_DOUBLE_EQ(root->app.time.value(), 70.0);
}

TEST_F(OscillatorDemo, ADampingThatDoesNotDivideTheAmplitudeStopsAtRest)
{
    // Sixteen ticks bring 50 down to 2; the seventeenth, at 1700 ms, must stop at 0 instead of
    // reaching -1.
    root->app.damping.setValue(3);
    for (std::uint64_t t = 100; t <= 2000; t += 100) {
        runTo(t);
        EXPECT_GE(root->delegate.amplitude.value(), 0) << t;
    }
    EXPECT_EQ(root->delegate.amplitude.value(), 0); // 50, 47, ..., 2, then 0
}

// The cosine is multiplied by zero, leaving the 90 of the rest position, and damping must not push
// the amplitude below zero.
TEST_F(OscillatorDemo, AnAmplitudeOfZeroHangsStraightDownWhateverTheTime)
{
    root->delegate.amplitude.setValue(0);
    for (std::uint64_t t = 100; t <= 1500; t += 100) {
        runTo(t);
        EXPECT_EQ(root->delegate.angle.value(), 90) << t;
        EXPECT_EQ(root->delegate.amplitude.value(), 0);
    }
}

TEST_F(OscillatorDemo, TheTextShowsAngleAndDamping)
{
    // The first tick sets the angle to 40, so the text must have followed the change and not kept
    // its initial value.
    runTo(100);
    EXPECT_TRUE(root->text_.text.value() == Oru::Private::String("Angle: 40\ndamping: 1"));
}

TEST_F(OscillatorDemo, AutoReplayHidesReplayAndRestartsTheSwingEveryEightSeconds)
{
    EXPECT_TRUE(root->replay.visible.value());
    EXPECT_FALSE(root->timer.running.value());
    root->autoReplay.setValue(true);
    settle();
    EXPECT_FALSE(root->replay.visible.value());
    EXPECT_TRUE(root->timer.running.value());
    // The swing has been at rest since about 5 s, so a raised amplitude at 8000 can only come from
    // the timer. Restart and tick fall on the same moment: 49 if the restart runs first, 50 if the
    // tick does.
    runTo(7900);
    EXPECT_EQ(root->delegate.amplitude.value(), 0);
    runTo(8000);
    // The 8 s restart and the tick at 8 s: the amplitude is back near 50.
    EXPECT_GE(root->delegate.amplitude.value(), 49);
    runTo(15900);
    EXPECT_EQ(root->delegate.amplitude.value(), 0);
    runTo(16000);
    EXPECT_GE(root->delegate.amplitude.value(), 49);

    root->autoReplay.setValue(false);
    settle();
    EXPECT_TRUE(root->replay.visible.value());
    EXPECT_FALSE(root->timer.running.value());
}

TEST_F(OscillatorDemo, ClickingReplayRestartsTheSwing)
{
    runTo(6000);
    ASSERT_EQ(root->delegate.amplitude.value(), 0);
    EXPECT_EQ(root->rectangle_2.color.value().value, 0xFFB8B3B2u);
    // The signal is emitted directly, without a touch, and the amplitude is back before any
    // settle. The colour below depends on pressed and does need one.
    root->replay.clicked();
    EXPECT_EQ(root->delegate.amplitude.value(), 50);
    root->replay.pressed.setValue(true);
    settle();
    EXPECT_EQ(root->rectangle_2.color.value().value, 0xFFA39D9Cu);
}

} // namespace
