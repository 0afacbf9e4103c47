// The five asset compilers through their programs, one table per behaviour:
// an input that is no regular file is refused at once, never waited on; a
// failed run leaves no new file and every old file as it was; an output is
// never an input or another output's file; a name that is a C++ keyword is
// refused as any other bad name, and one with a double underscore inside is a
// name.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::string DejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

struct RunResult {
    int status = -1;
    std::string messages;
};

// The command with its stderr; a run that takes more than 10 s is stopped and
// counts as hanging (status 124).
RunResult run(const std::string &command)
{
    RunResult result;
    FILE *pipe = popen(("timeout 10 " + command + " 2>&1 >/dev/null").c_str(), "r");
    if (!pipe)
        return result;
    char buffer[512];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        result.messages.append(buffer, n);
    const int status = pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::string readAll(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class AssetTools : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // One folder per process: other build trees run the same test at the same time.
        dir = fs::temp_directory_path() /
              ("asset_tools_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
               std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir / "in");
        fs::create_directories(dir / "out");
        std::ofstream(dir / "in" / "hello.txt") << "Hello\n";
        std::ofstream(dir / "in" / "table.tsv") << "languages\tlv_LV\nhi\t\tsveiki\n";
        // Copies: a run that wrongly wrote over an input must not harm the originals.
        fs::copy_file(std::string(IMAGEC_TEST_DATA) + "/opaque.png", dir / "in" / "image.png");
        fs::copy_file(DejaVuSans, dir / "in" / "font.ttf");
    }
    void TearDown() override { fs::remove_all(dir); }

    std::string in(const std::string &name) const { return (dir / "in" / name).string(); }
    std::string out(const std::string &name) const { return (dir / "out" / name).string(); }

    // The names in the output folder, sorted.
    std::string outputFolder() const
    {
        std::vector<std::string> names;
        for (const auto &entry : fs::directory_iterator(dir / "out"))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        std::string joined;
        for (const std::string &name : names)
            joined += name + " ";
        return joined;
    }

    struct Tool {
        const char *name;
        // The command of a good run writing source and header (arguments are
        // quoted by the caller); `extra` goes among the options.
        std::function<std::string(const std::string &source, const std::string &header, const std::string &extra)>
            command;
        // The option that names the source, and an input with its option.
        std::string sourceOption;
        std::string inputOption;
        std::string input;
    };

    std::vector<Tool> tools() const
    {
        const std::string image = in("image.png");
        const std::string font = in("font.ttf");
        const std::string hello = in("hello.txt");
        const std::string table = in("table.tsv");
        // fontmapc writes its container too, always beside the others.
        const std::string container = out("map.ftmp");
        return {
            {"imagec",
             [=](const std::string &s, const std::string &h, const std::string &x) {
                 return std::string(IMAGEC_PROGRAM) + " -o " + s + " --header " + h + " " + x + " --image a=" + image;
             },
             "-o", "--image", image},
            {"fontc",
             [=](const std::string &s, const std::string &h, const std::string &x) {
                 return std::string(FONTC_PROGRAM) + " --font " + font + " --family X --pixel-size 12 --chars ab " + x +
                        " --source " + s + " --header " + h;
             },
             "--source", "--font", font},
            {"fontmapc",
             [=](const std::string &s, const std::string &h, const std::string &x) {
                 return std::string(FONTMAPC_PROGRAM) + " --font " + font + " -o " + container + " " + x +
                        " --source " + s + " --header " + h;
             },
             "--source", "--font", font},
            {"statictextc",
             [=](const std::string &s, const std::string &h, const std::string &x) {
                 return std::string(STATICTEXTC_PROGRAM) + " --source " + s + " --header " + h + " " + x +
                        " --text t=" + hello + ",font=" + DejaVuSans + ",size=12";
             },
             "--source", "--text", hello},
            {"translationc",
             [=](const std::string &s, const std::string &h, const std::string &x) {
                 return std::string(TRANSLATIONC_PROGRAM) + " --table " + table + " --source " + s + " --header " + h +
                        " --namespace demo " + x;
             },
             "--source", "--table", table},
        };
    }

    fs::path dir;
};

TEST_F(AssetTools, AGoodRunWritesEveryOutput)
{
    for (const Tool &tool : tools()) {
        SCOPED_TRACE(tool.name);
        fs::remove_all(dir / "out");
        fs::create_directories(dir / "out");
        const RunResult result = run(tool.command(out("a.cpp"), out("a.h"), ""));
        EXPECT_EQ(result.status, 0) << result.messages;
        EXPECT_EQ(outputFolder(), std::string(tool.name) == "fontmapc" ? "a.cpp a.h map.ftmp " : "a.cpp a.h ");
    }
}

