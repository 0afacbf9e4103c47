/*
 * Checks the generator that turns compiled images into source text or into one binary segment.
 * Small one-pixel images, differing in name and segment flag, are passed to generateSource to see
 * which sets it refuses, and to buildSegment to compare the bytes at fixed offsets. The path hash
 * is tested first because the clash cases rest on two paths that share it.
 */
#include "tools/imagec/assetwriter.h"

#include <gtest/gtest.h>

#include <cstring>

namespace Quiver::ImageCompiler {
namespace {

CompiledImage image(const std::string &name, bool segment)
{
    ImageSpec spec;
    spec.name = name;
    spec.file = name;
    spec.segment = segment;
    return CompiledImage{spec, 1, 1, 0, 0, 1, 1, EncodedPixels{1, 4, {1, 2, 3, 4}}};
}

TEST(AssetWriter, PathHashMatchesTheLookupRule)
{
    EXPECT_EQ(pathHash(""), 5381);
    // This path and the next have 15 characters each and the same hash, which makes them the
    // colliding pair of the next test.
    EXPECT_EQ(pathHash("images/azsm.png"), 0x46AC);
    EXPECT_EQ(pathHash("images/bbda.png"), 0x46AC);
}

TEST(AssetWriter, RefusesImagesTheLookupCouldNotTellApart)
{
    Options options;
    GeneratedSource out;
    std::string error;
    EXPECT_FALSE(generateSource(options, {image("a.png", false), image("a.png", false)}, out, error));
    EXPECT_EQ(error, "image path \"a.png\" is given twice");
    // Both become the identifier a______ with hash 0x06aa.
    EXPECT_FALSE(generateSource(options, {image("a----.@", false), image("a---.@-", false)}, out, error));
    EXPECT_NE(error.find("same symbol name"), std::string::npos);
    // Colliding static images are told apart by their stored paths...
    EXPECT_TRUE(
        generateSource(options, {image("images/azsm.png", false), image("images/bbda.png", false)}, out, error));
    // ...but segment records hold only length and hash.
    EXPECT_FALSE(
        generateSource(options, {image("images/azsm.png", true), image("images/bbda.png", false)}, out, error));
    // One segment image in the pair is enough for the refusal; the other one here is static.
    EXPECT_NE(error.find("segment image \"images/azsm.png\" shares its length and hash with \"images/bbda.png\""),
              std::string::npos)
        << error;
}

TEST(AssetWriter, SegmentLayout)
{
    const CompiledImage a = image("a.png", true);
    const std::vector<std::uint8_t> s = buildSegment({&a});
    auto word = [&](std::size_t at) {
        std::uint32_t v;
        std::memcpy(&v, &s[at], 4);
        return v;
    };
    // Stops the test on a wrong size, since the reads below go up to byte 88.
    ASSERT_EQ(s.size(), 88u);
    EXPECT_EQ(word(0), 0x0055524Fu);
    EXPECT_EQ(word(4), 88u);
    EXPECT_EQ(word(8), 12u);
    EXPECT_EQ(word(12), 1u); // images
    EXPECT_EQ(word(16), 1u); // textures
    EXPECT_EQ(word(20), 28u);
    // Texture records start at 44, so the reads at 44 and 56 are fields of the first one.
    EXPECT_EQ(word(24), 44u);
    EXPECT_EQ(word(44), 80u) << "texture data 8-aligned after the records";
    EXPECT_EQ(word(56), 4u) << "data size";
    // The pixel bytes 1, 2, 3, 4 read as one little-endian word. They fill 80 to 84, and a closing
    // word brings the total to 88.
    EXPECT_EQ(word(80), 0x04030201u);
    EXPECT_EQ(word(84), 0x00444E45u);
    // No images give no bytes at all, not even a header.
    EXPECT_TRUE(buildSegment({}).empty());
}

} // namespace
} // namespace Quiver::ImageCompiler
