/*
 * Keeps test images as zeroed 32-bit words and lends the same bytes to both libraries, as a
 * descriptor for the GPU and as a pixman image for the reference. Neither view owns the pixels, so
 * the Image has to outlive them. Formats are recognised by the address of the constants below, so
 * an Image must be built from those and not from a copy of one. compare() reads both images
 * through pixel(), which brings the formats to one channel layout. The fixture resets the
 * simulator and starts the GPU before a test, and undoes both after it.
 */
#include "tests/standins/gpu/gpu_images.h"

#include <cstring>

#include "standins/rtos/sim.h"

namespace GpuTest {

// The GPU names list the channels from the lowest bits and pixman's from the highest, so BGRA8888
// and a8r8g8b8 are the same 32-bit word.
const Format kBgra8888{VEXA_BGRA8888, PIXMAN_a8r8g8b8, 4, "BGRA8888"};
const Format kBgrx8888{VEXA_BGRX8888, PIXMAN_x8r8g8b8, 4, "BGRX8888"};
const Format kBgr565{VEXA_BGR565, PIXMAN_r5g6b5, 2, "BGR565"};
const Format kBgra4444{VEXA_BGRA4444, PIXMAN_a4r4g4b4, 2, "BGRA4444"};
const Format kA8{VEXA_A8, PIXMAN_a8, 1, "A8"};
const Format *const kSourceFormats[5] = {&kBgra8888, &kBgrx8888, &kBgr565, &kBgra4444, &kA8};
const Format *const kTargetFormats[3] = {&kBgra8888, &kBgr565, &kBgra4444};

// Rows are padded to a multiple of 4 bytes, which pixman requires: three A8 pixels take 4 bytes,
// and 21 pixels of 565 take 44 instead of 42. `words` is sized from `stride`, so `stride` must
// stay declared before it.
Image::Image(const Format &f, int w, int h, bool isTiled)
    : format(&f), width(w), height(h), stride(int((w * f.bytes + 3) / 4 * 4)), tiled(isTiled),
      words(std::size_t(stride) * h / 4 + 1, 0)
{
}

// The descriptor is a value, but its address is that of this image's words. The image must stay
// alive and `words` must not be resized until the commands using it have run.
vexa_buffer_t Image::buffer(bool transparent)
{
    vexa_buffer_t b{};
    b.width = width;
    b.height = height;
    b.stride = stride;
    b.tiled = tiled ? VEXA_TILED : VEXA_LINEAR;
    b.format = format->vexa;
    b.memory = bytes();
    b.address = reinterpret_cast<std::uintptr_t>(bytes());
    b.image_mode = VEXA_IMAGE_MULTIPLY;
    b.transparency_mode = transparent ? VEXA_IMAGE_TRANSPARENT : VEXA_IMAGE_OPAQUE;
    return b;
}

// The caller unrefs the result. That frees pixman's wrapper and leaves these bytes alone.
pixman_image_t *Image::pixman()
{
    return pixman_image_create_bits(format->pixman, width, height, words.data(), stride);
}

// Narrow fields go to the top of their 8-bit channel with zeros below: a full 5-bit red reads as
// 0xF8 and a full nibble as 0xF0. A8 fills the alpha channel and leaves the colours zero, and
// BGRX8888 returns its unused byte as it is stored.
std::uint32_t Image::pixel(int x, int y) const
{
    const unsigned char *p = bytes() + std::size_t(y) * stride + std::size_t(x) * format->bytes;
    if (format->bytes == 4) {
        std::uint32_t v;
        std::memcpy(&v, p, 4);
        return v;
    }
    if (format->bytes == 1)
        return std::uint32_t(*p) << 24;
    std::uint16_t v;
    std::memcpy(&v, p, 2);
    if (format == &kBgr565)
        return 0xFF000000u | (std::uint32_t(v >> 11) << 19) | (std::uint32_t((v >> 5) & 0x3F) << 10) |
               (std::uint32_t(v & 0x1F) << 3);
    return (std::uint32_t(v >> 12) << 28) | (std::uint32_t((v >> 8) & 0xF) << 20) |
           (std::uint32_t((v >> 4) & 0xF) << 12) | (std::uint32_t(v & 0xF) << 4);
}

void fillRandom(Image &image, std::uint32_t seed)
{
    // Unsigned arithmetic wraps by definition, so a seed gives the same noise on every platform.
    std::uint32_t state = seed * 2654435761u + 1;
    const auto next = [&] {
        state = state * 1664525u + 1013904223u;
        // The low bits of such a generator repeat after short cycles, so the lowest eight are
        // dropped.
        return state >> 8;
    };
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            unsigned char *p = image.bytes() + std::size_t(y) * image.stride + std::size_t(x) * image.format->bytes;
            const std::uint32_t r = next();
            std::uint32_t a = r & 0xFF;
            if (a > 200)
                a = 255; // plenty of opaque pixels
            else if (a < 30)
                a = 0;
            std::uint32_t c[3];
            for (int i = 0; i < 3; ++i)
                c[i] = (next() & 0xFF) * a / 255; // premultiplied: never above alpha
            if (image.format == &kBgra8888 || image.format == &kBgrx8888) {
                // BGRX8888 gets noise in its unused byte, so code that takes it for alpha will
                // show up.
                const std::uint32_t v = (image.format == &kBgrx8888 ? (next() & 0xFF) : a) << 24 | c[0] << 16 |
                                        c[1] << 8 | c[2];
                std::memcpy(p, &v, 4);
            } else if (image.format == &kBgr565) {
                // Without alpha there is nothing to stay below, so any 16 bits are a valid pixel.
                const std::uint16_t v = std::uint16_t(next());
                std::memcpy(p, &v, 2);
            } else if (image.format == &kBgra4444) {
                // Cutting alpha and colour to four bits in the same way keeps each colour no
                // larger than alpha: 0x8F and 0x8A both become 8.
                const std::uint16_t v = std::uint16_t((a >> 4) << 12 | (c[0] >> 4) << 8 | (c[1] >> 4) << 4 |
                                                      (c[2] >> 4));
                std::memcpy(p, &v, 2);
            } else {
                *p = std::uint8_t(a);
            }
        }
    }
}

