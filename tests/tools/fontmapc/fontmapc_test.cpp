/*
 * Checks fontmapc at two levels. The first tests call parseOptions, packFonts and writeFontSource
 * directly and look at the parsed values, the packed bytes and the generated text, with the font
 * kit itself reading a packed map back. The fixture's tests then run the built program through a
 * shell and judge it by its exit status, its messages and the files left in a folder that lives as
 * long as one test. In those runs 0 is success, 1 a refused value, input or output, and 2 an empty
 * command line. The tests need the DejaVu fonts installed on the machine.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "standins/fontkit/vellumkit.h"
#include "tools/fontmapc/options.h"
#include "tools/fontmapc/packer.h"
#include "tools/fontmapc/sourcewriter.h"

// The kit's unblocked glyph cache allocator.
void *oru_malloc(std::size_t size)
{
    return std::malloc(size);
}
// Pairs with oru_malloc: both must stay on the same heap, so change them together.
void oru_free(void *block)
{
    std::free(block);
}

namespace Quiver::FontMapCompiler {
namespace {

namespace fs = std::filesystem;

// Ends in a slash because file names are appended to it directly.
const std::string kDir = "/usr/share/fonts/truetype/dejavu/";

// Works on the argument list alone: a.ttf, b.ttf and c.ttf are mere names here, and parsing
// succeeds without such fonts.
TEST(FontmapcOptions, ParsesClassesLanguagesAndConfiguration)
{
    Options o;
    std::string error;
    ASSERT_TRUE(parseOptions({"--class",      "Sans=a.ttf,b.ttf",
                              "--class",      "Mono=c.ttf",
                              "--language",   "he=b.ttf",
                              "--language",   "en",
                              "-o",           "out.ftmp",
                              "--pixel-size", "30",
                              "--bits",       "1",
                              "--font-class", "1",
                              "--cache-size", "4096",
                              "--outline",    "--segments",
                              "96",           "--coordinates",
                              "634"},
                             o, error))
        << error;
    // An ASSERT, since the lines below index into the vector and must not run on a shorter one.
    ASSERT_EQ(o.classes.size(), 2u);
    EXPECT_EQ(o.classes[0].files, (std::vector<std::string>{"a.ttf", "b.ttf"}));
    EXPECT_EQ(o.languages[0].preferredFile, "b.ttf");
    // A language given without "=" is accepted and leaves the preferred file empty.
    EXPECT_EQ(o.languages[1].preferredFile, "");
    EXPECT_EQ(o.pixelSize, 30);
    EXPECT_EQ(o.bitsPerPixel, 1);
    // The class number counts from 0: 1 picks the second of two classes here, while the same 1 is
    // refused below where only one class is given.
    EXPECT_EQ(o.fontClass, 1);
    EXPECT_EQ(o.cacheSize, 4096);
    EXPECT_TRUE(o.outlineMode);
    EXPECT_EQ(o.segmentCapacity, 96);
    EXPECT_EQ(o.coordinateCapacity, 634);

    struct Bad {
        std::vector<std::string> args;
        // A fragment looked for anywhere in the error, so the wording around it may change freely.
        const char *message;
    };
    const Bad bad[] = {
        {{"-o", "x"}, "give either --class (one or more) or --font"},
        {{"--class", "Sans", "-o", "x"}, "--class needs NAME=FONT.ttf"},
        {{"--class", "Sans=a.ttf,", "-o", "x"}, "empty font file name"},
        {{"--class", "S=a.ttf"}, "nothing to write"},
        {{"--class", "S=a.ttf", "-o", "x", "--bits", "4"}, "--bits is 1 or 8"},
        {{"--class", "S=a.ttf", "-o", "x", "--font-class", "1"}, "is not one of the 1 classes"},
        {{"--font", "a.ttf", "--language", "he", "-o", "x"}, "--language needs a font map"},
        {{"--class", "S=a.ttf", "-o"}, "-o needs a value"},
        {{"--class", "S=a.ttf", "-o", "x", "--pixel-size", "0"}, "bad value for --pixel-size"},
        {{"--frobnicate"}, "unknown argument \"--frobnicate\""},
    };
    for (const Bad &b : bad) {
        // Fresh options and an emptied error for each row, so neither a value nor a message from
        // the row before can make this one pass.
        Options ignored;
        error.clear();
        EXPECT_FALSE(parseOptions(b.args, ignored, error));
        EXPECT_NE(error.find(b.message), std::string::npos) << error;
    }
}

TEST(FontmapcPacker, TheKitReadsTheMapBack)
{
    Options o;
    // DejaVuSans.ttf is named three times, in both classes and as the language's preferred file,
    // and DejaVuSansMono.ttf once. Four mentions of two files must give a font count of 2.
    o.classes = {{"Mono then Sans", {kDir + "DejaVuSansMono.ttf", kDir + "DejaVuSans.ttf"}},
                 {"Sans", {kDir + "DejaVuSans.ttf"}}};
    o.languages = {{"he", kDir + "DejaVuSans.ttf"}};
    std::vector<std::uint8_t> map;
    std::string error;
    ASSERT_TRUE(packFonts(o, map, error)) << error;
    EXPECT_EQ(std::memcmp(map.data(), "FTMP", 4), 0);
    VellumKitState state{};
    VellumKitConfig config{nullptr, -1, nullptr, 0, 4};
    ASSERT_EQ(VellumKit_init(&state, &config), MS_NO_ERR);
    ASSERT_EQ(Vellumkit_set_font(&state, map.data(), std::uint32_t(map.size())), MS_NO_ERR);
    EXPECT_EQ(VellumKit_get_font_count(&state), 2u); // each file once
    EXPECT_EQ(VellumKit_get_class_count(&state), 2u);
    EXPECT_STREQ(VellumKit_get_class_name(&state, 1), "Sans");
    EXPECT_EQ(VellumKit_get_language_count(&state), 1u);
    EXPECT_STREQ(VellumKit_get_language_name(&state, 0), "he");
    // The kit is shut down before map is filled again below, so no open state refers to bytes that
    // change.
    VellumKit_exit(&state);

    Options single;
    single.singleFont = kDir + "DejaVuSans.ttf";
    ASSERT_TRUE(packFonts(single, map, error)) << error;
    // A TrueType file starts with the bytes 0, 1, 0, 0. Finding 0 and 1 shows that a single font
    // is passed on without the FTMP container, and that packFonts replaced the old contents of
    // map, which began with 'F'.
    EXPECT_EQ(map[0], 0);
    EXPECT_EQ(map[1], 1);
}

TEST(FontmapcPacker, NamesTheFileThatIsNoTrueTypeFont)
{
    Options o;
    // The good font comes first, so the error has to name the file at fault and not just the first
    // of the class.
    o.classes = {{"Bad", {kDir + "DejaVuSans.ttf", FONTMAPC_TEST_SOURCE}}};
    std::vector<std::uint8_t> map;
    std::string error;
    EXPECT_FALSE(packFonts(o, map, error));
    EXPECT_EQ(error, std::string(FONTMAPC_TEST_SOURCE) + ": not a TrueType font");
    o.classes = {{"Missing", {"/nonexistent/font.ttf"}}};
    EXPECT_FALSE(packFonts(o, map, error));
    // rfind with position 0 matches only at the start, so this is a "starts with" check that
    // leaves the rest of the message open.
    EXPECT_EQ(error.rfind("/nonexistent/font.ttf: cannot read", 0), 0u) << error;
}

TEST(FontmapcSource, CarriesTheContainerAndTheConfiguration)
{
    Options o;
    o.nameSpace = "demo";
    o.install = true;
    // Six arbitrary bytes are enough, as the writer embeds the container without parsing it.
    const GeneratedFontSource s = writeFontSource(o, {'F', 'T', 'M', 'P', 0, 255}, "fonts.h");
    EXPECT_NE(s.source.find("#include \"fonts.h\""), std::string::npos);
    // Each byte becomes a three-digit octal escape: 'F' is 70, so \106, and 255 is \377. An octal
    // escape takes at most three digits, so with all three written a digit that follows can't be
    // drawn into it.
    EXPECT_NE(s.source.find("\"\\106\\124\\115\\120\\000\\377\""), std::string::npos);
    EXPECT_NE(s.source.find("OruFontResourceData"), std::string::npos);
    // Only the namespace and install are set above, so 20, 8 and 0 are what comes out when nothing
    // else is configured.
    EXPECT_NE(s.source.find("FontEngineEmber oruDefaultEngine{&oruEmberState, 20, 8, 0}"), std::string::npos);
    EXPECT_NE(s.source.find("Oru::Private::oruEmberState = &::demo::oruEmberState;"), std::string::npos);
    EXPECT_NE(s.header.find("constexpr unsigned oruFontFileSize = 6;"), std::string::npos);
}

// The program as the build runs it, each test in a folder of its own.
class FontmapcProgram : public ::testing::Test
{
protected:
    // The name joins test and process id, so parallel runs don't share a folder. Removing it first
    // clears what a stopped run with the same id may have left.
    void SetUp() override
    {
        dir = fs::temp_directory_path() /
              ("fontmapc_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
               std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // The exit status; stdout and stderr in output. Arguments are quoted by the caller.
    int run(const std::string &args)
    {
        // The timeout only guards against a hang.
        const std::string command = "timeout 300 " + std::string(FONTMAPC_PROGRAM) + " " + args + " 2>&1";
        FILE *pipe = popen(command.c_str(), "r");
        if (!pipe)
            return -1;
        char buffer[256];
        // Emptied for each run, so a check on output sees only the latest one.
        output.clear();
        while (std::fgets(buffer, sizeof buffer, pipe))
            output += buffer;
        // Reached only after reading to the end of the output; closing earlier could break the
        // pipe under a program that is still writing. A run stopped by timeout gives 124, which no
        // test here expects, so a hang shows as a failure.
        const int status = pclose(pipe);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string path(const std::string &name) const { return (dir / name).string(); }

    // Starts with a space so that it can be appended straight to other arguments.
    std::string outputs() const { return " --source " + path("out.cpp") + " --header " + path("out.h"); }

    // The names of the files left in the folder, sorted.
    std::string leftFiles() const
    {
        std::vector<std::string> names;
        for (const auto &entry : fs::directory_iterator(dir))
            names.push_back(entry.path().filename().string());
        // Directory iteration has no defined order; sorting makes the joined string comparable.
        // Each name is followed by a space, so one file gives "big.ttf " and an empty folder "".
        std::sort(names.begin(), names.end());
        std::string joined;
        for (const std::string &n : names)
            joined += n + " ";
        return joined;
    }

    // A file of `size` zero bytes that takes no disk space.
    std::string sparseFile(const std::string &name, std::uintmax_t size) const
    {
        // resize_file needs an existing file, so an empty one is created first.
        std::ofstream(path(name)).close();
        fs::resize_file(path(name), size);
        return path(name);
    }

    fs::path dir;
    std::string output;
};

TEST_F(FontmapcProgram, HelpAndMessagesNamingTheBadInput)
{
    EXPECT_EQ(run("--help"), 0);
    EXPECT_EQ(output.rfind("Usage: fontmapc", 0), 0u);
    EXPECT_NE(output.find("fonts of up to 64 MB"), std::string::npos) << output;
    EXPECT_EQ(run(""), 2);
    EXPECT_EQ(run("--class X=/nonexistent.ttf -o /dev/null"), 1);
    EXPECT_NE(output.find("fontmapc: /nonexistent.ttf: cannot read"), std::string::npos) << output;
    EXPECT_EQ(run(std::string("--font ") + FONTMAPC_TEST_SOURCE + " -o /dev/null"), 1);
    EXPECT_NE(output.find(std::string("fontmapc: ") + FONTMAPC_TEST_SOURCE + ": not a TrueType font"),
              std::string::npos)
        << output;
    EXPECT_EQ(run("--font " + kDir + "DejaVuSans.ttf -o /nonexistent/dir/x.ftmp"), 1);
    EXPECT_NE(output.find("/nonexistent/dir/x.ftmp: cannot write"), std::string::npos) << output;
}

TEST_F(FontmapcProgram, NamespaceMustBeACppName)
{
    const std::string font = "--font " + kDir + "DejaVuSans.ttf";
    // The first two would spill code into the generated source if copied as they are; the others
    // have an empty part, a leading digit or a space. A shell without $'...' quoting passes the
    // second on with a dollar sign and a backslash, which is no C++ name either.
    for (const char *name : {"'a{} int injected_6; namespace b'", "$'a\\nint injected_7;'", "'a::'", "'::a'", "'1a'",
                             "'a b'", "'a::::b'"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(run(font + " --namespace " + name + outputs() + " -o " + path("map.ftmp")), 1);
        EXPECT_NE(output.find("fontmapc: --namespace needs a C++ name"), std::string::npos) << output;
        EXPECT_EQ(leftFiles(), "");
    }
    // No -o here: source and header alone count as something to write.
    ASSERT_EQ(run(font + " --namespace demo::fonts --install" + outputs()), 0) << output;
    std::ifstream in(path("out.cpp"));
    const std::string source((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(source.find("\nnamespace demo::fonts {\n"), std::string::npos);
    // The include carries the bare file name, not the path of the temporary folder.
    EXPECT_NE(source.find("#include \"out.h\"\n"), std::string::npos);
}

TEST_F(FontmapcProgram, HeaderNameIsEscapedInTheInclude)
{
    // The file name is a"b\c.h. Single quotes bring it through the shell unchanged, and in the
    // generated include both the quote and the backslash must gain a backslash.
    const std::string header = path("a\"b\\c.h");
    ASSERT_EQ(run("--font " + kDir + "DejaVuSans.ttf --source " + path("out.cpp") + " --header '" + header + "'"), 0)
        << output;
    std::ifstream in(path("out.cpp"));
    const std::string source((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(source.find("#include \"a\\\"b\\\\c.h\"\n"), std::string::npos) << source.substr(0, 200);
}

TEST_F(FontmapcProgram, InputsAreRegularFilesWithinTheLimits)
{
    // 64 << 20 is 67108864 bytes, the limit itself; one byte more makes this the smallest file to
    // be refused.
    const std::string oversized = sparseFile("big.ttf", (std::uintmax_t{64} << 20) + 1);
    struct Case {
        std::string fonts;
        std::string message;
    };
    const Case cases[] = {
        {"--font /dev/zero", "/dev/zero: not a regular file (only regular files of up to 64 MB are read)"},
        {"--class Sans=" + kDir + "DejaVuSans.ttf,/dev/zero", "/dev/zero: not a regular file"},
        {"--font " + oversized, oversized + ": larger than the limit of 64 MB"},
        {"--class Sans=" + oversized, oversized + ": larger than the limit of 64 MB"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fonts);
        EXPECT_EQ(run(c.fonts + " -o " + path("map.ftmp") + outputs()), 1);
        EXPECT_NE(output.find("fontmapc: " + c.message), std::string::npos) << output;
        // The oversized input lies in the same folder, so it is the one name that may remain.
        EXPECT_EQ(leftFiles(), "big.ttf ");
    }
}

TEST_F(FontmapcProgram, FontsThatPassTheContainerLimitAreRefusedBeforeReading)
{
    // 64 fonts of 64 MB each: each within its own limit, together past the
    // container's. Were they read, the first (all zeros) would be refused as
    // no TrueType font instead.
    std::string files;
    // 64 times 64 MB is 4096 MB, just past the limit of 4095 MB. The comma goes before every name
    // but the first, as an empty name would be refused for another reason.
    for (int i = 0; i < 64; ++i)
        files += (i ? "," : "") + sparseFile("f" + std::to_string(i) + ".ttf", std::uintmax_t{64} << 20);
    EXPECT_EQ(run("--class Sans=" + files + " -o " + path("map.ftmp")), 1);
    EXPECT_NE(output.find("more than the limit of 4095 MB"), std::string::npos) << output;
    EXPECT_FALSE(fs::exists(path("map.ftmp")));
}

TEST_F(FontmapcProgram, OutputsThatCannotBeWrittenFailAndLeaveNoPartialFile)
{
    const std::string font = "--font " + kDir + "DejaVuSans.ttf";
    // /dev/full opens normally and fails on writing with "no space left", so this reaches the
    // write step, unlike a path whose folder is missing.
    EXPECT_EQ(run(font + " -o /dev/full"), 1);
    EXPECT_NE(output.find("/dev/full: cannot write: No space left on device"), std::string::npos) << output;

    EXPECT_EQ(run(font + " --source " + path("out.cpp") + " --header /dev/full"), 1);
    EXPECT_NE(output.find("/dev/full: cannot write"), std::string::npos) << output;
    EXPECT_EQ(leftFiles(), "") << "no source without its header";

    // The same failure with the roles swapped: whichever of the pair fails, the other must not
    // remain.
    EXPECT_EQ(run(font + " --source /dev/full --header " + path("out.h")), 1);
    EXPECT_NE(output.find("/dev/full: cannot write"), std::string::npos) << output;
    EXPECT_EQ(leftFiles(), "") << "no header without its source, and no temporary file left";
}

} // namespace
} // namespace Quiver::FontMapCompiler
