/*
 * Clips drawing requests to clipRect and passes what is left to the device's drawing engine.
 * Images arrive one texture at a time, and each texture's part is worked out in image coordinates,
 * then moved to device and texture coordinates. Alpha-only textures go to the engine's alpha map
 * calls with a colour, others to its image calls. Plain blits are clipped here, whereas
 * transformed drawing hands clipRect to the engine, except for one-pixel sources that
 * blendStretchedPixel turns into clipped rectangles. The glyph callbacks at the end lead into the
 * same methods.
 */
#include "runtime/raster/graphicsdevice.h"

#include "runtime/platforminterface/log.h"
#include "runtime/raster/single_pixels.h"

#include <algorithm>
#include <cmath>

namespace Oru::Private {

using PlatformInterface::Brush;
using PlatformInterface::DrawingDevice;
using PlatformInterface::DrawingEngine;
using PlatformInterface::PathData;
using PlatformInterface::Point;
using PlatformInterface::Rect;
using PlatformInterface::RectF;
using PlatformInterface::Rgba32;
using PlatformInterface::Texture;
using PlatformInterface::Transform;

bool GraphicsDevice::m_textCacheEnabled = false;
int GraphicsDevice::m_maxTextCacheSize = 0;

namespace {

constexpr auto SourceOver = DrawingEngine::BlendMode_SourceOver;
constexpr OruError BadAlphaMapDepth = 72;
constexpr OruError NoGlyphData = 76;

Rect intersected(const Rect &a, const Rect &b)
{
    // An empty operand gives the default rectangle without reaching the & operator. Rectangles
    // that do not meet are left to &, so callers still test the result with isEmpty().
    if (a.isEmpty() || b.isEmpty())
        return Rect();
    return a & b;
}

bool isAlphaMapFormat(PixelFormat format)
{
    // Custom formats and those numbered above them count as alpha maps too, so they are drawn with
    // the image colour.
    return format == PixelFormat_Alpha8 || format >= PixelFormat_Custom;
}

// Formats whose single pixels getPixel reads.
bool readableAsSinglePixel(PixelFormat format)
{
    switch (format) {
    case PixelFormat_ARGB32:
    case PixelFormat_ARGB32_Premultiplied:
    case PixelFormat_RGB32:
    case PixelFormat_RGB565:
    case PixelFormat_RGB332:
    case PixelFormat_Alpha8:
        return true;
    default:
        return false;
    }
}

Rgba32 pixelOf(const Texture &texture, Point position, int x, int y, Rgba32 imageColour, float opacity)
{
    const int bytesPerPixel = bitsPerPixel(texture.format) / 8;
    // x and y are image coordinates. With position (10, 20) and 4 bytes per pixel, image pixel
    // (12, 21) lies one line and 8 bytes into the data. The pixel must lie inside the texture, as
    // nothing is checked here, and the format must use whole bytes.
    const std::uint8_t *p = texture.data + (y - position.y) * texture.bytesPerLine + (x - position.x) * bytesPerPixel;
    return withAlpha(getPixel(p, texture.format, imageColour), opacity);
}

bool isWhole(float v)
{
    return std::floor(v) == v;
}

} // namespace

// Rectangles include their x2 and y2, hence the - 1: a device 480 pixels wide clips to x 0..479.
// The device pointer is kept and must outlive this object.
GraphicsDevice::GraphicsDevice(DrawingDevice *device)
    : clipRect(0, 0, std::int16_t(device->size.width - 1), std::int16_t(device->size.height - 1)), device(device)
{
}

Rect GraphicsDevice::clip(const Rect &r) const
{
    return intersected(r, clipRect);
}

void GraphicsDevice::blit(const Rect &r, Rgba32 colour)
{
    const Rect clipped = clip(r);
    if (!clipped.isEmpty())
        device->drawingEngine->blendRect(device, clipped, colour, DrawingEngine::BlendMode_Source);
}

void GraphicsDevice::blendTile(const ImageTile &tile, const Rect &target, const Rect &source, Rgba32 imageColour,
                               int opacity)
{
    if (!tile.texture.data)
        return;
    // offset leads from image to device coordinates. Only target's top-left corner counts; its
    // size neither scales nor clips the image.
    const Point offset(std::int16_t(target.x1 - source.x1), std::int16_t(target.y1 - source.y1));
    const Rect inImage = intersected(tile.actualRect, source);
    if (inImage.isEmpty())
        return;
    const Rect r = clip(inImage.translated(offset));
    if (r.isEmpty())
        return;
    // Going back from the clipped device rectangle keeps source and destination in step when the
    // clip cuts off the left or top. With source.x1 = 10, target.x1 = 100 and position.x = 8,
    // offset.x is 90 and device x 100 becomes texture x 100 - 90 - 8 = 2.
    const Rect inTexture = r.translated(
        Point(std::int16_t(-offset.x - tile.position.x), std::int16_t(-offset.y - tile.position.y)));
    DrawingEngine *engine = device->drawingEngine;
    if (isAlphaMapFormat(tile.texture.format)) {
        // Opacity runs to 256, so full opacity keeps the alpha exactly: 256 * 255 >> 8 = 255,
        // while 128 gives 127.
        const std::uint32_t alpha = (std::uint32_t(opacity) * imageColour.alpha()) >> 8;
        engine->blendAlphaMap(device, r.topLeft(), tile.texture, inTexture,
                              Rgba32(alpha << 24 | (imageColour.value & 0x00FFFFFFu)), SourceOver);
    } else {
        engine->blendImage(device, r.topLeft(), tile.texture, inTexture, opacity, SourceOver);
    }
}

void GraphicsDevice::blendTransformedTile(const ImageTile &tile, const Transform &transform, const RectF &source,
                                          Rgba32 imageColour, float opacity, int opacity256)
{
    if (!tile.texture.data)
        return;
    // transform expects the source's top-left at its origin. Moving by -source first lets t take
    // image coordinates, so s can serve as the destination rectangle even when this tile covers
    // just a part of source.
    const Transform t = transform.preTranslated(-source.x, -source.y);
    const RectF s = source & RectF(tile.actualRect);
    // Written as a negated comparison so that a NaN size is turned away as well.
    if (!(s.width > 0.f) || !(s.height > 0.f))
        return;

    // Truncation lets a width of 1.5 pass as 1 here; blendStretchedPixel checks for whole sizes
    // itself and returns false if they are missing.
    const int sourceWidth = int(source.width);
    const int sourceHeight = int(source.height);
    const bool single = transform.type() <= Transform::Scale && sourceWidth == 1 && sourceHeight == 1;
    const bool verticalStretch = transform.type() == Transform::Scale && sourceHeight == 1 &&
                                 fuzzyCompare(transform.m11(), 1.f) && transform.m22() > 4.f;
    const bool horizontalStretch = transform.type() == Transform::Scale && sourceWidth == 1 &&
                                   fuzzyCompare(transform.m22(), 1.f) && transform.m11() > 4.f;
    // False means that nothing has been drawn yet, so the general path below can draw the tile
    // without blending it twice.
    if ((single || verticalStretch || horizontalStretch) && blendStretchedPixel(tile, t, s, imageColour, opacity))
        return;

    const RectF inTexture(s.x - tile.position.x, s.y - tile.position.y, s.width, s.height);
    DrawingEngine *engine = device->drawingEngine;
    if (isAlphaMapFormat(tile.texture.format))
        engine->blendTransformedAlphaMap(device, t, s, tile.texture, inTexture, clipRect,
                                         withAlpha(imageColour, opacity), SourceOver);
    else
        engine->blendTransformedImage(device, t, s, tile.texture, inTexture, clipRect, opacity256, SourceOver);
}

// A one-pixel image, or a one-pixel-wide or -tall image stretched along that
// axis, is drawn as solid rectangles. Sources at fractional positions (a
// cropped image), 1-bit and other formats without single-pixel reads go the
// general way instead of stopping the program.
bool GraphicsDevice::blendStretchedPixel(const ImageTile &tile, const Transform &t, const RectF &s, Rgba32 imageColour,
                                         float opacity)
{
    const Texture &texture = tile.texture;
    if (!readableAsSinglePixel(texture.format))
        return false;
    // aligned is in image coordinates and picks the pixels to read; extent is the same area on the
    // device and gives the size of the rectangles.
    const Rect aligned = s.toAlignedRect();
    const Rect extent = t.map(s).toAlignedRect();
    DrawingEngine *engine = device->drawingEngine;

    const bool oneColumn = aligned.width() == 1 && isWhole(s.x) && isWhole(s.width);
    const bool oneRow = aligned.height() == 1 && isWhole(s.y) && isWhole(s.height);
    const int sourceWidth = int(s.width);
    const int sourceHeight = int(s.height);

    if (sourceWidth == 1 && sourceHeight == 1 && t.type() <= Transform::Scale) {
        if (!oneColumn || !oneRow)
            return false;
        const Rgba32 c = pixelOf(texture, tile.position, aligned.x1, aligned.y1, imageColour, opacity);
        const Rect r = clip(extent);
        // A pixel that ends up fully transparent or outside the clip still counts as handled, so
        // true is returned and the general path does not run.
        if (!r.isEmpty() && c.alpha() != 0)
            engine->blendRect(device, r, c, SourceOver);
        return true;
    }

    if (sourceHeight == 1 && t.m22() > 4.f) {
        // Vertical stretch: one column rectangle per source pixel of the row.
        if (!oneRow || !isWhole(s.x) || !isWhole(s.width))
            return false;
        // Every column shares this vertical span, so it is clipped once. Both ends are inclusive:
        // top equal to bottom still draws one line.
        const int top = std::max(int(extent.y1), int(clipRect.y1));
        const int bottom = std::min(int(extent.y2), int(clipRect.y2));
        if (top > bottom)
            return true;
        const float m11 = t.m11();
        const float dx = t.dx();
        // Maps the clip's edges back to source columns so that hidden ones are not visited; the
        // half pixel allows for the rounding below. With m11 = 1, dx = 2.25 and clipRect.x1 = 10,
        // the first column is ceil(7.25) = 8, which lands on x 10. The caller takes this way only
        // with m11 close to 1, so the division is not by zero and one column fills one device
        // pixel.
        const int first = std::max(int(std::ceil((clipRect.x1 - dx) / m11 - 0.5f)), int(aligned.x1));
        const int last = std::min(int(aligned.x2), int(std::floor((clipRect.x2 - dx) / m11 + 0.5f)));
        for (int column = first; column <= last; ++column) {
            const int x = roundNearest(float(column) * m11 + dx);
            // A column exactly half a pixel off can still round to just outside the clip.
            if (x < clipRect.x1 || x > clipRect.x2)
                continue;
            const Rgba32 c = pixelOf(texture, tile.position, column, aligned.y1, imageColour, opacity);
            if (c.alpha() != 0)
                engine->blendRect(device,
                                  Rect(std::int16_t(x), std::int16_t(top), std::int16_t(x), std::int16_t(bottom)), c,
                                  SourceOver);
        }
        return true;
    }

    // Horizontal stretch: one row rectangle per source pixel of the column.
    if (!oneColumn || !isWhole(s.y) || !isWhole(s.height))
        return false;
    const int left = std::max(int(extent.x1), int(clipRect.x1));
    const int right = std::min(int(extent.x2), int(clipRect.x2));
    if (left > right)
        return true;
    const float m22 = t.m22();
    const float dy = t.dy();
    // The same inverse mapping as for columns, now through m22, which is close to 1 in this case.
    const int first = std::max(int(std::ceil((clipRect.y1 - dy) / m22 - 0.5f)), int(aligned.y1));
    const int last = std::min(int(aligned.y2), int(std::floor((clipRect.y2 - dy) / m22 + 0.5f)));
    for (int row = first; row <= last; ++row) {
        const int y = roundNearest(float(row) * m22 + dy);
        if (y < clipRect.y1 || y > clipRect.y2)
            continue;
        const Rgba32 c = pixelOf(texture, tile.position, aligned.x1, row, imageColour, opacity);
        if (c.alpha() != 0)
            engine->blendRect(device, Rect(std::int16_t(left), std::int16_t(y), std::int16_t(right), std::int16_t(y)),
                              c, SourceOver);
    }
    return true;
}

void GraphicsDevice::blendTransformed(const Transform &transform, const RectF &rect, const AlphaMap &map, Rgba32 colour)
{
    if (colour.alpha() == 0 || map.width == 0 || map.height == 0)
        return;
    if (map.bitsPerPixel != 1 && map.bitsPerPixel != 8)
        PlatformInterface::error(439, BadAlphaMapDepth, map.bitsPerPixel);
    // rect is both the destination and the part of the map to sample, so any scaling comes from
    // transform alone.
    device->drawingEngine->blendTransformedAlphaMap(device, transform, rect, map.texture(), rect, clipRect, colour,
                                                    SourceOver);
}

void GraphicsDevice::blend(const BlitData *blits, int count, const AlphaMap &map, Rgba32 colour)
{
    if (colour.alpha() == 0)
        return;
    // One texture serves all the blits, so every entry must refer to the same map.
    const Texture texture = map.texture();
    for (int i = 0; i < count; ++i) {
        const BlitData &blit = blits[i];
        const Rect destination = clip(Rect(blit.target, blit.size));
        if (destination.isEmpty())
            continue;
        // The source follows the clipped destination: with source.x = 4, target.x = 20 and the
        // clip starting at x 25, reading begins at 25 + 4 - 20 = 9.
        const Rect source = destination.translated(
            Point(std::int16_t(blit.source.x - blit.target.x), std::int16_t(blit.source.y - blit.target.y)));
        device->drawingEngine->blendAlphaMap(device, destination.topLeft(), texture, source, colour, SourceOver);
    }
}

void GraphicsDevice::blendPath(const Transform &transform, DrawingEngine::Path **cache, const PathData *path,
                               Rgba32 colour)
{
    DrawingEngine *engine = device->drawingEngine;
    // A filled cache slot wins over the path argument, which is then not looked at. A slot must
    // therefore belong to one path and one engine, and be emptied when the path changes.
    DrawingEngine::Path *prepared = cache ? *cache : nullptr;
    if (!prepared) {
        prepared = engine->allocatePath(path, PlatformInterface::PathFillRule_OddEven);
        // Out of memory: the glyph or shape is left out of this frame.
        if (!prepared)
            return;
        // From here on the slot's owner has to call free() on the prepared path.
        if (cache)
            *cache = prepared;
    }
    const Brush fill(colour);
    // The colour's alpha travels in the brush, so the opacity stays at its full value of 256; the
    // null brush means no stroke.
    engine->blendPath(device, prepared, transform, clipRect, &fill, nullptr, 256, SourceOver);
    if (!cache)
        prepared->free();
}

void blendToGraphicsDevice(void *graphicsDevice, Point position, const AlphaMap *map, const PathData *path,
                           Rgba32 colour)
{
    auto *device = static_cast<GraphicsDevice *>(graphicsDevice);
    // The map takes precedence when both are given. Its content rectangle lands with the top-left
    // corner at position.
    if (map) {
        const Rect content = map->contentRect();
        const BlitData blit{content.topLeft(), position, content.size()};
        device->blend(&blit, 1, *map, colour);
    } else if (path) {
        device->blendPath(Transform::fromTranslation(position.x, position.y), nullptr, path, colour);
    } else {
        PlatformInterface::error(653, NoGlyphData);
    }
}

void blendToGraphicsDeviceWithTransform(void *deviceWithTransform, Point position, const AlphaMap *map,
                                        const PathData *path, Rgba32 colour)
{
    const auto *pair = static_cast<const GraphicsDeviceWithTransform *>(deviceWithTransform);
    // The order of the factors matters: the glyph is moved first and the result transformed, so
    // under a scale of 2 a glyph at x 10 lands at x 20.
    const Transform transform = Transform::fromTranslation(position.x, position.y) * *pair->transform;
    if (map)
        pair->device->blendTransformed(transform, RectF(map->contentRect()), *map, colour);
    else if (path)
        pair->device->blendPath(transform, nullptr, path, colour);
    else
        PlatformInterface::error(672, NoGlyphData);
}

} // namespace Oru::Private
