/*
 * Fills a rounded rectangle by walking its corner rows from the outer edges inwards, handling a
 * top row and its mirrored bottom row together. For each row the arc's crossings at the upper and
 * lower edge give the coverage of the edge pixels, which are blended straight into device memory
 * in the layout set by the format traits. The fully covered middle of those rows, and the band
 * between the corners, go to a drawing engine. The lower crossing of one row becomes the upper
 * crossing of the next, so rows must be visited in order.
 */
#include "runtime/raster/rounded_rect.h"

#include "runtime/platforminterface/numeric.h"
#include "runtime/raster/drawingengine.h"
#include "runtime/platforminterface/log.h"
#include "runtime/raster/pixel_arithmetic.h"
#include "runtime/raster/pixel_packing.h"
#include "runtime/raster/solid_blends.h"

#include <algorithm>
#include <cmath>

namespace Oru::Private {

using PlatformInterface::DrawingDevice;
using PlatformInterface::DrawingEngine;
using PlatformInterface::Rect;
using PlatformInterface::Rgba32;
using namespace Graphics;

namespace {

constexpr OruError WrongDeviceDepth = 21;

// Left undefined, so a format without a specialization fails to compile. blendPixel takes c
// premultiplied and x in pixels, and does no clipping itself.
template <PixelFormat F>
struct FormatTraits;

template <>
struct FormatTraits<PixelFormat_ARGB32_Premultiplied> {
    static constexpr int depth = 32;
    static constexpr std::uint32_t depthErrorLine = 557;
    // Coverage times alpha below this rounds to nothing in 8-bit channels.
    static constexpr float threshold = 1.f / 512.f;
    static void blendPixel(std::uint8_t *line, int x, std::uint32_t c)
    {
        auto *p = reinterpret_cast<std::uint32_t *>(line) + x;
        *p = c + BYTE_MUL_MAYBE_INLINE(*p, 255 - alphaOf(c));
    }
};

template <>
struct FormatTraits<PixelFormat_RGB888> {
    static constexpr int depth = 24;
    static constexpr std::uint32_t depthErrorLine = 542;
    static constexpr float threshold = 1.f / 512.f;
    static void blendPixel(std::uint8_t *line, int x, std::uint32_t c)
    {
        std::uint8_t *p = line + 3 * x;
        // The three bytes are widened to an opaque 32-bit word for the four-channel multiply; only
        // three go back, so the next pixel is untouched.
        const std::uint32_t word = 0xFF000000u | std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0];
        const std::uint32_t result = c + BYTE_MUL_MAYBE_INLINE(word, 255 - alphaOf(c));
        p[0] = std::uint8_t(result);
        p[1] = std::uint8_t(result >> 8);
        p[2] = std::uint8_t(result >> 16);
    }
};

template <>
struct FormatTraits<PixelFormat_RGB565> {
    static constexpr int depth = 16;
    static constexpr std::uint32_t depthErrorLine = 550;
    static constexpr float threshold = 1.f / 128.f;
    static void blendPixel(std::uint8_t *line, int x, std::uint32_t c)
    {
        // The weight is 256 minus alpha here, not 255 minus alpha: alpha 128 leaves 128 and alpha
        // 255 leaves 1.
        auto *p = reinterpret_cast<std::uint16_t *>(line) + x;
        *p = std::uint16_t(pack565(c) + scale565(*p, 255 - alphaOf(c) + 1));
    }
};

template <>
struct FormatTraits<PixelFormat_ARGB4444_Premultiplied> {
    static constexpr int depth = 16;
    static constexpr std::uint32_t depthErrorLine = 550;
    static constexpr float threshold = 1.f / 32.f;
    static void blendPixel(std::uint8_t *line, int x, std::uint32_t c)
    {
        auto *p = reinterpret_cast<std::uint16_t *>(line) + x;
        *p = std::uint16_t(pack4444(c) + MUL4(*p, 15 - (alphaOf(c) >> 4)));
    }
};

// The state of one fill: the current corner row's arc crossings and the two
// mirrored scan lines it touches (null when outside the clip).
template <PixelFormat F>
struct Helper {
    const Rect &rect;
    const Rect &clip;
    // Not premultiplied: emit() first scales the alpha by coverage and premultiplies afterwards.
    Rgba32 colour;
    float prev = 0.f; // the arc's offset from the left edge at the row's upper edge
    float cur = 0.f;  // ... at its lower edge
    int cx = 0;       // first partially covered column offset
    int px = 0;       // last partially covered column offset
    bool topInClip = false;
    bool bottomInClip = false;
    std::uint8_t *topLine = nullptr;
    std::uint8_t *bottomLine = nullptr;
    float alpha = 0.f;