// Both images must have one format and size; the loops and channel steps are taken from `a` alone.
Difference compare(const Image &a, const Image &b, int tolerance)
{
    Difference d;
    // Channel steps: 8-bit channels count 1, 565 fields 8/4/8, 4444 nibbles 16.
    int step[4] = {1, 1, 1, 1}; // a, r, g, b
    // Neighbouring 5-bit values are 8 apart after widening and 6-bit ones 4 apart. Dividing by
    // that makes a tolerance of 1 mean one step in any format.
    if (a.format == &kBgr565) {
        step[1] = step[3] = 8;
        step[2] = 4;
    } else if (a.format == &kBgra4444) {
        step[0] = step[1] = step[2] = step[3] = 16;
    }
    for (int y = 0; y < a.height; ++y) {
        for (int x = 0; x < a.width; ++x) {
            const std::uint32_t pa = a.pixel(x, y), pb = b.pixel(x, y);
            int worst = 0;
            for (int i = 0; i < 4; ++i) {
                // The unused byte of BGRX8888 may differ freely.
                if (i == 0 && a.format == &kBgrx8888)
                    continue;
                const int shift = 24 - 8 * i;
                const int diff = std::abs(int((pa >> shift) & 0xFF) - int((pb >> shift) & 0xFF)) / step[i];
                worst = std::max(worst, diff);
            }
            d.largest = std::max(d.largest, worst);
            if (worst > tolerance) {
                // True for the first pixel over the tolerance only, so the text names that one
                // while the count goes on.
                if (d.pixelsOver++ == 0) {
                    char text[96];
                    std::snprintf(text, sizeof text, "(%d, %d): 0x%08x vs 0x%08x", x, y, unsigned(pa), unsigned(pb));
                    d.firstOver = text;
                }
            }
        }
    }
    return d;
}

// The simulator's settings outlive a test, so record-only mode and the command capacity are put
// back here. The reset comes before vexa_init because starting the GPU creates its queue task.
void GpuFixture::SetUp()
{
    RtosSim::reset();
    VexaSim::setRecordOnly(false);
    VexaSim::setCommandCapacity(VexaSim::kDefaultCommandCapacity);
    // 262144 words of 8 bytes. The GPU works inside this memory until TearDown, so a test must not
    // resize the vector.
    arena.assign(2 * 1024 * 1024 / 8, 0);
    ASSERT_EQ(vexa_init(arena.data(), 2 * 1024 * 1024), VEXA_ERROR_NONE);
    ASSERT_EQ(vexa_enable_premultiply(), VEXA_ERROR_NONE);
}

void GpuFixture::TearDown()
{
    // The GPU goes down first, while its task and the arena still exist.
    vexa_deinit();
    RtosSim::reset();
}

} // namespace GpuTest
