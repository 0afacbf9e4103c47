// Blits through a matrix: each target pixel centre mapped back into the
// source, point or bilinear sampled, blended.
#include <algorithm>
#include <cmath>

#include "standins/gpu/geometry.h"
#include "standins/gpu/pixels.h"

namespace VexaSim::Detail {

namespace {

// Converts to 16.16, rounding to nearest: 1.25 becomes 81920. The clamp keeps results within 32
// bits, so the products in runBlit fit in 64.
std::int64_t toFixed(double v)
{
    return std::int64_t(std::floor(std::clamp(v, -32767.0, 32767.0) * 65536.0 + 0.5));
}

struct Sampler {
    Surface source;
    int rx, ry, rw, rh;

    std::uint32_t texel(int x, int y) const
    {
        if (x < rx || y < ry || x >= rx + rw || y >= ry + rh)
            return 0; // outside the source rectangle: transparent
        return fetchPixel(source, x, y);
    }
};

// Mixes four packed pixels channel by channel. The weights of each axis add up to 256, so the sum
// is at most 255 * 65536 and the shift by 16 brings it back to a byte. With 0 on the left, 255 on
// the right, dx 128 and dy 0, top is 32640 and the result 127.
std::uint32_t bilinear(std::uint32_t tl, std::uint32_t tr, std::uint32_t bl, std::uint32_t br, std::uint32_t dx,
                       std::uint32_t dy)
{
    std::uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const std::uint32_t top = ((tl >> shift) & 0xFF) * (256 - dx) + ((tr >> shift) & 0xFF) * dx;
        const std::uint32_t bottom = ((bl >> shift) & 0xFF) * (256 - dx) + ((br >> shift) & 0xFF) * dx;
        out |= (((top * (256 - dy) + bottom * dy) >> 16) & 0xFF) << shift;
    }
    return out;
}

} // namespace

std::string runBlit(const Command &c)
{
    const Surface target = surfaceOf(c.target, c.premultiplied);
    Sampler sampler{surfaceOf(c.source, c.premultiplied), int(c.sourceRect[0]), int(c.sourceRect[1]),
                    int(c.sourceRect[2]), int(c.sourceRect[3])};
    if (sampler.rw <= 0 || sampler.rh <= 0)
        return {};
    double inv[3][3];
    if (!invert(c.matrix, inv))
        return {}; // a singular matrix draws nothing
    const bool smooth = c.filter == VEXA_FILTER_BILINEAR;
    Clip clip = clipOf(c);
    clipToMapped(clip, c.matrix, sampler.rx, sampler.ry, sampler.rx + sampler.rw, sampler.ry + sampler.rh,
                 smooth ? 1 : 0);
    if (clip.empty())
        return {};
    const bool multiply = c.source.image_mode == VEXA_IMAGE_MULTIPLY;
    const std::uint32_t color = premultipliedColor(c.color);
    const bool coverageMask = multiply && !smooth && c.source.format == VEXA_A8;
    // With a bottom row of 0, 0 and a constant, the divisor is the same for the whole target. It
    // is divided out once here, and the pixel loop then needs integers alone.
    const bool affine = isAffine(c.matrix) && inv[2][0] == 0 && inv[2][1] == 0;
    std::int64_t fixed[2][3];
    for (int r = 0; r < 2; ++r)
        for (int k = 0; k < 3; ++k)
            fixed[r][k] = toFixed(inv[r][k] / (affine ? inv[2][2] : 1.0));
    for (int y = clip.y0; y < clip.y1; ++y) {
        for (int x = clip.x0; x < clip.x1; ++x) {
            // The pixel centre in source coordinates, 16.16.
            std::int64_t u, v;
            if (affine) {
                const std::int64_t px = std::int64_t(x) * 65536 + 32768, py = std::int64_t(y) * 65536 + 32768;
                // A product of two 16.16 values has 32 fraction bits, so the offset is scaled by
                // 65536 to match and 0x8000 rounds the shift back. Under the identity, x = 3 gives
                // u = 229376, which is 3.5.
                u = (fixed[0][0] * px + fixed[0][1] * py + fixed[0][2] * 65536 + 0x8000) >> 16;
                v = (fixed[1][0] * px + fixed[1][1] * py + fixed[1][2] * 65536 + 0x8000) >> 16;
            } else {
                const double px = x + 0.5, py = y + 0.5;
                const double w = inv[2][0] * px + inv[2][1] * py + inv[2][2];
                // Near zero the division has no usable result. Written as a negated comparison,
                // the test also skips a NaN.
                if (!(std::fabs(w) > 1e-12))
                    continue;
                const double fu = (inv[0][0] * px + inv[0][1] * py + inv[0][2]) / w;
                const double fv = (inv[1][0] * px + inv[1][1] * py + inv[1][2]) / w;
                // Points this far out are skipped before toFixed, whose clamp would otherwise move
                // them to a false position.
                if (!(std::fabs(fu) < 32767 && std::fabs(fv) < 32767))
                    continue;
                u = toFixed(fu);
                v = toFixed(fv);
            }
            std::uint32_t pixel;
            if (!smooth) {
                // A centre on a texel boundary belongs to the texel before it.
                const int ix = int((u - 1) >> 16), iy = int((v - 1) >> 16);
                // Decides by the texel index rather than by texel's transparent 0, since with
                // blending off a 0 would still be written around the image.
                if (ix < sampler.rx || iy < sampler.ry || ix >= sampler.rx + sampler.rw ||
                    iy >= sampler.ry + sampler.rh)
                    continue;
                pixel = sampler.texel(ix, iy);
            } else {
                // Texel centres lie at half positions, so half a texel is taken off before
                // splitting into index and weight. u = 3.5 gives x0 = 3 with dx = 0, all of texel
                // 3; u = 3.75 gives dx = 64, a quarter of texel 4.
                const std::int64_t su = u - 0x8000, sv = v - 0x8000;
                const int x0 = int(su >> 16), y0 = int(sv >> 16);
                // One texel before the rectangle is still accepted: its right or lower neighbours
                // are inside, and mixing them with the transparent outside softens the edge.
                if (x0 < sampler.rx - 1 || y0 < sampler.ry - 1 || x0 >= sampler.rx + sampler.rw ||
                    y0 >= sampler.ry + sampler.rh)
                    continue;
                const std::uint32_t dx = std::uint32_t(su >> 8) & 0xFF, dy = std::uint32_t(sv >> 8) & 0xFF;
                pixel = bilinear(sampler.texel(x0, y0), sampler.texel(x0 + 1, y0), sampler.texel(x0, y0 + 1),
                                 sampler.texel(x0 + 1, y0 + 1), dx, dy);
            }
            if (coverageMask) {
                // A point-sampled alpha map is the coverage of the colour.
                blendPixel(target, x, y, color, pixel >> 24, c.blend);
                continue;
            }
            if (multiply)
                pixel = multiplyPixels(pixel, color);
            blendPixel(target, x, y, pixel, 255, c.blend);
        }
    }
    return {};
}

} // namespace VexaSim::Detail
