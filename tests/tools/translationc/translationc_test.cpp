// translationc refuses a bad table with the file and line, writes nothing
// then, and names its index by the language list.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

class TranslationCompiler : public ::testing::Test
{
protected:
    // The gtest test name in the path keeps tests of one process apart, and the process id keeps
    // apart parallel processes.
    void SetUp() override
    {
        // One directory per process: other build trees run the same test at the same time.
        dir = fs::temp_directory_path() /
              ("translationc_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
               std::to_string(::getpid()));
        // Process ids come round again, so a directory left by a run that died before TearDown may
        // still be there. An old out.cpp in it would fail the checks that a refused run writes
        // nothing.
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // The name is fixed, so a second call in one test replaces the first table.
    std::string table(const std::string &contents)
    {
        const fs::path p = dir / "table.tsv";
        // Binary mode keeps the bytes as given, broken UTF-8 included. The temporary stream closes
        // at the end of this statement, so the table is complete before the program starts.
        std::ofstream(p, std::ios::binary) << contents;
        return p.string();
    }

    // Gives the exit code, or -1 when the shell ended abnormally. A run stopped by timeout gives
    // 124, which matches neither the 0 nor the 1 the tests expect. The arguments go through the
    // shell unquoted, so paths in them must hold no spaces.
    int run(const std::string &args)
    {
        const std::string err = (dir / "stderr").string();
        // The timeout only guards against a hang.
        const std::string command = "timeout 300 " + std::string(TRANSLATIONC_PROGRAM) + " --source " +
                                    (dir / "out.cpp").string() + " --header " + (dir / "out.h").string() +
                                    " --namespace demo " + args + " 2>" + err;
        const int status = std::system(command.c_str());
        std::ifstream in(err);
        std::stringstream s;
        s << in.rdbuf();
        messages = s.str();
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // A missing out.cpp reads as an empty string, so callers assert the exit code first.
    std::string source()
    {
        std::ifstream in(dir / "out.cpp");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    fs::path dir;
    std::string messages;
};

TEST_F(TranslationCompiler, BadTablesNameFileAndLine)
{
    const std::string head = "# texts\nlanguages\tlv_LV\tnb_NO\n";
    const struct {
        std::string contents;
        std::string args;
        std::string message;
    } cases[] = {
        {head + "a\t\tx\n", "", ":3: 3 entries, expected 4"},
        {head + "a\t\tx\ty\tz\n", "", ":3: 5 entries, expected 4"},
        {head + "a\t\tx\ty\nb\t\t\xc3\x28\t\n", "", ":4: not UTF-8"},
        {head + "a\tc\tx\ty\nb\t\t\t\na\tc\t\t\n", "", ":5: \"a\" with disambiguation \"c\" given twice"},
        {head + "a\t\tx\ty\n", "--languages ja_JP", "unknown language code \"ja_JP\""},
        {"a\t\tx\n", "", ":1: expected \"languages\""},
        {"languages\tlv_LV\tlv_LV\n", "", ":1: bad or repeated language code \"lv_LV\""},
        {head + "a\t\tx\ty\n", "--static-text 2 --font /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
         "--static-text 2: the table has 1 rows"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.contents);
        const std::string path = table(c.contents);
        EXPECT_EQ(run("--table " + path + " " + c.args), 1);
        EXPECT_NE(messages.find("translationc: "), std::string::npos) << messages;
        EXPECT_NE(messages.find(c.message), std::string::npos) << messages;
        // No case succeeds and the directory starts empty, so either file here was written by a
        // refused run.
        EXPECT_FALSE(fs::exists(dir / "out.cpp"));
        EXPECT_FALSE(fs::exists(dir / "out.h"));
    }
}

// A table that is no regular file, larger than the table limit, or small but
// standing for a string table beyond its limit is refused before the work.
TEST_F(TranslationCompiler, TablesBeyondTheirLimitsAreRefusedBeforeTheWork)
{
    const fs::path big = dir / "big.tsv";
    std::ofstream(big, std::ios::binary) << "languages\tlv_LV\n";
    // This gives 16777217 bytes, one past the limit, without writing them out.
    fs::resize_file(big, (16u << 20) + 1);
    // 1 MB of source repeated in 80 empty columns: 81 MB of strings.
    std::string codes = "languages";
    std::string empties;
    // The codes c0 to c79 differ, as a repeated code would be refused for that reason instead.
    for (int i = 0; i < 80; ++i) {
        codes += "\tc" + std::to_string(i);
        empties += "\t";
    }
    // Source, empty disambiguation and 80 empty translations make 82 entries. The size expected
    // below is 81 strings of 1048576 characters and one byte more each: 81 * 1048577 = 84934737.
    const std::string expanding = table(codes + "\n" + std::string(1 << 20, 'x') + "\t" + empties + "\n");
    const struct {
        std::string path;
        std::string message;
    } cases[] = {
        {"/dev/zero", "/dev/zero: not a regular file (only regular files of up to 16 MB"},
        {big.string(), big.string() + ": larger than the limit of 16 MB"},
        {expanding, expanding + ": the compiled string table would hold 84934737 bytes, more than the limit of 64 MB"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(run("--table " + c.path), 1);
        EXPECT_NE(messages.find(c.message), std::string::npos) << messages;
        EXPECT_FALSE(fs::exists(dir / "out.cpp"));
        EXPECT_FALSE(fs::exists(dir / "out.h"));
    }
}

TEST_F(TranslationCompiler, ColumnsAndIndexFollowTheLanguageList)
{
    // The file puts nb_NO first, so the offsets show the sorting: "hi" with its terminator takes 3
    // bytes and "sveiki" 7, which puts "hei" at 10. In file order the last offset would be 7.
    const std::string path = table("languages\tnb_NO\tlv_LV\nhi\t\thei\tsveiki\n");
    ASSERT_EQ(run("--table " + path), 0) << messages;
    std::string s = source();
    // Source, then the codes ascending, whatever the file's order.
    EXPECT_NE(s.find("static const std::uint32_t offsets[3] = {0u, 3u, 10u};"), std::string::npos) << s;
    EXPECT_LT(s.find("String(\"lv_LV\"))\n            return 1;"), s.find("String(\"nb_NO\"))\n            return 2;"));

    ASSERT_EQ(run("--table " + path + " --languages lv_LV"), 0) << messages;
    // The second run replaced out.cpp, so the text is read again.
    s = source();
    EXPECT_NE(s.find("translationIndexProperty_22415707ec1d796caa9d7c5fc62963121bcd9016()"), std::string::npos);
    EXPECT_NE(s.find("static const std::uint32_t offsets[1] = {0u};"), std::string::npos) << s;
    EXPECT_EQ(std::system((std::string(TRANSLATIONC_PROGRAM) + " --help >/dev/null").c_str()), 0);
}

} // namespace
