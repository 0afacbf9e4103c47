#include "demos/demo_appswitch/bg_image.h"

#include <array>

namespace AppSwitch {

namespace {

// A green tile with a dark frame and a white diagonal band, so a misplaced
// or mirrored copy shows.
constexpr std::array<std::uint8_t, kBgImageBytes> makePicture()
{
    std::array<std::uint8_t, kBgImageBytes> bytes{};
    for (int y = 0; y < kBgImageSize; ++y)
        for (int x = 0; x < kBgImageSize; ++x) {
            std::uint8_t b = 0x52, g = 0xCD, r = 0x41;
            const bool frame = x < 10 || y < 10 || x >= kBgImageSize - 10 || y >= kBgImageSize - 10;
            const int d = x - y;
            if (frame) {
                b = 0x30;
                g = 0x30;
                r = 0x30;
            } else if (d > -12 && d < 12) {
                b = g = r = 0xFF;
            }
            const std::size_t at = std::size_t(y) * kBgImageRowBytes + std::size_t(x) * 4;
            bytes[at] = b;
            bytes[at + 1] = g;
            bytes[at + 2] = r;
            bytes[at + 3] = 0;
        }
    bytes[kBgImageBytes - 1] = 0;
    return bytes;
}

} // namespace

// Evaluated by the compiler (read-only data, as the image compiler's arrays);
// a compiler with a lower evaluation limit builds it before main instead.
const std::array<std::uint8_t, kBgImageBytes> bg_image = makePicture();

} // namespace AppSwitch
