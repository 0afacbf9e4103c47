// Writes 0xAARRGGBB pixel rows as an opaque 8-bit RGB PNG file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace SceneExample {

// False (with a message on stderr) when the file cannot be written.
bool writePng(const std::string &path, const std::vector<std::uint32_t> &pixels, int width, int height);

} // namespace SceneExample
