// The multitask image run by the host runner: the HDMI build has no touch,
// so a touch script leaves the speed at 1 and the LED toggling every 350 ms;
// two frames against references (the fan a third of a turn apart).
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

TEST(FreertosMultitaskImage, ATouchScriptLeavesSpeedOneAndTheFramesMatchTheReferences)
{
    const fs::path dir = fs::temp_directory_path() / ("demo_freertos_multitask_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::ofstream(dir / "touch.txt") << "# taps anywhere: the HDMI build has no touch controller\n"
                                        "500 press 640 360\n550 release\n900 press 100 100\n950 release\n";
    const std::string command = "ORU_SIM_RUN_MS=2000 ORU_SIM_FRAMES=30,58 ORU_SIM_TOUCH=" +
                                (dir / "touch.txt").string() + " ORU_SIM_TRACE=" + (dir / "trace.txt").string() +
                                " ORU_SIM_OUT=" + (dir / "out").string() + " " + MULTITASK_IMAGE_PROGRAM + " > " +
                                (dir / "run.out").string() + " 2> " + (dir / "run.err").string();
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << read(dir / "run.err");
    EXPECT_EQ(read(dir / "run.out"), "Touch is not enabled for the selected display\r\n");

    // The LED: high at boot, toggled as the root is built, then every 350 ms.
    std::vector<unsigned long long> ledUs;
    std::istringstream lines(read(dir / "trace.txt"));
    for (std::string line; std::getline(lines, line);) {
        unsigned long long ms = 0, us = 0;
        int level = 0, used = 0;
        if (std::sscanf(line.c_str(), "%llu.%llu ms gpio1 15 %d%n", &ms, &us, &level, &used) == 3 &&
            std::size_t(used) == line.size())
            ledUs.push_back(ms * 1000 + us);
    }
    ASSERT_EQ(ledUs.size(), 7u);
    for (std::size_t i = 2; i < ledUs.size(); ++i)
        EXPECT_EQ(ledUs[i] - ledUs[i - 1], 350000u) << i;

    for (const char *name : {"frame_00030.png", "frame_00058.png"}) {
        RgbaImage produced;
        ASSERT_TRUE(readPng((dir / "out" / name).string(), produced)) << name;
        EXPECT_EQ(produced.width, 1280);
        EXPECT_EQ(produced.height, 720);
        const std::string reference = std::string(MULTITASK_REFERENCE_DIR) + "/" + name;
        if (std::getenv("QUIVER_UPDATE_REFERENCES")) {
            ASSERT_TRUE(writePng(reference, produced)) << reference;
        }
        EXPECT_TRUE(matchesReference(produced, reference, 2)) << name;
    }
    fs::remove_all(dir);
}

} // namespace
