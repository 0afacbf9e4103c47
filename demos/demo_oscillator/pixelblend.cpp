/*
 * Stores one colour straight into a device's memory, dropping its alpha: the clip test comes
 * first, then the byte address, then the byte order of the format.
 */
#include "demos/demo_oscillator/pixelblend.h"

#include <cstdint>

namespace Oscillator {

void pixelBlend(Oru::PlatformInterface::DrawingDevice *device, const Oru::PlatformInterface::Rect &clip, int x, int y,
                Oru::PlatformInterface::Rgba32 colour)
{
    // The only bounds check, so clip must itself lie within the device.
    if (x < clip.x1 || x > clip.x2 || y < clip.y1 || y > clip.y2)
        return;
    const int bpp = device->bitsPerPixel();
    std::uint8_t *pixel = device->bits + static_cast<std::intptr_t>(y) * device->bytesPerLine + x * bpp / 8;
    const std::uint32_t argb = colour.value;
    const std::uint8_t red = std::uint8_t(argb >> 16);
    const std::uint8_t green = std::uint8_t(argb >> 8);
    const std::uint8_t blue = std::uint8_t(argb);
    switch (bpp) {
    case 16: {
        // Red 0xFF, green 0x8C and blue 0x22 shrink to 31, 35 and 4, packed as 0xFC64.
        const std::uint16_t rgb565 = std::uint16_t((red >> 3) << 11 | (green >> 2) << 5 | blue >> 3);
        pixel[0] = std::uint8_t(rgb565);
        pixel[1] = std::uint8_t(rgb565 >> 8);
        break;
    }
    case 24:
    case 32:
        pixel[0] = blue;
        pixel[1] = green;
        pixel[2] = red;
        break;
    default:
        break;
    }
}

} // namespace Oscillator
