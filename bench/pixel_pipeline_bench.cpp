// Fills and blends, each timed next to pixman doing the same work in the same
// run; the table at the end gives our time divided by pixman's.
//
// What each row compares:
// - SolidFill, SolidBlend, ImageBlend: one operation over the whole 800 x 480
//   surface, our row kernels against one pixman fill or composite.
// - <op>Rects and <op>Tiles: the shape of UI repaints. A fixed list of random
//   rectangles (1-400 x 1-240 px) or small tiles (1-64 px a side), the same
//   list on both sides, each drawn as its own operation: ours through the CPU
//   drawing engine's blendRect/blendImage (as the graphics device calls it),
//   pixman with one fill or composite call per box. The Mpix/s counter is the
//   drawn pixels per second.
// - RotatedImageBlend: a 400 x 300 image rotated by 20 degrees with bilinear
//   sampling, both sides clipped to the same 320 x 180 region inside the
//   rotated image, so both compute the same pixels and no edge treatment
//   enters the comparison.
// - <op>_pixmanRounding: the same vector kernel as ours with pixman's division
//   by 255 ((t + 0x80) * 257 >> 16) in place of ours ((t + (t >> 8) + 0x80) >>
//   8), against the same pixman row: the difference between the two ratios is
//   what our rounding costs. Bench-only; the product keeps its rounding.
//
// Every _ours row also reports "maxdiff": our pixels and pixman's after one
// operation on the same fresh surface, the largest difference of one channel
// (in the destination's own units: 8-bit channels on ARGB32, the 5- and
// 6-bit fields on RGB565). Where both compute the same formula it is 0; where
// only the rounding of the division by 255 differs it is at most 1.
#include "bench/ratio_reporter.h"
#include "runtime/raster/blend_transformed.h"
#include "runtime/raster/cpudrawingengine16bpp.h"
#include "runtime/raster/cpudrawingengine32bpp.h"
#include "runtime/raster/image_blits_16bpp.h"
#include "runtime/raster/memfill.h"
#include "runtime/raster/pixel_arithmetic.h"
#include "runtime/raster/pixel_packing.h"
#include "runtime/raster/simd_sse2.h"
#include "runtime/raster/solid_blends.h"
#include "runtime/raster/solid_rows.h"
#include "runtime/raster/source_over.h"

#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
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

