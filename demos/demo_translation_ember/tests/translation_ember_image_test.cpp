// The translation image over the font kit on the HDMI board (1024 x 768):
// it reads no touch, so a tap script changes nothing; its frames show the
// source texts, "English (US)", the USA flag and the check boxes top
// right, and the first one matches its reference. The console says touch
// is off and reports nothing fatal.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/image_compare/board_image_run.h"

namespace {

using Quiver::Testing::BoardImageRun;
using Quiver::Testing::frameMatchesReference;
using Quiver::Testing::RgbaImage;
using Quiver::Testing::runBoardImage;

namespace fs = std::filesystem;

TEST(TranslationEmberImage, RunsOnTheHdmiScreenInTheSourceLanguageWhateverIsTapped)
{
    const fs::path touch = fs::temp_directory_path() / ("demo_translation_ember_touch_" + std::to_string(::getpid()));
    std::ofstream(touch) << "# Taps the HDMI board never reads.\n500 press 512 700\n560 release\n";
    const BoardImageRun run = runBoardImage(
        TRANSLATION_EMBER_IMAGE_PROGRAM, "demo_translation_ember",
        {"ORU_SIM_RUN_MS=1200 ORU_SIM_FRAMES=20,60 ORU_SIM_TOUCH=" + touch.string()});
    fs::remove(touch);
    ASSERT_TRUE(run.ok) << run.err;
    EXPECT_NE(run.out.find("Touch is not enabled for the selected display"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("atal"), std::string::npos) << run.out;

    RgbaImage first, later;
    ASSERT_TRUE(run.readFrame(20, first));
    ASSERT_TRUE(run.readFrame(60, later));
    EXPECT_EQ(first.width, 1024);
    EXPECT_EQ(first.height, 768);
    EXPECT_EQ(first.rgba, later.rgba);
    // The check boxes' indicators lie in the top right corner: their grey
    // outlines (blue-tinted) right of the middle, above a fifth of the height.
    int outline = 0;
    for (int y = 0; y < 150; ++y)
        for (int x = 700; x < 1024; ++x) {
            const std::uint8_t *p = &first.rgba[(std::size_t(y) * 1024 + std::size_t(x)) * 4];
            outline += p[0] > 150 && p[0] < 200 && p[2] > p[0];
        }
    EXPECT_GT(outline, 100);

    EXPECT_TRUE(frameMatchesReference(run, 20, TRANSLATION_EMBER_REFERENCE_DIR, 2));
}

} // namespace
