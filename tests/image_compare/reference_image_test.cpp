// The reference-image check leaves the produced and difference images beside
// the reference on a failure, and clears them on the next pass.
#include "tests/image_compare/reference_image.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

using Quiver::Testing::matchesReference;
using Quiver::Testing::readPng;
using Quiver::Testing::RgbImage;
using Quiver::Testing::writePng;

RgbImage filled(int width, int height, std::uint8_t value)
{
    return {width, height, std::vector<std::uint8_t>(std::size_t(width * height * 3), value)};
}

class ReferenceImageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir = std::filesystem::temp_directory_path() /
              ("quiver_reference_image_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        ASSERT_TRUE(writePng(reference(), filled(4, 3, 100)));
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    std::string reference() const { return (dir / "frame.png").string(); }
    std::string actualPath() const { return (dir / "frame_actual.png").string(); }
    std::string diffPath() const { return (dir / "frame_diff.png").string(); }

    std::filesystem::path dir;
};

TEST_F(ReferenceImageTest, DifferencesWithinTheTolerancePassAndLeaveNothing)
{
    RgbImage close = filled(4, 3, 100);
    close.rgb[5] = 102;
    EXPECT_TRUE(matchesReference(close, reference(), 2));
    EXPECT_FALSE(std::filesystem::exists(actualPath()));
    EXPECT_FALSE(std::filesystem::exists(diffPath()));
}

TEST_F(ReferenceImageTest, AFailureKeepsTheProducedAndDifferenceImagesAndNamesThem)
{
    RgbImage changed = filled(4, 3, 100);
    changed.rgb[(1 * 4 + 2) * 3 + 1] = 140; // pixel (2, 1), green
    const ::testing::AssertionResult result = matchesReference(changed, reference(), 2);
    ASSERT_FALSE(result);
    const std::string message = result.message();
    EXPECT_NE(message.find("1 pixel(s) differ"), std::string::npos) << message;
    EXPECT_NE(message.find("at (2, 1)"), std::string::npos) << message;
    EXPECT_NE(message.find(actualPath()), std::string::npos) << message;
    EXPECT_NE(message.find(diffPath()), std::string::npos) << message;

    RgbImage kept;
    ASSERT_TRUE(readPng(actualPath(), kept));
    EXPECT_EQ(kept.rgb, changed.rgb);
    RgbImage diff;
    ASSERT_TRUE(readPng(diffPath(), diff));
    ASSERT_EQ(diff.width, 4);
    ASSERT_EQ(diff.height, 3);
    const std::uint8_t *marked = &diff.rgb[(1 * 4 + 2) * 3];
    EXPECT_EQ(marked[0], 255);
    EXPECT_EQ(marked[1], 0);
    EXPECT_EQ(diff.rgb[0], diff.rgb[1]) << "an agreeing pixel is grey";

    // The next pass clears what the failure left.
    EXPECT_TRUE(matchesReference(filled(4, 3, 100), reference(), 2));
    EXPECT_FALSE(std::filesystem::exists(actualPath()));
    EXPECT_FALSE(std::filesystem::exists(diffPath()));
}

TEST_F(ReferenceImageTest, ASizeMismatchMarksThePixelsOnlyOneImageHas)
{
    const ::testing::AssertionResult result = matchesReference(filled(5, 3, 100), reference(), 2);
    ASSERT_FALSE(result);
    EXPECT_NE(std::string(result.message()).find("size 5x3, reference 4x3"), std::string::npos) << result.message();
    RgbImage diff;
    ASSERT_TRUE(readPng(diffPath(), diff));
    ASSERT_EQ(diff.width, 5);
    EXPECT_EQ(diff.rgb[4 * 3], 255) << "column 4 exists only in the produced image";
    EXPECT_NE(diff.rgb[0], 255);
}

TEST_F(ReferenceImageTest, AMissingReferenceKeepsTheProducedImage)
{
    const std::string missing = (dir / "absent.png").string();
    const ::testing::AssertionResult result = matchesReference(filled(2, 2, 7), missing, 0);
    ASSERT_FALSE(result);
    EXPECT_NE(std::string(result.message()).find("no readable reference image"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(dir / "absent_actual.png"));
    EXPECT_FALSE(std::filesystem::exists(dir / "absent_diff.png"));
}

} // namespace