// A pipe that nobody writes to would block a reader until a writer comes.
TEST_F(AssetTools, AnInputThatIsAPipeIsRefusedAtOnce)
{
    const std::string fifo = in("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string source = out("a.cpp");
    const std::string header = out("a.h");
    const std::string outputs = " --source " + source + " --header " + header;
    const struct {
        std::string command;
        std::string limit;
    } cases[] = {
        {std::string(IMAGEC_PROGRAM) + " -o " + source + " --header " + header + " --image img=" + fifo, "144 MB"},
        {std::string(IMAGEC_PROGRAM) + " -o " + source + " --max-image-bytes 1073741824 --image img=" + fifo,
         "2064 MB"},
        {std::string(FONTC_PROGRAM) + " --font " + fifo + " --family X --pixel-size 12" + outputs, "64 MB"},
        {std::string(FONTMAPC_PROGRAM) + " --font " + fifo + " -o " + out("map.ftmp") + outputs, "64 MB"},
        {std::string(STATICTEXTC_PROGRAM) + outputs + " --text t=" + fifo + ",font=" + DejaVuSans + ",size=12",
         "16 MB"},
        {std::string(TRANSLATIONC_PROGRAM) + " --table " + fifo + " --namespace demo" + outputs, "16 MB"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.command);
        const RunResult result = run(c.command);
        ASSERT_NE(result.status, 124) << "waited for a writer to the pipe";
        EXPECT_EQ(result.status, 1);
        EXPECT_NE(result.messages.find(": " + fifo + ": not a regular file (only regular files of up to " + c.limit +
                                       " are read)\n"),
                  std::string::npos)
            << result.messages;
        EXPECT_EQ(outputFolder(), "");
    }
}

// Whichever output cannot be written, on either side, and whether the other
// one is new or replaces a file: a failed run leaves the output folder as it
// found it, with no temporary file either. A device is never replaced by a
// file.
TEST_F(AssetTools, AFailedRunLeavesNoNewFileAndEveryOldFileAsItWas)
{
    fs::create_directories(dir / "out" / "folder");
    const struct {
        std::string path;
        std::string reason;
        bool badIsHeader;
        bool otherExists;
    } cases[] = {
        {"/dev/full", "No space left on device", true, false},
        {"/dev/full", "No space left on device", false, true},
        {out("folder"), "Is a directory", false, false},
        {out("folder"), "Is a directory", true, true},
    };
    const std::string old = "// an earlier run's output\n";
    for (const Tool &tool : tools()) {
        for (const auto &c : cases) {
            const std::string other = out(c.badIsHeader ? "a.cpp" : "a.h");
            SCOPED_TRACE(std::string(tool.name) + ": " + c.path + " as the " + (c.badIsHeader ? "header" : "source") +
                         ", the other " + (c.otherExists ? "an old file" : "a new path"));
            struct stat before {
            };
            if (c.otherExists) {
                std::ofstream(other) << old;
                ASSERT_EQ(::chmod(other.c_str(), 0640), 0);
                ASSERT_EQ(::stat(other.c_str(), &before), 0);
            }
            const RunResult result = run(c.badIsHeader ? tool.command(other, c.path, "")
                                                       : tool.command(c.path, other, ""));
            EXPECT_EQ(result.status, 1);
            EXPECT_EQ(result.messages, std::string(tool.name) + ": " + c.path + ": cannot write: " + c.reason + "\n");
            EXPECT_EQ(outputFolder(), c.otherExists ? fs::path(other).filename().string() + " folder " : "folder ");
            if (c.otherExists) {
                EXPECT_EQ(readAll(other), old);
                struct stat after {
                };
                ASSERT_EQ(::stat(other.c_str(), &after), 0);
                EXPECT_EQ(after.st_ino, before.st_ino);
                EXPECT_EQ(after.st_mode & 07777, 0640u);
                fs::remove(other);
            }
        }
    }
    struct stat full {
    };
    ASSERT_EQ(::stat("/dev/full", &full), 0);
    EXPECT_TRUE(S_ISCHR(full.st_mode));
}

// An output over an input, or two outputs in one file, reached directly, by
// another path or through a link: refused before anything is written, and
// the input and an older output stay as they were.
TEST_F(AssetTools, AnOutputThatIsAnInputOrAnotherOutputIsRefused)
{
    const std::string old = "// an earlier run's output\n";
    std::ofstream(out("old.h")) << old;
    // Links live beside the inputs: the output folder holds only what the runs write.
    ASSERT_EQ(::symlink(out("old.h").c_str(), in("old.link").c_str()), 0);
    const std::string clashWithInput = " are one file: an output may not replace an input; nothing written\n";
    const std::string clashOfOutputs = " are one file: each output needs a file of its own; nothing written\n";
    for (const Tool &tool : tools()) {
        const std::string link = in(std::string(tool.name) + ".link");
        ASSERT_EQ(::symlink(tool.input.c_str(), link.c_str()), 0);
        const std::string input = readAll(tool.input);
        const std::string named = tool.inputOption + " " + tool.input;
        const struct {
            std::string source;
            std::string header;
            std::string message;
        } cases[] = {
            {out("a.cpp"), tool.input, "--header " + tool.input + " and " + named + clashWithInput},
            {link, out("a.h"), tool.sourceOption + " " + link + " and " + named + clashWithInput},
            {out("same.cpp"), dir.string() + "/out/../out/same.cpp",
             tool.sourceOption + " " + out("same.cpp") + " and --header " + dir.string() + "/out/../out/same.cpp" +
                 clashOfOutputs},
            {in("old.link"), out("old.h"),
             tool.sourceOption + " " + in("old.link") + " and --header " + out("old.h") + clashOfOutputs},
        };
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(tool.name) + " source " + c.source + ", header " + c.header);
            const RunResult result = run(tool.command(c.source, c.header, ""));
            EXPECT_EQ(result.status, 1);
            EXPECT_EQ(result.messages, std::string(tool.name) + ": " + c.message);
            EXPECT_EQ(readAll(tool.input), input);
            EXPECT_TRUE(fs::is_symlink(link));
            EXPECT_EQ(readAll(out("old.h")), old);
            EXPECT_EQ(outputFolder(), "old.h ");
        }
    }
}

