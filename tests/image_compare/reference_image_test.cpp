// The reference-image check leaves the produced and difference images beside
// the reference on a failure, and clears them on the next pass.
#include "tests/image_compare/reference_image.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

using Quiver::Testing::matchesReference;
using Quiver::Testing::readPng;
using Quiver::Testing::RgbaImage;
using Quiver::Testing::writePng;

// Sets the three colour bytes only; alpha keeps the 255 that the constructor gave it.
RgbaImage filled(int width, int height, std::uint8_t value)
{
    RgbaImage image(width, height);
    for (std::size_t i = 0; i < image.rgba.size(); i += 4)
        image.rgba[i] = image.rgba[i + 1] = image.rgba[i + 2] = value;
    return image;
}

// Gives each test a fresh directory holding one reference, 4x3 pixels of opaque grey 100, so
// leftovers from another test can't decide whether an artefact exists.
class ReferenceImageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir = std::filesystem::temp_directory_path() /
              ("quiver_reference_image_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
        // Clears what an interrupted run may have left under the same name.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        ASSERT_TRUE(writePng(reference(), filled(4, 3, 100)));
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    std::string reference() const { return (dir / "frame.png").string(); }
    // This name and the next must match what matchesReference derives from "frame.png".
    std::string actualPath() const { return (dir / "frame_actual.png").string(); }
    std::string diffPath() const { return (dir / "frame_diff.png").string(); }

    std::filesystem::path dir;
};

TEST_F(ReferenceImageTest, DifferencesWithinTheTolerancePassAndLeaveNothing)
{
    RgbaImage close = filled(4, 3, 100);
    // Byte 5 is the green of pixel 1. It differs by 2, exactly the tolerance, which still passes.
    close.rgba[5] = 102;
    EXPECT_TRUE(matchesReference(close, reference(), 2));
    EXPECT_FALSE(std::filesystem::exists(actualPath()));
    EXPECT_FALSE(std::filesystem::exists(diffPath()));
}

TEST_F(ReferenceImageTest, AFailureKeepsTheProducedAndDifferenceImagesAndNamesThem)
{
    RgbaImage changed = filled(4, 3, 100);
    // The difference is 40 against a tolerance of 2, in this one pixel, so the message must count
    // 1 and name (2, 1).
    changed.rgba[(1 * 4 + 2) * 4 + 1] = 140; // pixel (2, 1), green
    const ::testing::AssertionResult result = matchesReference(changed, reference(), 2);
    ASSERT_FALSE(result);
    const std::string message = result.message();
    EXPECT_NE(message.find("1 pixel(s) differ"), std::string::npos) << message;
    EXPECT_NE(message.find("at (2, 1)"), std::string::npos) << message;
    EXPECT_NE(message.find(actualPath()), std::string::npos) << message;
    EXPECT_NE(message.find(diffPath()), std::string::npos) << message;

    RgbaImage kept;
    ASSERT_TRUE(readPng(actualPath(), kept));
    // PNG is lossless and alpha is stored too, so the bytes must come back exactly.
    EXPECT_EQ(kept.rgba, changed.rgba);
    RgbaImage diff;
    ASSERT_TRUE(readPng(diffPath(), diff));
    ASSERT_EQ(diff.width, 4);
    ASSERT_EQ(diff.height, 3);
    const std::uint8_t *marked = &diff.rgba[(1 * 4 + 2) * 4];
    // Red 255 with green 0 is the mark for a differing pixel; one that agrees has equal channels.
    EXPECT_EQ(marked[0], 255);
    EXPECT_EQ(marked[1], 0);
    EXPECT_EQ(diff.rgba[0], diff.rgba[1]) << "an agreeing pixel is grey";

    // The next pass clears what the failure left.
    EXPECT_TRUE(matchesReference(filled(4, 3, 100), reference(), 2));
    EXPECT_FALSE(std::filesystem::exists(actualPath()));
    EXPECT_FALSE(std::filesystem::exists(diffPath()));
}

TEST_F(ReferenceImageTest, ASizeMismatchMarksThePixelsOnlyOneImageHas)
{
    // One column wider than the reference. The size check fails before any pixels are compared,
    // but a difference image is still drawn, as wide as the wider of the two.
    const ::testing::AssertionResult result = matchesReference(filled(5, 3, 100), reference(), 2);
    ASSERT_FALSE(result);
    EXPECT_NE(std::string(result.message()).find("size 5x3, reference 4x3"), std::string::npos) << result.message();
    RgbaImage diff;
    ASSERT_TRUE(readPng(diffPath(), diff));
    ASSERT_EQ(diff.width, 5);
    // Offset 16 is the red byte of pixel (4, 0).
    EXPECT_EQ(diff.rgba[4 * 4], 255) << "column 4 exists only in the produced image";
    // Pixel 0 is in both images and agrees, so it shows as faded grey 197 and not as red.
    EXPECT_NE(diff.rgba[0], 255);
}

TEST_F(ReferenceImageTest, AlphaCountsAndArgbWordsConvert)
{
    RgbaImage seeThrough = filled(4, 3, 100);
    // Byte 3 is the alpha of pixel 0. The colours still agree, so only the alpha difference of 255
    // can make this fail.
    seeThrough.rgba[3] = 0;
    EXPECT_FALSE(matchesReference(seeThrough, reference(), 2));

    const std::uint32_t words[2] = {0x80112233u, 0xFF445566u};
    const RgbaImage converted = RgbaImage::fromArgb32(words, 2, 1);
    // Alpha moves from the top of each word to the last byte of its pixel.
    EXPECT_EQ(converted.rgba, (std::vector<std::uint8_t>{0x11, 0x22, 0x33, 0x80, 0x44, 0x55, 0x66, 0xFF}));
}

TEST_F(ReferenceImageTest, AMissingReferenceKeepsTheProducedImage)
{
    // Lies in the test's directory, so TearDown also removes the image that the failure writes
    // beside it.
    const std::string missing = (dir / "absent.png").string();
    const ::testing::AssertionResult result = matchesReference(filled(2, 2, 7), missing, 0);
    ASSERT_FALSE(result);
    EXPECT_NE(std::string(result.message()).find("no readable reference image"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(dir / "absent_actual.png"));
    // With no reference loaded there is nothing to compare, so only the produced image is kept.
    EXPECT_FALSE(std::filesystem::exists(dir / "absent_diff.png"));
}

} // namespace
