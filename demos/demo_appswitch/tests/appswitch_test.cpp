// The app switch image's start on the simulated board inside the test
// program (each run in a child process, one application per process as on
// the board): the choice by boot word, the radio buttons and the Reset
// button on a panel build of the same root (the HDMI image has no touch),
// and application #2's run into the reset.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "demos/demo_appswitch/app_select.h"
#include "demos/demo_appswitch/appswitch.h"
#include "demos/demo_appswitch/devcontrol.h"
#include "platform/board/board_boot.h"
#include "platform/board/board_image.h"
#include "platform/board/board_variant.h"
#include "standins/mcu/mcu_touch.h"
#include "standins/mcu/sim.h"
#include "standins/rtos/sim.h"
#include "standins/rtos/task.h"
#include "tests/support/forked_run.h"

namespace {

appswitch *rootObject = nullptr;

enum class Tap { None, Reset, App2ThenReset, App2ThenApp1ThenReset };

struct Request {
    const Oru::Platform::BoardVariant *board;
    std::uint32_t bootWord;
    Tap tap;
    std::uint64_t runMs;
};

struct Shared {
    int finished;
    std::uint32_t bootWord;
    int nextApp;
    int app1Checked, app2Checked;
    unsigned resets;
    int ledWrites;
    std::uint64_t ledWriteUs[32];
    char uart[4096];
};

const Request *request = nullptr;
Shared *shared = nullptr;

// The centre of an item in screen coordinates.
void centreOf(Oru::Private::Items::ItemBase &item, int &x, int &y)
{
    x = item.width.value() / 2;
    y = item.height.value() / 2;
    for (Oru::Private::Items::ItemBase *i = &item; i; i = i->parentItem()) {
        x += i->x.value();
        y += i->y.value();
    }
}

// Once the tree is up, taps the buttons the request names, 300 ms apart.
void tapperTask(void *)
{
    vTaskDelay(1000);
    if (!rootObject)
        return;
    std::vector<Oru::Private::Items::ItemBase *> targets;
    switch (request->tap) {
    case Tap::None:
        return;
    case Tap::Reset:
        targets = {&rootObject->resetButton};
        break;
    case Tap::App2ThenReset:
        targets = {&rootObject->app2Button, &rootObject->resetButton};
        break;
    case Tap::App2ThenApp1ThenReset:
        targets = {&rootObject->app2Button, &rootObject->app1Button, &rootObject->resetButton};
        break;
    }
    std::vector<McuSim::TouchEvent> touch;
    std::uint64_t at = RtosSim::nowUs() / 1000 + 100;
    for (Oru::Private::Items::ItemBase *target : targets) {
        int x = 0, y = 0;
        centreOf(*target, x, y);
        touch.push_back({at, true, x, y});
        touch.push_back({at + 100, false, x, y});
        at += 300;
    }
    McuSim::setTouchScript(touch);
}

void childRun()
{
    Oru::Platform::selectBoardVariant(*request->board);
    McuSim::setBootWord(request->bootWord);
    Oru::Platform::bootBoard();
    if (xTaskCreate(tapperTask, "tapper", 2048, nullptr, 5, nullptr) != pdPASS)
        std::_Exit(3);
    RtosSim::setRunLimitMs(request->runMs);
    AppSwitch::startSelectedApplication();
    shared->bootWord = McuSim::bootWord();
    shared->nextApp = Oru::Singleton<DevControl>::instance().nextApp.value();
    shared->app1Checked = rootObject && rootObject->app1Button.checked.value();
    shared->app2Checked = rootObject && rootObject->app2Button.checked.value();
    shared->resets = McuSim::videoRecord().resets;
    // LED level changes: "<ms>.<us> ms gpio1 3 <level>".
    for (const std::string &e : McuSim::events()) {
        unsigned long long ms = 0, us = 0;
        int level = 0, used = 0;
        if (std::sscanf(e.c_str(), "%llu.%llu ms gpio1 3 %d%n", &ms, &us, &level, &used) == 3 &&
            std::size_t(used) == e.size() && shared->ledWrites < 32)
            shared->ledWriteUs[shared->ledWrites++] = ms * 1000 + us;
    }
    std::snprintf(shared->uart, sizeof shared->uart, "%s", McuSim::uartOutput().c_str());
    shared->finished = 1;
}

Shared run(const Request &req)
{
    const Shared result = Quiver::Testing::runInChild<Shared>([&](Shared &s) {
        request = &req;
        shared = &s;
        childRun();
    });
    EXPECT_EQ(result.finished, 1);
    return result;
}

bool contains(const std::string &text, const std::string &part)
{
    return text.find(part) != std::string::npos;
}

const std::string kApp1Lines = "Application #1...ORU Application Switch\r\n";
const std::string kApp2Lines = "Application #2...blinking LED\r\n";

TEST(AppSwitch, BootWordsOtherThanTwoStartApplicationOne)
{
    for (std::uint32_t word : {0u, 1u, 3u, 0xDEADBEEFu, McuSim::kPowerOnBootWord}) {
        const Shared r = run({&Oru::Platform::rm68191Board, word, Tap::None, 300});
        const std::string boot = "\r\nBootloader...\tbooting into application #" +
                                 std::to_string(static_cast<int>(word)) + "\r\n";
        EXPECT_TRUE(contains(r.uart, boot + kApp1Lines)) << word << ": " << r.uart;
        EXPECT_FALSE(contains(r.uart, kApp2Lines)) << word;
        // The initial check runs the handler once: application #1 is the next.
        EXPECT_EQ(r.nextApp, 1) << word;
    }
}

TEST(AppSwitch, ResetWithoutAChoiceRestartsIntoApplicationOne)
{
    const Shared r = run({&Oru::Platform::rm68191Board, 1, Tap::Reset, 3000});
    EXPECT_TRUE(contains(r.uart, "Chosen application # 1 ...Resetting system! \r\n")) << r.uart;
    EXPECT_EQ(r.resets, 1u);
    EXPECT_EQ(r.bootWord, 1u);
}

TEST(AppSwitch, AppTwoUnchecksAppOneAndResetBootsApplicationTwo)
{
    const Shared r = run({&Oru::Platform::rm68191Board, 1, Tap::App2ThenReset, 3000});
    EXPECT_FALSE(r.app1Checked);
    EXPECT_TRUE(r.app2Checked);
    EXPECT_EQ(r.nextApp, 2);
    EXPECT_TRUE(contains(r.uart, "Chosen application # 2 ...Resetting system! \r\n")) << r.uart;
    EXPECT_EQ(r.bootWord, 2u);

    // The next boot, with the word the reset left.
    const Shared next = run({&Oru::Platform::hdmi720x480Board, r.bootWord, Tap::None, 300});
    EXPECT_TRUE(contains(next.uart, "\r\nBootloader...\tbooting into application #2\r\n" + kApp2Lines)) << next.uart;
}

TEST(AppSwitch, AppOneAgainTakesTheChoiceBack)
{
    const Shared r = run({&Oru::Platform::rm68191Board, 1, Tap::App2ThenApp1ThenReset, 3000});
    EXPECT_TRUE(r.app1Checked);
    EXPECT_FALSE(r.app2Checked);
    EXPECT_EQ(r.bootWord, 1u);
}

TEST(AppSwitch, ApplicationTwoBlinksTwentyTimesThenResetsIntoOne)
{
    const Shared r = run({&Oru::Platform::hdmi720x480Board, 2, Tap::None, 12000});
    // The pin set high at boot, then the twenty toggles 500 ms apart.
    ASSERT_EQ(r.ledWrites, 21);
    for (int i = 2; i < 21; ++i)
        EXPECT_EQ(r.ledWriteUs[i] - r.ledWriteUs[i - 1], 500000u) << i;
    EXPECT_EQ(r.resets, 1u);
    EXPECT_EQ(r.bootWord, 1u);
}

} // namespace

Oru::Private::Items::ItemBase *Oru::Platform::imageRootItem()
{
    static appswitch root;
    rootObject = &root;
    return &root;
}
