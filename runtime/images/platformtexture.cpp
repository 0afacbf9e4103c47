// The drawing engines' texture view comes with the drawing-device interface;
// this file builds it once that interface is part of the runtime.
#if __has_include("runtime/platforminterface/platformtexture.h")
#include "runtime/images/texture.h"
#include "runtime/platforminterface/platformtexture.h"

namespace Oru::Private {

PlatformInterface::Texture Texture::platformTexture() const
{
    PlatformInterface::Texture t;
    t.data = bits();
    t.format = static_cast<PixelFormat>(format);
    t.flags = margins ? static_cast<std::uint8_t>(flags | HasMargins) : flags;
    t.width = width;
    t.height = height;
    t.bitsPerPixel = static_cast<std::uint8_t>(bitsPerPixel());
    t.bytesPerLine = bytesPerLine;
    return t;
}

} // namespace Oru::Private
#endif
