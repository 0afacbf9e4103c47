#include "runtime/raster/transformed_fetch.h"

#include "runtime/platforminterface/numeric.h"
#include "runtime/raster/bilinear_interpolators.h"
#include "runtime/raster/pixel_arithmetic.h"
#include "runtime/raster/pixel_packing.h"
#include "runtime/raster/simd_arm_dsp.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace Oru::Private::Graphics {

namespace {

using Fixed = std::int64_t; // Q16.16 source coordinates, wide enough for any device

// Largest source coordinate the float path samples; anything beyond is far
// outside every texture and reads as transparent.
constexpr float MaxSourceCoordinate = 1.0e7f;

// Texel ix of a texture row as premultiplied ARGB32 (colour formats) or as a
// coverage value (alpha maps: 0..255, or 0..1 for 1-bit maps); unchecked.
template <PixelFormat F>
std::uint32_t texelAt(const std::uint8_t *row, std::ptrdiff_t ix)
{
    if constexpr (F == PixelFormat_ARGB32 || F == PixelFormat_ARGB32_Premultiplied || F == PixelFormat_RGB32) {
        std::uint32_t p;
        std::memcpy(&p, row + 4 * ix, 4);
        if constexpr (F == PixelFormat_ARGB32)
            return premultiplyPixel(p);
        else if constexpr (F == PixelFormat_RGB32)
            return p | 0xFF000000u;
        else
            return p;
    } else if constexpr (F == PixelFormat_RGB565 || F == PixelFormat_ARGB4444 ||
                         F == PixelFormat_ARGB4444_Premultiplied) {
        std::uint16_t p;
        std::memcpy(&p, row + 2 * ix, 2);
        if constexpr (F == PixelFormat_RGB565)
            return expand565(p);
        else if constexpr (F == PixelFormat_ARGB4444)
            return premultiplyPixel(expand4444(p));
        else
            return expand4444(p);
    } else if constexpr (F == PixelFormat_RGB332) {
        return expand332(row[ix]);
    } else if constexpr (F == PixelFormat_Alpha8) {
        return row[ix];
    } else {
        static_assert(F == PixelFormat_Alpha1);
        return (row[ix >> 3] >> (7 - (ix & 7))) & 1u;
    }
}

// texelAt with the bounds checked: 0 outside the texture.
template <PixelFormat F>
std::uint32_t texel(const TextureData &t, Fixed x, Fixed y)
{
    if (x < t.x1 || x >= t.x2 || y < t.y1 || y >= t.y2)
        return 0;
    return texelAt<F>(t.data + static_cast<std::ptrdiff_t>(y) * t.bytesPerLine, static_cast<std::ptrdiff_t>(x));
}

constexpr bool isAlphaMap(PixelFormat f)
{
    return f == PixelFormat_Alpha8 || f == PixelFormat_Alpha1;
}

enum class Weights { Eight, Four };

template <PixelFormat F, Weights W>
inline __attribute__((always_inline)) std::uint32_t mixCell(const TextureData &t, std::uint32_t tl, std::uint32_t tr,
                                                            std::uint32_t bl, std::uint32_t br, std::uint32_t distx,
                                                            std::uint32_t disty)
{
    if constexpr (isAlphaMap(F))
        return interpolateAlpha<F == PixelFormat_Alpha1>(tl, tr, bl, br, distx, disty, *t.colour);
    else if constexpr (W == Weights::Four)
        return interpolate_4_pixels_16(tl, tr, bl, br, distx, disty);
#if defined(ORU_RENDER_ARM_DSP)
    else
        return ArmDsp::interpolate4Pixels(tl, tr, bl, br, distx, disty);
#else
    else
        return interpolate_4_pixels(tl, tr, bl, br, distx, disty);
#endif
}

// The 2 x 2 neighbourhood with top-left texel (x0, y0) mixed with weights
// distx, disty on the 0..255 scale (Eight) or the 0..16 scale (Four).
template <PixelFormat F, Weights W = Weights::Eight>
std::uint32_t sampleCell(const TextureData &t, Fixed x0, Fixed y0, std::uint32_t distx, std::uint32_t disty)
{
    return mixCell<F, W>(t, texel<F>(t, x0, y0), texel<F>(t, x0 + 1, y0), texel<F>(t, x0, y0 + 1),
                         texel<F>(t, x0 + 1, y0 + 1), distx, disty);
}

template <Weights W>
std::uint32_t weightOf(std::int32_t f)
{
    if constexpr (W == Weights::Four)
        return std::uint32_t(((f & 0xFFFF) + 0x800) >> 12);
    else
        return std::uint32_t((f >> 8) & 0xFF);
}

// Sample at Q16.16 source position (fx, fy), already offset by half a texel.
template <PixelFormat F, Weights W>
std::uint32_t sampleFixed(const TextureData &t, Fixed fx, Fixed fy)
{
    if constexpr (W == Weights::Four)
        return sampleCell<F, W>(t, fx >> 16, fy >> 16, std::uint32_t(((fx & 0xFFFF) + 0x800) >> 12),
                                std::uint32_t(((fy & 0xFFFF) + 0x800) >> 12));
    else
        return sampleCell<F, W>(t, fx >> 16, fy >> 16, std::uint32_t((fx >> 8) & 0xFF),
                                std::uint32_t((fy >> 8) & 0xFF));
}

struct FixedStart {
    Fixed fx, fy, fdx, fdy;
};

// Pixel x's centre in Q16.16, moved back by half a texel so that the integer
// part names the top-left texel of the neighbourhood. It is anchored at the
// row's first pixel and stepped to x as the loops step on, so a pixel samples
// the same place wherever its span starts: a repaint clipped to part of an
// image gives the pixels a whole frame gives.
FixedStart fixedStart(const SpanData &d, int y, int x)
{
    const double cy = y + 0.5;
    const double sx = (double(d.m21) * cy + double(d.m11) * 0.5 + d.dx) * 65536.0 - 0x7FFF;
    const double sy = (double(d.m22) * cy + double(d.m12) * 0.5 + d.dy) * 65536.0 - 0x7FFF;
    const Fixed fdx = safeFloatToQ16Dot16(d.m11);
    const Fixed fdy = safeFloatToQ16Dot16(d.m12);
    return FixedStart{Fixed(sx) + x * fdx, Fixed(sy) + x * fdy, fdx, fdy};
}

// Projective or otherwise unbounded mappings, in float per pixel (each pixel
// mapped on its own, so that it does not depend on where its span starts).
template <PixelFormat F>
const std::uint32_t *fetchDefault(std::uint32_t *buffer, const Operator *, const SpanData *data, int y, int x,
                                  int length)
{
    const SpanData &d = *data;
    const float cy = y + 0.5f;
    for (int i = 0; i < length; ++i) {
        float cx = float(x + i) + 0.5f;
        float fw = d.m23 * cy + d.m13 * cx + d.m33;
        // Never divide by a w of zero: take the next pixel's mapping.
        if (fuzzyIsNull(fw)) {
            cx += 1.f;
            fw = d.m23 * cy + d.m13 * cx + d.m33;
        }
        const float fx = d.m21 * cy + d.m11 * cx + d.dx;
        const float fy = d.m22 * cy + d.m12 * cx + d.dy;
        const float w = fuzzyIsNull(fw) ? 1.f : fw;
        const float u = fx / w - 0.5f;
        const float v = fy / w - 0.5f;
        std::uint32_t result = 0;
        if (std::fabs(u) < MaxSourceCoordinate && std::fabs(v) < MaxSourceCoordinate) {
            const float fu = std::floor(u);
            const float fv = std::floor(v);
            const auto distx = std::uint32_t((u - fu) * 256.f);
            const auto disty = std::uint32_t((v - fv) * 256.f);
            result = sampleCell<F>(d.texture, Fixed(fu), Fixed(fv), distx > 255 ? 255 : distx,
                                   disty > 255 ? 255 : disty);
        }
        buffer[i] = result;
    }
    return buffer;
}

// Whether the neighbourhood at Q16.16 (fx, fy) lies wholly inside the texture
// (all four texels) or wholly outside it (all read as transparent).
template <typename Coord>
bool cellInside(const TextureData &t, Coord fx, Coord fy)
{
    const Coord x0 = fx >> 16, y0 = fy >> 16;
    return x0 >= t.x1 && x0 + 1 < t.x2 && y0 >= t.y1 && y0 + 1 < t.y2;
}

bool cellOutside(const TextureData &t, std::int32_t fx, std::int32_t fy)
{
    const std::int32_t x0 = fx >> 16, y0 = fy >> 16;
    return x0 + 1 < t.x1 || x0 >= t.x2 || y0 + 1 < t.y1 || y0 >= t.y2;
}

// A pixel that may reach outside the texture: each texel checked, none read
// when all four are outside. Out of line: one copy serves both edges.
template <PixelFormat F, Weights W>
__attribute__((noinline)) std::uint32_t sampleChecked(const TextureData &t, std::int32_t fx, std::int32_t fy)
{
    return cellOutside(t, fx, fy) ? 0 : sampleFixed<F, W>(t, fx, fy);
}

// Pixels whose four texels all lie inside the texture: read straight, in
// 32-bit coordinates. Kept out of line so that the loop has the registers.
template <PixelFormat F, Weights W>
__attribute__((noinline)) void fetchInside(std::uint32_t *buffer, const TextureData &t, std::int32_t x, std::int32_t y,
                                           std::int32_t dx, std::int32_t dy, int count)
{
    const std::uint8_t *data = t.data;
    const int stride = t.bytesPerLine;
    for (std::uint32_t *const end = buffer + count; buffer != end; x += dx, y += dy) {
        const std::uint8_t *top = data + (y >> 16) * stride;
        const int x0 = x >> 16;
        *buffer++ = mixCell<F, W>(t, texelAt<F>(top, x0), texelAt<F>(top, x0 + 1), texelAt<F>(top + stride, x0),
                                  texelAt<F>(top + stride, x0 + 1), weightOf<W>(x), weightOf<W>(y));
    }
}

// Within half the 32-bit range: a step past either end of a run stays in it
// (the fast mappings step less than 100 texels a pixel).
constexpr bool fitsInt32(Fixed v)
{
    return v >= -(Fixed(1) << 30) && v <= (Fixed(1) << 30);
}

// The format's three samplers, for the stepping loop that all formats share.
struct Samplers {
    std::uint32_t (*checked)(const TextureData &t, std::int32_t fx, std::int32_t fy);
    void (*inside)(std::uint32_t *buffer, const TextureData &t, std::int32_t x, std::int32_t y, std::int32_t dx,
                   std::int32_t dy, int count);
    std::uint32_t (*far)(const TextureData &t, Fixed fx, Fixed fy);
};

// Both coordinates are linear in the pixel index, so the pixels whose four
// texels lie inside form one range. The run is sampled from its end back to
// that range and from its start up to it with the checked sample, so that each
// pixel outside is tested once and no division is needed; inside the range
// the texels are read straight. All this in 32-bit coordinates when both ends
// of the run and its steps fit (every pixel between does); else, far from any
// texture, every pixel is checked in 64-bit ones.
void fetchSteppingWith(std::uint32_t *buffer, const TextureData &t, FixedStart s, int length, const Samplers &with)
{
    if (length <= 0)
        return;
    const Fixed endX = s.fx + (length - 1) * s.fdx, endY = s.fy + (length - 1) * s.fdy;
    if (!fitsInt32(s.fx) || !fitsInt32(s.fy) || !fitsInt32(endX) || !fitsInt32(endY) || !fitsInt32(s.fdx) ||
        !fitsInt32(s.fdy)) {
        for (int i = 0; i < length; ++i, s.fx += s.fdx, s.fy += s.fdy)
            buffer[i] = with.far(t, s.fx, s.fy);
        return;
    }
    auto fx = std::int32_t(s.fx), fy = std::int32_t(s.fy), ex = std::int32_t(endX), ey = std::int32_t(endY);
    const auto fdx = std::int32_t(s.fdx), fdy = std::int32_t(s.fdy);
    int last = length;
    for (; last > 0 && !cellInside(t, ex, ey); --last, ex -= fdx, ey -= fdy)
        buffer[last - 1] = with.checked(t, ex, ey);
    int i = 0;
    for (; i < last && !cellInside(t, fx, fy); ++i, fx += fdx, fy += fdy)
        buffer[i] = with.checked(t, fx, fy);
    with.inside(buffer + i, t, fx, fy, fdx, fdy, last - i);
}

template <PixelFormat F, Weights W>
void fetchStepping(std::uint32_t *buffer, const TextureData &t, FixedStart s, int length)
{
    static constexpr Samplers samplers{sampleChecked<F, W>, fetchInside<F, W>, sampleFixed<F, W>};
    fetchSteppingWith(buffer, t, s, length, samplers);
}

// Rotation and shear: x and y both step; fine weights when magnifying strongly.
template <PixelFormat F>
void fetchRotationAndShear(std::uint32_t *buffer, const SpanData &d, FixedStart s, int length)
{
    if (std::fabs(d.m11) < 0.125f || std::fabs(d.m22) < 0.125f)
        fetchStepping<F, Weights::Eight>(buffer, d.texture, s, length);
    else
        fetchStepping<F, Weights::Four>(buffer, d.texture, s, length);
}

// Shrinking by more than two along x: only x steps.
template <PixelFormat F>
void fetchDynamicScale(std::uint32_t *buffer, const SpanData &d, FixedStart s, int length)
{
    if (std::fabs(d.m22) < 0.125f)
        fetchStepping<F, Weights::Eight>(buffer, d.texture, s, length);
    else
        fetchStepping<F, Weights::Four>(buffer, d.texture, s, length);
}

// Scales up to two along x: the two source rows are mixed vertically first,
// then each output pixel horizontally, both steps truncating.
template <PixelFormat F>
void fetchTransformedBilinear_simple_scale_helper(std::uint32_t *buffer, const TextureData &t, FixedStart s, int length)
{
    const Fixed y0 = s.fy >> 16;
    const std::uint32_t disty = std::uint32_t((s.fy >> 8) & 0xFF);
    Fixed fx = s.fx;
    for (int i = 0; i < length; ++i, fx += s.fdx) {
        const Fixed x0 = fx >> 16;
        const std::uint32_t left = mixPixels256(texel<F>(t, x0, y0), texel<F>(t, x0, y0 + 1), disty);
        const std::uint32_t right = mixPixels256(texel<F>(t, x0 + 1, y0), texel<F>(t, x0 + 1, y0 + 1), disty);
        buffer[i] = mixPixels256(left, right, std::uint32_t((fx >> 8) & 0xFF));
    }
}

template <PixelFormat F>
const std::uint32_t *fetchTransformedBilinear(std::uint32_t *buffer, const Operator *op, const SpanData *data, int y,
                                              int x, int length)
{
    if (!data->fast())
        return fetchDefault<F>(buffer, op, data, y, x, length);
    const FixedStart s = fixedStart(*data, y, x);
    if (s.fdy != 0)
        fetchRotationAndShear<F>(buffer, *data, s, length);
    else if (s.fdx > 0x20000 || s.fdx < -0x20000)
        fetchDynamicScale<F>(buffer, *data, s, length);
    else
        fetchTransformedBilinear_simple_scale_helper<F>(buffer, data->texture, s, length);
    return buffer;
}

const std::uint32_t *fetchTransformedBilinearARGB32PM(std::uint32_t *buffer, const Operator *op, const SpanData *data,
                                                      int y, int x, int length)
{
    if (!data->fast())
        return fetchDefault<PixelFormat_ARGB32_Premultiplied>(buffer, op, data, y, x, length);
    const FixedStart s = fixedStart(*data, y, x);
    if (s.fdy == 0)
        return fetchTransformedBilinear<PixelFormat_ARGB32_Premultiplied>(buffer, op, data, y, x, length);
    fetchStepping<PixelFormat_ARGB32_Premultiplied, Weights::Eight>(buffer, data->texture, s, length);
    return buffer;
}

template <PixelFormat F>
const std::uint32_t *fetchTransformedBilinearInterpolated(std::uint32_t *buffer, const Operator *op,
                                                          const SpanData *data, int y, int x, int length)
{
    if (!data->fast())
        return fetchDefault<F>(buffer, op, data, y, x, length);
    fetchStepping<F, Weights::Eight>(buffer, data->texture, fixedStart(*data, y, x), length);
    return buffer;
}

} // namespace

