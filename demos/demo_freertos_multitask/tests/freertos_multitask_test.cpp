// The multitask image's start on the simulated board inside the test
// program (each run in a child process): the fan and the LED at speed 1,
// five taps on a panel build of the same root (the HDMI image has no
// touch), the tasks main creates and their failures, and the RTOS
// assertion of a notify without the LED task. Everything runs on virtual
// time: an observer task of higher priority samples the tree between the
// engine's updates.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "demos/demo_freertos_multitask/fancontrol.h"
#include "demos/demo_freertos_multitask/freertos_multitask.h"
#include "demos/demo_freertos_multitask/led_thread.h"
#include "platform/board/board_boot.h"
#include "platform/board/board_image.h"
#include "platform/board/board_variant.h"
#include "standins/mcu/mcu_touch.h"
#include "standins/mcu/sim.h"
#include "standins/rtos/sim.h"
#include "standins/rtos/task.h"
#include "tests/support/forked_run.h"

namespace {

freertos_multitask *rootObject = nullptr;

constexpr int kTaps = 5;
constexpr std::uint64_t kFirstTapMs = 3000;
constexpr std::uint64_t kTapSpacingMs = 400;
constexpr int kAngleSamples = 3;
constexpr std::uint64_t kAngleSampleMs[kAngleSamples] = {1000, 1833, 2666};

struct Request {
    const Oru::Platform::BoardVariant *board;
    std::uint64_t runMs;
};

struct Shared {
    int finished;
    double angle[kAngleSamples];
    int duration, running;
    int speedAfterTap[kTaps], durationAfterTap[kTaps], runningAfterTap[kTaps];
    // After the last tap (speed 0): the angle twice, 800 ms apart.
    double stoppedAngle[2];
    int ledWrites;
    std::uint64_t ledUs[128];
    int ledLevel[128];
    struct {
        char name[16];
        unsigned priority;
        std::uint32_t depth;
    } tasks[2];
};

const Request *request = nullptr;
Shared *shared = nullptr;

double angle()
{
    return rootObject->rotation_.angle.value();
}

// Samples the tree at fixed virtual times and, when asked, taps five times.
void observerTask(void *)
{
    for (int i = 0; i < kAngleSamples; ++i) {
        vTaskDelay(pdMS_TO_TICKS(kAngleSampleMs[i]) - xTaskGetTickCount());
        shared->angle[i] = angle();
    }
    shared->duration = rootObject->rotationanimation.duration.value();
    shared->running = rootObject->rotationanimation.running.value();
    std::vector<McuSim::TouchEvent> touch;
    for (int i = 0; i < kTaps; ++i) {
        const std::uint64_t at = kFirstTapMs + i * kTapSpacingMs;
        touch.push_back({at, true, 100, 200});
        touch.push_back({at + 50, false, 100, 200});
    }
    McuSim::setTouchScript(touch);
    for (int i = 0; i < kTaps; ++i) {
        vTaskDelay(pdMS_TO_TICKS(kFirstTapMs + i * kTapSpacingMs + 200) - xTaskGetTickCount());
        shared->speedAfterTap[i] = Oru::Singleton<FanControl>::instance().speed.value();
        shared->durationAfterTap[i] = rootObject->rotationanimation.duration.value();
        shared->runningAfterTap[i] = rootObject->rotationanimation.running.value();
    }
    shared->stoppedAngle[0] = angle();
    vTaskDelay(pdMS_TO_TICKS(800));
    shared->stoppedAngle[1] = angle();
}

void childRun()
{
    Oru::Platform::selectBoardVariant(*request->board);
    Oru::Platform::bootBoard();
    if (xTaskCreate(observerTask, "observer", 2048, nullptr, 5, nullptr) != pdPASS)
        std::_Exit(3);
    RtosSim::setRunLimitMs(request->runMs);
    Multitask::startTasks();
    // LED level changes: "<ms>.<us> ms gpio1 15 <level>".
    for (const std::string &e : McuSim::events()) {
        unsigned long long ms = 0, us = 0;
        int level = 0, used = 0;
        if (std::sscanf(e.c_str(), "%llu.%llu ms gpio1 15 %d%n", &ms, &us, &level, &used) == 3 &&
            std::size_t(used) == e.size() && shared->ledWrites < 128) {
            shared->ledLevel[shared->ledWrites] = level;
            shared->ledUs[shared->ledWrites++] = ms * 1000 + us;
        }
    }
    const std::vector<RtosSim::TaskInfo> tasks = RtosSim::tasks();
    for (int i = 0, found = 0; i < int(tasks.size()) && found < 2; ++i) {
        if (tasks[i].name != "OruExec" && tasks[i].name != "LedToggle")
            continue;
        std::snprintf(shared->tasks[found].name, sizeof shared->tasks[found].name, "%s", tasks[i].name.c_str());
        shared->tasks[found].priority = tasks[i].priority;
        shared->tasks[found].depth = tasks[i].stackDepth;
        ++found;
    }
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

// The turn from a to b, in [0, 360).
double turn(double a, double b)
{
    return std::fmod(std::fmod(b - a, 360.0) + 360.0, 360.0);
}

// LED writes in [fromUs, toUs).
std::vector<std::uint64_t> ledBetween(const Shared &r, std::uint64_t fromUs, std::uint64_t toUs)
{
    std::vector<std::uint64_t> at;
    for (int i = 0; i < r.ledWrites; ++i)
        if (r.ledUs[i] >= fromUs && r.ledUs[i] < toUs)
            at.push_back(r.ledUs[i]);
    return at;
}

// One run serves the tests below: speed 1 until the first tap at 3 s, then
// the five taps. The panel build takes the taps; the rest is the same as
// the HDMI image's.
const Shared &panelRun()
{
    static const Request request{&Oru::Platform::rm68191Board, 5700};
    static const Shared r = run(request);
    return r;
}

TEST(FreertosMultitask, AtSpeedOneTheFanTurnsOnceIn1666MsAndTheLedTogglesEvery350Ms)
{
    const Shared &r = panelRun();
    EXPECT_EQ(r.duration, 1666);
    EXPECT_TRUE(r.running);
    // Half a period apart: half a turn; a whole period apart: a whole turn
    // (within a frame's step of the animation).
    EXPECT_NEAR(turn(r.angle[0], r.angle[1]), 180.0, 8.0) << r.angle[0] << " " << r.angle[1];
    const double whole = turn(r.angle[0], r.angle[2]);
    EXPECT_TRUE(whole < 8.0 || whole > 352.0) << r.angle[0] << " " << r.angle[2];

    // The pin set high at boot; the first toggle comes with FanControl's
    // notification as the root is built, then one every 350 ms.
    ASSERT_GE(r.ledWrites, 8);
    EXPECT_EQ(r.ledUs[0], 0u);
    EXPECT_EQ(r.ledLevel[0], 1);
    for (int i = 2; i < r.ledWrites && r.ledUs[i] < kFirstTapMs * 1000; ++i) {
        EXPECT_EQ(r.ledUs[i] - r.ledUs[i - 1], 350000u) << i;
        EXPECT_NE(r.ledLevel[i], r.ledLevel[i - 1]) << i;
    }
    // Both tasks exist before either runs, as main names them.
    EXPECT_STREQ(r.tasks[0].name, "OruExec");
    EXPECT_EQ(r.tasks[0].depth, 0x8000u);
    EXPECT_EQ(r.tasks[0].priority, 4u);
    EXPECT_STREQ(r.tasks[1].name, "LedToggle");
    EXPECT_EQ(r.tasks[1].depth, 256u);
    EXPECT_EQ(r.tasks[1].priority, 4u);
}

TEST(FreertosMultitask, FiveTapsStepTheSpeedToZeroAndEachTogglesTheLedAtOnce)
{
    const Shared &r = panelRun();
    const int speeds[kTaps] = {2, 3, 4, 5, 0};
    const int durations[kTaps] = {833, 555, 416, 333, 0};
    for (int i = 0; i < kTaps; ++i) {
        EXPECT_EQ(r.speedAfterTap[i], speeds[i]) << i;
        EXPECT_EQ(r.durationAfterTap[i], durations[i]) << i;
        EXPECT_EQ(r.runningAfterTap[i] != 0, speeds[i] > 0) << i;
    }
    for (int i = 0; i < kTaps; ++i) {
        const std::uint64_t tapUs = (kFirstTapMs + i * kTapSpacingMs) * 1000;
        const std::uint64_t nextUs = tapUs + kTapSpacingMs * 1000;
        const std::vector<std::uint64_t> at = ledBetween(r, tapUs, i + 1 < kTaps ? nextUs : 5700000);
        ASSERT_FALSE(at.empty()) << "tap " << i;
        // The tap's toggle follows the press at once (within the touch poll)...
        EXPECT_LT(at[0] - tapUs, 40000u) << "tap " << i;
        // ...then the LED runs at the new speed, or holds its level at 0.
        if (speeds[i] == 0) {
            EXPECT_EQ(at.size(), 1u) << "speed 0 holds the level";
            continue;
        }
        for (std::size_t k = 1; k < at.size(); ++k)
            EXPECT_EQ(at[k] - at[k - 1], Multitask::ledTimeout(std::uint32_t(speeds[i])) * 1000u)
                << "tap " << i << " toggle " << k;
    }
    // Stopped: the angle no longer changes.
    EXPECT_EQ(r.stoppedAngle[0], r.stoppedAngle[1]);
}

TEST(FreertosMultitask, TheLedWaitFollowsTheSpeed)
{
    const struct {
        std::uint32_t speed;
        TickType_t ticks;
    } cases[] = {{0, portMAX_DELAY}, {1, 350}, {2, 175}, {3, 116}, {4, 87}, {5, 70}};
    for (const auto &c : cases)
        EXPECT_EQ(Multitask::ledTimeout(c.speed), c.ticks) << c.speed;
}

// Main's steps with the n-th task creation failing, in a child whose
// standard output (the UART) goes to a file; returns that text.
std::string failedCreationOutput(unsigned successes, int &status)
{
    const std::string out = ::testing::TempDir() + "multitask_failed_creation.txt";
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        if (!std::freopen(out.c_str(), "w", stdout))
            std::_Exit(3);
        Oru::Platform::selectBoardVariant(Oru::Platform::hdmi1280x720Board);
        Oru::Platform::bootBoard();
        RtosSim::failTaskCreation(successes);
        Multitask::startTasks();
        std::_Exit(0); // not reached: the board stops
    }
    EXPECT_EQ(waitpid(child, &status, 0), child);
    std::ifstream in(out);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(FreertosMultitask, AFailedTaskCreationPrintsItsTextAndStops)
{
    const struct {
        unsigned successes;
        const char *text;
    } cases[] = {{0, "Task creation failed!.\r\n"}, {1, "LED task creation failed!.\r\n"}};
    for (const auto &c : cases) {
        int status = 0;
        const std::string out = failedCreationOutput(c.successes, status);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT) << status;
        EXPECT_NE(out.find(c.text), std::string::npos) << out;
    }
}

TEST(FreertosMultitaskDeathTest, ANotifyWithoutTheLedTaskIsAnRtosAssertion)
{
    Multitask::LedTask = nullptr;
    EXPECT_DEATH(FanControl{}, "rtos: assertion failed");
}

} // namespace

Oru::Private::Items::ItemBase *Oru::Platform::imageRootItem()
{
    static freertos_multitask root;
    rootObject = &root;
    return &root;
}
