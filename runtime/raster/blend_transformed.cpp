/*
 * Draws a textured rectangle through an arbitrary transform. The matrix from texture to device is
 * inverted so that each device pixel can look up its source, and everything the fetch needs is
 * gathered in a SpanData. The outline is then rasterized as a thick line into a span buffer, which
 * hands its spans to blend_spans together with that SpanData. Empty, fully clipped, unsupported or
 * non-invertible input draws nothing.
 */
#include "runtime/raster/blend_transformed.h"

#include "runtime/platforminterface/numeric.h"
#include "runtime/raster/blend_spans.h"
#include "runtime/raster/pixel_layouts.h"
#include "runtime/raster/span_buffer.h"
#include "runtime/raster/transformed_edges.h"
#include "runtime/raster/transformed_fetch.h"

#include <cmath>

namespace Oru::Private::Graphics {

using PlatformInterface::PointF;
using PlatformInterface::Rect;
using PlatformInterface::RectF;
using PlatformInterface::Rgba32;
using PlatformInterface::Size;
using PlatformInterface::Transform;

namespace {

// Limits a squared step, so the step itself must lie between 1/256 and 100 texels per pixel.
bool bounded(float lengthSquared)
{
    return lengthSquared > 1.f / 65536.f && lengthSquared < 10000.f;
}

} // namespace

void blend_transformed(std::uint8_t *destBits, int destBytesPerLine, PixelFormat destFormat,
                       const SourceTexture &texture, Rgba32 colour, const Transform &transform,
                       const RectF &destinationRect, Size destSize, const RectF &sourceRect, const Rect &clip,
                       int opacity)
{
    // Written as negated comparisons so that a NaN size is rejected as well.
    if (!(destinationRect.width > 0.f) || !(destinationRect.height > 0.f) || opacity <= 0)
        return;
    const TransformedFetchFunc fetch = transformedFetchFor(texture.format);
    if (!fetch || !texture.data || !destBits || !pixelLayoutFor(destFormat))
        return;
    // Rect takes inclusive right and bottom edges, hence the - 1.
    const Rect deviceRect(0, 0, std::int16_t(destSize.width - 1), std::int16_t(destSize.height - 1));
    const Rect deviceClip = clip & deviceRect;
    if (deviceClip.isEmpty())
        return;

    // M maps texture coordinates onto the device.
    const Transform m = transform.preTranslated(destinationRect.x - sourceRect.x, destinationRect.y - sourceRect.y);
    bool invertible = false;
    // The tiny shift is applied in device space, after m, so the inverse samples 1/65536 of a
    // pixel up and to the left of the given device point.
    const Transform inverse = (m * Transform::fromTranslation(1.f / 65536.f, 1.f / 65536.f)).inverted(&invertible);
    if (!invertible)
        return;

    // Squared change of the texture x, and below it the texture y, per device pixel. An image
    // drawn at half size advances 2 texels per pixel and gives 4, the limit used for anti-aliasing
    // below.
    const float scaleX = inverse.m11() * inverse.m11() + inverse.m21() * inverse.m21();
    const float scaleY = inverse.m12() * inverse.m12() + inverse.m22() * inverse.m22();
    // Fast needs an affine matrix with moderate steps and offsets; otherwise the flag stays clear.
    const bool fast = bounded(scaleX) && bounded(scaleY) && std::fabs(inverse.dx()) < 10000.f &&
                      std::fabs(inverse.dy()) < 10000.f && m.m13() == 0.f && m.m23() == 0.f && testEqual(m.m33(), 1.f);
    // Shrinking to half or less along both axes: edges without anti-aliasing.
    const bool antialiased = !(scaleX >= 4.f && scaleY >= 4.f);

    // data refers to this colour and to destination by address, so both must stay alive until the
    // final flush.
    const std::uint32_t premultipliedColour = colour.premultiplied().value;
    const PixelBufferView destination{destFormat, destSize.width, destSize.height, destBits, destBytesPerLine};
    SpanData data;
    data.destination = &destination;
    data.m11 = inverse.m11();
    data.m12 = inverse.m12();
    data.m13 = inverse.m13();
    data.m21 = inverse.m21();
    data.m22 = inverse.m22();
    data.m23 = inverse.m23();
    data.m33 = inverse.m33();
    data.dx = inverse.dx();
    data.dy = inverse.dy();
    data.flags = fast ? std::uint32_t(SpanData::Fast) : 0u;
    data.texture = TextureData{
        texture.data,         texture.width,  texture.height,      0, 0, texture.width, texture.height,
        texture.bytesPerLine, texture.format, &premultipliedColour};
    // blend_spans multiplies by this and shifts right by 8, so 256 means fully opaque and larger
    // values would raise the coverage.
    data.constAlpha = opacity > 256 ? 256 : opacity;
    data.fetch = fetch;
    SpanBuffer spans(blend_spans, &data, deviceClip);

    // The mapped rectangle as a thick line between the images of the
    // midpoints of its left and right edges.
    const float x = destinationRect.x, y = destinationRect.y;
    const float w = destinationRect.width, h = destinationRect.height;
    PointF a, b;
    float relativeWidth;
    // Below Shear the rectangle keeps its right angles, so a line with a thickness describes it
    // exactly. relativeWidth is its device height divided by its device width: 200 x 50 scaled by
    // 1 and 2 gives k = 2 and 2 * 50 / 200 = 0.5, matching 200 x 100.
    if (m.type() < Transform::Shear) {
        a = transform.map(PointF(x, y + h / 2));
        b = transform.map(PointF(x + w, y + h / 2));
        float k = 1.f;
        if (m.type() == Transform::Scale) {
            if (!fuzzyIsNull(m.m11()))
                k = m.m22() / m.m11();
        } else if (m.type() >= Transform::Rotate) {
            // With rotation the scale factors are the lengths of the mapped unit axes, and k is
            // their ratio.
            const float denominator = m.m11() * m.m11() + m.m12() * m.m12();
            if (!fuzzyIsNull(denominator))
                k = std::sqrt((m.m21() * m.m21() + m.m22() * m.m22()) / denominator);
        }
        relativeWidth = std::fabs(k * h / w);
    } else {
        // A sheared or projected shape is not a thick line, so its bounding box is rasterized
        // instead.
        const RectF bounds = transform.map(destinationRect);
        a = PointF(bounds.x, bounds.y + bounds.height / 2);
        b = PointF(bounds.x + bounds.width, bounds.y + bounds.height / 2);
        relativeWidth = bounds.width > 0.f ? bounds.height / bounds.width : 0.f;
    }
    // Overflow or a division by zero in the mapping can leave infinities or NaN, which must not
    // reach the rasterizer.
    if (!std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(b.x) || !std::isfinite(b.y) ||
        !std::isfinite(relativeWidth))
        return;

    // The shape is cut to the device, not to the clip: a repaint of part of
    // the image must give the pixels a whole frame gives.
    rasterizeThickLine(a, b, relativeWidth, deviceRect, deviceClip, antialiased, spans);
    // Hands over the spans still waiting in the buffer while data and the locals it points to
    // exist.
    spans.flushSpans();
}

} // namespace Oru::Private::Graphics
