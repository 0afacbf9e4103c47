// The texture view the drawing engines read.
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
