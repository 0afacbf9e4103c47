// Fills, blends and blits of the GPU stand-in against pixman, for every
// source and target format, through identity, scaling and rotation, with
// point and bilinear sampling.
//
// Tolerances, in steps of the target format's channels: solid fills and
// point-sampled blits within 1 (the two libraries round the division by 255
// differently; most cases come out exact, the identity blits always);
// bilinear blits within 2 (pixman weighs neighbours with 7 bits, the
// stand-in with 8). Sampling positions agree exactly: both map pixel
// centres through the inverse matrix in 16.16.
#include <cmath>
#include <cstring>

#include "tests/standins/gpu/gpu_images.h"

namespace {

using namespace GpuTest;

class PixmanReference : public GpuFixture
{
};

pixman_color_t pixmanColor(std::uint32_t straightArgb)
{
    // pixman takes premultiplied 16-bit channels.
    const std::uint32_t a = straightArgb >> 24;
    // Premultiplies, rounding to the nearest, and widens with 257 so that 255 becomes 65535. For
    // 0x80FF8000, red is (255 * 128 + 127) / 255 = 128 and then 32896, and green 128 becomes 64
    // and then 16448.
    const auto pm = [a](std::uint32_t c) { return std::uint16_t((c * a + 127) / 255 * 257); };
    return {pm((straightArgb >> 16) & 0xFF), pm((straightArgb >> 8) & 0xFF), pm(straightArgb & 0xFF),
            std::uint16_t(a * 257)};
}

// Swaps red and blue and keeps alpha and green: 0x80FF8000 becomes 0x800080FF. The colour stays
// straight, unlike pixmanColor's, as the fixture has turned premultiplying on.
vexa_color_t vexaColor(std::uint32_t straightArgb)
{
    return (straightArgb & 0xFF00FF00u) | ((straightArgb >> 16) & 0xFF) | ((straightArgb & 0xFF) << 16);
}

// Blending depends on what is already in the target, so both sides have to start from the same
// noise. Call it before the GPU draws.
Image copyOf(const Image &image)
{
    Image copy(*image.format, image.width, image.height);
    copy.words = image.words;
    return copy;
}

TEST_F(PixmanReference, SolidClearsAndBlendedRectanglesInEveryTargetFormat)
{
    // One opaque colour and two translucent ones, with alpha 128 and 32.
    const std::uint32_t colors[] = {0xFF3366CC, 0x80FF8000, 0x20102030};
    for (const Format *format : kTargetFormats) {
        for (std::uint32_t color : colors) {
            Image gpu(*format, 21, 17);
            fillRandom(gpu, 7);
            Image reference = copyOf(gpu);
            vexa_buffer_t target = gpu.buffer();

            // A path rectangle blended source-over, and a clear (a copy).
            const std::int16_t rect[] = {VEXA_MOVE, 3,  2,         VEXA_LINE, 3, 12,      VEXA_LINE,
                                         15,        12, VEXA_LINE, 15,        2, VEXA_END};
            vexa_path_t path{
                {3, 2, 15, 12}, VEXA_QUALITY_MEDIUM, VEXA_COORD_S16, sizeof rect, const_cast<std::int16_t *>(rect), 1,
                nullptr};
            vexa_matrix_t identity;
            vexa_identity(&identity);
            ASSERT_EQ(
                vexa_draw_path(&target, &path, VEXA_FILL_EVEN_ODD, &identity, VEXA_BLEND_SRC_OVER, vexaColor(color)),
                VEXA_ERROR_NONE);
            // Overlaps the path in columns 10 to 14 and rows 9 to 11. Those pixels show that the
            // clear runs second and replaces what is there instead of blending.
            const vexa_rectangle_t cleared{10, 9, 8, 6};
            ASSERT_EQ(vexa_clear(&target, &cleared, vexaColor(color)), VEXA_ERROR_NONE);
            ASSERT_EQ(vexa_finish(), VEXA_ERROR_NONE);

            pixman_image_t *dst = reference.pixman();
            const pixman_color_t pc = pixmanColor(color);
            // The path's bounds are two corners while these rectangles are position and size: (3,
            // 2) to (15, 12) becomes 12 x 10. The two fills below must keep the order of the GPU
            // commands, because they overlap.
            const pixman_rectangle16_t blended{3, 2, 12, 10}, copied{10, 9, 8, 6};
            pixman_image_fill_rectangles(PIXMAN_OP_OVER, dst, &pc, 1, &blended);
            pixman_image_fill_rectangles(PIXMAN_OP_SRC, dst, &pc, 1, &copied);
            pixman_image_unref(dst);

            // The whole image is compared, so a stray pixel outside both rectangles counts as
            // well.
            const Difference d = compare(gpu, reference, 1);
            EXPECT_EQ(d.pixelsOver, 0) << format->name << " colour " << std::hex << color << ": " << d.firstOver;
        }
    }
}

// A named placement of the source, used as it is for the GPU and inverted for pixman.
struct Transform {
    const char *name;
    double forward[3][3]; // target = forward x source
};

// Forward matrices about the source, placed inside the 30 x 26 target.
std::vector<Transform> transforms()
{
    const double c = std::cos(0.5), s = std::sin(0.5);
    return {
        {"identity", {{1, 0, 4}, {0, 1, 3}, {0, 0, 1}}},
        {"scaled", {{1.75, 0, 2.5}, {0, 1.4, 1.25}, {0, 0, 1}}},
        {"shrunk", {{0.7, 0, 5}, {0, 0.55, 6}, {0, 0, 1}}},
        {"rotated", {{c, -s, 10}, {s, c, 2}, {0, 0, 1}}},
    };
}

// The determinant must not be zero, and `inv` must not be the same array as `m`.
void invert(const double m[3][3], double inv[3][3])
{
    // Affine: invert the 2 x 2 part and the translation.
    const double det = m[0][0] * m[1][1] - m[0][1] * m[1][0];
    inv[0][0] = m[1][1] / det;
    inv[0][1] = -m[0][1] / det;
    inv[1][0] = -m[1][0] / det;
    inv[1][1] = m[0][0] / det;
    // Undoes the shift in source units, using the 2 x 2 part computed above. For "scaled" that is
    // -2.5 / 1.75, about -1.43.
    inv[0][2] = -(inv[0][0] * m[0][2] + inv[0][1] * m[1][2]);
    inv[1][2] = -(inv[1][0] * m[0][2] + inv[1][1] * m[1][2]);
    inv[2][0] = inv[2][1] = 0;
    inv[2][2] = 1;
}

// Five source formats, three targets, four transforms and two filters make 120 blits, each onto
// fresh noise from the same seeds.
TEST_F(PixmanReference, BlitsOfEverySourceOntoEveryTarget)
{
    const std::uint32_t tint = 0xC8FFFFFF;       // white at opacity 200: images
    const std::uint32_t glyphColor = 0xE0F08020; // alpha maps take a colour
    for (const Format *sourceFormat : kSourceFormats) {
        for (const Format *targetFormat : kTargetFormats) {
            for (const Transform &transform : transforms()) {
                for (vexa_filter_t filter : {VEXA_FILTER_POINT, VEXA_FILTER_BILINEAR}) {
                    const std::string what = std::string(sourceFormat->name) + " onto " + targetFormat->name + ", " +
                                             transform.name + (filter == VEXA_FILTER_POINT ? ", point" : ", bilinear");
                    Image source(*sourceFormat, 13, 11);
                    fillRandom(source, 3);
                    Image gpu(*targetFormat, 30, 26);
                    fillRandom(gpu, 11);
                    Image reference = copyOf(gpu);
                    // A second copy that nobody draws on, for the check that the blit changed
                    // something.
                    const Image background = copyOf(gpu);
                    const bool alphaMap = sourceFormat == &kA8;
                    const std::uint32_t color = alphaMap ? glyphColor : tint;

                    vexa_buffer_t target = gpu.buffer();
                    vexa_buffer_t texture = source.buffer();
                    vexa_matrix_t matrix;
                    for (int r = 0; r < 3; ++r)
                        for (int k = 0; k < 3; ++k)
                            matrix.m[r][k] = float(transform.forward[r][k]);
                    ASSERT_EQ(vexa_blit(&target, &texture, &matrix, VEXA_BLEND_SRC_OVER, vexaColor(color), filter),
                              VEXA_ERROR_NONE)
                        << what;
                    ASSERT_EQ(vexa_finish(), VEXA_ERROR_NONE);

                    double inv[3][3];
                    // Pixman looks up the source position for each target pixel, so it takes the
                    // opposite direction to the matrix given to vexa_blit.
                    invert(transform.forward, inv);
                    pixman_transform_t pt;
                    for (int r = 0; r < 3; ++r)
                        for (int k = 0; k < 3; ++k)
                            pt.matrix[r][k] = pixman_fixed_t(std::floor(inv[r][k] * 65536.0 + 0.5));
                    pixman_image_t *src = source.pixman();
                    pixman_image_set_transform(src, &pt);
                    pixman_image_set_filter(
                        src, filter == VEXA_FILTER_POINT ? PIXMAN_FILTER_NEAREST : PIXMAN_FILTER_BILINEAR, nullptr, 0);
                    // Outside the source pixman then reads transparent, so bilinear edges fade
                    // into the background.
                    pixman_image_set_repeat(src, PIXMAN_REPEAT_NONE);
                    const pixman_color_t pc = pixmanColor(color);
                    // Pixman multiplies the source by the mask's alpha. An image is therefore the
                    // source with the solid as its mask, which applies the opacity of 200, and for
                    // an alpha map the two change places.
                    pixman_image_t *solid = pixman_image_create_solid_fill(&pc);
                    pixman_image_t *dst = reference.pixman();
                    if (alphaMap) // the map's coverage times the colour
                        pixman_image_composite32(PIXMAN_OP_OVER, solid, src, dst, 0, 0, 0, 0, 0, 0, 30, 26);
                    else
                        pixman_image_composite32(PIXMAN_OP_OVER, src, solid, dst, 0, 0, 0, 0, 0, 0, 30, 26);
                    pixman_image_unref(dst);
                    pixman_image_unref(solid);
                    pixman_image_unref(src);

                    const int tolerance = filter == VEXA_FILTER_POINT ? 1 : 2;
                    const Difference d = compare(gpu, reference, tolerance);
                    EXPECT_EQ(d.pixelsOver, 0) << what << ", largest " << d.largest << ", first " << d.firstOver;
                    // Catches the case where neither library drew. The smallest blit, "shrunk",
                    // covers 9 x 6 = 54 pixel centres, some of them under transparent noise, so
                    // the limit has to stay below that.
                    EXPECT_GT(compare(gpu, background, 0).pixelsOver, 40) << what << ": the blit drew";
                }
            }
        }
    }
}

TEST_F(PixmanReference, ABlitOfPartOfASourceReadsOnlyThatPart)
{
    Image source(kBgra8888, 16, 12);
    fillRandom(source, 5);
    Image gpu(kBgra8888, 20, 20);
    fillRandom(gpu, 6);
    Image reference = copyOf(gpu);
    vexa_buffer_t target = gpu.buffer();
    vexa_buffer_t texture = source.buffer();
    vexa_matrix_t matrix;
    vexa_identity(&matrix);
    vexa_translate(3, 4, &matrix);
    // Position and size: columns 2 to 10 and rows 1 to 7 of the source. With the shift by (3, 4)
    // they land on columns 5 to 13 and rows 5 to 11.
    const std::uint32_t rect[4] = {2, 1, 9, 7};
    ASSERT_EQ(vexa_blit_rect(&target, &texture, rect, &matrix, VEXA_BLEND_SRC_OVER, 0xFFFFFFFF, VEXA_FILTER_POINT),
              VEXA_ERROR_NONE);
    ASSERT_EQ(vexa_finish(), VEXA_ERROR_NONE);

    pixman_image_t *src = source.pixman();
    pixman_image_t *dst = reference.pixman();
    // The rectangle lands at the matrix's translation plus its own origin.
    pixman_image_composite32(PIXMAN_OP_OVER, src, nullptr, dst, 2, 1, 0, 0, 5, 5, 9, 7);
    pixman_image_unref(dst);
    pixman_image_unref(src);
    // Comparing the full target also catches source pixels drawn from outside the rectangle.
    const Difference d = compare(gpu, reference, 1);
    EXPECT_EQ(d.pixelsOver, 0) << d.firstOver;
}

} // namespace
