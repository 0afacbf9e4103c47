// The transformed operations of the CPU drawing engines, shared by the 16-bit
// and 32-bit engines.
#pragma once

#include "runtime/raster/drawingengine.h"

namespace Oru::PlatformInterface {

class CpuBlendTransformDrawingEngine : public DrawingEngine
{
public:
    // The blend mode is not used.
    void blendTransformedImage(DrawingDevice *device, const Transform &transform, const RectF &destinationRect,
                               const Texture &texture, const RectF &sourceRect, const Rect &clip, int opacity,
                               BlendMode mode) override;
    void blendTransformedAlphaMap(DrawingDevice *device, const Transform &transform, const RectF &destinationRect,
                                  const Texture &texture, const RectF &sourceRect, const Rect &clip, Rgba32 colour,
                                  BlendMode mode) override;

protected:
    CpuBlendTransformDrawingEngine() = default;
    ~CpuBlendTransformDrawingEngine() = default;
};

} // namespace Oru::PlatformInterface
