/*
 * Checks the image compiler's command line at two levels. The first two tests call parseOptions
 * in-process and inspect the Options it fills or the error text it leaves. The last test starts
 * the built program through a shell, using run(), and inspects its exit status and merged output.
 * Expected messages are matched as substrings, so text around them may change without breaking a
 * test.
 */
#include "tools/imagec/imagerequest.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <vector>

namespace Quiver::ImageCompiler {
namespace {

TEST(ImagecOptions, ImagesCarryTheirOptions)
{
    Options options;
    std::string error;
    ASSERT_TRUE(parseOptions({"-o", "out.cpp", "--header", "out.h", "--namespace", "demo", "--install", "--image",
                              "images/a.png=a.png", "--image",
                              "b=dir/b.png,format=rgb565,segment,stay,type=1,align=16,color=#80FF0000", "--image",
                              "c=c.png,format=rle,cache,trim,color=0x11223344"},
                             options, error))
        << error;
    EXPECT_EQ(options.output, "out.cpp");
    EXPECT_EQ(options.header, "out.h");
    EXPECT_EQ(options.nameSpace, "demo");
    EXPECT_TRUE(options.install);
    // An assertion rather than an expectation, because the lines below index the vector and must
    // not run if an image was dropped.
    ASSERT_EQ(options.images.size(), 3u);
    const ImageSpec &a = options.images[0];
    EXPECT_EQ(a.name, "images/a.png");
    EXPECT_EQ(a.file, "a.png");
    // Image a names no options, so format 1 and allocation type 3 are the defaults.
    EXPECT_EQ(a.format, 1);
    EXPECT_FALSE(a.segment);
    EXPECT_EQ(a.allocationType, 3);
    const ImageSpec &b = options.images[1];
    EXPECT_EQ(b.file, "dir/b.png");
    EXPECT_EQ(b.format, 4);
    EXPECT_TRUE(b.segment);
    EXPECT_TRUE(b.stayInPlace);
    EXPECT_EQ(b.allocationType, 1);
    EXPECT_EQ(b.alignment, 16);
    EXPECT_EQ(b.color, 0x80FF0000u);
    // 255 appears in none of the pixel layouts: format=rle leaves the choice between 11 and 13
    // open until the picture's transparency is known.
    EXPECT_EQ(options.images[2].format, 255) << "rle is chosen per image";
    EXPECT_TRUE(options.images[2].cache);
    EXPECT_TRUE(options.images[2].trim);
    EXPECT_FALSE(a.trim);
    // The 0x prefix is accepted as well as the # used for image b; both put alpha in the top byte.
    EXPECT_EQ(options.images[2].color, 0x11223344u);
}

// One refused argument list and a part of the error text it must produce.
struct BadCommandLine {
    std::vector<std::string> args;
    const char *message;
};

TEST(ImagecOptions, BadCommandLinesAreExplained)
{
    // The values sit close to what is legal. 256 and -1 are refused as allocation types although
    // both are numbers, and 3 is a number but no power of two. "#-1234567" has eight characters
    // after the #, so a check of the length alone would let the sign through.
    const BadCommandLine cases[] = {
        {{"--image", "a=a.png"}, "no output file given"},
        {{"-o"}, "option -o needs a value"},
        {{"-o", "x", "--bogus"}, "unknown option \"--bogus\""},
        {{"-o", "x", "--image", "a.png"}, "an image is given as PATH=FILE.png"},
        {{"-o", "x", "--image", "=a.png"}, "an image is given as PATH=FILE.png"},
        {{"-o", "x", "--image", "a="}, "no file given for image \"a\""},
        {{"-o", "x", "--image", "a=a.png,format=rgb888"}, "a: unknown format \"rgb888\""},
        {{"-o", "x", "--image", "a=a.png,type=256"}, "allocation type must be a number"},
        {{"-o", "x", "--image", "a=a.png,type=-1"}, "allocation type must be a number"},
        {{"-o", "x", "--image", "a=a.png,align=3"}, "alignment must be a power of two"},
        {{"-o", "x", "--image", "a=a.png,color=red"}, "colour must be written #AARRGGBB"},
        {{"-o", "x", "--image", "a=a.png,color=#-1234567"}, "colour must be written #AARRGGBB"},
        {{"-o", "x", "--image", "a=a.png,stay"}, "\"stay\" applies to segment images only"},
        {{"-o", "x", "--image", "a=a.png,fast"}, "unknown image option \"fast\""},
    };
    for (const BadCommandLine &c : cases) {
        Options options;
        std::string error;
        EXPECT_FALSE(parseOptions(c.args, options, error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

// The program reports bad input with a message and a non-zero status.
int run(const std::string &args, std::string &output)
{
    // The redirection merges stderr into the pipe, so error messages and usage text both reach
    // output. The shell splits args into words, so a path with spaces would need quoting by the
    // caller.
    const std::string command = std::string(IMAGEC_PROGRAM) + " " + args + " 2>&1";
    FILE *pipe = popen(command.c_str(), "r");
    // Exit statuses lie between 0 and 255, so -1 cannot be mistaken for one.
    if (!pipe)
        return -1;
    char buffer[256];
    output.clear();
    // Reads until the program closes its end, so a long output cannot block it before pclose waits
    // for it.
    while (std::fgets(buffer, sizeof buffer, pipe))
        output += buffer;
    const int status = pclose(pipe);
    // A program ended by a signal has no exit status; it gives -1 and so fails the comparisons
    // below.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ImagecProgram, ExitsWithAMessageOnBadInput)
{
    std::string output;
    // Three statuses are told apart: 2 for a call without arguments, 0 for requested help and 1
    // for input or output that fails.
    EXPECT_EQ(run("", output), 2);
    EXPECT_NE(output.find("usage: imagec"), std::string::npos);
    EXPECT_EQ(run("--help", output), 0);
    // Each option and the image's form is explained, not only listed.
    for (const char *explained :
         {"\n  -o OUT.cpp  ", "\n  --header OUT.h  ", "\n  --install  ", "\n  --image PATH=FILE.png[,OPTION...]\n  "}) {
        EXPECT_NE(output.find(explained), std::string::npos) << explained;
    }
    EXPECT_EQ(run("-o /dev/null --image a=/nonexistent.png", output), 1);
    EXPECT_NE(output.find("imagec: /nonexistent.png:"), std::string::npos) << output;
    // A test source file serves as a file that exists but holds no PNG data.
    const std::string notPng = std::string(IMAGEC_TEST_DATA) + "/../options_test.cpp";
    EXPECT_EQ(run("-o /dev/null --image a=" + notPng, output), 1);
    EXPECT_NE(output.find("imagec: "), std::string::npos) << output;
    // The picture is a good one here, so the failure has to come from the output path.
    EXPECT_EQ(run("-o /nonexistent/dir/out.cpp --image a=" + std::string(IMAGEC_TEST_DATA) + "/opaque.png", output), 1);
    EXPECT_NE(output.find("cannot write"), std::string::npos) << output;
}

} // namespace
} // namespace Quiver::ImageCompiler
