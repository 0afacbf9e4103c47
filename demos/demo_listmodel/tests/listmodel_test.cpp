// The list model demo on a 720 x 1280 test screen in virtual time: the rows'
// texts, colours and buttons as the timer counts down, and taps on the
// buttons (the handlers change the model; a Remove removes its own row).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "demos/demo_listmodel/listmodel.h"
#include "demos/runtime-additions/fontenginestatic.h"
#include "runtime/core/application.h"
#include "runtime/core/behaviorlight.h"
#include "runtime/core/changeevent.h"
#include "runtime/core/stringiterator.h"
#include "runtime/items/handletouchevent.h"
#include "runtime/items/layoutitem.h"
#include "runtime/render/runtimewiring.h"
#include "runtime/text/fontresolver.h"
#include "tests/runtime/raster/cpuenginetestsupport.h"
#include "tests/runtime/support/testplatform.h"

namespace {

using Oru::PlatformInterface::TouchPoint;
using Oru::Private::Items::ItemBase;
using Oru::Testing::TestPlatform;

// Walks the string with the runtime's UTF-8 iterator and narrows each value to one char, so the
// result compares directly with plain literals.
std::string text(const Oru::Private::String &s)
{
    std::string out;
    for (Oru::Private::StringIteratorUtf8 i(s); i.hasNext();)
        out.push_back(static_cast<char>(i.next()));
    return out;
}

// What one row shows; an empty pause text when its button is hidden.
struct Shown {
    std::string text;
    std::uint32_t color;
    std::string pause;

    // Memberwise, so one comparison checks a row's text, colour and button together.
    bool operator==(const Shown &) const = default;
};

// Used by gtest to print a row when a comparison fails. The colour is in hex like the constants
// below; std::dec follows because std::hex would otherwise stay set on the stream.
std::ostream &operator<<(std::ostream &os, const Shown &s)
{
    return os << "{\"" << s.text << "\", " << std::hex << s.color << std::dec << ", \"" << s.pause << "\"}";
}

// Opaque colours, alpha in the top byte. The tests expect grey for an expired alarm, green for a
// running one and red for a paused one.
constexpr std::uint32_t Gray = 0xFF808080, Green = 0xFF008000, Red = 0xFFFF0000;

// Builds the demo afresh for each test on a simulated screen; the tests then move virtual time
// with runTo() and read what the delegates show.
class ListModelDemo : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The test platform is a single shared instance, so it is reset before this test's
        // settings go in.
        TestPlatform::instance().reset();
        TestPlatform::configuration().textCacheEnabled = 0;
        // The screen is sized before the component exists, and the device below has the same size
        // and pixel format.
        TestPlatform::instance().screens()[0].size = Oru::PlatformInterface::Size(720, 1280);
        TestPlatform::instance().screens()[0].pixelFormat = Oru::PixelFormat_ARGB32;
        device = std::make_unique<Oru::Testing::CpuDevice>(Oru::PixelFormat_ARGB32, 720, 1280);
        TestPlatform::instance().setFrameDevice(&device->device());
        Oru::Private::installRuntime(Oru::Private::constructStaticTextBuild());
        app = std::make_unique<Oru::Application>();
        root = std::make_unique<listmodel>();
        app->setRootItem(root.get());
        // One update at time 0, so that the test bodies find the layout and the first rows in
        // place.
        Oru::PlatformInterface::updateEngine(0);
    }
    void TearDown() override
    {
        // The application was given a plain pointer to the root, which the fixture owns. Both go
        // before the runtime they were built on is uninstalled.
        root.reset();
        app.reset();
        Oru::Private::allBehaviorDisabled = true;
        Oru::Private::uninstallRuntime();
    }

    // The board's loop: the engine runs whenever it asked to be.
    void runTo(std::uint64_t ms) { TestPlatform::instance().runUntil(ms); }

    // Reads the list's live delegates from the top down, not the model, so a stale delegate would
    // show up here.
    std::vector<Shown> rows()
    {
        std::vector<Shown> out;
        auto &view = root->listview;
        for (int k = 0; k < view.delegateCount(); ++k) {
            listmodel::item__2 *d = view.delegateForWindowRow(k);
            // A hidden button counts as empty whatever its text is, so an expected "" checks that
            // the button is hidden.
            out.push_back({text(d->text__.text.value()), d->text__.color.value().value,
                           d->button.visible.value() ? text(d->button.text.value()) : ""});
        }
        return out;
    }

    // A tap in the middle of the item, 80 ms long, from the current time.
    void tap(ItemBase &item)
    {
        // Starts at the item's own centre and adds the offset of the item and of each ancestor,
        // which gives the position on the screen that a touch point needs.
        int sx = item.width.value() / 2, sy = item.height.value() / 2;
        for (ItemBase *i = &item; i; i = i->parentItem()) {
            sx += i->x.value();
            sy += i->y.value();
        }
        std::uint64_t now = TestPlatform::instance().currentTimestamp();
        // The press and the release are each followed by 80 ms of engine time. A tap begun at 500
        // ms presses at 500, releases at 580 and returns at 660.
        for (const std::uint8_t state : {TouchPoint::Pressed, TouchPoint::Released}) {
            TouchPoint point;
            point.id = 1;
            point.x = sx;
            point.y = sy;
            point.state = state;
            // As the board's touch queue: delivered within an engine update.
            Oru::PlatformInterface::handleTouchEvent(nullptr, now, &point, 1);
            Oru::PlatformInterface::updateEngine(now);
            now += 80;
            runTo(now);
        }
    }

    // k must be below delegateCount(). Fetch the row again after a removal, as the delegate behind
    // an earlier reference may be gone.
    listmodel::item__2 &row(int k) { return *root->listview.delegateForWindowRow(k); }

    // The platform is handed the address of this device's frame device, so the fixture keeps it
    // until after TearDown.
    std::unique_ptr<Oru::Testing::CpuDevice> device;
    std::unique_ptr<Oru::Application> app;
    std::unique_ptr<listmodel> root;
};

