// Images in the GPU's formats for the stand-in's tests, with their pixman
// twins, and a fixture that brings the GPU up over a 2 MB arena.
#pragma once

#include <gtest/gtest.h>
#include <pixman.h>

#include <cstdint>
#include <string>
#include <vector>

#include "standins/gpu/sim.h"
#include "standins/gpu/vexa.h"

namespace GpuTest {

struct Format {
    std::uint8_t vexa;
    pixman_format_code_t pixman;
    unsigned bytes;
    const char *name;
};

extern const Format kBgra8888, kBgrx8888, kBgr565, kBgra4444, kA8;
extern const Format *const kSourceFormats[5];
extern const Format *const kTargetFormats[3];

struct Image {
    Image(const Format &format, int width, int height, bool tiled = false);

    unsigned char *bytes() { return reinterpret_cast<unsigned char *>(words.data()); }
    const unsigned char *bytes() const { return reinterpret_cast<const unsigned char *>(words.data()); }
    vexa_buffer_t buffer(bool transparent = true);
    // A pixman image over these bytes (linear images only).
    pixman_image_t *pixman();
    // The pixel as 8-bit channels 0xAARRGGBB as stored (no conversion of
    // premultiplication); 565 and 4444 fields are widened by repeating bits.
    std::uint32_t pixel(int x, int y) const;

    const Format *format;
    int width, height, stride;
    bool tiled;
    std::vector<std::uint32_t> words; // whole words keep pixman's alignment
};

// Deterministic noise; premultiplied-valid for the formats with alpha.
void fillRandom(Image &image, std::uint32_t seed);

// Largest difference between two images of one format, in units of the
// format's own channel steps, and how many pixels exceed `tolerance`.
struct Difference {
    int largest = 0;
    int pixelsOver = 0;
    std::string firstOver;
};
Difference compare(const Image &a, const Image &b, int tolerance);

class GpuFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    std::vector<std::uint64_t> arena;
};

} // namespace GpuTest
