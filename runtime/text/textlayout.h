// Text to positioned glyphs: every visible glyph of an item's text goes to
// a callback as an alpha map or as an outline path.
#pragma once

#include "runtime/platforminterface/pathdata.h"
#include "runtime/platforminterface/rgba32.h"
#include "runtime/platforminterface/transform.h"
#include "runtime/raster/alphamap.h"
#include "runtime/text/textlayoutitem.h"

namespace Oru::PlatformInterface {
class DrawingDevice;
}

namespace Oru::Private {

class GlyphIterator;
class GraphicsDevice;

// Exactly one of map and path is non-null; blendToGraphicsDevice has this form.
using TextLayoutCallback = void (*)(void *userData, PlatformInterface::Point position, const AlphaMap *map,
                                    const PlatformInterface::PathData *path, PlatformInterface::Rgba32 colour);

// The drawing device, graphics device and transform may be null. Glyphs
// outside the graphics device's clip are skipped.
void doTextLayout(const TextLayoutItem &item, PlatformInterface::Point origin, PlatformInterface::Rgba32 colour,
                  TextLayoutCallback callback, PlatformInterface::DrawingDevice *drawingDevice,
                  GraphicsDevice *graphicsDevice, const PlatformInterface::Transform *transform, void *userData);

// The layout loop over a primary iterator of the item's text.
void doTextLayout_helper(GlyphIterator &iterator, const TextLayoutItem &item, PlatformInterface::Point origin,
                         PlatformInterface::Rgba32 colour, TextLayoutCallback callback,
                         PlatformInterface::DrawingDevice *drawingDevice, GraphicsDevice *graphicsDevice,
                         const PlatformInterface::Transform *transform, void *userData);

} // namespace Oru::Private
