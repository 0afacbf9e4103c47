#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "standins/fontkit/vellumkit.h"
#include "tools/fontmapc/options.h"
#include "tools/fontmapc/packer.h"
#include "tools/fontmapc/sourcewriter.h"

// The kit's unblocked glyph cache allocator.
void *oru_malloc(std::size_t size)
{
    return std::malloc(size);
}
void oru_free(void *block)
{
    std::free(block);
}

namespace Quiver::FontMapCompiler {
namespace {

const std::string kDir = "/usr/share/fonts/truetype/dejavu/";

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
    ASSERT_EQ(o.classes.size(), 2u);
    EXPECT_EQ(o.classes[0].files, (std::vector<std::string>{"a.ttf", "b.ttf"}));
    EXPECT_EQ(o.languages[0].preferredFile, "b.ttf");
    EXPECT_EQ(o.languages[1].preferredFile, "");
    EXPECT_EQ(o.pixelSize, 30);
    EXPECT_EQ(o.bitsPerPixel, 1);
    EXPECT_EQ(o.fontClass, 1);
    EXPECT_EQ(o.cacheSize, 4096);
    EXPECT_TRUE(o.outlineMode);
    EXPECT_EQ(o.segmentCapacity, 96);
    EXPECT_EQ(o.coordinateCapacity, 634);

    struct Bad {
        std::vector<std::string> args;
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
        Options ignored;
        error.clear();
        EXPECT_FALSE(parseOptions(b.args, ignored, error));
        EXPECT_NE(error.find(b.message), std::string::npos) << error;
    }
}

TEST(FontmapcPacker, TheKitReadsTheMapBack)
{
    Options o;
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
    VellumKit_exit(&state);

    Options single;
    single.singleFont = kDir + "DejaVuSans.ttf";
    ASSERT_TRUE(packFonts(single, map, error)) << error;
    EXPECT_EQ(map[0], 0);
    EXPECT_EQ(map[1], 1);
}

TEST(FontmapcPacker, NamesTheFileThatIsNoTrueTypeFont)
{
    Options o;
    o.classes = {{"Bad", {kDir + "DejaVuSans.ttf", FONTMAPC_TEST_SOURCE}}};
    std::vector<std::uint8_t> map;
    std::string error;
    EXPECT_FALSE(packFonts(o, map, error));
    EXPECT_EQ(error, std::string(FONTMAPC_TEST_SOURCE) + ": not a TrueType font");
    o.classes = {{"Missing", {"/nonexistent/font.ttf"}}};
    EXPECT_FALSE(packFonts(o, map, error));
    EXPECT_EQ(error.rfind("cannot read /nonexistent/font.ttf", 0), 0u) << error;
}

TEST(FontmapcSource, CarriesTheContainerAndTheConfiguration)
{
    Options o;
    o.nameSpace = "demo";
    o.install = true;
    const GeneratedFontSource s = writeFontSource(o, {'F', 'T', 'M', 'P', 0, 255}, "fonts.h");
    EXPECT_NE(s.source.find("#include \"fonts.h\""), std::string::npos);
    EXPECT_NE(s.source.find("\"\\106\\124\\115\\120\\000\\377\""), std::string::npos);
    EXPECT_NE(s.source.find("OruFontResourceData"), std::string::npos);
    EXPECT_NE(s.source.find("FontEngineEmber oruDefaultEngine{&oruEmberState, 20, 8, 0}"), std::string::npos);
    EXPECT_NE(s.source.find("Oru::Private::oruEmberState = &::demo::oruEmberState;"), std::string::npos);
    EXPECT_NE(s.header.find("constexpr unsigned oruFontFileSize = 6;"), std::string::npos);
}

int run(const std::string &args, std::string &output)
{
    const std::string command = std::string(FONTMAPC_PROGRAM) + " " + args + " 2>&1";
    FILE *pipe = popen(command.c_str(), "r");
    if (!pipe)
        return -1;
    char buffer[256];
    output.clear();
    while (std::fgets(buffer, sizeof buffer, pipe))
        output += buffer;
    const int status = pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(FontmapcProgram, HelpAndMessagesNamingTheBadInput)
{
    std::string output;
    EXPECT_EQ(run("--help", output), 0);
    EXPECT_EQ(output.rfind("Usage: fontmapc", 0), 0u);
    EXPECT_EQ(run("", output), 2);
    EXPECT_EQ(run("--class X=/nonexistent.ttf -o /dev/null", output), 1);
    EXPECT_NE(output.find("fontmapc: cannot read /nonexistent.ttf"), std::string::npos) << output;
    EXPECT_EQ(run(std::string("--font ") + FONTMAPC_TEST_SOURCE + " -o /dev/null", output), 1);
    EXPECT_NE(output.find(std::string("fontmapc: ") + FONTMAPC_TEST_SOURCE + ": not a TrueType font"),
              std::string::npos)
        << output;
    EXPECT_EQ(run("--font " + kDir + "DejaVuSans.ttf -o /nonexistent/dir/x.ftmp", output), 1);
    EXPECT_NE(output.find("cannot write /nonexistent/dir/x.ftmp"), std::string::npos) << output;
}

} // namespace
} // namespace Quiver::FontMapCompiler
