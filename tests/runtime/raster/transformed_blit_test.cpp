/*
 * Draws small textures through blend_transformed and compares the canvas with exact copies, with a
 * slow floating-point reference, or with the untouched background. The reference multiplies the
 * exact area of a pixel inside the mapped rectangle by a bilinear sample taken at the pixel's
 * centre, mapped back into the texture. A Canvas surrounds its visible pixels with guard words, so
 * that writes past the surface show up after the call. Textures are passed as raw pointers into
 * vectors that must outlive the drawing. The span buffer and the edge-area helpers are also tested
 * directly, without drawing.
 */
#include "runtime/raster/blend_transformed.h"
#include "runtime/raster/pixel_arithmetic.h"
#include "runtime/raster/pixel_packing.h"
#include "runtime/raster/span_buffer.h"
#include "runtime/raster/transformed_edges.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

using namespace Oru;
using namespace Oru::Private::Graphics;
using Oru::PlatformInterface::PointF;
using Oru::PlatformInterface::Rect;
using Oru::PlatformInterface::RectF;
using Oru::PlatformInterface::Rgba32;
using Oru::PlatformInterface::Size;
using Oru::PlatformInterface::Transform;

namespace {

std::uint32_t ch(std::uint32_t p, int shift)
{
    return (p >> shift) & 0xFF;
}

// A destination surface with a guard border around the visible pixels.
struct Canvas {
    // Width of the guard on each side, in pixels. Stray writes farther out than this would miss
    // the guard and leave the allocation.
    static constexpr int border = 8;
    static constexpr std::uint32_t guard = 0xA5A5A5A5u;
    // stride counts pixels, not bytes. It must stay declared before memory, whose initialiser
    // reads it, because members are initialised in declaration order.
    int width, height, stride;
    std::vector<std::uint32_t> memory;

