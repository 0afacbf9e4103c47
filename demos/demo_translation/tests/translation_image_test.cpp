// The six-language translation image run by the host runner with its own
// touch script (six taps): a frame before the taps and one after each, every
// language a picture of its own, the sixth tap back at the first picture,
// and the source and Japanese frames against references. The frames stay in
// the build tree (frames/) to be looked at.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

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

// Taps at 0.5 s and every 0.6 s after (demo.touch); 60 blanks a second.
struct Moment {
    int blank;
    const char *language;
};
const Moment Moments[] = {
    {20, "source"}, {60, "nb_NO"}, {90, "lv_LV"}, {120, "ja_JP"}, {150, "ar_SA"}, {180, "th_TH"}, {240, "source again"},
};

TEST(TranslationImage, EachTapShowsTheNextLanguageAndTheSixthTheSourceAgain)
{
    const fs::path dir = fs::temp_directory_path() / ("demo_translation_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::string frames;
    for (const Moment &m : Moments)
        frames += (frames.empty() ? "" : ",") + std::to_string(m.blank);
    const std::string command = "ORU_SIM_RUN_MS=4100 ORU_SIM_FRAMES=" + frames +
                                " ORU_SIM_TOUCH=" + TRANSLATION_DEMO_TOUCH + " ORU_SIM_OUT=" + (dir / "out").string() +
                                " " + TRANSLATION_IMAGE_PROGRAM + " > " + (dir / "run.out").string() + " 2> " +
                                (dir / "run.err").string();
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << read(dir / "run.err");
    EXPECT_EQ(read(dir / "run.out").find("atal"), std::string::npos) << read(dir / "run.out");

    std::vector<RgbaImage> shots;
    fs::create_directories(TRANSLATION_FRAMES_DIR);
    for (const Moment &m : Moments) {
        RgbaImage frame;
        const fs::path file = dir / "out" / frameName(m.blank);
        ASSERT_TRUE(readPng(file.string(), frame)) << m.language;
        EXPECT_EQ(frame.width, 540);
        EXPECT_EQ(frame.height, 960);
        fs::copy_file(file, fs::path(TRANSLATION_FRAMES_DIR) / frameName(m.blank),
                      fs::copy_options::overwrite_existing);
        shots.push_back(std::move(frame));
    }
    // Six languages, six pictures; the sixth tap returns to the first.
    for (std::size_t i = 0; i + 1 < shots.size(); ++i)
        for (std::size_t j = i + 1; j + 1 < shots.size(); ++j)
            EXPECT_NE(shots[i].rgba, shots[j].rgba) << Moments[i].language << " and " << Moments[j].language;
    EXPECT_EQ(shots.front().rgba, shots.back().rgba);

    for (int blank : {20, 120}) {
        const std::string reference = std::string(TRANSLATION_REFERENCE_DIR) + "/" + frameName(blank);
        RgbaImage produced;
        ASSERT_TRUE(readPng((dir / "out" / frameName(blank)).string(), produced));
        if (std::getenv("QUIVER_UPDATE_REFERENCES")) {
            ASSERT_TRUE(writePng(reference, produced)) << reference;
        }
        EXPECT_TRUE(matchesReference(produced, reference, 2)) << frameName(blank);
    }
    fs::remove_all(dir);
}

} // namespace
