#include "bench/m7/pixel_kernels.h"

#include "runtime/platforminterface/drawingdevice.h"
#include "runtime/raster/drawingengine.h"
#include "runtime/platforminterface/platformtexture.h"
#include "runtime/platforminterface/transform.h"
#include "runtime/raster/blend_transformed.h"
#include "runtime/raster/cpudrawingengine16bpp.h"
#include "runtime/raster/cpudrawingengine32bpp.h"

namespace M7Bench {

namespace {

using namespace Oru;
using namespace Oru::PlatformInterface;

constexpr std::uint32_t kOpaque = 0xFF336699u;      // straight ARGB
constexpr std::uint32_t kTranslucent = 0x80336699u; // straight ARGB

std::uint32_t g_dest32[kPixels];
std::uint16_t g_dest16[kPixels];
std::uint32_t g_source32[kPixels]; // premultiplied ARGB32
std::uint16_t g_source16[kPixels];
// Worst case: one literal packet header per 128 pixels.
std::uint8_t g_rle[kPixels * 4 + kPixels / 128 + 1];

// Premultiplied pixels with every alpha in runs, as UI images have them
// (solid stripes for the run-length image, ramps between them).
void fillSources()
{
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const int i = y * kWidth + x;
            const bool stripe = (x / 8 + y / 4) % 3 == 0;
            const std::uint32_t a = stripe ? 0xFF : std::uint32_t((x * 4 + y * 3) & 0xFF);
            const std::uint32_t r = stripe ? 0x20 : std::uint32_t(x * 3) * a / 255;
            const std::uint32_t g = stripe ? 0x80 : std::uint32_t(y * 7) * a / 255;
            const std::uint32_t b = stripe ? 0xE0 : (0x40u * a) / 255;
            g_source32[i] = (a << 24) | (r << 16) | (g << 8) | b;
            g_source16[i] = std::uint16_t(((x * 4) & 0xF8) << 8 | ((y * 8) & 0xFC) << 3 | ((x + y) & 0x1F));
        }
    }
}

// Runs of two or more equal pixels become run packets, the rest literals.
void encodeRle()
{
    std::uint8_t *out = g_rle;
    auto put = [&out](std::uint32_t v) {
        for (int k = 0; k < 4; ++k)
            *out++ = std::uint8_t(v >> (8 * k));
    };
    int i = 0;
    while (i < kPixels) {
        int run = 1;
        while (i + run < kPixels && run < 128 && g_source32[i + run] == g_source32[i])
            ++run;
        if (run >= 2) {
            *out++ = std::uint8_t(0x80 | (run - 1));
            put(g_source32[i]);
            i += run;
            continue;
        }
        int literal = 1;
        while (i + literal < kPixels && literal < 128 &&
               !(i + literal + 1 < kPixels && g_source32[i + literal] == g_source32[i + literal + 1]))
            ++literal;
        *out++ = std::uint8_t(literal - 1);
        for (int k = 0; k < literal; ++k)
            put(g_source32[i + k]);
        i += literal;
    }
}

DrawingDevice device32()
{
    return DrawingDevice(PixelFormat_ARGB32_Premultiplied, Size(kWidth, kHeight),
                         reinterpret_cast<std::uint8_t *>(g_dest32), kWidth * 4, &CpuDrawingEngine32bpp::instance());
}

DrawingDevice device16()
{
    return DrawingDevice(PixelFormat_RGB565, Size(kWidth, kHeight), reinterpret_cast<std::uint8_t *>(g_dest16),
                         kWidth * 2, &CpuDrawingEngine16bpp::instance());
}

constexpr Rect kAll(0, 0, kWidth - 1, kHeight - 1);

