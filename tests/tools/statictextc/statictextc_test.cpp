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

// The tests that need a real font rely on it being installed at this path.
const std::string DejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Gives each test an empty folder of its own and runs the compiler in it as a separate process.
// file() prepares an input, run() returns the exit status and leaves the error output in messages,
// and the generated files go to out.cpp and out.h in dir.
class StaticTextCompiler : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // One directory per process: other build trees run the same test at the same time.
        dir = fs::temp_directory_path() /
              ("statictextc_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
               std::to_string(::getpid()));
        // Clears what an interrupted earlier process with the same id may have left, since the
        // tests check that output files do not exist.
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    std::string file(const std::string &name, const std::string &contents)
    {
        const fs::path p = dir / name;
        // Binary mode keeps the bytes as given. The temporary stream is closed at the end of the
        // statement, so the contents are on disk before the compiler starts.
        std::ofstream(p, std::ios::binary) << contents;
        return p.string();
    }

    // The exit status; stderr in messages.
    int run(const std::string &args)
    {
        // Overwritten by each run, so messages holds the output of the latest one alone.
        const std::string err = (dir / "stderr").string();
        // The timeout only guards against a hang.
        const std::string command = "timeout 300 " + std::string(STATICTEXTC_PROGRAM) + " --source " +
                                    (dir / "out.cpp").string() + " --header " + (dir / "out.h").string() + " " + args +
                                    " 2>" + err;
        const int status = std::system(command.c_str());
        std::ifstream in(err);
        std::stringstream s;
        s << in.rdbuf();
        messages = s.str();
        // A hang ends with the status of timeout, 124, which matches none of the statuses the
        // tests expect.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    fs::path dir;
    std::string messages;
};

TEST_F(StaticTextCompiler, BadInputIsNamedAndNothingIsWritten)
{
    const std::string hello = file("hello.txt", "Hello\n");
    // The byte 0xFF cannot occur in UTF-8, while e6 97 a5 is the valid encoding of U+65E5, so the
    // first case fails in decoding and the second at the font. The remaining cases cover the font
    // file, the size, the options and the names; the last is made of two entries that are fine by
    // themselves but share a name.
    const struct {
        std::string args;
        std::string message;
    } cases[] = {
        {"--text t=" + file("bad.txt", "ab\xff\n") + ",font=" + DejaVuSans + ",size=20", "t ("},
        {"--text t=" + file("cjk.txt", "ab\xe6\x97\xa5\n") + ",font=" + DejaVuSans + ",size=20",
         "U+65E5: no glyph in " + DejaVuSans},
        {"--text t=" + hello + ",font=" + file("junk.ttf", "junk") + ",size=20", "not a font FreeType can read"},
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
        // The folder starts empty and is shared by all cases, so a file found here was written by
        // this case or an earlier one.
        EXPECT_FALSE(fs::exists(dir / "out.cpp"));
    }
}

// A file of `size` bytes that takes no room.
std::string sparseFile(const fs::path &path, std::uintmax_t size)
{
    std::ofstream(path, std::ios::binary).put('a');
    // Growing the file adds zero bytes that the file system need not store, so a file of 64 MB
    // costs next to nothing.
    fs::resize_file(path, size);
    return path.string();
}

// Inputs that are no regular files or larger than their kind's limit are
// refused before they are read; texts whose glyphs cannot fit the record are
// refused before they are laid out, and a wide line never overflows the pen.
TEST_F(StaticTextCompiler, InputsBeyondTheirLimitsAreRefusedBeforeTheWork)
{
    const std::string hello = file("hello.txt", "Hello\n");
    // One byte beyond the limit: 16 * 1048576 + 1 = 16777217. The font is one byte above 64 MB in
    // the same way.
    const std::string bigText = sparseFile(dir / "big.txt", (16u << 20) + 1);
    const std::string bigFont = sparseFile(dir / "big.ttf", (64u << 20) + 1);
    // /dev/zero never ends, so a compiler that read it to the end would not come back. The 70000
    // characters exceed the 65535 glyphs of a record; the 40000 wide ones stay below that number,
    // so it is their width at size 1000 that is refused.
    const struct {
        std::string args;
        std::string message;
    } cases[] = {
        {"--text t=/dev/zero,font=" + DejaVuSans + ",size=20",
         "/dev/zero: not a regular file (only regular files of up to 16 MB"},
        {"--text t=" + hello + ",font=/dev/zero,size=20",
         "/dev/zero: not a regular file (only regular files of up to 64 MB"},
        {"--text t=" + bigText + ",font=" + DejaVuSans + ",size=20", bigText + ": larger than the limit of 16 MB"},
        {"--text t=" + hello + ",font=" + bigFont + ",size=20", bigFont + ": larger than the limit of 64 MB"},
        {"--text t=" + file("long.txt", std::string(70000, 'a')) + ",font=" + DejaVuSans + ",size=20",
         "70000 characters: more than the 65535 glyphs a record holds"},
        {"--text t=" + file("wide.txt", std::string(40000, 'W')) + ",font=" + DejaVuSans + ",size=1000",
         "a line wider than 32767 pixels does not fit the glyph fields"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args);
        EXPECT_EQ(run(c.args), 1);
        EXPECT_NE(messages.find(c.message), std::string::npos) << messages;
        // Sanitizer builds can report undefined behaviour and carry on, leaving the exit status as
        // expected, so the reports are searched for in the text.
        EXPECT_EQ(messages.find("runtime error"), std::string::npos) << messages;
        EXPECT_EQ(messages.find("Sanitizer"), std::string::npos) << messages;
        EXPECT_FALSE(fs::exists(dir / "out.cpp"));
        EXPECT_FALSE(fs::exists(dir / "out.h"));
    }
}

TEST_F(StaticTextCompiler, HelpAndAGoodRun)
{
    const std::string help = (dir / "help").string();
    // Started directly because the help goes to stdout, while run() collects stderr.
    EXPECT_EQ(std::system((std::string(STATICTEXTC_PROGRAM) + " --help >" + help).c_str()), 0);
    std::ifstream usage(help);
    EXPECT_NE(
        std::string(std::istreambuf_iterator<char>(usage), {}).find("text files of up to 16 MB, fonts of up to 64 MB"),
        std::string::npos);
    const std::string text = file("two.txt", "Hello\nworld\n");
    ASSERT_EQ(run("--namespace demo::texts --text two=" + text + ",font=" + DejaVuSans + ",size=20"), 0) << messages;
    std::ifstream in(dir / "out.cpp");
    std::stringstream s;
    s << in.rdbuf();
    const std::string source = s.str();
    // Two lines: aligned at run time, the last glyph of each marked.
    EXPECT_NE(source.find("namespace demo::texts {"), std::string::npos);
    // Line breaks take no glyph: Hello is glyphs 0 to 4 and world 5 to 9, so the marks are on 4
    // and 9.
    EXPECT_NE(source.find("two_attributes[] = {{4, 2}, {9, 2}, }"), std::string::npos) << source;
    EXPECT_NE(source.find("two = {0, 0, "), std::string::npos);
    EXPECT_NE(source.find("two_glyphOffsets, 2, two_glyphAlphaMaps, &staticTextAlphaMaps"), std::string::npos);
}

} // namespace