// A link among the outputs to a file of its own is written through and stays
// a link.
TEST_F(AssetTools, AnOutputThatLinksToAFileOfItsOwnIsWrittenThrough)
{
    std::ofstream(in("target.h")) << "// old\n";
    ASSERT_EQ(::symlink(in("target.h").c_str(), out("a.h").c_str()), 0);
    for (const Tool &tool : tools()) {
        SCOPED_TRACE(tool.name);
        const RunResult result = run(tool.command(out("a.cpp"), out("a.h"), ""));
        EXPECT_EQ(result.status, 0) << result.messages;
        EXPECT_TRUE(fs::is_symlink(out("a.h")));
        EXPECT_EQ(readAll(in("target.h")).rfind("// Generated by " + std::string(tool.name), 0), 0u);
    }
}

// A keyword or an alternative token gets the message any other name that is
// no C++ name gets (NAME stands for the name).
TEST_F(AssetTools, AKeywordIsRefusedAsAnyBadName)
{
    const std::string text = "=" + in("hello.txt") + ",font=" + DejaVuSans + ",size=12";
    const struct {
        const char *tool;
        std::string option;
        const char *another;
        int status;
        std::string message;
    } cases[] = {
        {"imagec", "--namespace ", "demo::and", 2,
         "imagec: a namespace is C++ identifiers joined by \"::\": \"NAME\"\n"},
        {"fontmapc", "--namespace ", "not", 1,
         "fontmapc: --namespace needs a C++ name such as demo::fonts, not \"NAME\"\n"},
        {"statictextc", "--namespace ", "co_await::demo", 1,
         "statictextc: --namespace: \"NAME\" is not a C++ namespace name\n"},
        {"statictextc", "--text ", "char8_t", 1, "statictextc: --text: \"NAME\" is not a C++ identifier\n"},
        {"translationc", "--namespace ", "requires", 1, "translationc: --namespace: bad value \"NAME\"\n"},
    };
    const std::vector<Tool> all = tools();
    for (const auto &c : cases) {
        const auto tool = std::find_if(all.begin(), all.end(),
                                       [&](const Tool &t) { return std::string(t.name) == c.tool; });
        ASSERT_NE(tool, all.end());
        for (const std::string &name : {std::string("class"), std::string(c.another)}) {
            const std::string option = c.option + name + (c.option == "--text " ? text : "");
            SCOPED_TRACE(std::string(c.tool) + " " + option);
            const RunResult result = run(tool->command(out("a.cpp"), out("a.h"), option));
            EXPECT_EQ(result.status, c.status);
            std::string expected = c.message;
            expected.replace(expected.find("NAME"), 4, name);
            // imagec follows a refused option with its usage text.
            EXPECT_EQ(result.messages.substr(0, expected.size()), expected);
            if (c.status != 2) {
                EXPECT_EQ(result.messages, expected);
            }
            EXPECT_EQ(outputFolder(), "");
        }
    }
}

