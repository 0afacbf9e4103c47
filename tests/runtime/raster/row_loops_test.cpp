// The row loops (with their vector paths where the host has them) must give
// exactly the per-pixel formulas on long rows of mixed pixels, at every
// alignment of the row.
#include "runtime/raster/image_blits_16bpp.h"
#include "runtime/raster/memfill.h"
#include "runtime/raster/pixel_arithmetic.h"
#include "runtime/raster/pixel_packing.h"
#include "runtime/raster/solid_blends.h"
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
    for (int length : {0, 1, 3, 4, 5, 8, 17, 31, 32, 33, 64, 333}) {
        for (int round = 0; round < 20; ++round) {
            // The row starts at every 4-byte phase of a 16-byte line.
            const int offset = round % 4;
            const auto src = mixedRow(rng, length);
            auto dest = mixedRow(rng, length + offset);
            auto expected = dest;
            for (int i = 0; i < length; ++i) {
                const std::uint32_t a = src[i] >> 24;
                if (a == 255)
                    expected[offset + i] = src[i];
                else if (a != 0)
                    expected[offset + i] = src[i] + BYTE_MUL_MAYBE_INLINE(expected[offset + i], 255 - a);
            }
            comp_func_SourceOver(dest.data() + offset, src.data(), length, 255);
            ASSERT_EQ(dest, expected) << length << " at " << offset;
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

// Every product of an 8-bit channel and an 8-bit factor goes through the
// division by 255 of each row kernel, on the vector path (long rows) and the
// scalar one (rows too short for a vector), and must give the scalar rule.
TEST(RowLoops, EveryChannelProductRoundsAsTheScalarRule)
{
    // Pixel c has every channel value once over the row, each lane different.
    std::vector<std::uint32_t> channels(256);
    for (std::uint32_t c = 0; c < 256; ++c)
        channels[c] = (c << 24) | ((255 - c) << 16) | ((c ^ 0x5A) << 8) | ((c * 7) & 0xFF);
    auto expectRule = [](const std::vector<std::uint32_t> &got, const std::vector<std::uint32_t> &before,
                         std::uint32_t added, std::uint32_t factor, const char *kernel) {
        for (std::size_t i = 0; i < got.size(); ++i)
            for (int shift = 0; shift < 32; shift += 8) {
                const std::uint32_t t = ((before[i] >> shift) & 0xFF) * factor;
                const std::uint32_t expected = ((added >> shift) & 0xFF) + ((t + (t >> 8) + 128) >> 8);
                ASSERT_EQ((got[i] >> shift) & 0xFF, expected)
                    << kernel << ": channel " << ((before[i] >> shift) & 0xFF) << " factor " << factor;
            }
    };
    for (std::uint32_t alpha = 0; alpha < 256; ++alpha) {
        // A premultiplied colour of this alpha with black colour channels adds only its alpha.
        const std::uint32_t colour = alpha << 24;
        for (int piece : {256, 3}) {
            auto blended = channels;
            std::vector<std::uint32_t> source(256, colour);
            auto solid = channels;
            for (int at = 0; at < 256; at += piece) {
                const int n = 256 - at < piece ? 256 - at : piece;
                comp_func_SourceOver(blended.data() + at, source.data() + at, n, 255);
                blendSolidRowArgb32(solid.data() + at, n, colour);
            }
            expectRule(blended, channels, colour, 255 - alpha, "source over");
            expectRule(solid, channels, colour, 255 - alpha, "solid row");
        }
    }
}

TEST(RowLoops, Argb32OnRgb565RoundsEveryDestinationAsThePerPixelRule)
{
    // Every RGB565 destination value under sources of many alphas.
    std::vector<std::uint16_t> all(65536);
    for (std::uint32_t v = 0; v < 65536; ++v)
        all[v] = std::uint16_t(v);
    std::mt19937 rng(8);
    for (std::uint32_t alpha = 1; alpha < 255; alpha += 3) {
        std::vector<std::uint32_t> src(65536);
        for (auto &p : src)
            p = premultiplyPixel((alpha << 24) | (rng() & 0x00FFFFFFu));
        auto dest = all;
        blend_argb32_on_rgb16(reinterpret_cast<std::uint8_t *>(dest.data()), 0,
                              reinterpret_cast<const std::uint8_t *>(src.data()), 0, 65536, 1);
        for (std::uint32_t v = 0; v < 65536; ++v)
            ASSERT_EQ(dest[v], pack565(src[v] + BYTE_MUL_MAYBE_INLINE(expand565(v), 255 - alpha)))
                << "destination " << v << " alpha " << alpha;
    }
}

// Path spans at one coverage go through the row kernels: every coverage and
// every alpha must give the per-pixel blend, pixel for pixel, at every
// alignment and on rows too short for a vector.
TEST(RowLoops, CoverageRowsEqualThePerPixelBlends)
{
    std::mt19937 rng(9);
    for (std::uint32_t alpha = 0; alpha < 256; alpha += (alpha < 4 || alpha > 250) ? 1 : 7) {
        const std::uint32_t colour = premultiplyPixel((alpha << 24) | (rng() & 0x00FFFFFFu));
        const std::uint16_t colour565 = pack565(colour);
        for (std::uint32_t coverage = 0; coverage < 256; ++coverage) {
            const int offset = int(coverage % 4);
            const int length = coverage % 5 == 0 ? 3 : 45;
            auto row = mixedRow(rng, length + offset);
            auto expected = row;
            for (int i = offset; i < offset + length; ++i)
                blend_argb32_withAlpha(coverage, expected.data(), i, colour, alpha);
            blendCoverageRowArgb32(row.data() + offset, length, colour, alpha, coverage);
            ASSERT_EQ(row, expected) << "alpha " << alpha << " coverage " << coverage;

            std::vector<std::uint16_t> row565(std::size_t(length + offset));
            for (auto &p : row565)
                p = std::uint16_t(rng());
            auto expected565 = row565;
            for (int i = offset; i < offset + length; ++i)
                blend_rgb565_withAlpha(coverage, expected565.data(), i, colour565, alpha);
            blendCoverageRowRgb565(row565.data() + offset, length, colour565, alpha, coverage);
            ASSERT_EQ(row565, expected565) << "alpha " << alpha << " coverage " << coverage;
        }
    }
}

// Fills write exactly the requested words, whatever the start and length
// (the vector path overlaps its stores at both ends).
TEST(RowLoops, FillsWriteExactlyTheirRun)
{
    for (int length : {0, 1, 2, 3, 4, 5, 7, 8, 9, 31, 32, 33, 40, 63, 64, 65, 67, 100, 127, 128, 129, 135, 258}) {
        for (int offset = 0; offset < 8; ++offset) {
            std::vector<std::uint32_t> words(std::size_t(length + 16), 0xDEADBEEFu);
            memfill_template<std::uint32_t>(words.data() + offset, 0x12345678u, length);
            for (int i = 0; i < int(words.size()); ++i)
                ASSERT_EQ(words[i], i >= offset && i < offset + length ? 0x12345678u : 0xDEADBEEFu)
                    << length << " at " << offset;
            std::vector<std::uint16_t> halves(std::size_t(length + 16), 0xBEEF);
            memfill_template<std::uint16_t>(halves.data() + offset, 0x1234, length);
            for (int i = 0; i < int(halves.size()); ++i)
                ASSERT_EQ(halves[i], i >= offset && i < offset + length ? 0x1234 : 0xBEEF)
                    << length << " at " << offset;
        }
    }
}