// Pixels drawn per iteration: items per second, and Mpix/s.
void countPixels(benchmark::State &state, std::int64_t pixels)
{
    state.SetItemsProcessed(state.iterations() * pixels);
    state.counters["Mpix/s"] = benchmark::Counter(double(pixels) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

// Times draw(surface) on a fresh surface of the target's format and counts
// the pixels it covers (the whole surface unless given).
template <typename Draw>
void timeOnSurface(benchmark::State &state, Target t, std::int64_t pixels, Draw draw)
{
    Surface s = makeSurface(t);
    for (auto _ : state) {
        draw(s);
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(s.bits.data());
    benchmark::ClobberMemory();
    countPixels(state, pixels);
}

template <typename Draw>
void timeOnSurface(benchmark::State &state, Target t, Draw draw)
{
    timeOnSurface(state, t, std::int64_t(width) * height, draw);
}

// The largest difference of one channel between two surfaces of a format.
int largestChannelDifference(const Surface &a, const Surface &b, Target t)
{
    int largest = 0;
    auto compare = [&largest](std::uint32_t p, std::uint32_t q,
                              std::initializer_list<std::pair<int, std::uint32_t>> fields) {
        for (const auto &[shift, mask] : fields) {
            const int d = std::abs(int((p >> shift) & mask) - int((q >> shift) & mask));
            largest = d > largest ? d : largest;
        }
    };
    if (t == Target::Argb32) {
        const auto *p = reinterpret_cast<const std::uint32_t *>(a.bits.data());
        const auto *q = reinterpret_cast<const std::uint32_t *>(b.bits.data());
        for (std::size_t i = 0; i < a.bits.size() / 4; ++i)
            compare(p[i], q[i], {{0, 0xFF}, {8, 0xFF}, {16, 0xFF}, {24, 0xFF}});
    } else {
        const auto *p = reinterpret_cast<const std::uint16_t *>(a.bits.data());
        const auto *q = reinterpret_cast<const std::uint16_t *>(b.bits.data());
        for (std::size_t i = 0; i < a.bits.size() / 2; ++i)
            compare(p[i], q[i], {{0, 0x1F}, {5, 0x3F}, {11, 0x1F}});
    }
    return largest;
}

using DrawOnSurface = std::function<void(Surface &)>;

// Sets the "maxdiff" counter: ours and the reference each drawn once on a
// fresh surface of the target's format.
void reportDifference(benchmark::State &state, Target t, const DrawOnSurface &ours, const DrawOnSurface &reference)
{
    Surface a = makeSurface(t);
    Surface b = makeSurface(t);
    ours(a);
    reference(b);
    state.counters[OruBench::RatioReporter::maxDiffCounter] = largestChannelDifference(a, b, t);
}

// Each operation as a draw on a whole surface, ours and pixman's.
DrawOnSurface oursSolidFill(Target t)
{
    if (t == Target::Argb32)
        return [](Surface &s) {
            memfill_template(reinterpret_cast<std::uint32_t *>(s.bits.data()), opaque, width * height);
        };
    return [](Surface &s) {
        rectfill(reinterpret_cast<std::uint16_t *>(s.bits.data()), pack565(opaque), 0, 0, width, height, s.stride());
    };
}

DrawOnSurface pixmanSolidFill(Target)
{
    return [](Surface &s) { pixmanFill(s.image, PIXMAN_OP_SRC, opaque); };
}

DrawOnSurface oursSolidBlend(Target t)
{
    return t == Target::Argb32 ? oursSolidBlendArgb32 : oursSolidBlendRgb565;
}

DrawOnSurface pixmanSolidBlend(Target)
{
    return [](Surface &s) { pixmanFill(s.image, PIXMAN_OP_OVER, translucent); };
}

DrawOnSurface oursImageBlend(Target t)
{
    source();
    return t == Target::Argb32 ? oursImageBlendArgb32 : oursImageBlendRgb565;
}

DrawOnSurface pixmanImageBlend(Target)
{
    source();
    return [](Surface &s) { pixmanComposite(s.image); };
}

// A 400 x 300 image rotated by 20 degrees around the surface centre with
// bilinear sampling, drawn into the 320 x 180 region centred on the surface:
// every pixel of that region lies inside the rotated image, so both sides
// sample and blend the same pixels.
Oru::PlatformInterface::Transform rotation()
{
    Oru::PlatformInterface::Transform t = Oru::PlatformInterface::Transform::fromTranslation(-200, -150);
    t.rotate(20);
    t.translate(width / 2.f, height / 2.f);
    return t;
}

constexpr int innerWidth = 320;
constexpr int innerHeight = 180;
constexpr int innerX = (width - innerWidth) / 2;
constexpr int innerY = (height - innerHeight) / 2;

DrawOnSurface oursRotatedImageBlend(Target t)
{
    const SourceTexture texture{reinterpret_cast<const std::uint8_t *>(source().pixels.data()),
                                Oru::PixelFormat_ARGB32_Premultiplied, 400, 300, width * 4};
    const auto format = t == Target::Argb32 ? Oru::PixelFormat_ARGB32_Premultiplied : Oru::PixelFormat_RGB565;
    return [texture, format](Surface &s) {
        const Oru::PlatformInterface::RectF rect(0, 0, 400, 300);
        const Oru::PlatformInterface::Rect clip(innerX, innerY, innerX + innerWidth - 1, innerY + innerHeight - 1);
        blend_transformed(s.bits.data(), s.stride(), format, texture, Oru::PlatformInterface::Rgba32(0), rotation(),
                          rect, Oru::PlatformInterface::Size(width, height), rect, clip, 256);
    };
}

// The rotated source as pixman sees it; shared by the draws that use it.
std::shared_ptr<pixman_image_t> pixmanRotatedSource()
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
    return std::shared_ptr<pixman_image_t>(image, pixman_image_unref);
}

DrawOnSurface pixmanRotatedImageBlend(Target)
{
    return [image = pixmanRotatedSource()](Surface &s) {
        pixman_image_composite32(PIXMAN_OP_OVER, image.get(), nullptr, s.image, innerX, innerY, 0, 0, innerX, innerY,
                                 innerWidth, innerHeight);
    };
}

std::int64_t pixelsOfOperation(DrawOnSurface (*ours)(Target))
{
    return ours == oursRotatedImageBlend ? std::int64_t(innerWidth) * innerHeight : std::int64_t(width) * height;
}

// BM_<op>_ours times ours and reports the difference from pixman's pixels;
// BM_<op>_pixman times pixman's.
template <DrawOnSurface (*Ours)(Target), DrawOnSurface (*Reference)(Target)>
void timeOurs(benchmark::State &state, Target t)
{
    const DrawOnSurface draw = Ours(t);
    timeOnSurface(state, t, pixelsOfOperation(Ours), draw);
    reportDifference(state, t, draw, Reference(t));
}

template <DrawOnSurface (*Ours)(Target), DrawOnSurface (*Reference)(Target)>
void timeReference(benchmark::State &state, Target t)
{
    timeOnSurface(state, t, pixelsOfOperation(Ours), Reference(t));
}

#define ORU_PIXEL_OPERATION(op)                                                                                        \
    void BM_##op##_ours(benchmark::State &state, Target t)                                                             \
    {                                                                                                                  \
        timeOurs<ours##op, pixman##op>(state, t);                                                                      \
    }                                                                                                                  \
    void BM_##op##_pixman(benchmark::State &state, Target t)                                                           \
    {                                                                                                                  \
        timeReference<ours##op, pixman##op>(state, t);                                                                 \
    }

ORU_PIXEL_OPERATION(SolidFill)
ORU_PIXEL_OPERATION(SolidBlend)
ORU_PIXEL_OPERATION(ImageBlend)
ORU_PIXEL_OPERATION(RotatedImageBlend)

// UI-shaped work: a fixed list of boxes, each its own operation.
struct Box {
    int x, y, w, h;
};

std::vector<Box> makeBoxes(int count, int maxWidth, int maxHeight, unsigned seed)
{
    std::mt19937 random(seed);
    std::vector<Box> boxes;
    for (int i = 0; i < count; ++i) {
        const int w = 1 + int(random() % unsigned(maxWidth));
        const int h = 1 + int(random() % unsigned(maxHeight));
        const int x = int(random() % unsigned(width - w + 1));
        const int y = int(random() % unsigned(height - h + 1));
        boxes.push_back({x, y, w, h});
    }
    return boxes;
}

enum class Shape { Rects, Tiles };

const std::vector<Box> &boxesOf(Shape shape)
{
    static const std::vector<Box> rects = makeBoxes(64, 400, 240, 7);
    static const std::vector<Box> tiles = makeBoxes(2048, 64, 64, 11);
    return shape == Shape::Rects ? rects : tiles;
}

std::int64_t pixelsOf(const std::vector<Box> &boxes)
{
    std::int64_t pixels = 0;
    for (const Box &b : boxes)
        pixels += std::int64_t(b.w) * b.h;
    return pixels;
}

Oru::PlatformInterface::Rect rectOf(const Box &b)
{
    return Oru::PlatformInterface::Rect(std::int16_t(b.x), std::int16_t(b.y), std::int16_t(b.x + b.w - 1),
                                        std::int16_t(b.y + b.h - 1));
}

// The surface as the graphics device hands it to the CPU engine of its format.
struct Device {
    Oru::PlatformInterface::DrawingEngine *engine;
    Oru::PlatformInterface::DrawingDevice device;

    Device(Surface &s, Target t)
        : engine(t == Target::Argb32 ? static_cast<Oru::PlatformInterface::DrawingEngine *>(
                                           &Oru::PlatformInterface::CpuDrawingEngine32bpp::instance())
                                     : &Oru::PlatformInterface::CpuDrawingEngine16bpp::instance()),
          device(t == Target::Argb32 ? Oru::PixelFormat_ARGB32_Premultiplied : Oru::PixelFormat_RGB565,
                 Oru::PlatformInterface::Size(width, height), s.bits.data(), s.stride(), engine)
    {
    }
};

template <typename Draw>
void timeBoxes(benchmark::State &state, Target t, Shape shape, Draw draw)
{
    const std::vector<Box> &boxes = boxesOf(shape);
    Surface s = makeSurface(t);
    Device d(s, t);
    for (auto _ : state) {
        for (const Box &b : boxes)
            draw(s, d, b);
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(s.bits.data());
    const std::int64_t pixels = pixelsOf(boxes);
    countPixels(state, pixels);
}

// Every box of the shape drawn once with draw, as a draw on a whole surface.
template <typename Draw>
DrawOnSurface allBoxes(Target t, Shape shape, Draw draw)
{
    return [t, shape, draw](Surface &s) {
        Device d(s, t);
        for (const Box &b : boxesOf(shape))
            draw(s, d, b);
    };
}

auto oursSolidFillBox = [](Surface &, Device &d, const Box &b) {
    d.engine->blendRect(&d.device, rectOf(b), Oru::PlatformInterface::Rgba32(opaque),
                        Oru::PlatformInterface::DrawingEngine::BlendMode_SourceOver);
};

auto pixmanSolidFillBox = [](Surface &s, Device &, const Box &b) {
    static const pixman_color_t colour = pixmanColour(opaque);
    const pixman_box32_t box{b.x, b.y, b.x + b.w, b.y + b.h};
    pixman_image_fill_boxes(PIXMAN_OP_SRC, s.image, &colour, 1, &box);
};

auto oursSolidBlendBox = [](Surface &, Device &d, const Box &b) {
    d.engine->blendRect(&d.device, rectOf(b), Oru::PlatformInterface::Rgba32(translucent),
                        Oru::PlatformInterface::DrawingEngine::BlendMode_SourceOver);
};

auto pixmanSolidBlendBox = [](Surface &s, Device &, const Box &b) {
    static const pixman_color_t colour = pixmanColour(translucent);
    const pixman_box32_t box{b.x, b.y, b.x + b.w, b.y + b.h};
    pixman_image_fill_boxes(PIXMAN_OP_OVER, s.image, &colour, 1, &box);
};

Oru::PlatformInterface::Texture sourceTexture()
{
    Oru::PlatformInterface::Texture texture;
    texture.data = reinterpret_cast<const std::uint8_t *>(source().pixels.data());
    texture.format = Oru::PixelFormat_ARGB32_Premultiplied;
    texture.width = width;
    texture.height = height;
    texture.bitsPerPixel = 32;
    texture.bytesPerLine = width * 4;
    return texture;
}

auto oursImageBlendBox = [](Surface &, Device &d, const Box &b) {
    static const Oru::PlatformInterface::Texture texture = sourceTexture();
    d.engine->blendImage(&d.device, Oru::PlatformInterface::Point(b.x, b.y), texture, rectOf(b), 256,
                         Oru::PlatformInterface::DrawingEngine::BlendMode_SourceOver);
};

auto pixmanImageBlendBox = [](Surface &s, Device &, const Box &b) {
    pixman_image_composite32(PIXMAN_OP_OVER, source().image, nullptr, s.image, b.x, b.y, 0, 0, b.x, b.y, b.w, b.h);
};

#define ORU_BOX_OPERATION(op)                                                                                          \
    void BM_##op##Boxes_ours(benchmark::State &state, Target t, Shape shape)                                           \
    {                                                                                                                  \
        source();                                                                                                      \
        timeBoxes(state, t, shape, ours##op##Box);                                                                     \
        reportDifference(state, t, allBoxes(t, shape, ours##op##Box), allBoxes(t, shape, pixman##op##Box));            \
    }                                                                                                                  \
    void BM_##op##Boxes_pixman(benchmark::State &state, Target t, Shape shape)                                         \
    {                                                                                                                  \
        source();                                                                                                      \
        timeBoxes(state, t, shape, pixman##op##Box);                                                                   \
    }

ORU_BOX_OPERATION(SolidFill)
ORU_BOX_OPERATION(SolidBlend)
ORU_BOX_OPERATION(ImageBlend)

#if defined(ORU_RENDER_SSE2)
// pixman's division by 255 on 16-bit lanes, for the rounding-share rows.
struct PixmanDiv255 {
    static __m128i divide(__m128i t)
    {
        return _mm_mulhi_epu16(_mm_add_epi16(t, _mm_set1_epi16(0x80)), _mm_set1_epi16(0x101));
    }
    static __m128i divideAdding(__m128i t, __m128i c) { return _mm_add_epi16(divide(t), c); }
};

// Our row kernels with pixman's rounding; the few scalar pixels at the ends
// keep ours.
void sourceOverRowPixmanRounding(std::uint32_t *dest, const std::uint32_t *src, int length)
{
    for (int i = Sse2::sourceOverRow<PixmanDiv255>(dest, src, length); i < length; ++i)
        dest[i] = Sse2::over1(src[i], dest[i]);
}

void solidRowPixmanRounding(std::uint32_t *row, int count, std::uint32_t colour)
{
    const std::uint32_t inverse = 255 - alphaOf(colour);
    for (int i = Sse2::blendSolidRow<PixmanDiv255>(row, count, colour, inverse); i < count; ++i)
        row[i] = colour + BYTE_MUL_MAYBE_INLINE(row[i], inverse);
}

void argb32OnRgb16RowPixmanRounding(std::uint16_t *dest, const std::uint32_t *src, int length)
{
    for (int i = Sse2::argb32OnRgb16Row<PixmanDiv255>(dest, src, length); i < length; ++i)
        if (alphaOf(src[i]) != 0)
            dest[i] = pack565(Sse2::over1(src[i], expand565(dest[i])));
}

void BM_SolidBlend_pixmanRounding(benchmark::State &state, Target t)
{
    const std::uint32_t colour = premultiplyPixel(translucent);
    timeOnSurface(state, t, [colour](Surface &s) {
        for (int y = 0; y < height; ++y)
            solidRowPixmanRounding(reinterpret_cast<std::uint32_t *>(s.bits.data() + y * s.stride()), width, colour);
    });
}

void BM_ImageBlend_pixmanRounding(benchmark::State &state, Target t)
{
    const std::uint32_t *src = source().pixels.data();
    timeOnSurface(state, t, [t, src](Surface &s) {
        for (int y = 0; y < height; ++y) {
            if (t == Target::Argb32)
                sourceOverRowPixmanRounding(reinterpret_cast<std::uint32_t *>(s.bits.data() + y * s.stride()),
                                            src + y * width, width);
            else
                argb32OnRgb16RowPixmanRounding(reinterpret_cast<std::uint16_t *>(s.bits.data() + y * s.stride()),
                                               src + y * width, width);
        }
    });
}

// The boxes drawn row by row as the engine does, through the kernels above.
void BM_SolidBlendBoxes_pixmanRounding(benchmark::State &state, Target t, Shape shape)
{
    const std::uint32_t colour = premultiplyPixel(translucent);
    timeBoxes(state, t, shape, [colour](Surface &s, Device &, const Box &b) {
        for (int y = b.y; y < b.y + b.h; ++y)
            solidRowPixmanRounding(reinterpret_cast<std::uint32_t *>(s.bits.data() + y * s.stride()) + b.x, b.w,
                                   colour);
    });
}

void BM_ImageBlendBoxes_pixmanRounding(benchmark::State &state, Target t, Shape shape)
{
    const std::uint32_t *src = source().pixels.data();
    timeBoxes(state, t, shape, [t, src](Surface &s, Device &, const Box &b) {
        for (int y = b.y; y < b.y + b.h; ++y) {
            if (t == Target::Argb32)
                sourceOverRowPixmanRounding(reinterpret_cast<std::uint32_t *>(s.bits.data() + y * s.stride()) + b.x,
                                            src + y * width + b.x, b.w);
            else
                argb32OnRgb16RowPixmanRounding(reinterpret_cast<std::uint16_t *>(s.bits.data() + y * s.stride()) + b.x,
                                               src + y * width + b.x, b.w);
        }
    });
}
#endif

} // namespace

#define ORU_PIXEL_BENCH(op)                                                                                            \
    BENCHMARK_CAPTURE(BM_##op##_ours, ARGB32, Target::Argb32)->Unit(benchmark::kMicrosecond);                          \
    BENCHMARK_CAPTURE(BM_##op##_pixman, ARGB32, Target::Argb32)->Unit(benchmark::kMicrosecond);                        \
    BENCHMARK_CAPTURE(BM_##op##_ours, RGB565, Target::Rgb565)->Unit(benchmark::kMicrosecond);                          \
    BENCHMARK_CAPTURE(BM_##op##_pixman, RGB565, Target::Rgb565)->Unit(benchmark::kMicrosecond)

#define ORU_UI_BENCH_SHAPE(op, shape)                                                                                  \
    BENCHMARK_CAPTURE(BM_##op##Boxes_ours, shape##_ARGB32, Target::Argb32, Shape::shape)                               \
        ->Unit(benchmark::kMicrosecond);                                                                               \
    BENCHMARK_CAPTURE(BM_##op##Boxes_pixman, shape##_ARGB32, Target::Argb32, Shape::shape)                             \
        ->Unit(benchmark::kMicrosecond);                                                                               \
    BENCHMARK_CAPTURE(BM_##op##Boxes_ours, shape##_RGB565, Target::Rgb565, Shape::shape)                               \
        ->Unit(benchmark::kMicrosecond);                                                                               \
    BENCHMARK_CAPTURE(BM_##op##Boxes_pixman, shape##_RGB565, Target::Rgb565, Shape::shape)                             \
        ->Unit(benchmark::kMicrosecond)

#define ORU_UI_BENCH(op)                                                                                               \
    ORU_UI_BENCH_SHAPE(op, Rects);                                                                                     \
    ORU_UI_BENCH_SHAPE(op, Tiles)

ORU_PIXEL_BENCH(SolidFill);
ORU_PIXEL_BENCH(SolidBlend);
ORU_PIXEL_BENCH(ImageBlend);
ORU_PIXEL_BENCH(RotatedImageBlend);
ORU_UI_BENCH(SolidFill);
ORU_UI_BENCH(SolidBlend);
ORU_UI_BENCH(ImageBlend);

#if defined(ORU_RENDER_SSE2)
BENCHMARK_CAPTURE(BM_SolidBlend_pixmanRounding, ARGB32, Target::Argb32)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ImageBlend_pixmanRounding, ARGB32, Target::Argb32)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ImageBlend_pixmanRounding, RGB565, Target::Rgb565)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_SolidBlendBoxes_pixmanRounding, Rects_ARGB32, Target::Argb32, Shape::Rects)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_SolidBlendBoxes_pixmanRounding, Tiles_ARGB32, Target::Argb32, Shape::Tiles)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ImageBlendBoxes_pixmanRounding, Rects_ARGB32, Target::Argb32, Shape::Rects)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ImageBlendBoxes_pixmanRounding, Tiles_ARGB32, Target::Argb32, Shape::Tiles)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ImageBlendBoxes_pixmanRounding, Rects_RGB565, Target::Rgb565, Shape::Rects)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ImageBlendBoxes_pixmanRounding, Tiles_RGB565, Target::Rgb565, Shape::Tiles)
    ->Unit(benchmark::kMicrosecond);
#endif

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    OruBench::RatioReporter reporter("operation", "pixman");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios("_ours");
    // Our kernels with pixman's rounding: the rows' ratio less this one is what our rounding costs.
    reporter.printRatios("_pixmanRounding");
    benchmark::Shutdown();
    return 0;
}
