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

// False with a message in error when the file cannot be read as a PNG.
bool readPng(const std::string &file, Picture &picture, std::string &error);

} // namespace Quiver::ImageCompiler