// A double underscore after the first character makes a name, as it always
// did; a name the compiler keeps, or one the output gives to something of
// its own, is refused (NAME stands for the name). The generated source of a
// name taken here is compiled by the runtime's static-text tests.
TEST_F(AssetTools, NamesWithADoubleUnderscoreInsideAreTakenAndClashingNamesAreNot)
{
    const std::string text = "=" + in("hello.txt") + ",font=" + DejaVuSans + ",size=12";
    const std::string notAnIdentifier = "statictextc: --text: \"NAME\" is not a C++ identifier\n";
    const struct {
        const char *tool;
        std::string name;
        std::string option; // NAME stands for the name
        int status;
        std::string message;
    } cases[] = {
        {"statictextc", "TITLE__MAIN", "--namespace app__ui --text NAME" + text, 0, ""},
        {"imagec", "app__ui", "--install --namespace NAME", 0, ""},
        {"fontmapc", "app__ui", "--install --namespace NAME", 0, ""},
        {"translationc", "app__ui", "--namespace NAME --app TITLE__MAIN", 0, ""},
        {"statictextc", "while", "--text NAME" + text, 1, notAnIdentifier},
        {"statictextc", "__FILE__", "--text NAME" + text, 1, notAnIdentifier},
        {"statictextc", "_Pragma", "--text NAME" + text, 1, notAnIdentifier},
        {"statictextc", "_Generic", "--namespace NAME", 1,
         "statictextc: --namespace: \"NAME\" is not a C++ namespace name\n"},
        {"statictextc", "t_advances", "--text NAME" + text, 1,
         "statictextc: --text: \"NAME\" is a name the output gives an array of text \"t\"\n"},
        {"statictextc", "t_bearings", "--text NAME" + text, 1,
         "statictextc: --text: \"NAME\" is a name the output gives an array of text \"t\"\n"},
        {"statictextc", "staticTextAlphaMaps", "--text NAME" + text, 1,
         "statictextc: --text: \"NAME\" is a name the output gives its pixel block\n"},
        {"imagec", "InstallImageLookup", "--install --namespace NAME", 2,
         "imagec: a namespace that starts with NAME clashes with --install's struct of that name\n"},
    };
    const std::vector<Tool> all = tools();
    for (const auto &c : cases) {
        const auto tool = std::find_if(all.begin(), all.end(),
                                       [&](const Tool &t) { return std::string(t.name) == c.tool; });
        ASSERT_NE(tool, all.end());
        std::string option = c.option;
        option.replace(option.find("NAME"), 4, c.name);
        SCOPED_TRACE(std::string(c.tool) + " " + option);
        fs::remove_all(dir / "out");
        fs::create_directories(dir / "out");
        const RunResult result = run(tool->command(out("a.cpp"), out("a.h"), option));
        EXPECT_EQ(result.status, c.status) << result.messages;
        if (c.status == 0) {
            EXPECT_NE(readAll(out("a.h")).find(c.name), std::string::npos);
            continue;
        }
        std::string expected = c.message;
        expected.replace(expected.find("NAME"), 4, c.name);
        // imagec follows a refused option with its usage text.
        EXPECT_EQ(result.messages.substr(0, expected.size()), expected);
        if (c.status != 2) {
            EXPECT_EQ(result.messages, expected);
        }
        EXPECT_EQ(outputFolder(), "");
    }
}

// A command line a tool cannot take: what was wrong, then the usage.
TEST_F(AssetTools, ABadCommandLineSaysWhatWasWrongBeforeTheUsage)
{
    const std::string text = " --text t=" + in("hello.txt") + ",font=" + DejaVuSans + ",size=12";
    const struct {
        std::string command;
        std::string message;
        std::string usage;
    } cases[] = {
        {std::string(FONTC_PROGRAM) + " --font " + DejaVuSans + " --family X --pixel-size 12 --source " + out("a.cpp"),
         "fontc: missing --header OUT.h\n", "usage: fontc "},
        {std::string(FONTC_PROGRAM) + " --frob", "fontc: unknown option \"--frob\"\n", "usage: fontc "},
        {std::string(FONTC_PROGRAM) + " --family X",
         "fontc: missing --font FILE.ttf, --pixel-size N, --source OUT.cpp, --header OUT.h\n", "usage: fontc "},
        {std::string(STATICTEXTC_PROGRAM) + " --frob x", "statictextc: unknown option \"--frob\"\n",
         "usage: statictextc "},
        {std::string(STATICTEXTC_PROGRAM) + " --source " + out("a.cpp") + text, "statictextc: missing --header OUT.h\n",
         "usage: statictextc "},
        {std::string(TRANSLATIONC_PROGRAM) + " --table " + in("table.tsv") + " --source " + out("a.cpp") +
             " --header " + out("a.h"),
         "translationc: missing --namespace NAME\n", "usage: translationc "},
        {std::string(TRANSLATIONC_PROGRAM) + " --frob", "translationc: unknown option \"--frob\"\n",
         "usage: translationc "},
        {std::string(TRANSLATIONC_PROGRAM) + " --table", "translationc: option --table needs a value\n",
         "usage: translationc "},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.command);
        const RunResult result = run(c.command);
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.messages.substr(0, c.message.size() + c.usage.size()), c.message + c.usage);
        EXPECT_EQ(outputFolder(), "");
    }
}

} // namespace