    // The whole allocation starts as guard, and then the visible part is overwritten with fill. A
    // 4 x 4 canvas has a stride of 20 and 400 words in all.
    Canvas(int w, int h, std::uint32_t fill)
        : width(w), height(h), stride(w + 2 * border), memory(std::size_t(stride) * (h + 2 * border), guard)
    {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                at(x, y) = fill;
    }
    // Takes visible coordinates, with no range check. On a 4 x 4 canvas at(0, 0) is word 8 * 20 +
    // 8 = 168.
    std::uint32_t &at(int x, int y) { return memory[std::size_t(y + border) * stride + x + border]; }
    // Points at the first visible pixel, not at the start of memory, so stepping by bytesPerLine()
    // passes over the right border of one row and the left border of the next.
    std::uint8_t *bits() { return reinterpret_cast<std::uint8_t *>(&at(0, 0)); }
    int bytesPerLine() const { return stride * 4; }
    Size size() const { return Size(std::int16_t(width), std::int16_t(height)); }
    // Looks at the border alone; visible pixels may hold anything. A stray write of the guard
    // value itself would go unnoticed.
    bool guardIntact() const
    {
        for (int y = 0; y < height + 2 * border; ++y)
            for (int x = 0; x < stride; ++x) {
                const bool visible = y >= border && y < height + border && x >= border && x < width + border;
                if (!visible && memory[std::size_t(y) * stride + x] != guard)
                    return false;
            }
        return true;
    }
};

// Smooth opaque gradient: neighbours differ by at most a few steps, so every
// weight precision stays within a little of the exact bilinear value.
std::vector<std::uint32_t> gradientTexture(int w, int h)
{
    // Red grows by 4 per column and stays in its byte up to x = 53, where it is 40 + 4 * 53 = 252.
    // In wider textures the channels run into each other, but the OR with 0xFF000000 keeps every
    // pixel opaque.
    std::vector<std::uint32_t> t(std::size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            t[std::size_t(y) * w + x] = 0xFF000000u | (std::uint32_t(40 + 4 * x) << 16) |
                                        (std::uint32_t(30 + 3 * y) << 8) | std::uint32_t(100 + x + y);
    return t;
}

// The result borrows the vector's storage, so the vector must stay alive and unresized while it is
// in use. The row size of w * 4 bytes suits 32-bit formats only.
SourceTexture textureOf(const std::vector<std::uint32_t> &pixels, int w, int h,
                        PixelFormat format = PixelFormat_ARGB32_Premultiplied)
{
    return SourceTexture{reinterpret_cast<const std::uint8_t *>(pixels.data()), format, w, h, w * 4};
}

// Exact area of the unit pixel (px, py) inside the convex quad q (clockwise or not).
double coverageOf(const std::vector<PointF> &quad, int px, int py)
{
    // Starts from the pixel's unit square and clips it against the four sides of the quad in turn;
    // what remains is the overlap. Its area lies between 0 and 1, so it serves directly as
    // coverage.
    std::vector<std::pair<double, double>> poly = {{px, py}, {px + 1.0, py}, {px + 1.0, py + 1.0}, {px, py + 1.0}};
    // Sums to twice the signed area of the quad. Its sign tells the winding, which a mirroring
    // transform reverses, and side() uses it so that positive means inside either way.
    double orientation = 0;
    for (int i = 0; i < 4; ++i) {
        const PointF &a = quad[i], &b = quad[(i + 1) % 4];
        orientation += double(a.x) * b.y - double(b.x) * a.y;
    }
    for (int i = 0; i < 4 && !poly.empty(); ++i) {
        const double ax = quad[i].x, ay = quad[i].y, bx = quad[(i + 1) % 4].x, by = quad[(i + 1) % 4].y;
        // Cross product of the quad's side with the vector to p: zero on the line, and growing in
        // proportion to the distance from it, which makes the interpolation below valid.
        auto side = [&](std::pair<double, double> p) {
            return ((bx - ax) * (p.second - ay) - (by - ay) * (p.first - ax)) * (orientation > 0 ? 1 : -1);
        };
        std::vector<std::pair<double, double>> out;
        for (std::size_t k = 0; k < poly.size(); ++k) {
            const auto p = poly[k], q = poly[(k + 1) % poly.size()];
            const double sp = side(p), sq = side(q);
            if (sp >= 0)
                out.push_back(p);
            // The edge from p to q crosses the line, so the crossing point becomes a new corner.
            // With sp = 1 and sq = -3, t is 1 / 4. The signs differ, so the divisor cannot be
            // zero.
            if ((sp >= 0) != (sq >= 0)) {
                const double t = sp / (sp - sq);
                out.push_back({p.first + t * (q.first - p.first), p.second + t * (q.second - p.second)});
            }
        }
        poly = out;
    }
    // Shoelace formula over the remaining corners. A pixel clipped away entirely leaves an empty
    // polygon and gives 0.
    double area = 0;
    for (std::size_t k = 0; k < poly.size(); ++k) {
        const auto p = poly[k], q = poly[(k + 1) % poly.size()];
        area += p.first * q.second - q.first * p.second;
    }
    return std::fabs(area) / 2;
}

// Bilinear sample of a premultiplied texture at (u, v) in texel-centre
// coordinates, transparent outside; one channel.
double sampleChannel(const std::vector<std::uint32_t> &t, int w, int h, double u, double v, int shift)
{
    // floor, not truncation, is needed left of the first texel centre: u = -0.25 gives fu = -1 and
    // ax = 0.75, so texel 0 gets weight 0.75 and the transparent outside gets 0.25.
    const double fu = std::floor(u), fv = std::floor(v);
    const double ax = u - fu, ay = v - fv;
    // The bounds are tested on the doubles, before the conversion to an unsigned index, because
    // converting a negative value would be undefined.
    auto texel = [&](double x, double y) -> double {
        if (x < 0 || y < 0 || x >= w || y >= h)
            return 0;
        return ch(t[std::size_t(y) * w + std::size_t(x)], shift);
    };
    return (texel(fu, fv) * (1 - ax) + texel(fu + 1, fv) * ax) * (1 - ay) +
           (texel(fu, fv + 1) * (1 - ax) + texel(fu + 1, fv + 1) * ax) * ay;
}

// Draws the whole texture through t onto canvas and compares each pixel with
// the slow reference: exact area coverage, float bilinear sampling. Returns
// the worst difference in LSB, with differences near the texture edge scaled
// by 2/8 (allowed 8 LSB there where 2 are allowed elsewhere).
int worstDifference(const Transform &t, int tw, int th, int cw, int chh)
{
    // The 20 x 14 textures used with this function stay within the gradient's smooth range, so a
    // large difference points to wrong placement or wrong weights.
    const auto texture = gradientTexture(tw, th);
    const std::uint32_t background = 0xFF204060u;
    Canvas canvas(cw, chh, background);
    const RectF rect(0, 0, float(tw), float(th));
    // The clip's corners are inclusive, hence cw - 1 and chh - 1. The last argument is the
    // opacity, where 256 means full.
    blend_transformed(canvas.bits(), canvas.bytesPerLine(), PixelFormat_ARGB32_Premultiplied,
                      textureOf(texture, tw, th), Rgba32(0), t, rect, canvas.size(), rect,
                      Rect(0, 0, std::int16_t(cw - 1), std::int16_t(chh - 1)), 256);
    EXPECT_TRUE(canvas.guardIntact());

    const std::vector<PointF> quad = {t.map(PointF(0, 0)), t.map(PointF(float(tw), 0)),
                                      t.map(PointF(float(tw), float(th))), t.map(PointF(0, float(th)))};
    // Inverse of the affine map, in double.
    const double a = t.m11(), b = t.m12(), c = t.m21(), d = t.m22(), e = t.dx(), f = t.dy();
    // The map is x = a * u + c * v + e and y = b * u + d * v + f. The inverse below divides by
    // this determinant, so callers must pass an invertible affine transform; the projective terms
    // are not read.
    const double det = a * d - b * c;
    int worst = 0;
    for (int y = 0; y < chh; ++y)
        for (int x = 0; x < cw; ++x) {
            const double cov = coverageOf(quad, x, y);
            // Sampling happens at the pixel centre, so 0.5 is added before the translation is
            // taken off.
            const double px = x + 0.5 - e, py = y + 0.5 - f;
            const double sx = (d * px - c * py) / det, sy = (-b * px + a * py) / det;
            // Subtracting 0.5 turns texture coordinates, where texel 0 spans 0 to 1, into
            // texel-centre ones. Coverage scales alpha here and the colour channels below alike,
            // which keeps the sample premultiplied.
            const double alpha = sampleChannel(texture, tw, th, sx - 0.5, sy - 0.5, 24) * cov;
            for (int shift = 0; shift < 32; shift += 8) {
                const double s = sampleChannel(texture, tw, th, sx - 0.5, sy - 0.5, shift) * cov;
                // Source-over in floating point: a sample of alpha 255 at coverage 0.5 leaves half
                // of the background.
                const double expected = s + ch(background, shift) * (1 - alpha / 255);
                const int diff = int(std::lround(std::fabs(expected - ch(canvas.at(x, y), shift))));
                // Samples whose neighbourhood reaches past the texture edge mix
                // with transparent texels: there the step is 255 per texel and
                // the 4-bit weights used when not magnifying may be off by 1/32
                // of it.
                const bool nearTextureEdge = sx < 1.5 || sy < 1.5 || sx > tw - 1.5 || sy > th - 1.5;
                // The integer division rounds down: near the edge a difference of 8 to 11 counts
                // as 2, and 12 is the first to count as 3.
                worst = std::max(worst, nearTextureEdge ? diff * 2 / 8 : diff);
            }
        }
    return worst;
}

} // namespace

TEST(TransformedBlit, IdentityReproducesOpaqueSourceExactly)
{
    // The texture's alpha is forced to 255, so premultiplied, straight and alpha-less formats all
    // describe the same colours and one expected value serves all three.
    for (PixelFormat format : {PixelFormat_ARGB32_Premultiplied, PixelFormat_ARGB32, PixelFormat_RGB32}) {
        std::mt19937 rng(3);
        std::vector<std::uint32_t> texture(23 * 17);
        for (auto &p : texture)
            p = rng() | 0xFF000000u;
        Canvas canvas(23, 17, 0xFF000000u);
        const RectF rect(0, 0, 23, 17);
        blend_transformed(canvas.bits(), canvas.bytesPerLine(), PixelFormat_ARGB32_Premultiplied,
                          textureOf(texture, 23, 17, format), Rgba32(0), Transform(), rect, canvas.size(), rect,
                          Rect(0, 0, 22, 16), 256);
        for (int y = 0; y < 17; ++y)
            for (int x = 0; x < 23; ++x)
                ASSERT_EQ(canvas.at(x, y), texture[y * 23 + x]) << x << "," << y << " format " << int(format);
        EXPECT_TRUE(canvas.guardIntact());
    }
}

TEST(TransformedBlit, RunsLongerThanAChunkAreCompositedWhole)
{
    // Wide enough for one row to need several chunks. A pixel lost, doubled or shifted where two
    // chunks meet would break the exact copy.
    const int w = 3000;
    const auto texture = gradientTexture(w, 2);
    for (PixelFormat destFormat : {PixelFormat_ARGB32_Premultiplied, PixelFormat_RGB565}) {
        // Sized for 32-bit pixels in both passes. The RGB565 pass packs its rows at w * 2 bytes
        // and so uses just the first half.
        std::vector<std::uint32_t> dest(std::size_t(w) * 2, 0);
        const int bpl = destFormat == PixelFormat_RGB565 ? w * 2 : w * 4;
        const RectF rect(0, 0, float(w), 2);
        blend_transformed(reinterpret_cast<std::uint8_t *>(dest.data()), bpl, destFormat, textureOf(texture, w, 2),
                          Rgba32(0), Transform(), rect, Size(std::int16_t(w), 2), rect, Rect(0, 0, w - 1, 1), 256);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < w; ++x) {
                const std::uint32_t src = texture[y * w + x];
                if (destFormat == PixelFormat_RGB565)
                    ASSERT_EQ(reinterpret_cast<std::uint16_t *>(dest.data())[y * w + x], pack565(src)) << x;
                else
                    ASSERT_EQ(dest[y * w + x], src) << x;
            }
    }
}

