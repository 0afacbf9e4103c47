// The smoke image run by the host runner as a process: frames at the chosen
// vertical blanks, repeatable runs, reference frames and refused options.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdint>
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

namespace fs = std::filesystem;

// The process id and the test name keep tests that run at the same time apart. SetUp also removes
// the directory first, since an earlier run that ended early may have left files that would upset
// the file count.
class BoardImageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir = fs::temp_directory_path() / ("oru_board_image_" + std::to_string(::getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // Runs the image with the variables; returns the exit status.
    int runImage(const std::string &variables, const std::string &out, const std::string &stdoutFile,
                 const std::string &stderrFile)
    {
        // The variables stand before the program in the shell command, so they are set for that
        // one process only and do not leak into later runs.
        const std::string command = variables + " ORU_SIM_OUT=" + out + " " + BOARD_IMAGE_PROGRAM + " > " + stdoutFile +
                                    " 2> " + stderrFile;
        const int status = std::system(command.c_str());
        // A shell ended by a signal gives -1, which matches neither the 0 nor the 2 that the tests
        // expect.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // Reads in binary so that PNG files can be compared byte for byte. A file that cannot be
    // opened gives an empty string and no error.
    static std::string read(const fs::path &path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    fs::path dir;
};

// Frames are composed from the same pixels in every build; rounding may
// differ by a step in the GPU stand-in's arithmetic at most.
constexpr int Tolerance = 2;

// By default: the first presented blank (6; the ones before it are black),
// every 30th after it and the last.
TEST_F(BoardImageTest, TwoSecondsWriteFramesEveryThirtyBlanksAndTheLastAndRepeatExactly)
{
    // Blanks are numbered from 0, so the 121 blanks of 2000 ms end at number 120. The saved ones
    // are 6 and then the multiples of 30, not 36, 66 and so on; 120 is both a multiple and the
    // last blank, and is written once, which makes five files.
    const fs::path a = dir / "a", b = dir / "b";
    ASSERT_EQ(runImage("ORU_SIM_RUN_MS=2000", a.string(), (dir / "a.out").string(), (dir / "a.err").string()), 0)
        << read(dir / "a.err");
    ASSERT_EQ(runImage("ORU_SIM_RUN_MS=2000", b.string(), (dir / "b.out").string(), (dir / "b.err").string()), 0);
    std::size_t files = 0;
    for (const auto &entry : fs::directory_iterator(a)) {
        (void)entry;
        ++files;
    }
    // The count catches extra frames, which the check by name below would not notice.
    EXPECT_EQ(files, 5u);
    for (const char *name :
         {"frame_00006.png", "frame_00030.png", "frame_00060.png", "frame_00090.png", "frame_00120.png"}) {
        RgbaImage frame;
        ASSERT_TRUE(readPng((a / name).string(), frame)) << name;
        EXPECT_EQ(frame.width, 540);
        EXPECT_EQ(frame.height, 960);
        // Two runs of the same build must agree to the byte; the tolerance is only for the
        // comparison with the stored references.
        EXPECT_EQ(read(a / name), read(b / name)) << name << " differs between runs";
    }
    EXPECT_EQ(read(dir / "a.out"), read(dir / "b.out")) << "console output";
    // The expected text stops at "in", so whatever the summary prints after it is left unchecked.
    EXPECT_NE(read(dir / "a.err").find("2000 ms virtual, 121 vertical blanks, 5 frames in"), std::string::npos)
        << read(dir / "a.err");
    for (const char *name : {"frame_00030.png", "frame_00120.png"}) {
        RgbaImage produced;
        ASSERT_TRUE(readPng((a / name).string(), produced));
        EXPECT_TRUE(matchesReference(produced, std::string(BOARD_REFERENCE_DIR) + "/" + name, Tolerance)) << name;
    }
}

TEST_F(BoardImageTest, FramesNoneWritesNothing)
{
    const fs::path out = dir / "none";
    // By default a run of 300 ms would pass blank 6 and save it, so an empty result here comes
    // from the option and not from a short run.
    ASSERT_EQ(runImage("ORU_SIM_RUN_MS=300 ORU_SIM_FRAMES=none", out.string(), "/dev/null", "/dev/null"), 0);
    // Passes whether the output directory was never made or was left empty. The exists check has
    // to come first, because is_empty throws for a missing path.
    EXPECT_FALSE(fs::exists(out) && !fs::is_empty(out));
}

TEST_F(BoardImageTest, ChosenFramesAndATraceFile)
{
    const fs::path out = dir / "some", trace = dir / "trace.txt";
    // The list mixes a stepped range and a single number: 10-20/5 gives 10, 15 and 20, and 25 is
    // added after the comma.
    ASSERT_EQ(runImage("ORU_SIM_RUN_MS=500 ORU_SIM_FRAMES=10-20/5,25 ORU_SIM_TRACE=" + trace.string(), out.string(),
                       "/dev/null", "/dev/null"),
              0);
    for (const char *name : {"frame_00010.png", "frame_00015.png", "frame_00020.png", "frame_00025.png"})
        EXPECT_TRUE(fs::exists(out / name)) << name;
    // Blank 30 falls at 500 ms and is a default choice, so its absence shows that the list
    // replaces the defaults and does not add to them.
    EXPECT_FALSE(fs::exists(out / "frame_00030.png"));
    const std::string events = read(trace);
    EXPECT_NE(events.find("frame saved frame_00010.png"), std::string::npos);
    EXPECT_NE(events.find("ms gpio"), std::string::npos);
}

TEST_F(BoardImageTest, BadOptionsStopBeforeBootWithStatus2)
{
    const fs::path script = dir / "touch.txt";
    std::ofstream(script) << "# a drag\n100 drag 10 10 200 10 300\n400 tap 5 5\n";
    const fs::path err = dir / "err.txt";
    EXPECT_EQ(runImage("ORU_SIM_TOUCH=" + script.string(), (dir / "x").string(), "/dev/null", err.string()), 2);
    EXPECT_NE(read(err).find("ORU_SIM_TOUCH"), std::string::npos) << read(err);
    EXPECT_NE(read(err).find("line 3"), std::string::npos) << read(err);
    // Each run truncates the error file, so the search that follows sees only the message of its
    // own run.
    EXPECT_EQ(runImage("ORU_SIM_RUN_MS=abc", (dir / "x").string(), "/dev/null", err.string()), 2);
    EXPECT_NE(read(err).find("ORU_SIM_RUN_MS"), std::string::npos);
    // A range that runs backwards is refused and not taken as empty.
    EXPECT_EQ(runImage("ORU_SIM_FRAMES=5-2", (dir / "x").string(), "/dev/null", err.string()), 2);
    EXPECT_NE(read(err).find("ORU_SIM_FRAMES"), std::string::npos);
    // All three refused runs were given this output directory; none of them may have got as far as
    // creating it.
    EXPECT_FALSE(fs::exists(dir / "x"));
}

} // namespace
