/*
 * Kernels and plain one-pixel formulas get the same synthetic pixels, and every result that
 * differs adds one to a count. The pixels come from loop indices through two small generators, so
 * a run repeats exactly. Three checks walk the inputs of a single operation; the last draws rows
 * beside an expected copy and compares both beyond the row's ends. The checks share no state, so
 * their order is free.
 */
#include "bench/m7/kernel_self_check.h"

#include "runtime/raster/bilinear_interpolators.h"
#include "runtime/raster/convert_rows.h"
#include "runtime/raster/memfill.h"
#include "runtime/raster/pixel_arithmetic.h"
#include "runtime/raster/pixel_packing.h"
#include "runtime/raster/rgb565_blend_tables.h"
#include "runtime/raster/simd_arm_dsp.h"
#include "runtime/raster/solid_rows.h"
#include "runtime/raster/source_over.h"

#include <cstdint>
#include <cstring>

namespace M7Bench {

namespace {

using namespace Oru::Private::Graphics;

constexpr int kRow = 24;

// Channels that differ from each other, so that a lane mix-up shows.
std::uint32_t spread(std::uint32_t c)
{
    // An index below 256 gives each channel its own byte: spread(1) is 0x075BFE01. Larger ones,
    // which the row check passes, make the shifted terms overlap but still give a repeatable word.
    return (((c * 7) & 0xFF) << 24) | ((c ^ 0x5A) << 16) | ((255 - c) << 8) | c;
}

// A valid premultiplied pixel made from an index: every alpha, channels up to it.
std::uint32_t premultipliedFrom(std::uint32_t i)
{
    // 37 is odd, so any 256 consecutive indices give each alpha once.
    const std::uint32_t a = (i * 37) & 0xFF;
    // The top byte is cleared before scaling, which leaves it free for the alpha.
    const std::uint32_t c = spread(i * 11) & 0x00FFFFFFu;
    return (a << 24) | BYTE_MUL_MAYBE_INLINE(c, a);
}

unsigned checkProducts()
{
    unsigned bad = 0;
    // As c runs from 0 to 255, each of the four channels takes every byte value once, so each lane
    // meets all 65,536 pairs of value and factor.
    for (std::uint32_t c = 0; c < 256; ++c) {
        const std::uint32_t x = spread(c);
        for (std::uint32_t a = 0; a < 256; ++a)
            bad += ArmDsp::byteMul(x, a) != BYTE_MUL_MAYBE_INLINE(x, a);
    }
    return bad;
}

unsigned checkExpand565()
{
    unsigned bad = 0;
    for (std::uint32_t p = 0; p < 0x10000; ++p) {
        std::uint32_t first = 0, second = 0;
        // The low half holds p and the high half p ^ 0xA5C3. The XOR maps 16-bit values one to
        // one, so over the loop both outputs are checked for every pixel.
        ArmDsp::expand565Pair(p | (p ^ 0xA5C3u) << 16, 0x07C007C0u, 0x03F003F0u, first, second);
        bad += first != expand565(p);
        bad += second != expand565(p ^ 0xA5C3u);
    }
    return bad;
}

// The bilinear mix at every pair of weights, over varied neighbourhoods.
unsigned checkBilinear()
{
    unsigned bad = 0;
    for (std::uint32_t i = 0; i < 0x10000; ++i) {
        const std::uint32_t tl = premultipliedFrom(i), tr = premultipliedFrom(i * 3 + 1);
        const std::uint32_t bl = premultipliedFrom(i * 5 + 2), br = premultipliedFrom(i * 7 + 3);
        const std::uint32_t distx = i & 0xFF, disty = i >> 8;
        bad += ArmDsp::interpolate4Pixels(tl, tr, bl, br, distx, disty) !=
               interpolate_4_pixels(tl, tr, bl, br, distx, disty);
    }
    return bad;
}

// The row kernels at every word offset and lengths 0..kRow - 4, against the
// per-pixel formulas; the words around each row must stay untouched.
unsigned checkRows()
{
    unsigned bad = 0;
    std::uint32_t dest[kRow + 2], expected[kRow + 2], src[kRow];
    std::uint16_t src16[kRow + 2];
    alignas(4) std::uint16_t dest16[2 * kRow + 4];
    std::uint16_t expected16[2 * kRow + 4];
    for (int offset = 0; offset < 2; ++offset) {
        // n reaches 22 at offset 0 and 21 at offset 1, so the row ends by index 22 of the 26 words
        // and leaves guard words on both sides.
        for (int n = 0; n + offset + 2 <= kRow; ++n) {
            // Refills both copies alike before each kernel; without it, one kernel's difference
            // would be counted again in the comparisons after it.
            const auto reset = [&] {
                for (int i = 0; i < kRow + 2; ++i)
                    dest[i] = expected[i] = spread(std::uint32_t(i * 29 + n)) | 0xFF000000u;
                for (int i = 0; i < kRow; ++i)
                    src[i] = premultipliedFrom(std::uint32_t(i + n * 5));
                for (int i = 0; i < kRow + 2; ++i)
                    src16[i] = std::uint16_t(i * 0x1357 + n * 0x0841);
                for (int i = 0; i < 2 * kRow + 4; ++i)
                    dest16[i] = expected16[i] = std::uint16_t(0xBEEF + i);
            };
            const auto compare = [&] {
                for (int i = 0; i < kRow + 2; ++i)
                    bad += dest[i] != expected[i];
            };
            std::uint32_t *row = dest + 1 + offset;
            std::uint32_t *want = expected + 1 + offset;

            reset();
            comp_func_SourceOver(row, src, n, 255);
            for (int i = 0; i < n; ++i)
                want[i] = src[i] + BYTE_MUL_MAYBE_INLINE(want[i], 255 - alphaOf(src[i]));
            compare();

            // Literal pixels at an odd byte address.
            reset();
            std::uint8_t bytes[4 * kRow + 4];
            std::memcpy(bytes + 1 + 2 * offset, src, sizeof src);
            // The length is rounded down to whole groups of four: n = 22 passes 20, and the last
            // two words must keep their old value.
            ArmDsp::sourceOverRowFromBytes(row, bytes + 1 + 2 * offset, n & ~3);
            for (int i = 0; i < (n & ~3); ++i)
                want[i] = src[i] + BYTE_MUL_MAYBE_INLINE(want[i], 255 - alphaOf(src[i]));
            compare();

            // A premultiplied colour, and a word with channels above its
            // alpha (run-length data is not checked), whose sums carry.
            for (const std::uint32_t colour : {premultipliedFrom(std::uint32_t(n * 3 + offset)),
                                               spread(std::uint32_t(n * 9 + offset)) | 0x40000000u}) {
                reset();
                blendSolidRowArgb32(row, n, colour);
                // The sum is one 32-bit addition, so a channel that overflows carries into the
                // next, and the kernel has to give the same carried word.
                for (int i = 0; i < n; ++i)
                    want[i] = colour + BYTE_MUL_MAYBE_INLINE(want[i], 255 - alphaOf(colour));
                compare();
            }

            reset();
            expandRgb565Row(row, src16 + offset, n);
            for (int i = 0; i < n; ++i)
                want[i] = expand565(src16[offset + i]);
            compare();

            reset();
            memfill_template<std::uint32_t>(row, 0x12345678u, n);
            for (int i = 0; i < n; ++i)
                want[i] = 0x12345678u;
            compare();

            // Premultiplied pixels over RGB565 ones, from a misaligned source.
            reset();
            std::memcpy(bytes + 1 + 2 * offset, src, sizeof src);
            ArmDsp::argb32OverRgb565Row(dest16 + 2, bytes + 1 + 2 * offset, n);
            // The kernel gets n but is expected to draw whole pairs only: with n = 5 four pixels
            // change and the fifth must stay as it was.
            for (int i = 0; i < (n & ~1); ++i)
                expected16[2 + i] = pack565(src[i] +
                                            BYTE_MUL_MAYBE_INLINE(expand565(expected16[2 + i]), 255 - alphaOf(src[i])));
            for (int i = 0; i < 2 * kRow + 4; ++i)
                bad += dest16[i] != expected16[i];

            // A translucent colour over RGB565 pixels by table, in pairs.
            reset();
            const std::uint32_t over565 = premultipliedFrom(std::uint32_t(n * 7 + offset + 1));
            const Rgb565BlendTables tables(over565, 255 - alphaOf(over565));
            tables.blendRow(dest16 + 1 + offset, n);
            // The reference is the single-pixel blend of the same tables, so this compares the row
            // walk and its ends. Offset 0 starts on an odd halfword, offset 1 on a word boundary.
            for (int i = 0; i < n; ++i)
                expected16[1 + offset + i] = tables.blend(expected16[1 + offset + i]);
            for (int i = 0; i < 2 * kRow + 4; ++i)
                bad += dest16[i] != expected16[i];

            reset();
            memfill_template<std::uint16_t>(dest16 + 1 + offset, 0x5AA5, 2 * n + offset);
            for (int i = 0; i < 2 * n + offset; ++i)
                expected16[1 + offset + i] = 0x5AA5;
            for (int i = 0; i < 2 * kRow + 4; ++i)
                bad += dest16[i] != expected16[i];
        }
    }
    return bad;
}

} // namespace

unsigned selfCheckMismatches()
{
    return checkProducts() + checkExpand565() + checkBilinear() + checkRows();
}

} // namespace M7Bench