TEST(TransformedBlit, DegenerateGeometryDrawsNothing)
{
    const auto texture = gradientTexture(8, 8);
    Canvas canvas(16, 16, 0xFF000000u);
    const Rect clip(0, 0, 15, 15);
    // A rectangle with no width covers no pixels.
    blend_transformed(canvas.bits(), canvas.bytesPerLine(), PixelFormat_ARGB32_Premultiplied, textureOf(texture, 8, 8),
                      Rgba32(0), Transform(), RectF(0, 0, 0, 8), canvas.size(), RectF(0, 0, 0, 8), clip, 256);
    // A horizontal scale of 0 flattens the image to a line, and the transform has no inverse to
    // sample through.
    blend_transformed(canvas.bits(), canvas.bytesPerLine(), PixelFormat_ARGB32_Premultiplied, textureOf(texture, 8, 8),
                      Rgba32(0), Transform::fromScale(0, 3), RectF(0, 0, 8, 8), canvas.size(), RectF(0, 0, 8, 8), clip,
                      256);
    // Here the geometry is valid, and the default-constructed clip alone must stop the drawing.
    blend_transformed(canvas.bits(), canvas.bytesPerLine(), PixelFormat_ARGB32_Premultiplied, textureOf(texture, 8, 8),
                      Rgba32(0), Transform(), RectF(0, 0, 8, 8), canvas.size(), RectF(0, 0, 8, 8), Rect(), 256);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            ASSERT_EQ(canvas.at(x, y), 0xFF000000u);
}

