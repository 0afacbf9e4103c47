// The board's drawing engine: rectangles, images, alpha maps, transformed
// images and paths drawn by the vector GPU into the back buffer that
// beginFrame made the render target. What the GPU cannot draw exactly goes
// to the device's CPU fallback engine through the base class.
#pragma once

#include <cstdint>

#include "runtime/raster/drawingengine.h"
#include "standins/gpu/vexa.h"

namespace Oru::Platform::Private {

class VexaDrawingEngine final : public PlatformInterface::DrawingEngine
{
public:
    constexpr VexaDrawingEngine() = default;

    void blendRect(PlatformInterface::DrawingDevice *device, const PlatformInterface::Rect &rect,
                   PlatformInterface::Rgba32 colour, BlendMode mode) override;
    void blendRoundedRect(PlatformInterface::DrawingDevice *device, const PlatformInterface::Rect &rect,
                          const PlatformInterface::Rect &clip, PlatformInterface::Rgba32 colour, int radius,
                          BlendMode mode) override;
    void blendImage(PlatformInterface::DrawingDevice *device, PlatformInterface::Point destination,
                    const PlatformInterface::Texture &texture, const PlatformInterface::Rect &source, int opacity,
                    BlendMode mode) override;
    void blendAlphaMap(PlatformInterface::DrawingDevice *device, PlatformInterface::Point destination,
                       const PlatformInterface::Texture &texture, const PlatformInterface::Rect &source,
                       PlatformInterface::Rgba32 colour, BlendMode mode) override;
    void blendTransformedImage(PlatformInterface::DrawingDevice *device, const PlatformInterface::Transform &transform,
                               const PlatformInterface::RectF &destinationRect,
                               const PlatformInterface::Texture &texture, const PlatformInterface::RectF &sourceRect,
                               const PlatformInterface::Rect &clip, int opacity, BlendMode mode) override;
    void blendTransformedAlphaMap(PlatformInterface::DrawingDevice *device,
                                  const PlatformInterface::Transform &transform,
                                  const PlatformInterface::RectF &destinationRect,
                                  const PlatformInterface::Texture &texture, const PlatformInterface::RectF &sourceRect,
                                  const PlatformInterface::Rect &clip, PlatformInterface::Rgba32 colour,
                                  BlendMode mode) override;
    void synchronizeForCpuAccess(PlatformInterface::DrawingDevice *device,
                                 const PlatformInterface::Rect &rect) override;
    Path *allocatePath(const PlatformInterface::PathData *path, PlatformInterface::PathFillRule fillRule) override;
    void setStrokeProperties(Path *path, const PlatformInterface::StrokeProperties &properties) override;
    void blendPath(PlatformInterface::DrawingDevice *device, Path *path, const PlatformInterface::Transform &transform,
                   const PlatformInterface::Rect &clip, const PlatformInterface::Brush *fillBrush,
                   const PlatformInterface::Brush *strokeBrush, int opacity, BlendMode mode) override;
};

// The engine every item layer's device names.
extern VexaDrawingEngine vexaEngine;

// The Vexa buffer record of the current render target; set by beginFrame,
// null outside a frame.
extern vexa_buffer_t *vexaBufferRt;

// Whether a texture of this format goes to the GPU (exactly as the CPU
// engines would draw it) for images; alpha maps go only as Alpha8.
bool gpuDrawsImageFormat(PixelFormat format);

// The Vexa format of a pixel format, for textures and item-layer buffers
// (BGRA8888 where there is no exact one; gpuDrawsImageFormat says which).
vexa_buffer_format_t vexaFormatFor(PixelFormat format);

// Red and blue exchanged; alpha scaled by opacity (0..256).
vexa_color_t vexaColor(PlatformInterface::Rgba32 colour, int opacity = 256);

// Logs a failed GPU call once per error code (the console is a slow UART);
// returns the error unchanged.
vexa_error_t checkedVexaCall(const char *call, vexa_error_t error);
// Forgets which codes were logged (tests).
void resetVexaErrorLog();

// The one matrix handed to draw and blit calls; each operation writes it.
extern vexa_matrix_t vexaMatrix;

} // namespace Oru::Platform::Private

namespace Oru::Platform::Private::Vexa {

void blendTexture(PlatformInterface::DrawingDevice *device, PlatformInterface::Point position,
                  const PlatformInterface::Texture &texture, const PlatformInterface::Rect &source,
                  PlatformInterface::Rgba32 colour);
void blendTransformed(PlatformInterface::DrawingDevice *device, const PlatformInterface::Transform &transform,
                      const PlatformInterface::RectF &destinationRect, const PlatformInterface::Texture &texture,
                      const PlatformInterface::RectF &sourceRect, const PlatformInterface::Rect &clip,
                      PlatformInterface::Rgba32 colour, int opacity);
void blendRoundedRect(PlatformInterface::DrawingDevice *device, const PlatformInterface::Rect &rect,
                      const PlatformInterface::Rect &clip, PlatformInterface::Rgba32 colour, int radius,
                      PlatformInterface::DrawingEngine::BlendMode mode);
// Submits every pending command and waits for them; false without a GPU context.
bool finish();

// Small int16 paths (rectangles) live in a ring of their own until the GPU
// has read them: the ring is flushed before it wraps. Copies bytes of data.
vexa_path_t *nextShortPath(const std::int16_t *data, std::uint32_t bytes, float left, float top, float right,
                           float bottom);

// Scissor to the clip rectangle, enabled.
void setScissorTo(const PlatformInterface::Rect &clip);

// The texture ring: the next of 16 descriptors, filled from the texture.
vexa_buffer_t *prepareGpuTexture(const PlatformInterface::Texture &texture);

} // namespace Oru::Platform::Private::Vexa
