// Builds the generated C++ source: static texture and raster-buffer
// records, the asset segment, and the image lookup tables.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/imagec/imagerequest.h"
#include "tools/imagec/pixelencoder.h"

namespace Quiver::ImageCompiler {

struct CompiledImage {
    ImageSpec spec;
    // The whole image.
    int width;
    int height;
    // Its one texture's rectangle within the image (smaller when trimmed).
    int textureX;
    int textureY;
    int textureWidth;
    int textureHeight;
    EncodedPixels pixels;
};

// Same rule as the runtime's lookup: h = 5381, h = (h * 33) ^ byte, 16 bits.
std::uint16_t pathHash(const std::string &path);

// The asset segment of the images marked for it (empty when none), with
// each image's record and its texture's data.
std::vector<std::uint8_t> buildSegment(const std::vector<const CompiledImage *> &images);

struct GeneratedSource {
    std::string source;
    std::string header;
};

// False with a message when the images cannot be compiled together (a
// name used twice, a segment image whose length and hash are not unique).
bool generateSource(const Options &options, const std::vector<CompiledImage> &images, GeneratedSource &out,
                    std::string &error);

} // namespace Quiver::ImageCompiler
