/*
 * Draws rectangles, images, alpha maps and paths into the buffer vexaBufferRt points to, which
 * must be set before the first draw here. Pixel formats the GPU cannot read go to the base
 * DrawingEngine; the others go to the helpers in the Vexa namespace or straight to the GPU
 * library. The draws here share vexaMatrix, so each one loads it before use. The GPU calls made
 * here report failures through checkedVexaCall, which logs and carries on rather than stopping the
 * frame.
 */
#include "platform/board/vexa_engine.h"

#include <cmath>

#include "platform/board/vexa_path.h"
#include "platform/board/vexa_rotation_cache.h"
#include "runtime/platforminterface/brush.h"
#include "runtime/platforminterface/log.h"

namespace Oru::Platform::Private {

using namespace PlatformInterface;

namespace {

constexpr OruError NoRenderTarget = 100085;

// Bit n is set once error code n has been logged.
std::uint32_t loggedErrorCodes = 0;

// The line argument is a fixed number for the error report, not the position of the call in the
// source.
vexa_buffer_t *renderTarget(std::uint32_t line)
{
    if (!vexaBufferRt)
        error(line, NoRenderTarget);
    return vexaBufferRt;
}

vexa_blend_t blendFor(DrawingEngine::BlendMode mode)
{
    return mode == DrawingEngine::BlendMode_SourceOver ? VEXA_BLEND_SRC_OVER : VEXA_BLEND_NONE;
}

void disableScissor()
{
    checkedVexaCall("disable_scissor", vexa_disable_scissor());
}

} // namespace

VexaDrawingEngine vexaEngine;
vexa_buffer_t *vexaBufferRt = nullptr;
vexa_matrix_t vexaMatrix;

// Formats without a case fall through to BGRA8888, even those the GPU would misread, so ask
// gpuDrawsImageFormat before drawing an image.
vexa_buffer_format_t vexaFormatFor(PixelFormat format)
{
    switch (format) {
    case PixelFormat_RGB32:
        return VEXA_BGRX8888;
    case PixelFormat_RGB565:
        return VEXA_BGR565;
    case PixelFormat_Alpha8:
        return VEXA_A8;
    case PixelFormat_ARGB4444:
    case PixelFormat_ARGB4444_Premultiplied:
        return VEXA_BGRA4444;
    default:
        return VEXA_BGRA8888;
    }
}

// The GPU runs in premultiplied mode: it reads 8888 and 4444 pixels as
// premultiplied, so straight ARGB32 and ARGB4444 would come out wrong, and
// RGB888, Alpha1, RGB332, run-length and custom data have no GPU format.
bool gpuDrawsImageFormat(PixelFormat format)
{
    switch (format) {
    case PixelFormat_ARGB32_Premultiplied:
    case PixelFormat_RGB32:
    case PixelFormat_RGB565:
    case PixelFormat_Alpha8:
    case PixelFormat_ARGB4444_Premultiplied:
        return true;
    default:
        return false;
    }
}

// Opacity runs from 0 to 256, where 256 keeps the alpha as it is: alpha 255 at opacity 128 gives
// 127. Red lands in the lowest byte, so opaque red is 0xFF0000FF. The colour channels are not
// multiplied by alpha here.
vexa_color_t vexaColor(Rgba32 colour, int opacity)
{
    const std::uint32_t alpha = colour.alpha() * static_cast<std::uint32_t>(opacity) / 256u;
    return alpha << 24 | colour.blue() << 16 | colour.green() << 8 | colour.red();
}

vexa_error_t checkedVexaCall(const char *call, vexa_error_t error)
{
    // Logs each code once until resetVexaErrorLog, so a call failing on every frame does not flood
    // the console. The bound of 32 keeps the shift within the mask; higher codes are returned
    // without a log line.
    if (error != VEXA_ERROR_NONE && error < 32 && !(loggedErrorCodes & (1u << error))) {
        loggedErrorCodes |= 1u << error;
        log("GPU call %s failed with error %d\r\n", call, static_cast<int>(error));
    }
    return error;
}

void resetVexaErrorLog()
{
    loggedErrorCodes = 0;
}

void VexaDrawingEngine::blendRect(DrawingDevice *, const Rect &rect, Rgba32 colour, BlendMode mode)
{
    // Source mode replaces the pixels, and an opaque colour drawn over them gives the same result,
    // so a plain clear serves both.
    if (mode == BlendMode_Source || colour.alpha() == 255) {
        vexa_buffer_t *target = renderTarget(300);
        const vexa_rectangle_t area{rect.x1, rect.y1, rect.width(), rect.height()};
        checkedVexaCall("clear", vexa_clear(target, &area, vexaColor(colour)));
        return;
    }
    vexa_buffer_t *target = renderTarget(321);
    const std::int16_t x1 = rect.x1, y1 = rect.y1;
    // The rectangle's right and bottom are inclusive while path edges are not: columns 10 to 19
    // need an edge at 20.
    const auto x2 = static_cast<std::int16_t>(rect.x2 + 1), y2 = static_cast<std::int16_t>(rect.y2 + 1);
    // 13 int16 words: four segments and the end.
    const std::int16_t data[] = {VEXA_MOVE, x1, y1, VEXA_LINE, x1, y2, VEXA_LINE, x2, y2, VEXA_LINE, x2, y1, VEXA_END};
    static_assert(sizeof data == 26);
    vexa_path_t *path = Vexa::nextShortPath(data, sizeof data, x1, y1, x2, y2);
    // blendPath leaves its own transform in the shared matrix; these coordinates are already in
    // target pixels.
    vexa_identity(&vexaMatrix);
    checkedVexaCall("draw_path", vexa_draw_path(target, path, VEXA_FILL_EVEN_ODD, &vexaMatrix, VEXA_BLEND_SRC_OVER,
                                                vexaColor(colour)));
}

void VexaDrawingEngine::blendRoundedRect(DrawingDevice *device, const Rect &rect, const Rect &clip, Rgba32 colour,
                                         int radius, BlendMode mode)
{
    Vexa::blendRoundedRect(device, rect, clip, colour, radius, mode);
}

void VexaDrawingEngine::blendImage(DrawingDevice *device, Point destination, const Texture &texture, const Rect &source,
                                   int opacity, BlendMode mode)
{
    if (!gpuDrawsImageFormat(texture.format)) {
        DrawingEngine::blendImage(device, destination, texture, source, opacity, mode);
        return;
    }
    Rgba32 white;
    // The image is tinted with white, so only the alpha changes it: opacity 256 gives 255 and 128
    // gives 127.
    white.setValue(255, 255, 255, static_cast<std::uint32_t>(opacity) * 255u / 256u);
    Vexa::blendTexture(device, destination, texture, source, white);
}

void VexaDrawingEngine::blendAlphaMap(DrawingDevice *device, Point destination, const Texture &texture,
                                      const Rect &source, Rgba32 colour, BlendMode mode)
{
    if (texture.format != PixelFormat_Alpha8) {
        DrawingEngine::blendAlphaMap(device, destination, texture, source, colour, mode);
        return;
    }
    Vexa::blendTexture(device, destination, texture, source, colour);
}

void VexaDrawingEngine::blendTransformedImage(DrawingDevice *device, const Transform &transform,
                                              const RectF &destinationRect, const Texture &texture,
                                              const RectF &sourceRect, const Rect &clip, int opacity, BlendMode mode)
{
    if (!gpuDrawsImageFormat(texture.format)) {
        DrawingEngine::blendTransformedImage(device, transform, destinationRect, texture, sourceRect, clip, opacity,
                                             mode);
        return;
    }
    Vexa::blendTransformed(device, transform, destinationRect, texture, sourceRect, clip, Rgba32(0xFFFFFFFFu), opacity);
}

void VexaDrawingEngine::blendTransformedAlphaMap(DrawingDevice *device, const Transform &transform,
                                                 const RectF &destinationRect, const Texture &texture,
                                                 const RectF &sourceRect, const Rect &clip, Rgba32 colour,
                                                 BlendMode mode)
{
    if (texture.format != PixelFormat_Alpha8) {
        DrawingEngine::blendTransformedAlphaMap(device, transform, destinationRect, texture, sourceRect, clip, colour,
                                                mode);
        return;
    }
    // The colour's own alpha already carries the transparency, so the opacity is the full 256.
    Vexa::blendTransformed(device, transform, destinationRect, texture, sourceRect, clip, colour, 256);
}

// The area is ignored: the wait is the same for any rectangle.
void VexaDrawingEngine::synchronizeForCpuAccess(DrawingDevice *, const Rect &)
{
    Vexa::finish();
}

DrawingEngine::Path *VexaDrawingEngine::allocatePath(const PathData *path, PathFillRule fillRule)
{
    return Vexa::VexaPath::create(path, fillRule);
}

void VexaDrawingEngine::setStrokeProperties(Path *path, const StrokeProperties &properties)
{
    // The cast is unchecked, so the path must come from this engine's allocatePath; blendPath
    // relies on the same.
    static_cast<Vexa::VexaPath *>(path)->setStrokeProperties(properties);
}

void VexaDrawingEngine::blendPath(DrawingDevice *, Path *path, const Transform &transform, const Rect &clip,
                                  const Brush *fillBrush, const Brush *strokeBrush, int opacity, BlendMode mode)
{
    auto *vexaPath = static_cast<Vexa::VexaPath *>(path);
    const GenericMatrix<3, 3, float> &m = transform.matrix();
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            vexaMatrix.m[row][column] = m.m[column][row];
    // Set once for both draws below, the fill first so that the stroke lies on top of it.
    Vexa::setScissorTo(clip);
    if (fillBrush) {
        vexa_buffer_t *target = renderTarget(659);
        // Must run before fillPath is handed to the GPU.
        vexaPath->buildFill();
        checkedVexaCall("draw_path",
                        vexa_draw_path(target, &vexaPath->fillPath, static_cast<vexa_fill_t>(vexaPath->fillRule),
                                       &vexaMatrix, blendFor(mode), vexaColor(fillBrush->color(), opacity)));
    }
    // A stroke brush has no effect while the path holds no stroke data.
    if (strokeBrush && vexaPath->strokePath.path) {
        vexa_buffer_t *target = renderTarget(676);
        checkedVexaCall("draw_path", vexa_draw_path(target, &vexaPath->strokePath, VEXA_FILL_NON_ZERO, &vexaMatrix,
                                                    blendFor(mode), vexaColor(strokeBrush->color(), opacity)));
    }
    // blendRect sets no scissor of its own, so a clip left on would cut off later rectangles.
    disableScissor();
}

} // namespace Oru::Platform::Private
