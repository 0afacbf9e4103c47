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

Artefacts artefactsFor(const std::string &referencePath)
{
    std::filesystem::path path(referencePath);
    const std::string stem = (path.parent_path() / path.stem()).string();
    return {stem + "_actual.png", stem + "_diff.png"};
}

// Pixels the two images share and agree on show as a faded grey of the
// reference; every other pixel (a difference, or outside one of the images)
// is red. The picture covers both images.
RgbImage differenceImage(const RgbImage &actual, const RgbImage &reference, int tolerance)
{
    RgbImage diff;
    diff.width = std::max(actual.width, reference.width);
    diff.height = std::max(actual.height, reference.height);
    diff.rgb.assign(std::size_t(diff.width) * std::size_t(diff.height) * 3, 0);
    for (int y = 0; y < diff.height; ++y) {
        for (int x = 0; x < diff.width; ++x) {
            std::uint8_t *out = &diff.rgb[(std::size_t(y) * std::size_t(diff.width) + std::size_t(x)) * 3];
            const bool shared = x < actual.width && y < actual.height && x < reference.width && y < reference.height;
            bool same = shared;
            int grey = 0;
            if (shared) {
                const std::uint8_t *a = &actual.rgb[(std::size_t(y) * std::size_t(actual.width) + std::size_t(x)) * 3];
                const std::uint8_t *r =
                    &reference.rgb[(std::size_t(y) * std::size_t(reference.width) + std::size_t(x)) * 3];
                for (int c = 0; c < 3; ++c)
                    same = same && std::abs(int(a[c]) - int(r[c])) <= tolerance;
                grey = (int(r[0]) * 3 + int(r[1]) * 6 + int(r[2])) / 10;
            }
            if (same) {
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

bool readPng(const std::string &path, RgbImage &image)
{
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str()))
        return false;
    png.format = PNG_FORMAT_RGB;
    image.width = static_cast<int>(png.width);
    image.height = static_cast<int>(png.height);
    image.rgb.resize(PNG_IMAGE_SIZE(png));
    return png_image_finish_read(&png, nullptr, image.rgb.data(), 0, nullptr) != 0;
}

bool writePng(const std::string &path, const RgbImage &image)
{
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.width);
    png.height = static_cast<png_uint_32>(image.height);
    png.format = PNG_FORMAT_RGB;
    return png_image_write_to_file(&png, path.c_str(), 0, image.rgb.data(), 0, nullptr) != 0;
}

::testing::AssertionResult matchesReference(const RgbImage &actual, const std::string &referencePath, int tolerance)
{
    const Artefacts artefacts = artefactsFor(referencePath);
    std::ostringstream problem;
    RgbImage reference;
    if (!readPng(referencePath, reference)) {
        problem << "no readable reference image " << referencePath;
    } else if (actual.width != reference.width || actual.height != reference.height) {
        problem << "size " << actual.width << "x" << actual.height << ", reference " << reference.width << "x"
                << reference.height;
    } else {
        int worst = 0;
        std::size_t worstAt = 0;
        std::size_t differing = 0;
        for (std::size_t i = 0; i < actual.rgb.size(); i += 3) {
            int d = 0;
            for (std::size_t c = 0; c < 3; ++c)
                d = std::max(d, std::abs(int(actual.rgb[i + c]) - int(reference.rgb[i + c])));
            if (d > tolerance)
                ++differing;
            if (d > worst) {
                worst = d;
                worstAt = i / 3;
            }
        }
        if (worst <= tolerance) {
            std::error_code ignored;
            std::filesystem::remove(artefacts.actual, ignored);
            std::filesystem::remove(artefacts.diff, ignored);
            return ::testing::AssertionSuccess();
        }
        problem << differing << " pixel(s) differ by more than " << tolerance << "; the most, by " << worst << ", at ("
                << worstAt % std::size_t(actual.width) << ", " << worstAt / std::size_t(actual.width) << ")";
    }

    ::testing::AssertionResult failure = ::testing::AssertionFailure();
    failure << referencePath << ": " << problem.str();
    if (writePng(artefacts.actual, actual))
        failure << "\n  produced image:   " << artefacts.actual;
    else
        failure << "\n  could not write " << artefacts.actual;
    if (reference.width > 0) {
        if (writePng(artefacts.diff, differenceImage(actual, reference, tolerance)))
            failure << "\n  difference image: " << artefacts.diff;
        else
            failure << "\n  could not write " << artefacts.diff;
    }
    return failure;
}

} // namespace Quiver::Testing
