// The GUI task when exec returns (never on the board): the application's
// tear-down releases the text cache pool and its block allocator and leaves
// the animation still running on it alone. The board's platform context
// here is one whose loop returns after a few turns; the child process then
// exits normally, so the root object's destructor runs after the tear-down
// under the sanitizers.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/board/board_boot.h"
#include "platform/board/board_image.h"
#include "platform/board/morvay_platform.h"
#include "platform/board/text_cache_pool.h"
#include "runtime/core/application.h"
#include "runtime/core/propertyanimation.h"
#include "runtime/raster/graphicsdevice.h"
#include "runtime/items/item.h"
#include "runtime/items/rectangle.h"
#include "runtime/text/fontresolver.h"
#include "runtime/text/textcache.h"
#include "standins/rtos/sim.h"
#include "standins/rtos/task.h"
#include "tests/support/forked_run.h"

namespace {

// Loop turns before exec returns.
int turnsLeft = 0;
// Set to make the tear-down find another application current.
bool replaceApplication = false;

struct Shared {
    int returned;
    std::size_t heapAtReturn;
    int poolWhileRunning, allocatorWhileRunning, animationRunning;
    std::size_t heapWhileRunning, heapBefore, heapAfter;
    int poolAfter, allocatorAfter, cacheEnabledAfter, applicationAfter;
};
Shared *shared = nullptr;

// Rectangle { 540 x 960; Rectangle { 60 x 60; NumberAnimation on x { loops: Animation.Infinite } } }
class Scene : public Oru::Private::Items::Rectangle
{
public:
    Scene()
    {
        using Oru::Private::Items::ItemBase;
        width.setValue(540);
        height.setValue(960);
        ItemBase::appendChild(this, &box);
        box.width.setValue(60);
        box.height.setValue(60);
        box.color.setValue(Oru::PlatformInterface::Rgba32(0xFFFF0000u));
        animation.setParentObject(this);
        extra.loops.setValue(-1);
        animation.setExtraProperties(&extra, false);
        animation.from.setValue(0);
        animation.to.setValue(240);
        animation.duration.setValue(1000);
        animation.on(&box.x);
    }

    Oru::Private::Items::Rectangle box;
    Oru::Private::NumberAnimation<int> animation;
    Oru::Private::AnimationExtraProperties extra;
};

Scene *scene = nullptr;

void recordReturn()
{
    shared->heapAtReturn = RtosSim::heapInUse();
}

class ReturningPlatform : public Oru::Platform::MorvayPlatform
{
public:
    void exec() override
    {
        while (turnsLeft-- > 0)
            runLoopOnce();
        recordReturn();
        if (replaceApplication)
            Oru::Private::Application::self = nullptr;
    }
};

void beforeExec(Oru::Application &)
{
    shared->poolWhileRunning = Oru::Private::memoryPoolPtr != nullptr;
    shared->allocatorWhileRunning = Oru::Private::textCacheAllocator != nullptr;
    shared->heapWhileRunning = RtosSim::heapInUse();
}

// The plain build with the text cache's lifetime: the pool the tear-down
// releases.
const Oru::Private::TextBuild &cachedTextBuild()
{
    static constexpr Oru::Private::TextBuild build{&Oru::Private::resolveFontEnginePlainly,
                                                   &Oru::Private::setUpTextCache, &Oru::Private::releaseTextCache};
    return build;
}

void guiTask(void *)
{
    shared->heapBefore = RtosSim::heapInUse();
    Oru::Platform::Oru_Thread(nullptr);
    shared->returned = 1;
    shared->animationRunning = scene->animation.running.value();
    shared->heapAfter = RtosSim::heapInUse();
    shared->poolAfter = Oru::Private::memoryPoolPtr != nullptr;
    shared->allocatorAfter = Oru::Private::textCacheAllocator != nullptr;
    shared->cacheEnabledAfter = Oru::Private::GraphicsDevice::m_textCacheEnabled;
    shared->applicationAfter = Oru::Private::Application::self != nullptr;
    vTaskEndScheduler();
}

// Boots the board and runs the GUI task until exec returns; exits normally.
[[noreturn]] void childRun(bool replace)
{
    if (!std::freopen((::testing::TempDir() + "gui_task_teardown.txt").c_str(), "w", stdout))
        std::_Exit(3);
    replaceApplication = replace;
    turnsLeft = 20;
    Oru::Platform::bootBoard();
    if (xTaskCreate(guiTask, "Oru_Thread", 0x8000, nullptr, 4, nullptr) != pdPASS)
        std::_Exit(4);
    RtosSim::setRunLimitMs(5000);
    Oru::Platform::startScheduler();
    std::fflush(stdout);
    std::exit(0);
}

int runChild(bool replace, Shared &result)
{
    int status = 0;
    const std::string error = Quiver::Testing::runInChildAndInspect<Shared>(
        [&](Shared &s) {
            shared = &s;
            childRun(replace);
        },
        [&](const Shared &s, int waitStatus) {
            result = s;
            status = waitStatus;
        });
    EXPECT_EQ(error, "");
    return status;
}

TEST(GuiTaskTeardown, WhenExecReturnsThePoolAndItsAllocatorAreReleased)
{
    Shared r{};
    const int status = runChild(false, r);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    ASSERT_EQ(r.returned, 1);
    EXPECT_TRUE(r.poolWhileRunning);
    EXPECT_TRUE(r.allocatorWhileRunning);
    // The pool (0x40000 + 1023 + 1024 bytes) and the allocator object came
    // from the RTOS heap and went back to it when exec returned.
    const std::size_t pool = 0x40000 + 1023 + 1024;
    EXPECT_GE(r.heapWhileRunning, r.heapBefore + pool);
    // (Each block rounded up by the heap.)
    const std::size_t released = r.heapAtReturn - r.heapAfter;
    EXPECT_GE(released, pool + Oru::Platform::boardTextCachePool.objectSize);
    EXPECT_LT(released, pool + Oru::Platform::boardTextCachePool.objectSize + 64);
    EXPECT_FALSE(r.poolAfter);
    EXPECT_FALSE(r.allocatorAfter);
    EXPECT_FALSE(r.cacheEnabledAfter);
    EXPECT_FALSE(r.applicationAfter);
    // The infinite animation was still on the application's list.
    EXPECT_TRUE(r.animationRunning);
}

TEST(GuiTaskTeardown, AnotherCurrentApplicationIsFatalError10AtLine339)
{
    Shared r{};
    const int status = runChild(true, r);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT) << status;
    EXPECT_EQ(r.returned, 0);
    std::ifstream in(::testing::TempDir() + "gui_task_teardown.txt");
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("line: 339"), std::string::npos) << text.str();
}

} // namespace

namespace Oru::Platform {

constinit const ImageParts imageParts{.constructTextStatics = &cachedTextBuild, .beforeExec = &beforeExec};

PlatformConfig oruPlatformConfig()
{
    return {8, 16, 0x40000, 1, 1, 0};
}

PlatformContext *getPlatformInstance()
{
    static ReturningPlatform platform;
    return &platform;
}

Private::Items::ItemBase *imageRootItem()
{
    static Scene root;
    scene = &root;
    return &root;
}

} // namespace Oru::Platform

// No segment images.
extern const std::uint8_t *const oxrAssetDataSegments[] = {nullptr};
