// Runs the example program and compares its first frame and a frame in the
// middle of the animation with the reference images.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/image_compare/reference_image.h"

namespace {

using Quiver::Testing::matchesReference;
using Quiver::Testing::readPng;
using Quiver::Testing::RgbaImage;

// Each test gets an output directory of its own under the system's temporary directory. It is
// created up front because the example program does not create it and fails when it is missing.
class SceneReferenceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        outputDir = std::filesystem::temp_directory_path() /
                    ("oru_scene_example_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                     std::to_string(reinterpret_cast<std::uintptr_t>(this)));
        std::filesystem::create_directories(outputDir);
    }
    void TearDown() override { std::filesystem::remove_all(outputDir); }

    std::filesystem::path outputDir;
};

// Channels may differ by this much, for rounding differences between builds.
constexpr int Tolerance = 2;

TEST_F(SceneReferenceTest, FramesMatchTheReferenceImages)
{
    // 31 frames are numbered 0 to 30, and frame 30 is at 30 * 1000 / 60 = 500 ms, halfway through
    // the badge's 1000 ms pass.
    const std::string command = std::string(SCENE_EXAMPLE_PROGRAM) + " " + outputDir.string() + " 31 > /dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    for (const char *name : {"frame_000.png", "frame_030.png"}) {
        RgbaImage produced;
        ASSERT_TRUE(readPng((outputDir / name).string(), produced)) << name;
        // An expectation and not an assertion, so a mismatch in the first frame still lets the
        // second be compared.
        EXPECT_TRUE(matchesReference(produced, std::string(SCENE_REFERENCE_DIR) + "/" + name, Tolerance));
    }
}

// Covers no arguments, a frame count below the range, one with trailing characters and a directory
// that cannot be written to. Only a non-zero status is asked for, because the program returns 2
// for bad usage but 1 for a failed write.
TEST_F(SceneReferenceTest, BadCommandLinesAreRefused)
{
    const std::string program = SCENE_EXAMPLE_PROGRAM;
    EXPECT_NE(std::system((program + " > /dev/null 2>&1").c_str()), 0);
    EXPECT_NE(std::system((program + " " + outputDir.string() + " 0 > /dev/null 2>&1").c_str()), 0);
    EXPECT_NE(std::system((program + " " + outputDir.string() + " 12x > /dev/null 2>&1").c_str()), 0);
    EXPECT_NE(std::system((program + " " + (outputDir / "missing" / "dir").string() + " 1 > /dev/null 2>&1").c_str()),
              0)
        << "an output directory that does not exist";
}

} // namespace
