/*
 * Reads and writes PNGs through libpng's simplified interface and compares a produced image with a
 * reference. matchesReference loads the reference, requires equal sizes and looks for the largest
 * channel difference. A failure writes the produced image and a difference picture beside the
 * reference; a pass deletes both. The code depends on RgbaImage holding four bytes per pixel with
 * no padding between rows.
 */
#include "tests/image_compare/reference_image.h"

#include <png.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace Quiver::Testing {

namespace {

struct Artefacts {
    std::string actual;
    std::string diff;
};

// Index of the pixel's red byte; x and y must lie inside the image. In an image 4 wide, (2, 1)
// gives (1 * 4 + 2) * 4 = 24.
std::size_t pixelOffset(const RgbaImage &image, int x, int y)
{
    return (std::size_t(y) * std::size_t(image.width) + std::size_t(x)) * 4;
}

// "ref/frame.png" gives "ref/frame_actual.png" and "ref/frame_diff.png". The names depend on the
// reference path alone, which lets a later pass find and delete them.
Artefacts artefactsFor(const std::string &referencePath)
{
    std::filesystem::path path(referencePath);
    const std::string stem = (path.parent_path() / path.stem()).string();
    return {stem + "_actual.png", stem + "_diff.png"};
}

// Pixels the two images share and agree on show as a faded grey of the
// reference; every other pixel (a difference, or outside one of the images)
// is red. The picture covers both images and is opaque.
RgbaImage differenceImage(const RgbaImage &actual, const RgbaImage &reference, int tolerance)
{
    // Starts as opaque black, so the loop can leave alpha alone and needs to set only the red byte
    // for a red pixel.
    RgbaImage diff(std::max(actual.width, reference.width), std::max(actual.height, reference.height));
    for (int y = 0; y < diff.height; ++y) {
        for (int x = 0; x < diff.width; ++x) {
            std::uint8_t *out = &diff.rgba[pixelOffset(diff, x, y)];
            // Must be known before either source is indexed: a column beyond the width would land
            // in the next row or past the end.
            const bool shared = x < actual.width && y < actual.height && x < reference.width && y < reference.height;
            bool same = shared;
            int grey = 0;
            if (shared) {
                const std::uint8_t *a = &actual.rgba[pixelOffset(actual, x, y)];
                const std::uint8_t *r = &reference.rgba[pixelOffset(reference, x, y)];
                for (int c = 0; c < 4; ++c)
                    same = same && std::abs(int(a[c]) - int(r[c])) <= tolerance;
                // The weights add up to 10, so white stays 255.
                grey = (int(r[0]) * 3 + int(r[1]) * 6 + int(r[2])) / 10;
            }
            if (same) {
                // Squeezes 0..255 into 160..255 so that agreeing pixels stay pale: grey 100 gives
                // 160 + 37 = 197.
                const auto faded = static_cast<std::uint8_t>(160 + grey * 95 / 255);
                out[0] = out[1] = out[2] = faded;
            } else {
                out[0] = 255;
            }
        }
    }
    return diff;
}

} // namespace

RgbaImage::RgbaImage(int w, int h) : width(w), height(h), rgba(std::size_t(w) * std::size_t(h) * 4, 0)
{
    for (std::size_t i = 3; i < rgba.size(); i += 4)
        rgba[i] = 255;
}

RgbaImage RgbaImage::fromArgb32(const std::uint32_t *pixels, int w, int h)
{
    RgbaImage image(w, h);
    // Shifting takes the channels from the word's value, so the result doesn't depend on the
    // machine's byte order: 0x80112233 becomes 11 22 33 80.
    for (std::size_t i = 0; i < std::size_t(w) * std::size_t(h); ++i) {
        const std::uint32_t p = pixels[i];
        image.rgba[i * 4] = std::uint8_t(p >> 16);
        image.rgba[i * 4 + 1] = std::uint8_t(p >> 8);
        image.rgba[i * 4 + 2] = std::uint8_t(p);
        image.rgba[i * 4 + 3] = std::uint8_t(p >> 24);
    }
    return image;
}

bool readPng(const std::string &path, RgbaImage &image)
{
    // libpng requires the structure to be zeroed and the version set before the first call.
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str()))
        return false;
    // The format has to be set between the two read calls: PNG_IMAGE_SIZE is worked out from it,
    // and libpng converts the file's pixels to it.
    png.format = PNG_FORMAT_RGBA;
    // The image is changed only once the header has been read, so a file that can't be opened
    // leaves it as it was.
    image.width = static_cast<int>(png.width);
    image.height = static_cast<int>(png.height);
    image.rgba.resize(PNG_IMAGE_SIZE(png));
    // A row stride of 0 means tightly packed rows. No background colour is needed because alpha is
    // kept.
    return png_image_finish_read(&png, nullptr, image.rgba.data(), 0, nullptr) != 0;
}

bool writePng(const std::string &path, const RgbaImage &image)
{
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.width);
    png.height = static_cast<png_uint_32>(image.height);
    png.format = PNG_FORMAT_RGBA;
    return png_image_write_to_file(&png, path.c_str(), 0, image.rgba.data(), 0, nullptr) != 0;
}

::testing::AssertionResult matchesReference(const RgbaImage &actual, const std::string &referencePath, int tolerance)
{
    const Artefacts artefacts = artefactsFor(referencePath);
    std::ostringstream problem;
    RgbaImage reference;
    if (!readPng(referencePath, reference)) {
        problem << "no readable reference image " << referencePath;
    } else if (actual.width != reference.width || actual.height != reference.height) {
        problem << "size " << actual.width << "x" << actual.height << ", reference " << reference.width << "x"
                << reference.height;
    } else {
        int worst = 0;
        std::size_t worstAt = 0;
        std::size_t differing = 0;
        // The sizes are equal here, so one index serves both images. d is the largest difference
        // among a pixel's four channels, so a pixel counts once however many of them differ.
        for (std::size_t i = 0; i < actual.rgba.size(); i += 4) {
            int d = 0;
            for (std::size_t c = 0; c < 4; ++c)
                d = std::max(d, std::abs(int(actual.rgba[i + c]) - int(reference.rgba[i + c])));
            if (d > tolerance)
                ++differing;
            // Strictly greater, so among equally bad pixels the first one is reported.
            if (d > worst) {
                worst = d;
                worstAt = i / 4;
            }
        }
        if (worst <= tolerance) {
            std::error_code ignored;
            std::filesystem::remove(artefacts.actual, ignored);
            std::filesystem::remove(artefacts.diff, ignored);
            return ::testing::AssertionSuccess();
        }
        // Turns the pixel index back into coordinates: index 6 in an image 4 wide is (2, 1).
        problem << differing << " pixel(s) differ by more than " << tolerance << "; the most, by " << worst << ", at ("
                << worstAt % std::size_t(actual.width) << ", " << worstAt / std::size_t(actual.width) << ")";
    }

    ::testing::AssertionResult failure = ::testing::AssertionFailure();
    failure << referencePath << ": " << problem.str();
    if (writePng(artefacts.actual, actual))
        failure << "\n  produced image:   " << artefacts.actual;
    else
        failure << "\n  could not write " << artefacts.actual;
    // The width is still 0 when the reference could not be opened, and then there is nothing to
    // draw a difference against.
    if (reference.width > 0) {
        if (writePng(artefacts.diff, differenceImage(actual, reference, tolerance)))
            failure << "\n  difference image: " << artefacts.diff;
        else
            failure << "\n  could not write " << artefacts.diff;
    }
    return failure;
}

} // namespace Quiver::Testing
