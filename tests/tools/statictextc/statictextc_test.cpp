// statictextc refuses what it cannot write, with a message naming the text,
// and writes nothing then.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

const std::string DejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

class StaticTextCompiler : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // One directory per process: other build trees run the same test at the same time.
        dir = fs::temp_directory_path() /
              ("statictextc_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
               std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    std::string file(const std::string &name, const std::string &contents)
    {
        const fs::path p = dir / name;
        std::ofstream(p, std::ios::binary) << contents;
        return p.string();
    }

    // The exit status; stderr in messages.
    int run(const std::string &args)
    {
        const std::string err = (dir / "stderr").string();
        const std::string command = std::string(STATICTEXTC_PROGRAM) + " --source " + (dir / "out.cpp").string() +
                                    " --header " + (dir / "out.h").string() + " " + args + " 2>" + err;
        const int status = std::system(command.c_str());
        std::ifstream in(err);
        std::stringstream s;
        s << in.rdbuf();
        messages = s.str();
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    fs::path dir;
    std::string messages;
};

TEST_F(StaticTextCompiler, BadInputIsNamedAndNothingIsWritten)
{
    const std::string hello = file("hello.txt", "Hello\n");
    const struct {
        std::string args;
        std::string message;
    } cases[] = {
        {"--text t=" + file("bad.txt", "ab\xff\n") + ",font=" + DejaVuSans + ",size=20", "t ("},
        {"--text t=" + file("cjk.txt", "ab\xe6\x97\xa5\n") + ",font=" + DejaVuSans + ",size=20",
         "U+65E5: no glyph in " + DejaVuSans},
        {"--text t=" + hello + ",font=" + (dir / "none.ttf").string() + ",size=20", "not a font FreeType can read"},
        {"--text t=" + hello + ",font=" + DejaVuSans + ",size=400", "does not fit its field"},
        {"--text t=" + hello + ",font=" + DejaVuSans + ",size=20,bits=4", "bad option \"bits=4\""},
        {"--text 9t=" + hello + ",font=" + DejaVuSans + ",size=20", "\"9t\" is not a C++ identifier"},
        {"--text t=" + hello + ",font=" + DejaVuSans, "give FILE, font= and size="},
        {"--text t=" + (dir / "missing.txt").string() + ",font=" + DejaVuSans + ",size=20", "cannot read"},
        {"--namespace a::1 --text t=" + hello + ",font=" + DejaVuSans + ",size=20", "not a C++ namespace name"},
        {"--text t=" + hello + ",font=" + DejaVuSans + ",size=20 --text t=" + hello + ",font=" + DejaVuSans +
             ",size=20",
         "t: given twice"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args);
        EXPECT_EQ(run(c.args), 1);
        EXPECT_NE(messages.find("statictextc: "), std::string::npos) << messages;
        EXPECT_NE(messages.find(c.message), std::string::npos) << messages;
        EXPECT_FALSE(fs::exists(dir / "out.cpp"));
    }
}

TEST_F(StaticTextCompiler, HelpAndAGoodRun)
{
    EXPECT_EQ(std::system((std::string(STATICTEXTC_PROGRAM) + " --help >/dev/null").c_str()), 0);
    const std::string text = file("two.txt", "Hello\nworld\n");
    ASSERT_EQ(run("--namespace demo::texts --text two=" + text + ",font=" + DejaVuSans + ",size=20"), 0) << messages;
    std::ifstream in(dir / "out.cpp");
    std::stringstream s;
    s << in.rdbuf();
    const std::string source = s.str();
    // Two lines: aligned at run time, the last glyph of each marked.
    EXPECT_NE(source.find("namespace demo::texts {"), std::string::npos);
    EXPECT_NE(source.find("two_attributes[] = {{4, 2}, {9, 2}, }"), std::string::npos) << source;
    EXPECT_NE(source.find("two = {0, 0, "), std::string::npos);
    EXPECT_NE(source.find("two_glyphOffsets, 2, two_glyphAlphaMaps, &staticTextAlphaMaps"), std::string::npos);
}

} // namespace
