// Reference-image checks for tests: compare a produced image with a PNG and,
// when they differ, keep what is needed to see why.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace Quiver::Testing {

// 8-bit RGB pixels, rows from the top.
struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;
};

bool readPng(const std::string &path, RgbImage &image);
bool writePng(const std::string &path, const RgbImage &image);

// Passes when both images have one size and every channel is within
// `tolerance` of the reference at `referencePath` (".../name.png"). Otherwise
// writes "name_actual.png" (the produced image) and "name_diff.png" (the
// differing pixels in red over a faded reference) beside the reference and
// names both in the failure. A pass removes those files from an earlier
// failure.
::testing::AssertionResult matchesReference(const RgbImage &actual, const std::string &referencePath,
                                            int tolerance = 0);

} // namespace Quiver::Testing
