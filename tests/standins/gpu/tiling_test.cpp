// Tiled buffers: a tiled copy made by a full blit reads back right through a
// tiled descriptor and scrambled through a linear one.
#include <cstring>

#include "tests/standins/gpu/gpu_images.h"

namespace {

using namespace GpuTest;

class Tiling : public GpuFixture
{
};

TEST_F(Tiling, ATiledCopyReadsBackThroughATiledDescriptorOnly)
{
    // 13 x 10: partial tiles at the right and bottom edges.
    Image original(kBgra8888, 13, 10);
    fillRandom(original, 21);
    Image tiledCopy(kBgra8888, 13, 10, true);
    vexa_buffer_t source = original.buffer();
    vexa_buffer_t copy = tiledCopy.buffer();
    ASSERT_EQ(vexa_blit(&copy, &source, nullptr, VEXA_BLEND_NONE, 0xFFFFFFFF, VEXA_FILTER_POINT), VEXA_ERROR_NONE);

    Image throughTiled(kBgra8888, 13, 10);
    Image throughLinear(kBgra8888, 13, 10);
    vexa_buffer_t tiledTarget = throughTiled.buffer();
    vexa_buffer_t linearTarget = throughLinear.buffer();
    ASSERT_EQ(vexa_blit(&tiledTarget, &copy, nullptr, VEXA_BLEND_NONE, 0xFFFFFFFF, VEXA_FILTER_POINT), VEXA_ERROR_NONE);
    vexa_buffer_t lostFlag = copy;
    lostFlag.tiled = VEXA_LINEAR;
    ASSERT_EQ(vexa_blit(&linearTarget, &lostFlag, nullptr, VEXA_BLEND_NONE, 0xFFFFFFFF, VEXA_FILTER_POINT),
              VEXA_ERROR_NONE);
    ASSERT_EQ(vexa_finish(), VEXA_ERROR_NONE);

    EXPECT_EQ(compare(throughTiled, original, 0).pixelsOver, 0);
    EXPECT_GT(compare(throughLinear, original, 0).pixelsOver, 13 * 10 / 2);
    EXPECT_NE(std::memcmp(tiledCopy.bytes(), original.bytes(), std::size_t(original.stride) * 10), 0)
        << "the copy is not laid out linearly";
}

TEST_F(Tiling, TheLayoutIsFourByFourTilesInBandsOfFourRows)
{
    Image original(kA8, 6, 5);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 6; ++x)
            original.bytes()[y * original.stride + x] = std::uint8_t(16 * y + x + 1);
    Image tiled(kA8, 6, 5, true);
    vexa_buffer_t source = original.buffer();
    vexa_buffer_t copy = tiled.buffer();
    ASSERT_EQ(vexa_blit(&copy, &source, nullptr, VEXA_BLEND_NONE, 0xFFFFFFFF, VEXA_FILTER_POINT), VEXA_ERROR_NONE);
    ASSERT_EQ(vexa_finish(), VEXA_ERROR_NONE);
    const unsigned char *t = tiled.bytes();
    // Band 0 (rows 0-3): tile 0 holds columns 0-3 row by row, tile 1 columns 4-5.
    const std::uint8_t band0[] = {1,  2,  3,  4,  17, 18, 19, 20, 33, 34, 35, 36,
                                  49, 50, 51, 52, 5,  6,  21, 22, 37, 38, 53, 54};
    EXPECT_EQ(std::memcmp(t, band0, sizeof band0), 0);
    // Band 1 is one row tall and starts four rows of stride in.
    const std::uint8_t band1[] = {65, 66, 67, 68, 69, 70};
    EXPECT_EQ(std::memcmp(t + 4 * tiled.stride, band1, sizeof band1), 0);
}

} // namespace
