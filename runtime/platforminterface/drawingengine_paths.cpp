#include "runtime/platforminterface/drawingengine.h"

namespace Oru::PlatformInterface {

// The CPU path object (outline mapping and rasterizing) is not in this
// branch yet: no path can be prepared, so nothing reaches blendPath.
DrawingEngine::Path *DrawingEngine::allocatePath(const PathData *, PathFillRule) { return nullptr; }

void DrawingEngine::setStrokeProperties(Path *, const StrokeProperties &) {}

void DrawingEngine::blendPath(DrawingDevice *device, Path *, const Transform &, const Rect &clip, const Brush *,
                              const Brush *, int, BlendMode)
{
    synchronizeForCpuAccess(device, clip);
}

} // namespace Oru::PlatformInterface
