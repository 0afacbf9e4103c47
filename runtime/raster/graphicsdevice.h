// The renderer's handle on one drawing device with a clip rectangle: turns
// requests to fill, draw images, alpha maps and paths into calls of the
// device's drawing engine.
#pragma once

#include <cstdint>

#include "runtime/platforminterface/numeric.h"
#include "runtime/raster/drawingengine.h"
#include "runtime/raster/alphamap.h"

namespace Oru::Private {

// One glyph blit: the part of an alpha map at source, size pixels, lands at target.
struct BlitData {
    PlatformInterface::Point source;
    PlatformInterface::Point target;
    PlatformInterface::Size size;
};

// One texture of an image, as the device draws it.
struct ImageTile {
    PlatformInterface::Texture texture; // data null: nothing to draw from now
    PlatformInterface::Rect actualRect; // in image coordinates, margins removed
    PlatformInterface::Point position;  // where the texture's pixel (0, 0) sits in the image
};

class GraphicsDevice
{
public:
    explicit GraphicsDevice(PlatformInterface::DrawingDevice *device);

    // r intersected with the clip.
    PlatformInterface::Rect clip(const PlatformInterface::Rect &r) const;

    // Replaces the clipped rectangle's pixels with colour.
    void blit(const PlatformInterface::Rect &r, PlatformInterface::Rgba32 colour);

    // Untransformed image: the source part of the image lands at target's
    // top-left. RasterBuffer is the image record (colour, textureCount,
    // textures with platformTexture(), actualRect(), x and y).
    template <typename RasterBuffer>
    void blend(const PlatformInterface::Rect &target, const PlatformInterface::Rect &source, const RasterBuffer &image,
               float opacity)
    {
        const int o = opacityOf(opacity);
        if (o == 0)
            return;
        for (int i = 0; i < image.textureCount; ++i)
            blendTile(tileOf(image.textures[i]), target, source, PlatformInterface::Rgba32(image.color), o);
    }

    // The source part of the image drawn through transform.
    template <typename RasterBuffer>
    void blendTransformed(const PlatformInterface::Transform &transform, const PlatformInterface::RectF &source,
                          const RasterBuffer &image, float opacity)
    {
        const int o = opacityOf(opacity);
        if (o == 0)
            return;
        for (int i = 0; i < image.textureCount; ++i)
            blendTransformedTile(tileOf(image.textures[i]), transform, source, PlatformInterface::Rgba32(image.color),
                                 opacity, o);
    }

    // rect (in map coordinates) of the map drawn through transform.
    void blendTransformed(const PlatformInterface::Transform &transform, const PlatformInterface::RectF &rect,
                          const AlphaMap &map, PlatformInterface::Rgba32 colour);
    void blend(const BlitData *blits, int count, const AlphaMap &map, PlatformInterface::Rgba32 colour);
    // A filled path (fill rule 0). With cache, the prepared path is kept there
    // and reused by later calls; without, it is freed at once.
    void blendPath(const PlatformInterface::Transform &transform, PlatformInterface::DrawingEngine::Path **cache,
                   const PlatformInterface::PathData *path, PlatformInterface::Rgba32 colour);

    // The per-texture steps of the image operations.
    void blendTile(const ImageTile &tile, const PlatformInterface::Rect &target, const PlatformInterface::Rect &source,
                   PlatformInterface::Rgba32 imageColour, int opacity);
    void blendTransformedTile(const ImageTile &tile, const PlatformInterface::Transform &transform,
                              const PlatformInterface::RectF &source, PlatformInterface::Rgba32 imageColour,
                              float opacity, int opacity256);

    PlatformInterface::Rect clipRect;
    PlatformInterface::DrawingDevice *device;

    // Settings of the text cache.
    static bool m_textCacheEnabled;
    static int m_maxTextCacheSize;

private:
    static int opacityOf(float opacity)
    {
        const int o = roundNearest(opacity * 256.f);
        return o < 0 ? 0 : (o > 256 ? 256 : o);
    }

    template <typename Texture>
    static ImageTile tileOf(const Texture &texture)
    {
        return {texture.platformTexture(), texture.actualRect(), PlatformInterface::Point(texture.x, texture.y)};
    }

    // The one-pixel fast paths; false when the general path must draw.
    bool blendStretchedPixel(const ImageTile &tile, const PlatformInterface::Transform &t,
                             const PlatformInterface::RectF &s, PlatformInterface::Rgba32 imageColour, float opacity);
};

// Glyph callbacks of the text layout walker: one alpha map or one path per
// glyph at position (fatal error 76 with neither).
void blendToGraphicsDevice(void *graphicsDevice, PlatformInterface::Point position, const AlphaMap *map,
                           const PlatformInterface::PathData *path, PlatformInterface::Rgba32 colour);

struct GraphicsDeviceWithTransform {
    GraphicsDevice *device;
    const PlatformInterface::Transform *transform;
};

// The same through a transform applied after the glyph position.
void blendToGraphicsDeviceWithTransform(void *deviceWithTransform, PlatformInterface::Point position,
                                        const AlphaMap *map, const PlatformInterface::PathData *path,
                                        PlatformInterface::Rgba32 colour);

} // namespace Oru::Private
