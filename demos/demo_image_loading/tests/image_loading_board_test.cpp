// The image loading image's start on a panel build of the same root inside
// the test program (the HDMI image has no touch), in a child process: three
// presses of "Load new!" within 900 ms ask for names of three digits 0 to 2,
// and only the image of the last press is completed. An observer task of
// higher priority than the GUI task samples the tree on virtual time.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "demos/demo_image_loading/image_loading.h"
#include "platform/board/board_boot.h"
#include "platform/board/board_image.h"
#include "platform/board/board_variant.h"
#include "runtime/core/stringiterator.h"
#include "runtime/images/imageprovider.h"
#include "standins/mcu/mcu_touch.h"
#include "standins/rtos/sim.h"
#include "standins/rtos/task.h"
#include "tests/support/forked_run.h"

namespace {

image_loading *rootObject = nullptr;

constexpr int kPresses = 3;
constexpr std::uint64_t kFirstPressMs = 1500;
constexpr std::uint64_t kPressSpacingMs = 300;

struct Shared {
    int finished;
    int startComplete;
    char names[kPresses][16];
    // After the first press's image would have been finished (1.5 s + 0.9 s).
    int completeAt2500;
    int completeAtEnd;
    int widthAtEnd;
};
Shared *shared = nullptr;

std::string text(const Oru::Private::String &s)
{
    std::string out;
    for (Oru::Private::StringIterator it(s); it.hasNext();)
        out += static_cast<char>(it.next());
    return out;
}

bool shownComplete()
{
    const Oru::SharedImage image = rootObject->image.source.value();
    return !image.isNull() && image.imageData()->pixelsComplete();
}

void delayUntilMs(std::uint64_t ms)
{
    vTaskDelay(pdMS_TO_TICKS(ms) - xTaskGetTickCount());
}

void observerTask(void *)
{
    delayUntilMs(1000);
    shared->startComplete = shownComplete();
    int x = rootObject->button.width.value() / 2, y = rootObject->button.height.value() / 2;
    for (Oru::Private::Items::ItemBase *i = &rootObject->button; i; i = i->parentItem()) {
        x += i->x.value();
        y += i->y.value();
    }
    std::vector<McuSim::TouchEvent> touch;
    for (int i = 0; i < kPresses; ++i) {
        const std::uint64_t at = kFirstPressMs + i * kPressSpacingMs;
        touch.push_back({at, true, x, y});
        touch.push_back({at + 60, false, x, y});
    }
    McuSim::setTouchScript(touch);
    for (int i = 0; i < kPresses; ++i) {
        delayUntilMs(kFirstPressMs + i * kPressSpacingMs + 150);
        std::snprintf(shared->names[i], sizeof shared->names[i], "%s", text(rootObject->imageName.value()).c_str());
    }
    delayUntilMs(2500);
    shared->completeAt2500 = shownComplete();
    delayUntilMs(3300);
    shared->completeAtEnd = shownComplete();
    shared->widthAtEnd = rootObject->image.source.value().imageData()->buffer.width;
}

void childRun()
{
    Oru::Platform::selectBoardVariant(Oru::Platform::rm68191Board);
    Oru::Platform::bootBoard();
    if (xTaskCreate(observerTask, "observer", 2048, nullptr, 5, nullptr) != pdPASS)
        std::_Exit(3);
    RtosSim::setRunLimitMs(3400);
    Oru::Platform::createGuiTask();
    Oru::Platform::startScheduler();
    shared->finished = 1;
}

TEST(ImageLoadingBoard, ThreePressesWithin900MsCompleteOnlyTheLastImage)
{
    const Shared r = Quiver::Testing::runInChild<Shared>([](Shared &s) {
        shared = &s;
        childRun();
    });
    ASSERT_EQ(r.finished, 1);

    // "image222" is finished by 1 s.
    EXPECT_TRUE(r.startComplete);
    for (const auto &name : r.names) {
        ASSERT_EQ(std::strlen(name), 8u) << name;
        EXPECT_EQ(std::string(name, 5), "image");
        for (int i = 5; i < 8; ++i)
            EXPECT_TRUE(name[i] >= '0' && name[i] <= '2') << name;
    }
    // Each press restarts the write: at 2.5 s the first press's image would
    // have been done, but the last press's image is still being written.
    EXPECT_FALSE(r.completeAt2500);
    EXPECT_TRUE(r.completeAtEnd);
    EXPECT_EQ(r.widthAtEnd, 120);
}

} // namespace

Oru::Private::Items::ItemBase *Oru::Platform::imageRootItem()
{
    static image_loading root;
    rootObject = &root;
    return &root;
}
