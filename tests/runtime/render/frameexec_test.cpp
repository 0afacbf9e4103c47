// The whole road on the test platform: exec paints the first frame, then
// engine updates in virtual time run an animation and repaint only the
// area it moves through.
#include <algorithm>
#include <cstdio>

#include "runtime/core/propertyanimation.h"
#include "tests/runtime/render/framepipelinetestsupport.h"

namespace {

using namespace FrameTest;

class FrameExecTest : public FrameFixture
{
};

TEST_F(FrameExecTest, AnimationRepaintsOnlyWhereTheItemMoves)
{
    scene = std::make_unique<Scene>();
    NumberAnimation<int> slide;
    slide.from.setValue(5);
    slide.to.setValue(45);
    slide.duration.setValue(400);
    slide.on(&scene->left.x);
    app->setRootItem(scene.get());

    std::vector<std::string> frames;
    // The handler runs inside exec(). It saves the log before the loop starts, because
    // clearCalls() would wipe the record of the first frame.
    platform().setExecHandler([&] {
        frames = platform().calls();
        // 30 steps of 16 ms make 480 ms of virtual time, enough to carry the 400 ms slide to its
        // end value.
        for (int i = 0; i < 30; ++i) {
            platform().clearCalls();
            platform().advance(16);
            Oru::PlatformInterface::updateEngine(platform().currentTimestamp());
            for (const std::string &call : platform().calls())
                if (call.rfind("beginFrame", 0) == 0)
                    frames.push_back(call);
        }
    });
    app->exec();

    ASSERT_GE(frames.size(), 10u);
    EXPECT_NE(std::find(frames.begin(), frames.end(), "beginFrame 0 0 63 47 -1"), frames.end())
        << "exec paints the first frame whole";
    int partial = 0;
    for (const std::string &call : frames) {
        int x1, y1, x2, y2, refresh;
        // The saved log also holds endFrame and presentFrame lines, which don't yield five numbers
        // and are skipped like the whole-layer frame.
        if (std::sscanf(call.c_str(), "beginFrame %d %d %d %d %d", &x1, &y1, &x2, &y2, &refresh) != 5 ||
            (x1 == 0 && y1 == 0 && x2 == 63 && y2 == 47))
            continue;
        ++partial;
        EXPECT_EQ(y1, 5) << call;
        EXPECT_EQ(y2, 14) << call;
        // Edges are inclusive, so a square moved by d pixels spans 9 + d here: a 2-pixel move
        // gives 11, and the bound allows at most 11 pixels per frame.
        EXPECT_LE(x2 - x1, 20) << call << ": the old and the new place of a 10-pixel square";
    }
    EXPECT_GE(partial, 20);
    EXPECT_EQ(scene->left.x.value(), 45);
    // At rest the square covers x 45 to 54; x 10 lies in its starting place, 5 to 14.
    EXPECT_EQ(pixel(50, 10), 0xFFFF0000u);
    EXPECT_EQ(pixel(10, 10), 0u) << "the old place was cleared to transparent (an ARGB32 layer)";
}

} // namespace
