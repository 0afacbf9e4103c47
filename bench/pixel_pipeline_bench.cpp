// Fills and blends of an 800 x 480 surface, each timed next to pixman doing
// the same operation in the same run; the table at the end gives our time per
// operation divided by pixman's.
#include "bench/ratio_reporter.h"
#include "runtime/raster/blend_transformed.h"
#include "runtime/raster/image_blits_16bpp.h"
#include "runtime/raster/memfill.h"
#include "runtime/raster/pixel_arithmetic.h"
#include "runtime/raster/pixel_packing.h"
#include "runtime/raster/solid_blends.h"
#include "runtime/raster/solid_rows.h"
#include "runtime/raster/source_over.h"

#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstdint>
#include <vector>

using namespace Oru::Private::Graphics;

namespace {

constexpr int width = 800;
constexpr int height = 480;
constexpr std::uint32_t translucent = 0x80336699u; // straight ARGB
constexpr std::uint32_t opaque = 0xFF336699u;

struct Surface {
    int bytesPerPixel;
    std::vector<std::uint8_t> bits;
    pixman_image_t *image = nullptr;

    explicit Surface(pixman_format_code_t format, int bpp) : bytesPerPixel(bpp), bits(std::size_t(width) * height * bpp)
    {
        for (std::size_t i = 0; i < bits.size(); ++i)
            bits[i] = std::uint8_t(i * 131 + (i >> 9));
        image = pixman_image_create_bits(format, width, height, reinterpret_cast<std::uint32_t *>(bits.data()),
                                         width * bpp);
    }
    ~Surface() { pixman_image_unref(image); }
    int stride() const { return width * bytesPerPixel; }
};

// Premultiplied source with every alpha from transparent to opaque, in runs
// as UI images have them (edges, shadows, solid interiors).
struct SourceImage {
    std::vector<std::uint32_t> pixels;
    pixman_image_t *image = nullptr;

    SourceImage() : pixels(std::size_t(width) * height)
    {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const std::uint32_t a = (x / 3 + y) % 384 > 255 ? 255 : (x / 3 + y) % 384;
                const std::uint32_t straight = (a << 24) | ((x * 5 & 0xFF) << 16) | ((y * 3 & 0xFF) << 8) | 0x40;
                pixels[std::size_t(y) * width + x] = premultiplyPixel(straight);
            }
        image = pixman_image_create_bits(PIXMAN_a8r8g8b8, width, height, pixels.data(), width * 4);
    }
    ~SourceImage() { pixman_image_unref(image); }
};

SourceImage &source()
{
    static SourceImage s;
    return s;
}

pixman_color_t pixmanColour(std::uint32_t argb)
{
    // pixman takes premultiplied 16-bit channels.
    const std::uint32_t pm = premultiplyPixel(argb);
    auto c16 = [](std::uint32_t c) { return std::uint16_t(c * 0x101); };
    return pixman_color_t{c16((pm >> 16) & 0xFF), c16((pm >> 8) & 0xFF), c16(pm & 0xFF), c16(pm >> 24)};
}

void pixmanFill(pixman_image_t *dest, pixman_op_t op, std::uint32_t argb)
{
    const pixman_color_t colour = pixmanColour(argb);
    const pixman_box32_t box{0, 0, width, height};
    pixman_image_fill_boxes(op, dest, &colour, 1, &box);
}

void pixmanComposite(pixman_image_t *dest)
{
    pixman_image_composite32(PIXMAN_OP_OVER, source().image, nullptr, dest, 0, 0, 0, 0, 0, 0, width, height);
}

// A translucent rectangle: row blends on 32 bits, the per-pixel blend at
// full coverage on 16 bits.
void oursSolidBlendArgb32(Surface &s)
{
    const std::uint32_t colour = premultiplyPixel(translucent);
    for (int y = 0; y < height; ++y)
        blendSolidRowArgb32(reinterpret_cast<std::uint32_t *>(s.bits.data() + y * s.stride()), width, colour);
}

void oursSolidBlendRgb565(Surface &s)
{
    const std::uint16_t colour = pack565(premultiplyPixel(translucent));
    for (int y = 0; y < height; ++y) {
        auto *row = reinterpret_cast<std::uint16_t *>(s.bits.data() + y * s.stride());
        for (int x = 0; x < width; ++x)
            blend_rgb565_withAlpha(255, row, x, colour, translucent >> 24);
    }
}

void oursImageBlendArgb32(Surface &s)
{
    const std::uint32_t *src = source().pixels.data();
    for (int y = 0; y < height; ++y)
        comp_func_SourceOver(reinterpret_cast<std::uint32_t *>(s.bits.data() + y * s.stride()), src + y * width, width,
                             255);
}

void oursImageBlendRgb565(Surface &s)
{
    blend_argb32_on_rgb16(s.bits.data(), s.stride(), reinterpret_cast<const std::uint8_t *>(source().pixels.data()),
                          width * 4, width, height);
}

enum class Target { Argb32, Rgb565 };

Surface makeSurface(Target t)
{
    return t == Target::Argb32 ? Surface(PIXMAN_a8r8g8b8, 4) : Surface(PIXMAN_r5g6b5, 2);
}