// A 64 x 32 texture over one of the source buffers (bytesPerLine counts
// stored pixels: run-length rows are 4 bytes a pixel).
Texture textureOver(const void *data, PixelFormat format, int bitsPerPixel)
{
    Texture t;
    t.data = static_cast<const std::uint8_t *>(data);
    t.format = format;
    t.width = kWidth;
    t.height = kHeight;
    t.bitsPerPixel = std::uint8_t(bitsPerPixel);
    t.bytesPerLine = std::int16_t(kWidth * bitsPerPixel / 8);
    return t;
}

Texture texture32()
{
    return textureOver(g_source32, PixelFormat_ARGB32_Premultiplied, 32);
}

Texture texture16()
{
    return textureOver(g_source16, PixelFormat_RGB565, 16);
}

Texture textureRle()
{
    return textureOver(g_rle, PixelFormat_RLE_ARGB32_Premultiplied, 32);
}

// The floor: the fewest instructions that store a buffer of words. On the
// board an unrolled loop of eight words an iteration in two four-register
// stores, the densest store the core has for a repeated word; a kernel that
// reaches this floor costs nothing beyond its stores.
void storeWords(std::uint32_t *words, std::uint32_t value, int count)
{
#if defined(__ARM_ARCH_7EM__)
    register std::uint32_t v0 asm("r3") = value;
    register std::uint32_t v1 asm("r4") = value;
    register std::uint32_t v2 asm("r5") = value;
    register std::uint32_t v3 asm("r12") = value;
    int blocks = count / 8;
    __asm volatile("1:\n\t"
                   "stmia %[p]!, {%[v0], %[v1], %[v2], %[v3]}\n\t"
                   "stmia %[p]!, {%[v0], %[v1], %[v2], %[v3]}\n\t"
                   "subs %[n], %[n], #1\n\t"
                   "bne 1b"
                   : [p] "+r"(words), [n] "+r"(blocks)
                   : [v0] "r"(v0), [v1] "r"(v1), [v2] "r"(v2), [v3] "r"(v3)
                   : "cc", "memory");
#else
    for (int i = 0; i < count; ++i)
        words[i] = value;
#endif
}

static_assert(kPixels % 16 == 0, "the floor stores whole blocks of eight words");

void floorWords32()
{
    storeWords(g_dest32, kOpaque, kPixels);
}

void floorWords16()
{
    storeWords(reinterpret_cast<std::uint32_t *>(g_dest16), 0x35AD35ADu, kPixels / 2);
}

template <DrawingDevice (*device)(), std::uint32_t colour>
void fillOrBlend()
{
    DrawingDevice d = device();
    d.drawingEngine->blendRect(&d, kAll, Rgba32(colour), DrawingEngine::BlendMode_SourceOver);
}

template <DrawingDevice (*device)(), Texture (*texture)()>
void image()
{
    DrawingDevice d = device();
    d.drawingEngine->blendImage(&d, Point(0, 0), texture(), kAll, 256, DrawingEngine::BlendMode_SourceOver);
}

// The 64 x 32 source in a 100 x 56 rectangle rotated by 20 degrees about the
// buffer's centre: the rectangle covers every destination pixel, and many of
// them sample beyond the source's edge, which reads as transparent. The matrix
// is written out so that no trigonometry runs on the board (its library's cosf
// needs the double-precision unit the simulated core lacks).
constexpr float kCos20 = 0.93969262f;
constexpr float kSin20 = 0.34202014f;

template <DrawingDevice (*device)()>
void rotated()
{
    DrawingDevice d = device();
    const Transform t(kCos20, kSin20, 0, -kSin20, kCos20, 0, -50 * kCos20 + 28 * kSin20 + kWidth / 2.f,
                      -50 * kSin20 - 28 * kCos20 + kHeight / 2.f, 1, Transform::Rotate);
    const Oru::Private::Graphics::SourceTexture source{reinterpret_cast<const std::uint8_t *>(g_source32),
                                                       PixelFormat_ARGB32_Premultiplied, kWidth, kHeight, kWidth * 4};
    Oru::Private::Graphics::blend_transformed(d.bits, d.bytesPerLine, d.format, source, Rgba32(0), t,
                                              RectF(0, 0, 100, 56), d.size, RectF(0, 0, kWidth, kHeight), kAll, 256);
}

