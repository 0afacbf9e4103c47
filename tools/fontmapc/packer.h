// Builds the font container: a font map of the requested classes and
// languages, or one TrueType font.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/fontmapc/options.h"

namespace Quiver::FontMapCompiler {

// Every font must be a regular file of up to 64 MB holding a TrueType font
// (quadratic outlines), and the container must fit its 32-bit fields; false
// with a message naming the file that is not or the limit passed.
bool packFonts(const Options &options, std::vector<std::uint8_t> &container, std::string &error);

} // namespace Quiver::FontMapCompiler