TEST(TransformedBlit, HalfOpacityCompositesFullCoverageAt127)
{
    const std::vector<std::uint32_t> white(16, 0xFFFFFFFFu);
    Canvas canvas(4, 4, 0xFF000000u);
    const RectF rect(0, 0, 4, 4);
    // Opacity 128 of 256 becomes coverage 127 of 255, so white contributes 0x7F per channel and
    // the black background keeps a weight of 255 - 127 = 128. Alpha comes to 127 + 128 = 255, so
    // the pixel stays opaque.
    blend_transformed(canvas.bits(), canvas.bytesPerLine(), PixelFormat_ARGB32_Premultiplied, textureOf(white, 4, 4),
                      Rgba32(0), Transform(), rect, canvas.size(), rect, Rect(0, 0, 3, 3), 128);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(canvas.at(x, y), 0x7F7F7F7Fu + BYTE_MUL_MAYBE_INLINE(0xFF000000u, 128));
}

TEST(TransformedBlit, ScalesAndRotationsMatchTheFloatReference)
{
    // The tolerance is the largest accepted result of worstDifference, in steps of an 8-bit
    // channel.
    struct Case {
        const char *name;
        Transform transform;
        int tolerance;
    };
    auto rotated = [](float degrees, float tx, float ty) {
        Transform t;
        t.rotate(degrees);
        t.translate(tx, ty);
        return t;
    };
    auto scaled = [](float sx, float sy, float tx, float ty) {
        Transform t = Transform::fromScale(sx, sy);
        t.translate(tx, ty);
        return t;
    };
    // The list mixes plain shifts, enlarging, shrinking, mirrored axes, right angles and oblique
    // rotations, so both windings of the mapped rectangle and both signs of the sampling step
    // occur.
    const Case cases[] = {
        {"translate", Transform::fromTranslation(3.25f, 2.5f), 2},
        {"scale 2", scaled(2, 2, 1, 1), 2},
        {"scale 1.5 x 3", scaled(1.5f, 3, 0.5f, 2), 2},
        {"shrink 0.75", scaled(0.75f, 0.75f, 2, 3), 2},
        {"mirror", scaled(-1.5f, 2, 40, 1), 2},
        {"flip", scaled(1, -1, 3, 30), 2},
        {"rotate 90", rotated(90, 30, 2), 2},
        {"rotate 180", rotated(180, 30, 30), 2},
        {"rotate 30", rotated(30, 14, 2), 2},
        {"rotate -65", rotated(-65, 4, 28), 2},
        {"magnify 6 rotated 20",
         [] {
             Transform t = Transform::fromScale(6, 6);
             t.rotate(20);
             t.translate(60, 1);
             return t;
         }(),
         2},
        {"scale 2 x 1.25 rotated 140",
         [] {
             Transform t = Transform::fromScale(2, 1.25f);
             t.rotate(140);
             t.translate(70, 40);
             return t;
         }(),
         2},
    };
    for (const Case &c : cases) {
        // One canvas size serves every case. Parts of an image that fall outside it are not
        // compared, so a new case should land mostly within 100 x 100.
        const int worst = worstDifference(c.transform, 20, 14, 100, 100);
        EXPECT_LE(worst, c.tolerance) << c.name;
    }
}

TEST(TransformedBlit, InteriorOfRotatedImageIsWithinTwoOfTheReference)
{
    // Pixels wholly inside the mapped rectangle: colour error only.
    Transform t;
    t.rotate(37);
    t.translate(20, 2);
    const auto texture = gradientTexture(24, 18);
    Canvas canvas(48, 48, 0xFF000000u);
    const RectF rect(0, 0, 24, 18);
    blend_transformed(canvas.bits(), canvas.bytesPerLine(), PixelFormat_ARGB32_Premultiplied,
                      textureOf(texture, 24, 18), Rgba32(0), t, rect, canvas.size(), rect, Rect(0, 0, 47, 47), 256);
    const std::vector<PointF> quad = {t.map(PointF(0, 0)), t.map(PointF(24, 0)), t.map(PointF(24, 18)),
                                      t.map(PointF(0, 18))};
    bool invertible = false;
    // A rotation with a translation always has an inverse, so the flag is not tested here.
    const Transform inv = t.inverted(&invertible);
    int checked = 0;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 48; ++x) {
            // Only pixels whose whole 3 x 3 neighbourhood is inside.
            bool inside = true;
            // At scale 1, a fully covered 3 x 3 block puts the centre pixel at least 1.5 texels
            // from each side of the texture, so its bilinear sample takes in no transparent
            // texels. The threshold sits just below 1 to allow for rounding in the area.
            for (int k = -1; k <= 1 && inside; ++k)
                for (int l = -1; l <= 1 && inside; ++l)
                    inside = coverageOf(quad, x + k, y + l) > 0.9999;
            if (!inside)
                continue;
            ++checked;
            const PointF s = inv.map(PointF(x + 0.5f, y + 0.5f));
            for (int shift = 0; shift < 32; shift += 8) {
                const double expected = sampleChannel(texture, 24, 18, s.x - 0.5, s.y - 0.5, shift);
                ASSERT_LE(std::fabs(expected - ch(canvas.at(x, y), shift)), 2.0) << x << "," << y;
            }
        }
    // Without this count the test would pass even if the filter above had skipped every pixel.
    EXPECT_GT(checked, 100);
}