int safeFloatToQ16Dot16(float x)
{
    const double v = double(x) * 65536.0;
    if (!(v > -2147483648.0))
        return x != x ? 0 : INT32_MIN;
    if (v >= 2147483647.0)
        return INT32_MAX;
    return int(v);
}

float safeDivide(float a, float b)
{
    if (b == 0.f)
        return a < 0.f ? -1e20f : 1e20f;
    return a / b;
}

TransformedFetchFunc transformedFetchFor(PixelFormat format)
{
    switch (format) {
    case PixelFormat_ARGB32:
        return fetchTransformedBilinear<PixelFormat_ARGB32>;
    case PixelFormat_ARGB32_Premultiplied:
        return fetchTransformedBilinearARGB32PM;
    case PixelFormat_RGB32:
        return fetchTransformedBilinear<PixelFormat_RGB32>;
    case PixelFormat_RGB565:
        return fetchTransformedBilinear<PixelFormat_RGB565>;
    case PixelFormat_ARGB4444:
        return fetchTransformedBilinear<PixelFormat_ARGB4444>;
    case PixelFormat_ARGB4444_Premultiplied:
        return fetchTransformedBilinear<PixelFormat_ARGB4444_Premultiplied>;
    case PixelFormat_RGB332:
        return fetchTransformedBilinear<PixelFormat_RGB332>;
    case PixelFormat_Alpha8:
        return fetchTransformedBilinearInterpolated<PixelFormat_Alpha8>;
    case PixelFormat_Alpha1:
        return fetchTransformedBilinearInterpolated<PixelFormat_Alpha1>;
    default:
        return nullptr;
    }
}

} // namespace Oru::Private::Graphics