// Times draw(surface) on a fresh surface of the target's format and counts
// the pixels it covers.
template <typename Draw>
void timeOnSurface(benchmark::State &state, Target t, Draw draw)
{
    Surface s = makeSurface(t);
    for (auto _ : state) {
        draw(s);
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(s.bits.data());
    benchmark::ClobberMemory();
    state.SetItemsProcessed(state.iterations() * width * height);
}

void BM_SolidFill_ours(benchmark::State &state, Target t)
{
    timeOnSurface(state, t, [t](Surface &s) {
        if (t == Target::Argb32)
            memfill_template(reinterpret_cast<std::uint32_t *>(s.bits.data()), opaque, width * height);
        else
            rectfill(reinterpret_cast<std::uint16_t *>(s.bits.data()), pack565(opaque), 0, 0, width, height,
                     s.stride());
    });
}

void BM_SolidFill_pixman(benchmark::State &state, Target t)
{
    timeOnSurface(state, t, [](Surface &s) { pixmanFill(s.image, PIXMAN_OP_SRC, opaque); });
}

void BM_SolidBlend_ours(benchmark::State &state, Target t)
{
    timeOnSurface(state, t, t == Target::Argb32 ? oursSolidBlendArgb32 : oursSolidBlendRgb565);
}

void BM_SolidBlend_pixman(benchmark::State &state, Target t)
{
    timeOnSurface(state, t, [](Surface &s) { pixmanFill(s.image, PIXMAN_OP_OVER, translucent); });
}

void BM_ImageBlend_ours(benchmark::State &state, Target t)
{
    source();
    timeOnSurface(state, t, t == Target::Argb32 ? oursImageBlendArgb32 : oursImageBlendRgb565);
}

void BM_ImageBlend_pixman(benchmark::State &state, Target t)
{
    source();
    timeOnSurface(state, t, [](Surface &s) { pixmanComposite(s.image); });
}

// A 400 x 300 image rotated by 20 degrees around the surface centre with
// bilinear sampling. pixman composites the bounding box of the rotated image
// with transparent texels outside it; we draw the rotated rectangle with
// anti-aliased edges.
Oru::PlatformInterface::Transform rotation()
{
    Oru::PlatformInterface::Transform t = Oru::PlatformInterface::Transform::fromTranslation(-200, -150);
    t.rotate(20);
    t.translate(width / 2.f, height / 2.f);
    return t;
}

void BM_RotatedImageBlend_ours(benchmark::State &state, Target t)
{
    const SourceTexture texture{reinterpret_cast<const std::uint8_t *>(source().pixels.data()),
                                Oru::PixelFormat_ARGB32_Premultiplied, 400, 300, width * 4};
    const auto transform = rotation();
    const Oru::PlatformInterface::RectF rect(0, 0, 400, 300);
    const Oru::PlatformInterface::Rect clip(0, 0, width - 1, height - 1);
    const auto format = t == Target::Argb32 ? Oru::PixelFormat_ARGB32_Premultiplied : Oru::PixelFormat_RGB565;
    timeOnSurface(state, t, [&](Surface &s) {
        blend_transformed(s.bits.data(), s.stride(), format, texture, Oru::PlatformInterface::Rgba32(0), transform,
                          rect, Oru::PlatformInterface::Size(width, height), rect, clip, 256);
    });
}

void BM_RotatedImageBlend_pixman(benchmark::State &state, Target t)
{
    pixman_image_t *image = pixman_image_create_bits(PIXMAN_a8r8g8b8, 400, 300, source().pixels.data(), width * 4);
    bool invertible = false;
    const auto inverse = rotation().inverted(&invertible);
    pixman_f_transform f{};
    f.m[0][0] = inverse.m11();
    f.m[0][1] = inverse.m21();
    f.m[0][2] = inverse.dx();
    f.m[1][0] = inverse.m12();
    f.m[1][1] = inverse.m22();
    f.m[1][2] = inverse.dy();
    f.m[2][2] = 1;
    pixman_transform_t fixed;
    pixman_transform_from_pixman_f_transform(&fixed, &f);
    pixman_image_set_transform(image, &fixed);
    pixman_image_set_filter(image, PIXMAN_FILTER_BILINEAR, nullptr, 0);
    const auto bounds = rotation().map(Oru::PlatformInterface::RectF(0, 0, 400, 300)).toAlignedRect();
    timeOnSurface(state, t, [&](Surface &s) {
        pixman_image_composite32(PIXMAN_OP_OVER, image, nullptr, s.image, bounds.x1, bounds.y1, 0, 0, bounds.x1,
                                 bounds.y1, bounds.width(), bounds.height());
    });
    pixman_image_unref(image);
}

} // namespace

#define ORU_PIXEL_BENCH(op)                                                                                            \
    BENCHMARK_CAPTURE(BM_##op##_ours, ARGB32, Target::Argb32)->Unit(benchmark::kMicrosecond);                          \
    BENCHMARK_CAPTURE(BM_##op##_pixman, ARGB32, Target::Argb32)->Unit(benchmark::kMicrosecond);                        \
    BENCHMARK_CAPTURE(BM_##op##_ours, RGB565, Target::Rgb565)->Unit(benchmark::kMicrosecond);                          \
    BENCHMARK_CAPTURE(BM_##op##_pixman, RGB565, Target::Rgb565)->Unit(benchmark::kMicrosecond)

ORU_PIXEL_BENCH(SolidFill);
ORU_PIXEL_BENCH(SolidBlend);
ORU_PIXEL_BENCH(ImageBlend);
ORU_PIXEL_BENCH(RotatedImageBlend);

int main(int argc, char **argv)
{
    return OruBench::runWithRatios(argc, argv, "operation (800x480)", "pixman");
}
