// A display as the platform describes it; the platform owns the record and
// the runtime keeps pointers to it.
#pragma once

#include <cstdint>

#include "runtime/platforminterface/rgba32.h"
#include "runtime/platforminterface/size.h"

namespace Oru::PlatformInterface {

struct Screen {
    Size size;
    std::uint32_t pixelFormat = 0; // a PixelFormat
    const char *name = "";
    std::uint8_t resizable = 0;
    Size applicationSize{-1, -1};
    Rgba32 backgroundColor;

    // The explicit application size when both its sides are positive, else the display size.
    Size defaultApplicationSize() const
    {
        return applicationSize.width > 0 && applicationSize.height > 0 ? applicationSize : size;
    }
};

} // namespace Oru::PlatformInterface
