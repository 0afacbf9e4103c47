// The one-language translation image run by the host runner with the demo's
// six taps: Latvian from the first frame, the same picture after every tap,
// and the first frame against a reference. The frames stay in the build
// tree (frames/) to be looked at.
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

std::string frameName(int blank)
{
    char name[32];
    std::snprintf(name, sizeof name, "frame_%05d.png", blank);
    return name;
}

TEST(TranslationLatvianImage, TapsLeaveTheLatvianPictureAsItIs)
{
    const fs::path dir = fs::temp_directory_path() / ("demo_translation_lv_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    // Before the taps and after each of them (demo.touch).
    const int blanks[] = {20, 60, 90, 120, 150, 180, 240};
    const std::string command = std::string("ORU_SIM_RUN_MS=4100 ORU_SIM_FRAMES=20,60,90,120,150,180,240 ") +
                                "ORU_SIM_TOUCH=" + TRANSLATION_LV_DEMO_TOUCH +
                                " ORU_SIM_OUT=" + (dir / "out").string() + " " + TRANSLATION_LV_IMAGE_PROGRAM + " > " +
                                (dir / "run.out").string() + " 2> " + (dir / "run.err").string();
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << read(dir / "run.err");
    EXPECT_EQ(read(dir / "run.out").find("atal"), std::string::npos) << read(dir / "run.out");

    RgbaImage first;
    ASSERT_TRUE(readPng((dir / "out" / frameName(20)).string(), first));
    EXPECT_EQ(first.width, 540);
    EXPECT_EQ(first.height, 960);
    fs::create_directories(TRANSLATION_LV_FRAMES_DIR);
    for (int blank : blanks) {
        const fs::path file = dir / "out" / frameName(blank);
        RgbaImage frame;
        ASSERT_TRUE(readPng(file.string(), frame)) << blank;
        EXPECT_EQ(frame.rgba, first.rgba) << blank;
        fs::copy_file(file, fs::path(TRANSLATION_LV_FRAMES_DIR) / frameName(blank),
                      fs::copy_options::overwrite_existing);
    }
    const std::string reference = std::string(TRANSLATION_LV_REFERENCE_DIR) + "/" + frameName(20);
    if (std::getenv("QUIVER_UPDATE_REFERENCES")) {
        ASSERT_TRUE(writePng(reference, first)) << reference;
    }
    EXPECT_TRUE(matchesReference(first, reference, 2));
    fs::remove_all(dir);
}

} // namespace
