// PNG files read into unpremultiplied ARGB words.
#pragma once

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

// False with a message in error when the file cannot be read as a PNG.
bool readPng(const std::string &file, Picture &picture, std::string &error);

} // namespace Quiver::ImageCompiler
