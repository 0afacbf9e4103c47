// Builds the font container: a font map of the requested classes and
// languages, or one TrueType font.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/fontmapc/options.h"

namespace Quiver::FontMapCompiler {

// Reads a file whole; false with a message naming it.
bool readFile(const std::string &path, std::vector<std::uint8_t> &bytes, std::string &error);
bool writeFile(const std::string &path, const std::string &bytes, std::string &error);

// Every font must be a TrueType font (quadratic outlines); false with a
// message naming the file that is not.
bool packFonts(const Options &options, std::vector<std::uint8_t> &container, std::string &error);

} // namespace Quiver::FontMapCompiler