    // Blends one coverage value into up to four mirrored pixels: in a rectangle from x1 = 10 to x2
    // = 29, offset 3 means columns 13 and 26, on each line that is not null.
    void emit(int offset, float coverage)
    {
        coverage = clampBetween(0.f, coverage, 1.f);
        if (coverage * alpha < FormatTraits<F>::threshold)
            return;
        const auto a = static_cast<std::uint32_t>(roundNearest(coverage * float(colour.alpha())));
        const std::uint32_t c = Rgba32(a << 24 | (colour.value & 0x00FFFFFFu)).premultiplied().value;
        const int left = rect.x1 + offset;
        const int right = rect.x2 - offset;
        for (std::uint8_t *line : {topLine, bottomLine}) {
            if (!line)
                continue;
            if (left >= clip.x1 && left <= clip.x2)
                FormatTraits<F>::blendPixel(line, left, c);
            if (right >= clip.x1 && right <= clip.x2)
                FormatTraits<F>::blendPixel(line, right, c);
        }
    }

    // The pixels the arc crosses in this row, by the area right of the chord
    // from (prev, 0) to (cur, 1).
    void emitPartialPixels()
    {
        // The chord stays within one column, so the area is a trapezoid: prev 2.75 and cur 2.25 in
        // column 2 give 0.25 + 0.25 = 0.5.
        if (px == cx) {
            // Also when prev and cur (nearly) coincide: large radii would
            // otherwise leave column px of the last corner row unpainted.
            emit(px, (float(px) + 1.f - prev) + (prev - cur) / 2.f);
            return;
        }
        // Here px exceeds cx, so prev - cur is positive. k is the chord's rise per column: prev
        // 3.5 and cur 1.0 give k = 0.4. Column 1 gets a triangle of 0.2, column 2 gets 0.2 + 0.4 =
        // 0.6, and column 3 is full but for a small triangle, 1 - 0.2 * 0.25 = 0.95.
        const float k = 1.f / (prev - cur);
        const float d = float(cx) + 1.f - cur;
        emit(cx, d * d * k / 2.f);
        float coverage = k / 2.f + k * d;
        for (int column = cx + 1; column < px; ++column, coverage += k)
            emit(column, coverage);
        const float rest = prev - float(px);
        emit(px, 1.f - (k / 2.f) * rest * rest);
    }
};

// Straight runs inside corner rows: 24-bit devices have no fallback engine.
template <PixelFormat F>
DrawingEngine *cornerSpanEngine(DrawingDevice *device)
{
    if (F != PixelFormat_RGB888 && device->fallbackEngine)
        return device->fallbackEngine;
    return device->drawingEngine;
}

// Horizontal distance from the rectangle's side to the corner circle at height row. It falls from
// r at row 0 to 0 at row r; for r = 5, row 1 gives 5 - sqrt(25 - 16) = 2.
float arcOffset(int r, int row)
{
    const float R = float(r);
    const float v = float(r - row);
    return R - std::sqrt(R * R - v * v);
}

} // namespace

