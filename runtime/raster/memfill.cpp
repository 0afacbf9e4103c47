#include "runtime/raster/memfill.h"

#include "runtime/raster/simd_arm_dsp.h"
#include "runtime/raster/simd_sse2.h"

#include <cstring>

namespace Oru::Private::Graphics {

namespace {

// 32-bit stores into memory of any element type go through memcpy, which the
// compiler turns into plain word stores without breaking aliasing rules.
inline void fillWords(unsigned char *dest, std::uint32_t value, int count)
{
    int i = 0;
#if defined(ORU_RENDER_SSE2)
    i = Sse2::fillWords(dest, value, count);
#elif defined(ORU_RENDER_ARM_DSP)
    // The 16-bit fill aligned dest to a word.
    i = ArmDsp::fillWords(reinterpret_cast<std::uint32_t *>(dest), value, count);
#endif
    for (; i + 8 <= count; i += 8) {
        for (int k = 0; k < 8; ++k)
            std::memcpy(dest + 4 * (i + k), &value, 4);
    }
    for (; i < count; ++i)
        std::memcpy(dest + 4 * i, &value, 4);
}

// The 32-bit run fill, inlined into the rectangle loops below so that a
// rectangle pays its set-up once rather than a call per row.
inline void fillRun32(std::uint32_t *dest, std::uint32_t value, int count)
{
    int i = 0;
#if defined(ORU_RENDER_SSE2)
    if (count >= Sse2::alignedFillWords) {
        Sse2::fillWordsAligned(dest, value, count);
        return;
    }
    i = Sse2::fillWords(reinterpret_cast<unsigned char *>(dest), value, count);
#elif defined(ORU_RENDER_ARM_DSP)
    i = ArmDsp::fillWords(dest, value, count);
#endif
    for (; i + 8 <= count; i += 8) {
        dest[i] = value;
        dest[i + 1] = value;
        dest[i + 2] = value;
        dest[i + 3] = value;
        dest[i + 4] = value;
        dest[i + 5] = value;
        dest[i + 6] = value;
        dest[i + 7] = value;
    }
    for (; i < count; ++i)
        dest[i] = value;
}

inline void fillRun16(std::uint16_t *dest, std::uint16_t value, int count)
{
    if (count <= 0)
        return;
    if (count <= 2) {
        dest[0] = value;
        if (count == 2)
            dest[1] = value;
        return;
    }
    if ((reinterpret_cast<std::uintptr_t>(dest) & 3) == 2) {
        *dest++ = value;
        --count;
    }
    const std::uint32_t pair = (static_cast<std::uint32_t>(value) << 16) | value;
#if defined(ORU_RENDER_SSE2)
    // Long rows as the 32-bit fill does: aligned stores never split a line.
    if (count / 2 >= Sse2::alignedFillWords)
        Sse2::fillWordsAligned(reinterpret_cast<std::uint32_t *>(dest), pair, count / 2);
    else
#endif
        fillWords(reinterpret_cast<unsigned char *>(dest), pair, count / 2);
    if (count & 1)
        dest[count - 1] = value;
}

} // namespace

template <>
void memfill_template<std::uint32_t>(std::uint32_t *dest, std::uint32_t value, int count)
{
    fillRun32(dest, value, count);
}

template <>
void memfill_template<std::uint16_t>(std::uint16_t *dest, std::uint16_t value, int count)
{
    fillRun16(dest, value, count);
}

void rectfill(std::uint16_t *base, std::uint16_t value, int x, int y, int width, int height, int stride)
{
    auto *start = reinterpret_cast<unsigned char *>(base) + y * stride + 2 * x;
    if (stride == 2 * width) {
        fillRun16(reinterpret_cast<std::uint16_t *>(start), value, width * height);
        return;
    }
    for (int row = 0; row < height; ++row)
        fillRun16(reinterpret_cast<std::uint16_t *>(start + row * stride), value, width);
}

void rectfill32(std::uint32_t *first, std::uint32_t value, int width, int height, int stride)
{
    auto *start = reinterpret_cast<unsigned char *>(first);
    if (stride == 4 * width) {
        fillRun32(first, value, width * height);
        return;
    }
    for (int row = 0; row < height; ++row)
        fillRun32(reinterpret_cast<std::uint32_t *>(start + row * stride), value, width);
}

} // namespace Oru::Private::Graphics
