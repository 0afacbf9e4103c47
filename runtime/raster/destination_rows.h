// Fetch and store of destination rows as premultiplied ARGB32, for the
// composition of transformed images.
#pragma once

#include "runtime/raster/pixel_buffer_view.h"

#include <cstdint>

namespace Oru::Private::Graphics {

using DestFetchFunc = std::uint32_t *(*)(std::uint32_t *buffer, const PixelBufferView &dest, int x, int y, int count);
using DestStoreFunc = void (*)(const PixelBufferView &dest, int x, int y, const std::uint32_t *src, int count);

// Through the format's row layout.
std::uint32_t *destFetch(std::uint32_t *buffer, const PixelBufferView &dest, int x, int y, int count);
// Through storeRow, or storeOpaqueRow for layouts with neither alpha nor premultiplication.
void destStore(const PixelBufferView &dest, int x, int y, const std::uint32_t *src, int count);

// The pixels themselves: composition happens in place.
std::uint32_t *destFetchARGB32P(std::uint32_t *buffer, const PixelBufferView &dest, int x, int y, int count);

std::uint32_t *destFetchRGB16(std::uint32_t *buffer, const PixelBufferView &dest, int x, int y, int count);
void destStoreRGB16(const PixelBufferView &dest, int x, int y, const std::uint32_t *src, int count);

// RGB332 without unpremultiplying on store.
std::uint32_t *destFetchRGB332(std::uint32_t *buffer, const PixelBufferView &dest, int x, int y, int count);
void destStoreRGB332(const PixelBufferView &dest, int x, int y, const std::uint32_t *src, int count);

} // namespace Oru::Private::Graphics
