/*
 * Starts one demo run in a child process and turns the records it leaves in shared memory into a
 * RunResult. runDemo stores the request and the mapping in file-level pointers before childRun,
 * because the tasks and the frame hook read them from there rather than from arguments. childRun
 * brings up the platform, creates the GUI and watcher tasks and starts the scheduler;
 * imageRootItem builds the item tree and publishes it in rootObject for the watcher. The parent
 * uses the records once the child has exited with status 0 and set finished.
 */
#include "font_bindings_run.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/board/board_image.h"
#include "runtime/images/assetsegment.h"
#include "runtime/platforminterface/platformcontext.h"
#include "runtime/platforminterface/runtimeallocation.h"
#include "standins/mcu/mcu_board.h"
#include "standins/mcu/runner.h"
#include "standins/mcu/sim.h"
#include "standins/rtos/sim.h"
#include "standins/rtos/task.h"
#include "tests/support/forked_run.h"

// The test program's asset segments (from the image compiler).
extern const std::uint8_t *const oxrAssetDataSegments[];

namespace FontDemoTest {

namespace {

// Shared needs a size fixed at compile time, so recording has bounds: watcherTask stops storing
// after 16 snapshots and keepFrame after 12 frames.
constexpr int MaxSnapshots = 16;
constexpr int MaxFrames = 12;
// Three bytes per pixel: 540 x 960 x 3 = 1,555,200 bytes a frame.
constexpr std::size_t FrameBytes = std::size_t(Width) * Height * 3;
constexpr std::size_t UartBytes = 4096;

// What a child run hands back (plain data in a shared mapping).
struct Shared {
    // Set as the child's last step, so an early exit with status 0 is still told apart from a
    // complete run.
    int finished;
    int snapshotCount;
    Snapshot snapshots[MaxSnapshots];
    int frameCount;
    std::uint64_t blanks[MaxFrames];
    std::uint8_t frames[MaxFrames][FrameBytes];
    char uart[UartBytes];
};

const RunRequest *request = nullptr;
Shared *shared = nullptr;

// Null until imageRootItem has run; the watcher takes no snapshot before that, and fillText uses
// it as the end of its walk up the parents.
font_bindings *rootObject = nullptr;

void fillText(TextState &state, Oru::Private::Items::Text &text)
{
    // Cleared first, so a text whose font points to no configuration reports zeros and an empty
    // family.
    state = TextState{};
    if (Oru::Private::FontConfig *config = text.font.value().config()) {
        state.pixelSize = config->pixelSize.value();
        state.weight = config->weight.value();
        state.quality = config->quality.value();
        state.italic = config->italic.value();
        const Oru::Private::String &family = config->family.value();
        // The precision limits the read to the string's own length, so the bytes need no
        // terminator; the result is cut to 31 characters plus the terminating zero.
        if (const char *bytes = family.maybeUtf8())
            std::snprintf(state.family, sizeof state.family, "%.*s", int(family.lengthField()), bytes);
    }
    int x = 0, y = 0;
    // Positions are relative to the parent, so the offsets up to but excluding the root are added.
    // A text at y 10 in a column at y -40 ends up at -30.
    for (Oru::Private::Items::ItemBase *item = &text; item && item != rootObject; item = item->parentItem()) {
        x += item->x.value();
        y += item->y.value();
    }
    state.x = x;
    state.y = y;
    state.width = text.width.value();
    state.height = text.height.value();
}

void takeSnapshot(Snapshot &s, std::uint64_t ms)
{
    font_bindings &root = *rootObject;
    s.ms = ms;
    for (int i = 0; i < TextCount; ++i)
        fillText(s.texts[i], *textItem(root, i));
    s.sliderValue = root.pixelSizeSlider.value.value();
    s.italicChecked = root.italicSwitch.checked.value();
    s.lightChecked = root.lightSwitch.checked.value();
    s.qualityChecked = root.qualitySwitch.checked.value();
    s.text3SharesLightFont = root.text__3.font.value() == root.lightText.font.value();
    s.contentX = root.flickable.contentX.value();
    s.contentY = root.flickable.contentY.value();
    s.columnWidth = root.appLayout.width.value();
    s.columnHeight = root.appLayout.height.value();
}

// Wakes at each requested time (above the GUI task's priority, so it reads
// the tree while the GUI task waits) and records the state.
void watcherTask(void *)
{
    for (std::uint64_t ms : request->snapshotMs) {
        // The delay is worked out afresh from the current time, so time spent on one snapshot does
        // not push the later ones back. After the one at 400 ms, the next at 1500 ms waits about
        // 1100 ticks of 1 ms; a time already past is recorded at once.
        const std::uint64_t now = RtosSim::nowUs() / 1000;
        if (ms > now)
            vTaskDelay(static_cast<TickType_t>(ms - now));
        if (shared->snapshotCount < MaxSnapshots && rootObject)
            takeSnapshot(shared->snapshots[shared->snapshotCount++], ms);
    }
}

void keepFrame(std::uint64_t blank, const std::uint8_t *rgb, int width, int height)
{
    // The size check also protects the copy below, which reads FrameBytes whatever width and
    // height say.
    if (width != Width || height != Height || shared->frameCount >= MaxFrames)
        return;
    if (std::find(request->frameBlanks.begin(), request->frameBlanks.end(), blank) == request->frameBlanks.end())
        return;
    // Frames are stored in order of arrival, not in the order of frameBlanks, so the blank number
    // is kept with each for lookup.
    shared->blanks[shared->frameCount] = blank;
    std::memcpy(shared->frames[shared->frameCount], rgb, FrameBytes);
    ++shared->frameCount;
}

// main's steps with the test's watcher beside the GUI task.
void childRun()
{
    using namespace Oru::Platform;
    PlatformContext *platform = getPlatformInstance();
    platform->initializeHardware();
    platform->initializePlatform();
    for (unsigned i = 0; i < imageParts.allocationCount(); ++i)
        Oru::PlatformInterface::initializeRuntimeAllocation(*imageParts.runtimeAllocations[i]);
    Oru::Private::placeAssetSegments(oxrAssetDataSegments);
    // Script and hook are in place before the scheduler starts, so that neither early touches nor
    // early frames are missed.
    McuSim::setTouchScript(request->touch);
    McuSim::setFrameHook(keepFrame);
    if (xTaskCreate(Oru_Thread, "Oru_Thread", 0x8000, nullptr, 4, nullptr) != pdPASS ||
        xTaskCreate(watcherTask, "watcher", 2048, nullptr, 5, nullptr) != pdPASS)
        std::_Exit(3);
    // SysTick counts from the reload value down to 0, hence the minus 1: a 200 MHz clock gives
    // 199,999 for a 1 ms tick.
    Mcu::systick_config(Mcu::system_core_clock() / 1000 - 1);
    Mcu::basepri_set(0x20);
    // The steps after vTaskStartScheduler depend on the scheduler returning, so the limit has to
    // be set before it starts.
    RtosSim::setRunLimitMs(request->runMs);
    vTaskStartScheduler();
    // Output beyond 4095 characters is cut, and the terminator lets the parent read the buffer as
    // a C string.
    std::snprintf(shared->uart, UartBytes, "%s", McuSim::uartOutput().c_str());
    shared->finished = 1;
}

} // namespace

const char *textName(int index)
{
    // The order must follow TextIndex, since the index is used directly.
    static const char *const names[TextCount] = {"text_", "text__2", "lightText", "text__3", "qualityText"};
    return index >= 0 && index < TextCount ? names[index] : "?";
}

Oru::Private::Items::Text *textItem(font_bindings &root, int index)
{
    // Any index outside the named cases yields qualityText, so the result is never null and
    // takeSnapshot can dereference it.
    switch (index) {
    case HelloWorld:
        return &root.text_;
    case FromKe:
        return &root.text__2;
    case LightText:
        return &root.lightText;
    case FromKe3:
        return &root.text__3;
    default:
        return &root.qualityText;
    }
}

// Returns null for a blank that was not kept. The pointer refers into frames, so it lasts no
// longer than that vector's contents.
const Frame *RunResult::frame(std::uint64_t blank) const
{
    for (const Frame &f : frames)
        if (f.blank == blank)
            return &f;
    return nullptr;
}

std::uint64_t blankAt(std::uint64_t ms)
{
    // At 60 blanks a second the number is ms x 3 / 50, and adding 49 rounds it up: 400 ms gives
    // 1249 / 50 = 24, 401 ms gives 1252 / 50 = 25.
    return (ms * 3 + 49) / 50;
}

std::vector<McuSim::TouchEvent> readTouchScript(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    std::vector<McuSim::TouchEvent> events;
    std::string message;
    // EXPECT rather than ASSERT, because GoogleTest's fatal checks cannot be used in a function
    // that returns a value.
    EXPECT_TRUE(in) << "cannot read " << path;
    EXPECT_TRUE(McuSim::Runner::parseTouchScript(text.str(), events, message)) << path << ": " << message;
    return events;
}

RunResult runDemo(const RunRequest &req)
{
    RunResult result;
    // The frames make Shared too large to copy out whole: the parent takes
    // what it needs from the shared memory.
    const std::string error = Quiver::Testing::runInChildAndInspect<Shared>(
        [&](Shared &s) {
            request = &req;
            shared = &s;
            childRun();
        },
        [&](const Shared &s, int status) {
            if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !s.finished) {
                result.error = "the run failed (status " + std::to_string(status) + ")";
                return;
            }
            result.ok = true;
            result.snapshots.assign(s.snapshots, s.snapshots + s.snapshotCount);
            for (int i = 0; i < s.frameCount; ++i)
                result.frames.push_back(
                    {s.blanks[i], std::vector<std::uint8_t>(s.frames[i], s.frames[i] + FrameBytes)});
            result.uart = s.uart;
        });
    // An error reported by the helper itself replaces whatever text the inspecting callback
    // stored.
    if (!error.empty())
        result.error = error;
    return result;
}

} // namespace FontDemoTest

// The image's root object, as the image's generated root source makes it; the
// explicit-sizes variant fixes every configuration at 24 px instead of
// binding it to the slider.
Oru::Private::Items::ItemBase *Oru::Platform::imageRootItem()
{
    static font_bindings root;
    FontDemoTest::rootObject = &root;
    // Without a request the tree keeps the demo's own bindings, so this function also works when
    // no run has been set up.
    if (FontDemoTest::request && FontDemoTest::request->variant == FontDemoTest::Variant::ExplicitSizes) {
        root.font.pixelSize.setValue(24);
        root.font_2.pixelSize.setValue(24);
        root.font_3.pixelSize.setValue(24);
        root.qualityText.font.setValue(Oru::Private::FontPointer::fromConfig(&root.font_4));
        root.font_4.pixelSize.setValue(24);
        root.font_4.quality.setValue(8);
    }
    return &root;
}
