/*
 * Checks reading PNG files into a Picture and the size limits around it. The first two tests call
 * readPng on prepared files, for pixel values and for refusals with a reason. The last writes its
 * own wide PNG with libpng and runs it through parseOptions and compileImages, since that limit
 * depends on the chosen format and not on the picture alone.
 */
#include "tools/imagec/pngreader.h"

#include <gtest/gtest.h>

#include <png.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tools/imagec/compiler.h"

namespace Quiver::ImageCompiler {
namespace {

const std::string data = IMAGEC_TEST_DATA;

TEST(PngReader, ReadsUnpremultipliedArgb)
{
    Picture p;
    std::string error;
    ASSERT_TRUE(readPng(data + "/opaque.png", p, error)) << error;
    EXPECT_EQ(p.width, 11);
    EXPECT_EQ(p.height, 5);
    // Pixel (x, y) of opaque.png is (23x, 51y, 9xy) and opaque.
    EXPECT_EQ(p.pixels[2 * 11 + 3], 0xFF000000u | (69u << 16) | (102u << 8) | 54u);
}

// The file is appended to the data folder as it stands, so it starts with a slash.
struct BadFile {
    const char *file;
    const char *message;
};

TEST(PngReader, BadFilesAreRefusedWithAReason)
{
    const BadFile cases[] = {
        {"/missing.png", "missing.png: "},
        {"/truncated.png", "truncated.png: "},
        {"/../pngreader_test.cpp", "pngreader_test.cpp: "},
        {"/too-wide.png", "40000 x 2 pixels; images are at most 32767 pixels wide and high"},
    };
    for (const BadFile &c : cases) {
        SCOPED_TRACE(c.file);
        Picture p;
        std::string error;
        EXPECT_FALSE(readPng(data + c.file, p, error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

TEST(ImageCompiler, LinesLongerThanARecordCanHoldAreRefused)
{
    // 10000 ARGB32 pixels make 40000 bytes per line.
    const std::string file = ::testing::TempDir() + "imagec_wide.png";
    png_image image;
    // libpng's simplified API needs the structure zeroed and its version set before use.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = 10000;
    image.height = 1;
    image.format = PNG_FORMAT_RGBA;
    const std::vector<std::uint8_t> pixels(10000 * 4, 0x80);
    // A row stride of 0 tells libpng that the rows are packed without gaps.
    ASSERT_TRUE(png_image_write_to_file(&image, file.c_str(), 0, pixels.data(), 0, nullptr));

    Options options;
    std::string error;
    // Parsing succeeds because the line length is known only once the picture is read.
    ASSERT_TRUE(parseOptions({"-o", "x.cpp", "--image", "wide=" + file + ",format=argb32"}, options, error));
    GeneratedSource out;
    // The width of 10000 is within the 32767 pixel limit, so it is the 40000 bytes per line that
    // are refused.
    EXPECT_FALSE(compileImages(options, out, error));
    EXPECT_NE(error.find("a line takes more than 32767 bytes"), std::string::npos) << error;

    // The same picture fits as an alpha map.
    options.images[0].format = 5;
    // One byte per pixel makes 10000 bytes per line.
    EXPECT_TRUE(compileImages(options, out, error)) << error;
    std::remove(file.c_str());
}

} // namespace
} // namespace Quiver::ImageCompiler
