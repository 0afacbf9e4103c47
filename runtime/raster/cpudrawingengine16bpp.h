// The CPU engine of 16-bit devices: RGB565 and premultiplied ARGB4444.
#pragma once

#include "runtime/raster/cpublendtransformdrawingengine.h"

namespace Oru::PlatformInterface {

class CpuDrawingEngine16bpp : public CpuBlendTransformDrawingEngine
{
public:
    static CpuDrawingEngine16bpp &instance();

    // Devices of any other format are fatal error 100026 in every operation.
    void blendRect(DrawingDevice *device, const Rect &rect, Rgba32 colour, BlendMode mode) override;
    void blendRoundedRect(DrawingDevice *device, const Rect &rect, const Rect &clip, Rgba32 colour, int radius,
                          BlendMode mode) override;
    // Texture formats 1, 2, 4, 8, 9, 11 and 13; any other is fatal error 100026.
    void blendImage(DrawingDevice *device, Point destination, const Texture &texture, const Rect &source, int opacity,
                    BlendMode mode) override;
    // Texture formats 5 and 6; any other is fatal error 100026.
    void blendAlphaMap(DrawingDevice *device, Point destination, const Texture &texture, const Rect &source,
                       Rgba32 colour, BlendMode mode) override;

private:
    CpuDrawingEngine16bpp() = default;
};

} // namespace Oru::PlatformInterface
