/*
 * Decodes PNG data with libpng's simplified API and cuts rectangles out of the result. readPng
 * loads a file of limited size and passes its bytes to readPngData, which reads the header and
 * leaves the size checks and decoding to finishRead. The caller's picture is assigned only once
 * decoding has succeeded, so a failure leaves it as it was. opaqueBounds gives a rectangle in the
 * form cropped takes.
 */
#include "tools/imagec/pngreader.h"

#include <png.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "tools/gensource/input_file.h"

namespace Quiver::ImageCompiler {

namespace {

// Decodes an image whose header was read; frees it on every way out.
bool finishRead(png_image &image, const std::string &name, Picture &picture, std::string &error, std::uint64_t maxBytes)
{
    // Texture records hold 16-bit sizes; refuse before allocating for a
    // header that claims a huge picture.
    if (image.width > 32767 || image.height > 32767) {
        error = name + ": " + std::to_string(image.width) + " x " + std::to_string(image.height) +
                " pixels; images are at most 32767 pixels wide and high";
        png_image_free(&image);
        return false;
    }
    // Widened before multiplying. The default limit admits 4096 x 4096 exactly: 67108864 bytes
    // equal the limit and do not exceed it.
    const std::uint64_t bytes = std::uint64_t(image.width) * image.height * 4;
    if (bytes > maxBytes) {
        error = name + ": " + std::to_string(image.width) + " x " + std::to_string(image.height) +
                " pixels decode to " + std::to_string(bytes) + " bytes, more than the limit of " +
                std::to_string(maxBytes) + " bytes (--max-image-bytes raises it)";
        png_image_free(&image);
        return false;
    }
    image.format = PNG_FORMAT_BGRA; // little-endian words 0xAARRGGBB
    std::vector<std::uint32_t> pixels(std::size_t(image.width) * image.height);
    // A row stride of 0 means tightly packed rows. No background colour is needed because the
    // format keeps alpha. libpng releases the image's own data here, so the success path has no
    // png_image_free.
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
        error = name + ": " + image.message;
        png_image_free(&image);
        return false;
    }
    // Rebuilds each word from its bytes in B, G, R, A order. On a little-endian host the value
    // stays the same; on a big-endian one this swaps it.
    for (std::uint32_t &p : pixels) {
        const auto *b = reinterpret_cast<const std::uint8_t *>(&p);
        p = std::uint32_t(b[3]) << 24 | std::uint32_t(b[2]) << 16 | std::uint32_t(b[1]) << 8 | b[0];
    }
    picture.width = int(image.width);
    picture.height = int(image.height);
    picture.pixels = std::move(pixels);
    return true;
}

png_image emptyImage()
{
    // libpng expects the structure zeroed and its version set before reading begins.
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    return image;
}

} // namespace

std::uint64_t pngFileLimit(std::uint64_t maxBytes)
{
    // For the default limit of 64 MB this gives 2 * 64 + 16 = 144 MB.
    return 2 * maxBytes + kPngFileMargin;
}

bool readPng(const std::string &file, Picture &picture, std::string &error, std::uint64_t maxBytes)
{
    std::string bytes;
    if (!Generated::readInputFile(file, pngFileLimit(maxBytes), bytes, error))
        return false;
    return readPngData(bytes.data(), bytes.size(), file, picture, error, maxBytes);
}

bool readPngData(const void *data, std::size_t size, const std::string &name, Picture &picture, std::string &error,
                 std::uint64_t maxBytes)
{
    // libpng reads from data until decoding ends, so the buffer must outlive finishRead.
    png_image image = emptyImage();
    if (!png_image_begin_read_from_memory(&image, data, size)) {
        error = name + ": " + image.message;
        png_image_free(&image);
        return false;
    }
    return finishRead(image, name, picture, error, maxBytes);
}

PictureRect opaqueBounds(const Picture &picture)
{
    // The bounds start inside out, so the first visible pixel sets all four; right stays -1 when
    // there is none.
    int left = picture.width, top = picture.height, right = -1, bottom = -1;
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            if (picture.pixels[std::size_t(y) * picture.width + x] >> 24) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    if (right < 0)
        return {0, 0, std::min(picture.width, 1), std::min(picture.height, 1)};
    // right and bottom are inclusive: left 2 and right 5 make a width of 4.
    return {left, top, right - left + 1, bottom - top + 1};
}

// Nothing is clipped, so rect must lie within the picture.
Picture cropped(const Picture &picture, const PictureRect &rect)
{
    Picture out;
    out.width = rect.width;
    out.height = rect.height;
    out.pixels.reserve(std::size_t(rect.width) * rect.height);
    for (int y = rect.y; y < rect.y + rect.height; ++y) {
        const auto row = picture.pixels.begin() + std::ptrdiff_t(y) * picture.width;
        out.pixels.insert(out.pixels.end(), row + rect.x, row + rect.x + rect.width);
    }
    return out;
}

} // namespace Quiver::ImageCompiler
