// Fills of 32-bit and 16-bit pixel runs and rectangles.
#pragma once

#include <cstdint>

namespace Oru::Private::Graphics {

template <typename T>
void memfill_template(T *dest, T value, int count);

template <>
void memfill_template<std::uint32_t>(std::uint32_t *dest, std::uint32_t value, int count);

// Aligns to a 32-bit boundary and then stores the value twice per word.
template <>
void memfill_template<std::uint16_t>(std::uint16_t *dest, std::uint16_t value, int count);

// The rectangle starts at the byte base + y * stride + 2 * x.
void rectfill(std::uint16_t *base, std::uint16_t value, int x, int y, int width, int height, int stride);

// A 32-bit rectangle from its first pixel, rows stride bytes apart.
void rectfill32(std::uint32_t *first, std::uint32_t value, int width, int height, int stride);

} // namespace Oru::Private::Graphics