// Samples are stepped in 32-bit Q16.16 coordinates, which reach 16384 texels;
// runs reaching farther step in 64-bit ones. Here a texture 17,000 texels
// wide is shrunk 89 times along x and sheared, so that the lower rows' runs
// end past texel 16384 and the upper rows' do not: both must follow the float
// reference alike.
TEST(TransformedBlit, RunsBeyondThirtyTwoBitCoordinatesFollowTheFloatReference)
{
    constexpr int tw = 17000, th = 4, cw = 64, chh = 32;
    // Red rises slowly to 16999 / 67 = 253 and shows gross misplacement. Blue climbs 16 per texel
    // and starts again every 16 texels, so it reacts to errors of a fraction of a texel: an eighth
    // of a texel is already 2 steps. Green tells the four rows apart.
    std::vector<std::uint32_t> texture(std::size_t(tw) * th);
    for (int y = 0; y < th; ++y)
        for (int x = 0; x < tw; ++x)
            texture[std::size_t(y) * tw + std::size_t(x)] = 0xFF000000u | std::uint32_t(x / 67) << 16 |
                                                            std::uint32_t(85 * y) << 8 | std::uint32_t(x * 16 & 0xFF);
    // Device (px, py) samples texel (89 px + 44 py + 9900, py / 16 + 1).
    constexpr float originX = 9900;
    // Solving for the texel gives v = py / 16 + 1 and u = 89 * px + 704 * (v - 1) + 9900. The
    // middle term is 44 * py, which is what moves the lower rows farther right in the texture.
    const Transform t(1.f / 89, 0, 0, -704.f / 89, 16, 0, (704 - originX) / 89, -16, 1, Transform::Shear);
    bool invertible = false;
    const Transform inverse = t.inverted(&invertible);
    ASSERT_TRUE(invertible);
    // The two checks pin the rows to either side of the limit. At px = 63.5, row 17 ends at 5651.5
    // + 770 + 9900 = 16321.5, and row 31 ends at 5651.5 + 1386 + 9900 = 16937.5, still inside the
    // 17000 texels.
    ASSERT_LT(inverse.map(PointF(cw - 0.5f, 17.5f)).x, 16384.f);      // 32-bit rows
    ASSERT_GT(inverse.map(PointF(cw - 0.5f, chh - 0.5f)).x, 16600.f); // 64-bit rows

    Canvas canvas(cw, chh, 0xFF204060u);
    const RectF rect(0, 0, float(tw), float(th));
    blend_transformed(canvas.bits(), canvas.bytesPerLine(), PixelFormat_ARGB32_Premultiplied,
                      textureOf(texture, tw, th), Rgba32(0), t, rect, canvas.size(), rect, Rect(0, 0, cw - 1, chh - 1),
                      256);
    EXPECT_TRUE(canvas.guardIntact());
    // The texture covers the whole canvas: every pixel is its sample.
    for (int y = 0; y < chh; ++y)
        for (int x = 0; x < cw; ++x) {
            // Row centres map to v between about 1.03 and 2.97, so both texel rows of each sample
            // exist and no transparent edge blurs the comparison.
            const PointF s = inverse.map(PointF(x + 0.5f, y + 0.5f));
            for (int shift = 0; shift < 32; shift += 8) {
                const double expected = sampleChannel(texture, tw, th, s.x - 0.5, s.y - 0.5, shift);
                ASSERT_LE(std::fabs(expected - ch(canvas.at(x, y), shift)), 2.0)
                    << x << "," << y << " channel " << shift / 8;
            }
        }
}

