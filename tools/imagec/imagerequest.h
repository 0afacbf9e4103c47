// One image the compiler is asked for: its path in the lookup tables, its
// PNG file and how its pixels are stored.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/imagec/pngreader.h"

namespace Quiver::ImageCompiler {

struct ImageSpec {
    // The path sources name it by, e.g. "images/a.png".
    std::string name;
    std::string file;
    // An Oru pixel format: 0 ARGB32, 1 ARGB32 premultiplied, 2 RGB32,
    // 4 RGB565, 5 Alpha8, 6 Alpha1, 7 ARGB4444, 8 ARGB4444 premultiplied,
    // 9 RGB332, 11 RLE ARGB32 premultiplied, 13 RLE RGB888.
    std::uint8_t format = 1;
    // Placed in an asset segment rather than as static records.
    bool segment = false;
    // Segment images only: the data is drawn from flash, never copied.
    bool stayInPlace = false;
    // Loaded through the resource cache on first draw.
    bool cache = false;
    // Memory type of start-up copies and of the resource cache.
    std::uint8_t allocationType = 3;
    // Alignment in bytes of a start-up copy.
    std::uint8_t alignment = 8;
    // The texture keeps only the part of the picture that is not fully
    // transparent; the rest of the image reads as transparent.
    bool trim = false;
    // Colour of alpha-map images (ARGB).
    std::uint32_t color = 0xFFFFFFFF;
};

struct Options {
    std::string output;
    std::string header;
    // Namespace of the generated symbols; empty for the global namespace.
    std::string nameSpace;
    // Install the tables as the program's image lookup at static construction.
    bool install = false;
    // Pictures that decode to more bytes than this are refused.
    std::uint64_t maxImageBytes = kDefaultMaxImageBytes;
    std::vector<ImageSpec> images;
};

// Parses the command line (without the program name). On failure returns
// false with a message in error.
bool parseOptions(const std::vector<std::string> &args, Options &options, std::string &error);

extern const char *const usageText;

} // namespace Quiver::ImageCompiler