TEST_F(ListModelDemo, TheLayoutFillsTheScreenAboveTheCreateNewBar)
{
    EXPECT_EQ(root->width.value(), 720);
    EXPECT_EQ(root->height.value(), 1280);
    // The bar's height is read from the button, so the checks below hold for whatever height it
    // has.
    const int barHeight = root->createNewButton.height.value();
    EXPECT_GT(barHeight, 0);
    EXPECT_EQ(root->controls.y.value(), 1280 - barHeight);
    EXPECT_EQ(root->listview.height.value(), 1280 - barHeight);
    EXPECT_EQ(root->createNewButton.x.value() + root->createNewButton.width.value(), 720);
    ASSERT_EQ(root->listview.delegateCount(), 3);
    for (int k = 0; k < 3; ++k) {
        // Rows are 60 px high without gaps: their tops are at 0, 60 and 120.
        EXPECT_EQ(row(k).y.value(), 60 * k);
        EXPECT_EQ(row(k).width.value(), 720);
        EXPECT_EQ(row(k).index.value(), k);
        EXPECT_EQ(row(k).row.x.value() + row(k).row.width.value(), 720) << "buttons right-aligned";
    }
}

TEST_F(ListModelDemo, TheTimerCountsRunningAndExpiredAlarmsDown)
{
    EXPECT_EQ(rows(),
              (std::vector<Shown>{
                  {"5 seconds ago", Gray, ""}, {"in 11 seconds", Red, "Unpause"}, {"in 23 seconds", Green, "Pause"}}));
    // One tick: the expired alarm ages from 5 to 6, the running one drops from 23 to 22, and the
    // paused one stays at 11.
    runTo(1000);
    EXPECT_EQ(rows(),
              (std::vector<Shown>{
                  {"6 seconds ago", Gray, ""}, {"in 11 seconds", Red, "Unpause"}, {"in 22 seconds", Green, "Pause"}}));
    // The third alarm reaches 0 at 23 s, then counts on as expired.
    runTo(23000);
    // At exactly 0 the row is still green and reads "in", but its button is already hidden. Grey
    // and "ago" come one tick later.
    EXPECT_EQ(rows().at(2), (Shown{"in 0 seconds", Green, ""}));
    runTo(24000);
    EXPECT_EQ(rows().at(2), (Shown{"1 seconds ago", Gray, ""}));
    // 5 seconds at the start plus 24 ticks.
    EXPECT_EQ(rows().at(0), (Shown{"29 seconds ago", Gray, ""}));
    EXPECT_EQ(rows().at(1), (Shown{"in 11 seconds", Red, "Unpause"})) << "a paused alarm stays";
}

TEST_F(ListModelDemo, CreateUnpauseAndRemoveChangeTheRows)
{
    // Two taps of 160 ms from here end at 820 ms, before the tick at 1000, so the counts below are
    // still the untouched ones.
    runTo(500);
    tap(root->createNewButton);
    EXPECT_EQ(root->alarmModel.count(), 4);
    ASSERT_EQ(root->listview.delegateCount(), 4);
    EXPECT_EQ(rows().at(3), (Shown{"in 15 seconds", Green, "Pause"}));
    EXPECT_EQ(row(3).y.value(), 180);

    tap(row(1).button);
    // Unpause changes the colour and the button at once, but the count stays at 11 until the tick.
    EXPECT_EQ(rows().at(1), (Shown{"in 11 seconds", Green, "Pause"}));
    runTo(1000);
    EXPECT_EQ(rows().at(1), (Shown{"in 10 seconds", Green, "Pause"})) << "counts from the next tick";

    // Remove on the first row: its own delegate goes while its handler runs.
    tap(row(0).button_2);
    // The former rows 1, 2 and 3 move up by one. The created alarm shows 14 because it has had one
    // tick since it was added at 15.
    EXPECT_EQ(rows(), (std::vector<Shown>{{"in 10 seconds", Green, "Pause"},
                                          {"in 22 seconds", Green, "Pause"},
                                          {"in 14 seconds", Green, "Pause"}}));
    // The new first row had index 1, so this checks that the remaining delegates are renumbered.
    EXPECT_EQ(row(0).index.value(), 0);
}

TEST_F(ListModelDemo, RemovingEveryRowThenCreatingShowsOneRow)
{
    // Always taps row 0, since each removal moves the next row up into its place.
    for (int left = 3; left > 0; --left) {
        ASSERT_EQ(root->listview.delegateCount(), left);
        tap(row(0).button_2);
    }
    EXPECT_EQ(root->listview.delegateCount(), 0);
    EXPECT_EQ(root->alarmModel.count(), 0);
    tap(root->createNewButton);
    // Four taps of 160 ms end before the first tick at 1000 ms, so the new alarm still shows its
    // full 15 seconds.
    EXPECT_EQ(rows(), (std::vector<Shown>{{"in 15 seconds", Green, "Pause"}}));
}

} // namespace