TEST(TransformedBlit, RandomTransformsAndClipsStayInsideTheClip)
{
    // The fixed seed makes runs repeatable with one compiler. Several draws share an argument
    // list, whose evaluation order C++ leaves open, so the same round number may mean other
    // geometry elsewhere.
    std::mt19937 rng(1234);
    std::uniform_real_distribution<float> unit(-1.f, 1.f);
    const auto texture = gradientTexture(13, 9);
    // 13 one-bit pixels need 2 bytes per row, for 9 rows.
    std::vector<std::uint8_t> alpha1((2 * 9), 0xA5);
    std::vector<std::uint8_t> alpha8(13 * 9);
    for (std::size_t i = 0; i < alpha8.size(); ++i)
        alpha8[i] = std::uint8_t(i * 29);
    for (int round = 0; round < 400; ++round) {
        const int cw = 24, chh = 20;
        Canvas canvas(cw, chh, 0xFF102030u);
        const std::vector<std::uint32_t> before = canvas.memory;
        // The far corner is drawn from what is left beyond the near one, so the clip is never
        // empty and never leaves the canvas: x1 = 20 gives an x2 of 20 to 23.
        const std::int16_t x1 = std::int16_t(rng() % cw), y1 = std::int16_t(rng() % chh);
        const Rect clip(x1, y1, std::int16_t(x1 + int(rng() % (cw - x1))), std::int16_t(y1 + int(rng() % (chh - y1))));
        Transform t;
        switch (round % 6) {
        case 5: {
            // Extreme magnifications, shrinks and offsets.
            const float big = std::pow(10.f, float(rng() % 7));
            // big is a power of ten from 1 to 1,000,000. The x axis is stretched by up to that
            // much while y shrinks by it, which strains the range of the coordinates.
            t = Transform::fromScale(big * unit(rng), 1.f / big);
            t.rotate(unit(rng) * 90);
            t.translate(big * unit(rng), 10);
            break;
        }
        case 0:
            t.rotate(unit(rng) * 360);
            t.translate(12 + 20 * unit(rng), 10 + 20 * unit(rng));
            break;
        case 1:
            // The factors run from -4 to 4, so mirrored and nearly flat images occur too.
            t = Transform::fromScale(4 * unit(rng), 4 * unit(rng));
            t.translate(12 * unit(rng) + 12, 10);
            break;
        case 2:
            // Four independent coefficients give arbitrary shears, some of them close to having no
            // inverse.
            t = Transform(unit(rng) * 3, unit(rng) * 3, 0, unit(rng) * 3, unit(rng) * 3, 0, 12, 10, 1,
                          Transform::Shear);
            break;
        case 3:
            // The projective terms stay within 0.02. With rectangle corners no farther out than 16
            // and 12, the divisor stays at or above 1 - 0.32 - 0.24 = 0.44, so the image never
            // reaches the horizon.
            t = Transform(1 + unit(rng), 0.2f * unit(rng), 0.02f * unit(rng), 0.3f * unit(rng), 1, 0.02f * unit(rng), 8,
                          6, 1, Transform::Project);
            break;
        default:
            // Scaling y by 0.1 leaves the 9-row image less than one pixel thick before it is
            // rotated.
            t = Transform::fromScale(0.05f + std::fabs(unit(rng)) * 0.3f, 0.1f);
            t.rotate(unit(rng) * 180);
            t.translate(12, 10);
            break;
        }
        const int kind = int(rng() % 3);
        SourceTexture source = textureOf(texture, 13, 9);
        if (kind == 1)
            source = SourceTexture{alpha8.data(), PixelFormat_Alpha8, 13, 9, 13};
        else if (kind == 2)
            source = SourceTexture{alpha1.data(), PixelFormat_Alpha1, 13, 9, 2};
        // The target rectangle is shifted against the source one, so the mapping between them is
        // not the identity. The opacity below takes values from 0 to 256, both ends included.
        const RectF rect(unit(rng) * 3, unit(rng) * 3, 13, 9);
        blend_transformed(canvas.bits(), canvas.bytesPerLine(), PixelFormat_ARGB32_Premultiplied, source,
                          Rgba32(0xC0FF8040u), t, rect, canvas.size(), RectF(0, 0, 13, 9), clip, int(rng() % 257));
        ASSERT_TRUE(canvas.guardIntact()) << round;
        // Pixels inside the clip are not judged, since the content varies with each round; outside
        // it the background must be intact.
        for (int y = 0; y < chh; ++y)
            for (int x = 0; x < cw; ++x)
                if (x < clip.x1 || x > clip.x2 || y < clip.y1 || y > clip.y2) {
                    ASSERT_EQ(canvas.at(x, y), 0xFF102030u) << "round " << round << " at " << x << "," << y;
                }
    }
}

TEST(TransformedBlit, Alpha1MapGivesFullEmptyOrMixedCoverage)
{
    // Columns 0-3 set, 4-7 clear.
    const std::vector<std::uint8_t> bits(4, 0xF0);
    // Doubling the 8 x 4 map fills the 16 x 8 canvas and puts the boundary between columns 3 and 4
    // at x = 8.
    Canvas canvas(16, 8, 0xFF000000u);
    const RectF rect(0, 0, 8, 4);
    blend_transformed(canvas.bits(), canvas.bytesPerLine(), PixelFormat_ARGB32_Premultiplied,
                      SourceTexture{bits.data(), PixelFormat_Alpha1, 8, 4, 1}, Rgba32(0xFFFFFFFFu),
                      Transform::fromScale(2, 2), rect, canvas.size(), rect, Rect(0, 0, 15, 7), 256);
    // Well inside the set half: white; well inside the clear half: untouched.
    EXPECT_EQ(canvas.at(3, 3), 0xFFFFFFFFu);
    // Pixel 12 samples at 12.5 / 2 - 0.5 = 5.75, between two clear columns.
    EXPECT_EQ(canvas.at(12, 3), 0xFF000000u);
    // Across the boundary the coverage mixes: grey.
    const std::uint32_t mid = ch(canvas.at(8, 3), 0);
    // Pixel 8 samples at 8.5 / 2 - 0.5 = 3.75, so set column 3 has a weight of a quarter and clear
    // column 4 the rest. The bounds accept any grey, not an exact value.
    EXPECT_GT(mid, 0u);
    EXPECT_LT(mid, 255u);
}

