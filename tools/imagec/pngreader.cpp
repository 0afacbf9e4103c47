#include "tools/imagec/pngreader.h"

#include <png.h>

#include <cstring>

namespace Quiver::ImageCompiler {

bool readPng(const std::string &file, Picture &picture, std::string &error)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, file.c_str())) {
        error = file + ": " + image.message;
        return false;
    }
    image.format = PNG_FORMAT_BGRA; // little-endian words 0xAARRGGBB
    std::vector<std::uint32_t> pixels(std::size_t(image.width) * image.height);
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
        error = file + ": " + image.message;
        png_image_free(&image);
        return false;
    }
    for (std::uint32_t &p : pixels) {
        const auto *b = reinterpret_cast<const std::uint8_t *>(&p);
        p = std::uint32_t(b[3]) << 24 | std::uint32_t(b[2]) << 16 | std::uint32_t(b[1]) << 8 | b[0];
    }
    picture.width = int(image.width);
    picture.height = int(image.height);
    picture.pixels = std::move(pixels);
    return true;
}

} // namespace Quiver::ImageCompiler
