// The translation image over the font kit on the HDMI board (1024 x 768):
// it reads no touch, so a tap script changes nothing; its frames show the
// source texts, "English (US)", the USA flag and the check boxes top
// right, and the first one matches its reference. The console says touch
// is off and reports nothing fatal.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/image_compare/reference_image.h"

namespace {

using Quiver::Testing::matchesReference;
using Quiver::Testing::readPng;
using Quiver::Testing::RgbaImage;
using Quiver::Testing::writePng;

namespace fs = std::filesystem;

std::string read(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(TranslationEmberImage, RunsOnTheHdmiScreenInTheSourceLanguageWhateverIsTapped)
{
    const fs::path dir = fs::temp_directory_path() / ("demo_translation_ember_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::ofstream(dir / "touch.txt") << "# Taps the HDMI board never reads.\n500 press 512 700\n560 release\n";
    const std::string command = "ORU_SIM_RUN_MS=1200 ORU_SIM_FRAMES=20,60 ORU_SIM_TOUCH=" +
                                (dir / "touch.txt").string() + " ORU_SIM_OUT=" + (dir / "out").string() + " " +
                                TRANSLATION_EMBER_IMAGE_PROGRAM + " > " + (dir / "run.out").string() + " 2> " +
                                (dir / "run.err").string();
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << read(dir / "run.err");
    const std::string console = read(dir / "run.out");
    EXPECT_NE(console.find("Touch is not enabled for the selected display"), std::string::npos) << console;
    EXPECT_EQ(console.find("atal"), std::string::npos) << console;

    RgbaImage first, later;
    ASSERT_TRUE(readPng((dir / "out" / "frame_00020.png").string(), first));
    ASSERT_TRUE(readPng((dir / "out" / "frame_00060.png").string(), later));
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

    const std::string reference = std::string(TRANSLATION_EMBER_REFERENCE_DIR) + "/frame_00020.png";
    if (std::getenv("QUIVER_UPDATE_REFERENCES")) {
        ASSERT_TRUE(writePng(reference, first)) << reference;
    }
    EXPECT_TRUE(matchesReference(first, reference, 2));
    fs::remove_all(dir);
}

} // namespace