namespace {

struct Collected {
    int calls = 0;
    std::vector<Span> spans;
};

// Callback for SpanBuffer. userData must point to a Collected that outlives the buffer's last
// delivery. The spans are copied, so they can be inspected after the callback returns.
void collect(int count, const Span *spans, void *userData)
{
    auto *c = static_cast<Collected *>(userData);
    ++c->calls;
    c->spans.insert(c->spans.end(), spans, spans + count);
}

} // namespace

TEST(SpanBuffer, DeliversInBatchesOf256)
{
    Collected c;
    SpanBuffer buffer(collect, &c, Rect(0, 0, 99, 999));
    // The spans all lie inside the clip, so none is cut or dropped and the count alone decides
    // when a batch goes out: 600 = 256 + 256 + 88.
    for (int i = 0; i < 600; ++i)
        buffer.addSpan(i % 50, 3, i, 200);
    EXPECT_EQ(c.calls, 2);
    buffer.flushSpans();
    EXPECT_EQ(c.calls, 3);
    EXPECT_EQ(c.spans.size(), 600u);
    // A flush with nothing pending must not call back.
    buffer.flushSpans();
    EXPECT_EQ(c.calls, 3);
}

TEST(SpanBuffer, SpansAreCutToTheClipInsteadOfHalting)
{
    Collected c;
    // The clip is inclusive: columns 10 to 19 and rows 5 to 8. The arguments of addSpan are x,
    // length, y and coverage.
    SpanBuffer buffer(collect, &c, Rect(10, 5, 19, 8));
    buffer.addSpan(5, 10, 6, 255);  // starts left of the clip
    buffer.addSpan(15, 10, 7, 255); // ends right of it
    buffer.addSpan(0, 40, 8, 9);    // both
    buffer.addSpan(12, 2, 4, 255);  // row above
    buffer.addSpan(12, 2, 9, 255);  // row below
    buffer.addSpan(0, 5, 6, 255);   // wholly left
    buffer.addSpan(12, 0, 6, 255);  // empty
    buffer.addSpan(12, 3, 6, 0);    // no coverage
    buffer.flushSpans();
    // The first three spans survive. Columns 5 to 14 become 10 to 14, 15 to 24 become 15 to 19,
    // and 0 to 39 become 10 to 19 with their coverage of 9 unchanged.
    ASSERT_EQ(c.spans.size(), 3u);
    EXPECT_EQ(c.spans[0].x, 10);
    EXPECT_EQ(c.spans[0].len, 5);
    EXPECT_EQ(c.spans[1].x, 15);
    EXPECT_EQ(c.spans[1].len, 5);
    EXPECT_EQ(c.spans[2].x, 10);
    EXPECT_EQ(c.spans[2].len, 10);
    EXPECT_EQ(c.spans[2].coverage, 9);
}

TEST(EdgeScan, SnapAndColumnAreas)
{
    // Both coordinates lie halfway between two grid points 1/64 apart, and both must go to the
    // lower one, so ties do not depend on the sign.
    const PointF snapped = snapTo26Dot6Grid(PointF(1.0f / 128, -1.0f / 128));
    EXPECT_EQ(snapped.x, 0.f);
    EXPECT_EQ(snapped.y, -1.f / 64);
    EXPECT_DOUBLE_EQ(intersectPixel(3, 0, 1, 10, 10), 1.0);   // column wholly left of the edge
    EXPECT_DOUBLE_EQ(intersectPixel(3, 0, 1, 1, 2), 0.0);     // wholly right
    EXPECT_DOUBLE_EQ(intersectPixel(3, 0, 1, 3.5, 3.5), 0.5); // vertical edge mid-column
    EXPECT_DOUBLE_EQ(intersectPixel(3, 0, 1, 3, 4), 0.5);     // diagonal through the column
    // The result is the area of column 3 to 4 left of the edge. The edge enters the column halfway
    // down the band and leaves at its foot, so the area is a triangle: 1 * 0.25 / 2 = 0.125.
    EXPECT_DOUBLE_EQ(intersectPixel(3, 0, 0.5, 2, 4), 0.125); // crosses the column within a half band
}

