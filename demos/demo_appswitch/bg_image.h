// Application #2's compiled-in picture: 200 x 200 pixels of 4 bytes (blue,
// green, red, unused), row by row, and a terminating zero byte.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace AppSwitch {

constexpr int kBgImageSize = 200;
constexpr std::size_t kBgImageRowBytes = kBgImageSize * 4;
constexpr std::size_t kBgImageBytes = kBgImageRowBytes * kBgImageSize + 1;

extern const std::array<std::uint8_t, kBgImageBytes> bg_image;

} // namespace AppSwitch
