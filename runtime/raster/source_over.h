// Source-over composition of a premultiplied ARGB32 row onto another.
#pragma once

#include <cstdint>

namespace Oru::Private::Graphics {

// constAlpha 0..255; 255 skips transparent source pixels and copies opaque ones.
void comp_func_SourceOver(std::uint32_t *dest, const std::uint32_t *src, int length, std::uint32_t constAlpha);

} // namespace Oru::Private::Graphics
