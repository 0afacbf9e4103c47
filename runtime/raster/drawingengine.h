// The ten drawing operations between the renderer and a device's pixels. A
// port overrides what its hardware draws; everything else falls back, through
// this base class, to the device's CPU fallback engine.
#pragma once

#include <cstdint>

#include "runtime/platforminterface/brush.h"
#include "runtime/platforminterface/drawingdevice.h"
#include "runtime/platforminterface/pathfillrule.h"
#include "runtime/platforminterface/platformtexture.h"
#include "runtime/platforminterface/point.h"
#include "runtime/platforminterface/rect.h"
#include "runtime/platforminterface/rectf.h"
#include "runtime/platforminterface/rgba32.h"
#include "runtime/platforminterface/transform.h"

namespace Oru::PlatformInterface {

struct PathData;
struct StrokeProperties;

// Engines are stateless singletons and never destroyed through this
// interface, hence no virtual destructor. Callers clip: every rectangle
// handed in lies inside the device.
class DrawingEngine
{
public:
    enum BlendMode : std::uint8_t {
        BlendMode_SourceOver = 0,
        BlendMode_Source = 1,
    };

    // A path prepared by an engine for repeated drawing; free() destroys it.
    class Path
    {
    public:
        virtual void free() = 0;

    protected:
        ~Path() = default;
    };

    virtual void blendRect(DrawingDevice *device, const Rect &rect, Rgba32 colour, BlendMode mode);
    virtual void blendRoundedRect(DrawingDevice *device, const Rect &rect, const Rect &clip, Rgba32 colour, int radius,
                                  BlendMode mode);
    // opacity 0..256
    virtual void blendImage(DrawingDevice *device, Point destination, const Texture &texture, const Rect &source,
                            int opacity, BlendMode mode);
    virtual void blendAlphaMap(DrawingDevice *device, Point destination, const Texture &texture, const Rect &source,
                               Rgba32 colour, BlendMode mode);
    // transform maps destinationRect (in its own coordinates) onto the device.
    virtual void blendTransformedImage(DrawingDevice *device, const Transform &transform, const RectF &destinationRect,
                                       const Texture &texture, const RectF &sourceRect, const Rect &clip, int opacity,
                                       BlendMode mode);
    virtual void blendTransformedAlphaMap(DrawingDevice *device, const Transform &transform,
                                          const RectF &destinationRect, const Texture &texture, const RectF &sourceRect,
                                          const Rect &clip, Rgba32 colour, BlendMode mode);
    // Waits until the device's pixels in rect may be read and written by the CPU.
    virtual void synchronizeForCpuAccess(DrawingDevice *device, const Rect &rect);
    // Null when memory runs out.
    virtual Path *allocatePath(const PathData *path, PathFillRule fillRule);
    virtual void setStrokeProperties(Path *path, const StrokeProperties &properties);
    // Either brush may be null; opacity 0..256. The blend mode is not used.
    virtual void blendPath(DrawingDevice *device, Path *path, const Transform &transform, const Rect &clip,
                           const Brush *fillBrush, const Brush *strokeBrush, int opacity, BlendMode mode);

protected:
    DrawingEngine() = default;
    ~DrawingEngine() = default;

private:
    DrawingEngine *fallbackFor(const DrawingDevice *device, std::uint32_t line);
};

} // namespace Oru::PlatformInterface