// The divisor of this mapping grows from 1 at the texture's origin to 1 + 0.002 * 24 + 0.001 * 18
// = 1.066 at the far corner, so texel steps change along a row and an affine approximation would
// drift.
TEST(TransformedBlit, PerspectiveInteriorFollowsTheProjectiveMapping)
{
    // Slight perspective: sampled per pixel in float.
    const Transform t(1.2f, 0.1f, 0.002f, -0.15f, 1.1f, 0.001f, 6, 4, 1, Transform::Project);
    const auto texture = gradientTexture(24, 18);
    Canvas canvas(48, 40, 0xFF000000u);
    const RectF rect(0, 0, 24, 18);
    blend_transformed(canvas.bits(), canvas.bytesPerLine(), PixelFormat_ARGB32_Premultiplied,
                      textureOf(texture, 24, 18), Rgba32(0), t, rect, canvas.size(), rect, Rect(0, 0, 47, 39), 256);
    ASSERT_TRUE(canvas.guardIntact());
    bool invertible = false;
    const Transform inv = t.inverted(&invertible);
    ASSERT_TRUE(invertible);
    int checked = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 48; ++x) {
            // Mapping each pixel centre back on its own gives a reference that accumulates no
            // stepping error along the row.
            const PointF s = inv.map(PointF(x + 0.5f, y + 0.5f));
            // Samples well inside the texture, and pixels well inside the image.
            if (s.x < 2 || s.y < 2 || s.x > 22 || s.y > 16)
                continue;
            ++checked;
            for (int shift = 0; shift < 32; shift += 8) {
                const double expected = sampleChannel(texture, 24, 18, s.x - 0.5, s.y - 0.5, shift);
                ASSERT_LE(std::fabs(expected - ch(canvas.at(x, y), shift)), 2.0) << x << "," << y;
            }
        }
    // Guards against a pass in which the filter left almost nothing to compare.
    EXPECT_GT(checked, 200);
}

// The fetch reads texels without bounds checks where a pixel's whole
// neighbourhood lies inside the texture: the memory around the texture (rows
// above and below, the padding of each row) must never reach the pixels. The
// same drawing over zeroed and over all-ones surroundings must agree.
TEST(TransformedBlit, MemoryAroundTheTextureIsNeverSampled)
{
    struct Case {
        const char *name;
        float rotation, scaleX, scaleY, dx, dy;
        RectF rect; // larger than the texture: many pixels sample beyond its edges
    };
    const Case cases[] = {
        {"Rotated20InALargerRectangle", 20, 1, 1, 14, -6, RectF(-10, -8, 44, 32)},
        {"Rotated37Magnified", 37, 2.5f, 2.5f, 30, -10, RectF(-2, -2, 28, 22)},
        {"Rotated200Minified", 200, 0.6f, 0.8f, 40, 40, RectF(-4, -4, 32, 26)},
        {"UprightOffsetByHalfPixels", 0, 1, 1, 3.5f, 2.5f, RectF(-3, -3, 30, 24)},
        {"FarOutsideTheDevice", 13, 1, 1, -30000, 5, RectF(0, 0, 24, 18)},
    };
    // Padding on each side of the texture, in pixels, which makes a row 30 pixels long.
    constexpr int tw = 24, th = 18, pad = 3;
    constexpr int stride = tw + 2 * pad;
    for (const PixelFormat format : {PixelFormat_ARGB32_Premultiplied, PixelFormat_RGB565}) {
        const int bytesPerPixel = format == PixelFormat_RGB565 ? 2 : 4;
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            // One drawing per kind of surroundings: index 0 for zero bytes, index 1 for 0xFF
            // bytes.
            std::vector<std::uint32_t> results[2];
            for (int surroundings = 0; surroundings < 2; ++surroundings) {
                // pad rows above and below, pad pixels left and right of each row.
                std::vector<std::uint8_t> memory(std::size_t(stride * bytesPerPixel) * (th + 2 * pad),
                                                 surroundings ? 0xFF : 0x00);
                const auto gradient = gradientTexture(tw, th);
                // Address of texel (0, 0), past the upper padding rows and the left padding: (3 *
                // 30 + 3) * 4 = 372 bytes in for 32-bit pixels.
                std::uint8_t *first = memory.data() + std::size_t(pad * stride + pad) * bytesPerPixel;
                for (int y = 0; y < th; ++y)
                    for (int x = 0; x < tw; ++x) {
                        std::uint8_t *p = first + std::size_t(y * stride + x) * bytesPerPixel;
                        const std::uint32_t pixel = gradient[std::size_t(y * tw + x)];
                        if (format == PixelFormat_RGB565) {
                            const std::uint16_t packed = pack565(pixel);
                            // Copied bytewise because the storage is a plain byte vector.
                            std::memcpy(p, &packed, 2);
                        } else {
                            std::memcpy(p, &pixel, 4);
                        }
                    }
                Transform t;
                t.translate(c.dx, c.dy);
                t.rotate(c.rotation);
                t.scale(c.scaleX, c.scaleY);
                Canvas canvas(64, 56, 0xFF204060u);
                // The texture is declared as 24 x 18 with the padded row size, so the padding is
                // addressable but not part of the image.
                blend_transformed(canvas.bits(), canvas.bytesPerLine(), PixelFormat_ARGB32_Premultiplied,
                                  SourceTexture{first, format, tw, th, stride * bytesPerPixel}, Rgba32(0), t, c.rect,
                                  canvas.size(), c.rect, Rect(0, 0, 63, 55), 256);
                for (int y = 0; y < 56; ++y)
                    for (int x = 0; x < 64; ++x)
                        results[surroundings].push_back(canvas.at(x, y));
            }
            // The two drawings are compared with each other, not with a reference. The texels are
            // identical, so a difference can come only from bytes around the texture.
            EXPECT_EQ(results[0], results[1]);
        }
    }
}
