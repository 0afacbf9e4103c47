// The row loops (with their vector paths where the host has them) must give
// exactly the per-pixel formulas on long rows of mixed pixels.
#include "runtime/raster/image_blits_16bpp.h"
#include "runtime/raster/pixel_arithmetic.h"
#include "runtime/raster/pixel_packing.h"
#include "runtime/raster/solid_rows.h"
#include "runtime/raster/source_over.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

using namespace Oru::Private::Graphics;

namespace {

// Runs of transparent, opaque and translucent pixels, some not validly
// premultiplied (colour bits under alpha 0), so every vector branch is taken.
std::vector<std::uint32_t> mixedRow(std::mt19937 &rng, int length)
{
    std::vector<std::uint32_t> row(length);
    int i = 0;
    while (i < length) {
        const int kind = int(rng() % 4);
        const int run = 1 + int(rng() % 11);
        for (int k = 0; k < run && i < length; ++k, ++i) {
            const std::uint32_t r = rng();
            switch (kind) {
            case 0:
                row[i] = 0;
                break;
            case 1:
                row[i] = r | 0xFF000000u;
                break;
            case 2:
                row[i] = r & 0x00FFFFFFu;
                break;
            default:
                row[i] = premultiplyPixel(r);
                break;
            }
        }
    }
    return row;
}

} // namespace

TEST(RowLoops, SourceOverRowsEqualThePerPixelRule)
{
    std::mt19937 rng(5);
    for (int length : {0, 1, 3, 4, 5, 8, 17, 64, 333}) {
        for (int round = 0; round < 20; ++round) {
            const auto src = mixedRow(rng, length);
            auto dest = mixedRow(rng, length);
            auto expected = dest;
            for (int i = 0; i < length; ++i) {
                const std::uint32_t a = src[i] >> 24;
                if (a == 255)
                    expected[i] = src[i];
                else if (a != 0)
                    expected[i] = src[i] + BYTE_MUL_MAYBE_INLINE(expected[i], 255 - a);
            }
            comp_func_SourceOver(dest.data(), src.data(), length, 255);
            ASSERT_EQ(dest, expected) << length;
        }
    }
}

TEST(RowLoops, Argb32OnRgb565RowsEqualThePerPixelRule)
{
    std::mt19937 rng(6);
    for (int length : {1, 7, 8, 9, 16, 31, 200}) {
        for (int round = 0; round < 20; ++round) {
            const auto src = mixedRow(rng, length);
            std::vector<std::uint16_t> dest(length);
            for (auto &d : dest)
                d = std::uint16_t(rng());
            auto expected = dest;
            for (int i = 0; i < length; ++i) {
                const std::uint32_t a = src[i] >> 24;
                if (a == 255)
                    expected[i] = pack565(src[i]);
                else if (a != 0)
                    expected[i] = pack565(src[i] + BYTE_MUL_MAYBE_INLINE(expand565(expected[i]), 255 - a));
            }
            blend_argb32_on_rgb16(reinterpret_cast<std::uint8_t *>(dest.data()), length * 2,
                                  reinterpret_cast<const std::uint8_t *>(src.data()), length * 4, length, 1);
            ASSERT_EQ(dest, expected) << length;
        }
    }
}

TEST(RowLoops, SolidRowBlendEqualsThePerPixelRule)
{
    std::mt19937 rng(7);
    for (std::uint32_t alpha = 0; alpha < 256; ++alpha) {
        const std::uint32_t colour = premultiplyPixel((alpha << 24) | (rng() & 0x00FFFFFFu));
        auto row = mixedRow(rng, 37);
        auto expected = row;
        for (auto &p : expected)
            p = colour + BYTE_MUL_MAYBE_INLINE(p, 255 - alpha);
        blendSolidRowArgb32(row.data(), 37, colour);
        ASSERT_EQ(row, expected) << alpha;
    }
}