// An RGB565 texture 17,000 texels wide and three rows high, in flash: wide
// enough that a shear shrinking 89 times along x steps the lower rows' samples
// past texel 16384, beyond the 32-bit Q16.16 coordinates, where the fetch
// falls back to its checked 64-bit loop; the upper rows stay in 32 bits.
constexpr int kWideTexels = 17000;
constexpr int kWideRows = 3;

struct WideTexture {
    std::uint16_t texels[kWideTexels * kWideRows];
};

constexpr WideTexture makeWideTexture()
{
    WideTexture t{};
    for (int y = 0; y < kWideRows; ++y)
        for (int x = 0; x < kWideTexels; ++x)
            t.texels[y * kWideTexels + x] = std::uint16_t(((x >> 9) & 0x1F) << 11 | ((x * 4) & 0x3F) << 5 | (y * 15));
    return t;
}

constexpr WideTexture g_wide = makeWideTexture();

// Device pixel (px, py) samples texel (89 px + 44 py + 9900, py / 16 + 0.5):
// the runs of rows 19 and below end past texel 16384.
void beyond32BitCoordinates()
{
    DrawingDevice d = device32();
    constexpr float kOriginX = 9900;
    const Transform t(1.f / 89, 0, 0, -704.f / 89, 16, 0, (352 - kOriginX) / 89, -8, 1, Transform::Shear);
    const Oru::Private::Graphics::SourceTexture source{reinterpret_cast<const std::uint8_t *>(g_wide.texels),
                                                       PixelFormat_RGB565, kWideTexels, kWideRows, kWideTexels * 2};
    const RectF whole(0, 0, kWideTexels, kWideRows);
    Oru::Private::Graphics::blend_transformed(d.bits, d.bytesPerLine, d.format, source, Rgba32(0), t, whole, d.size,
                                              whole, kAll, 256);
}

const Kernel g_kernels[] = {
    {"floor: 8-word stores, ARGB32 buffer", floorWords32, false, false},
    {"floor: 8-word stores, RGB565 buffer", floorWords16, true, false},
    {"fill ARGB32", fillOrBlend<device32, kOpaque>, false, false},
    {"fill RGB565", fillOrBlend<device16, kOpaque>, true, false},
    {"blend ARGB32", fillOrBlend<device32, kTranslucent>, false, false},
    {"blend RGB565", fillOrBlend<device16, kTranslucent>, true, false},
    {"image ARGB32 on ARGB32", image<device32, texture32>, false, false},
    {"image RGB565 on ARGB32", image<device32, texture16>, false, false},
    {"image ARGB32 on RGB565", image<device16, texture32>, true, false},
    {"image RGB565 on RGB565", image<device16, texture16>, true, false},
    {"RLE ARGB32 on ARGB32", image<device32, textureRle>, false, false},
    {"RLE ARGB32 on RGB565", image<device16, textureRle>, true, false},
    {"rotated ARGB32 on ARGB32", rotated<device32>, false, true},
    {"rotated ARGB32 on RGB565", rotated<device16>, true, true},
    {"sheared RGB565 past texel 16384", beyond32BitCoordinates, false, true},
};

} // namespace

void prepareInputs()
{
    fillSources();
    encodeRle();
}

void resetDestinations()
{
    for (int i = 0; i < kPixels; ++i) {
        g_dest32[i] = 0xFF000000u | std::uint32_t(i * 0x010203);
        g_dest16[i] = std::uint16_t(i * 0x0843);
    }
}

const Kernel *kernels()
{
    return g_kernels;
}

int kernelCount()
{
    return int(sizeof g_kernels / sizeof g_kernels[0]);
}

std::uint32_t *destination32()
{
    return g_dest32;
}

std::uint16_t *destination16()
{
    return g_dest16;
}

} // namespace M7Bench
