// PNG files read into unpremultiplied ARGB words.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Quiver::ImageCompiler {

struct Picture {
    int width = 0;
    int height = 0;
    // Row by row, 0xAARRGGBB, not premultiplied.
    std::vector<std::uint32_t> pixels;
};

struct PictureRect {
    int x;
    int y;
    int width;
    int height;
};

// The smallest rectangle holding every pixel that is not fully transparent;
// one pixel at the origin for a picture that is transparent throughout.
PictureRect opaqueBounds(const Picture &picture);
Picture cropped(const Picture &picture, const PictureRect &rect);

// Pictures are decoded to 4 bytes a pixel. The default limit holds a picture
// of 4096 x 4096 pixels: every image a 1280 x 720 screen shows, many times over.
constexpr std::uint64_t kDefaultMaxImageBytes = 64ull << 20;

// A PNG file is read only when it is a regular file of up to twice the decoded
// limit (16-bit channels stored without compression take 8 bytes a pixel)
// and 16 MB more for the chunks beside the pixels.
constexpr std::uint64_t kPngFileMargin = std::uint64_t{16} << 20;
std::uint64_t pngFileLimit(std::uint64_t maxBytes);

// False with a message in error when the file is no regular file, is larger
// than its limit, cannot be read as a PNG, or when its decoded pixels would
// take more than maxBytes (refused before allocating).
bool readPng(const std::string &file, Picture &picture, std::string &error,
             std::uint64_t maxBytes = kDefaultMaxImageBytes);

// The same for a PNG already in memory; name stands for it in messages.
bool readPngData(const void *data, std::size_t size, const std::string &name, Picture &picture, std::string &error,
                 std::uint64_t maxBytes = kDefaultMaxImageBytes);

} // namespace Quiver::ImageCompiler
