// A fixture with one application on the test platform, a frame pipeline
// whose repaint the tests observe, and a shared log of what ran in an update.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/core/application.h"
#include "runtime/core/behaviorlight.h"
#include "runtime/core/changeevent.h"
#include "runtime/render/runtimewiring.h"
#include "tests/runtime/support/testplatform.h"

namespace EngineTest {

using Oru::Testing::TestPlatform;

inline constexpr std::uint64_t NoDeadline = ~std::uint64_t(0);

// What ran, in order, across the objects of one test.
inline std::vector<std::string> &steps()
{
    static std::vector<std::string> log;
    return log;
}

// The repaint seam: settles change events, counts repaints and, while
// presenting is on, presents one frame per repaint as the frame pipeline does.
struct FakeFramePipeline {
    static inline bool presenting = false;
    static inline int repaints = 0;
    static inline std::function<void()> afterRepaint;

    static void repaint(Oru::Private::Application &application)
    {
        Oru::Private::ChangeEventBase::emitChangeEvents();
        ++repaints;
        steps().push_back("repaint");
        if (afterRepaint)
            afterRepaint();
        ++application.frameCount;
        if (presenting)
            application.lastPresentedFrame = application.frameCount;
    }

    // The frame pipeline an engine test wires in: this repaint and nothing
    // else; a test fills in the entries it observes and wires them in with
    // wire().
    static Oru::Private::FramePipeline entries() { return {.repaint = &repaint}; }
    static void wire(const Oru::Private::FramePipeline &frames) { Oru::Private::installRuntime({.frames = frames}); }
};

class EngineFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TestPlatform::instance().reset();
        steps().clear();
        FakeFramePipeline::presenting = false;
        FakeFramePipeline::repaints = 0;
        FakeFramePipeline::afterRepaint = nullptr;
        FakeFramePipeline::wire(FakeFramePipeline::entries());
        Oru::Private::animationSlowDown = 0;
        Oru::Private::allBehaviorDisabled = false;
    }
    void TearDown() override
    {
        Oru::Private::ChangeEventBase::emitChangeEvents();
        Oru::Private::uninstallRuntime();
        FakeFramePipeline::afterRepaint = nullptr;
        Oru::Private::allBehaviorDisabled = true;
    }

    TestPlatform &platform() { return TestPlatform::instance(); }

    // The platform's loop reaching time t.
    void updateAt(std::uint64_t t)
    {
        platform().setTimestamp(t);
        Oru::PlatformInterface::updateEngine(t);
    }
    void emitChanges() { Oru::Private::ChangeEventBase::emitChangeEvents(); }

    Oru::Application app;
};

} // namespace EngineTest