template <PixelFormat F>
void blendRoundedRectWithFormat(DrawingDevice *device, const Rect &rect, const Rect &requestedClip, Rgba32 colour,
                                int radius)
{
    // Callers pass a clip inside the rectangle; one reaching past it would
    // start the corner rows outside the arc and widen the band.
    if (rect.isEmpty() || requestedClip.isEmpty())
        return;
    const Rect clip = rect & requestedClip;
    if (clip.isEmpty())
        return;
    const int w = rect.width();
    const int h = rect.height();
    // Capping at half the smaller side keeps mirrored columns and rows from meeting, so no
    // translucent pixel is blended twice. A 20 by 9 rectangle with radius 6 uses 4.
    int r = radius < (w < h ? w : h) / 2 ? radius : (w < h ? w : h) / 2;
    if (r < 0)
        r = 0;

    Helper<F> helper{rect, clip, colour};
    helper.alpha = float(colour.alpha()) / 255.f;
    DrawingEngine *spanEngine = cornerSpanEngine<F>(device);

    // Rows are counted from the nearer horizontal edge. For rows 0..99 clipped to 10..95, the top
    // needs rows from 10 and the bottom from 4, so i0 is 4. If i0 exceeds last, the loop does not
    // run and prev goes unused.
    const int i0 = std::min(clip.y1 - rect.y1, rect.y2 - clip.y2);
    const int last = std::min(r - 1, std::max(clip.y2 - rect.y1, rect.y2 - clip.y1));
    helper.prev = i0 == 0 ? float(r) : arcOffset(r, i0);
    for (int i = i0; i <= last; ++i) {
        helper.cur = arcOffset(r, i + 1);
        helper.cx = int(helper.cur);
        helper.px = int(helper.prev);
        // At the outermost edge prev equals r, which is one column past the corner; the chord's
        // last column is r - 1.
        if (helper.px == r)
            helper.px = r - 1;

        if (rect.x1 + helper.cx > clip.x2 || rect.x2 - helper.cx < clip.x1) {
            // Advance anyway, so the next drawn row ramps from its own upper edge.
            helper.prev = helper.cur;
            continue;
        }

        const int top = rect.y1 + i;
        const int bottom = rect.y2 - i;
        helper.topInClip = top >= clip.y1 && top <= clip.y2;
        helper.bottomInClip = bottom >= clip.y1 && bottom <= clip.y2;
        const Rect syncSpan(std::int16_t(std::max(rect.x1 + helper.cx, int(clip.x1))), 0,
                            std::int16_t(std::min(rect.x2 - helper.cx, int(clip.x2))), 0);
        // emit() writes device memory directly, so the access is synchronized before the scan
        // lines are fetched and touched.
        if (helper.topInClip)
            device->drawingEngine->synchronizeForCpuAccess(
                device, Rect(syncSpan.x1, std::int16_t(top), syncSpan.x2, std::int16_t(top)));
        if (helper.bottomInClip)
            device->drawingEngine->synchronizeForCpuAccess(
                device, Rect(syncSpan.x1, std::int16_t(bottom), syncSpan.x2, std::int16_t(bottom)));

        // blendPixel steps by F's pixel size, so the depth must match before the first direct
        // write.
        if (device->bitsPerPixel() != FormatTraits<F>::depth)
            PlatformInterface::error(FormatTraits<F>::depthErrorLine, WrongDeviceDepth, device->bitsPerPixel(), F);
        helper.topLine = helper.topInClip ? device->scanLine(top) : nullptr;
        helper.bottomLine = helper.bottomInClip ? device->scanLine(bottom) : nullptr;

        helper.emitPartialPixels();

        // Starts just past the last partial column, so the span and the edge pixels never overlap.
        // For columns 0..9 with px = 4 it would be 5..4, which is empty.
        const int spanLeft = std::max(rect.x1 + helper.px + 1, int(clip.x1));
        const int spanRight = std::min(rect.x2 - helper.px - 1, int(clip.x2));
        if (spanLeft <= spanRight) {
            if (helper.topInClip)
                spanEngine->blendRect(
                    device, Rect(std::int16_t(spanLeft), std::int16_t(top), std::int16_t(spanRight), std::int16_t(top)),
                    colour, DrawingEngine::BlendMode_SourceOver);
            if (helper.bottomInClip)
                spanEngine->blendRect(
                    device,
                    Rect(std::int16_t(spanLeft), std::int16_t(bottom), std::int16_t(spanRight), std::int16_t(bottom)),
                    colour, DrawingEngine::BlendMode_SourceOver);
        }
        helper.prev = helper.cur;
    }

    // Takes up where the corner rows end: for rows 0..99 and r = 10 the loop covers 0..9 and
    // 90..99, the band 10..89. With r = 0 it is the whole clip.
    const int bandTop = std::max(rect.y1 + r, int(clip.y1));
    const int bandBottom = std::min(rect.y2 - r, int(clip.y2));
    if (bandTop <= bandBottom && clip.x1 <= clip.x2)
        device->drawingEngine->blendRect(device,
                                         Rect(clip.x1, std::int16_t(bandTop), clip.x2, std::int16_t(bandBottom)),
                                         colour, DrawingEngine::BlendMode_SourceOver);
}

// The header declares these instantiations extern, so their code has to be generated here; another
// format needs its traits, an extern declaration and a line here.
template void blendRoundedRectWithFormat<PixelFormat_ARGB32_Premultiplied>(DrawingDevice *, const Rect &, const Rect &,
                                                                           Rgba32, int);
template void blendRoundedRectWithFormat<PixelFormat_RGB888>(DrawingDevice *, const Rect &, const Rect &, Rgba32, int);
template void blendRoundedRectWithFormat<PixelFormat_RGB565>(DrawingDevice *, const Rect &, const Rect &, Rgba32, int);
template void blendRoundedRectWithFormat<PixelFormat_ARGB4444_Premultiplied>(DrawingDevice *, const Rect &,
                                                                             const Rect &, Rgba32, int);

} // namespace Oru::Private
