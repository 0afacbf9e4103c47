// Reference-image checks for tests: compare a produced image with a PNG and,
// when they differ, keep what is needed to see why.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace Quiver::Testing {

// 8-bit RGBA pixels (R, G, B, A bytes), rows from the top.
struct RgbaImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;

    RgbaImage() = default;
    // Opaque black.
    RgbaImage(int w, int h);
    // From 0xAARRGGBB words, rows from the top.
    static RgbaImage fromArgb32(const std::uint32_t *pixels, int w, int h);
};

// The earlier name, from when images were compared without alpha.
using RgbImage = RgbaImage;

// Any PNG; pixels without alpha read as opaque.
bool readPng(const std::string &path, RgbaImage &image);
bool writePng(const std::string &path, const RgbaImage &image);

// Passes when both images have one size and every channel (alpha too) is
// within `tolerance` of the reference at `referencePath` (".../name.png").
// Otherwise writes "name_actual.png" (the produced image) and
// "name_diff.png" (the differing pixels in red over a faded reference)
// beside the reference and names both in the failure. A pass removes those
// files from an earlier failure.
::testing::AssertionResult matchesReference(const RgbaImage &actual, const std::string &referencePath,
                                            int tolerance = 0);

} // namespace Quiver::Testing
