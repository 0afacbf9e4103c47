// Compile-time configuration record the port supplies.
#pragma once

#include <cstdint>

namespace Oru::Platform {

struct PlatformConfig {
    // Alignment of runtime allocations made through memutil_aligned_alloc and of text-cache blocks.
    std::int32_t memoryAlignment;
    // Bytes per line of glyph and text alpha maps are rounded up to a multiple of this.
    std::int32_t glyphStrideAlignment;
    // Byte budget of the text cache; 0 picks the runtime's default.
    std::int32_t textCacheSize;
    // Frames a cached text may go unused before it may be freed.
    std::int32_t textCacheMaxAge;
    std::uint8_t textCacheEnabled;
    // Positive: draw dirty areas in bands of this many lines; otherwise one pass.
    std::int16_t renderBandHeight;
};

// Supplied by the port.
PlatformConfig oruPlatformConfig();

} // namespace Oru::Platform
