// Path fills of the GPU stand-in against cairo: non-zero and even-odd,
// int16 and float coordinates, lines, quadratic and cubic curves.
//
// Tolerance: each pixel within 16 of 255 of coverage and the mean within
// 0.5, except at most 20 pixels where two edges of the star cross inside
// one pixel: FreeType's rasterizer (which the CPU path code uses too)
// accumulates signed area per pixel, so overlapping edges there count
// twice, while cairo samples the winding. Curves are flattened differently
// by the two, which is most of the small edge differences.
#include <cairo.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "tests/standins/gpu/gpu_images.h"

namespace {

using namespace GpuTest;

class CairoReference : public GpuFixture
{
};

// One path segment: the opcode and its absolute coordinates as x, y pairs, control points first
// and the end point last, with none for a close. The GPU encoders and the cairo drawing all read
// the same list, so both sides get the same shape.
struct Segment {
    int op;
    std::vector<float> v;
};

// A self-intersecting star (its centre is inside for non-zero only), a
// circle of cubics around it, a quadratic lens, and a hole by a second loop.
std::vector<Segment> scene()
{
    std::vector<Segment> s;
    const double pi = 3.14159265358979;
    for (int i = 0; i < 5; ++i) {
        // Steps of 4 * pi / 5, or 144 degrees, go to every second corner of a pentagon, so the
        // edges cross and run twice around the centre. With y pointing down, the first corner, at
        // -pi / 2, is the top one, (40, 10).
        const double a = -pi / 2 + i * 4 * pi / 5;
        s.push_back({i == 0 ? VEXA_MOVE : VEXA_LINE, {float(40 + 30 * std::cos(a)), float(40 + 30 * std::sin(a))}});
    }
    s.push_back({VEXA_CLOSE, {}});
    // The usual factor for drawing a quarter circle as one cubic, times the radius 12: about 6.63.
    // The circle has its centre at (100, 40) and starts at its top, (100, 28).
    const float k = 0.5523f * 12;
    s.push_back({VEXA_MOVE, {100, 28}});
    s.push_back({VEXA_CUBIC, {100 + k, 28, 112, 40 - k, 112, 40}});
    s.push_back({VEXA_CUBIC, {112, 40 + k, 100 + k, 52, 100, 52}});
    s.push_back({VEXA_CUBIC, {100 - k, 52, 88, 40 + k, 88, 40}});
    s.push_back({VEXA_CUBIC, {88, 40 - k, 100 - k, 28, 100, 28}});
    s.push_back({VEXA_CLOSE, {}});
    // At x 60 the two curves reach y 65 and y 85, halfway to their control points at 55 and 95.
    // The square that follows lies wholly between them.
    s.push_back({VEXA_MOVE, {10, 75}});
    s.push_back({VEXA_QUAD, {60, 55, 110, 75}});
    s.push_back({VEXA_QUAD, {60, 95, 10, 75}});
    s.push_back({VEXA_CLOSE, {}});
    // The square runs right along its top and back along its bottom, the same way round as the
    // lens. Its winding number is therefore 2: filled under non-zero, a hole under even-odd.
    // Reversed, it would be a hole under both rules and no longer tell them apart.
    s.push_back({VEXA_MOVE, {50, 70}});
    s.push_back({VEXA_LINE, {70, 70}});
    s.push_back({VEXA_LINE, {70, 80}});
    s.push_back({VEXA_LINE, {50, 80}});
    s.push_back({VEXA_CLOSE, {}});
    return s;
}

// Encodes the list as 16-bit elements with an end mark. Rounding is by std::lround, and
// cairoCoverage must round the same way when `rounded` is set, or the two would draw different
// shapes.
std::vector<std::int16_t> asInt16(const std::vector<Segment> &segments)
{
    std::vector<std::int16_t> data;
    for (const Segment &s : segments) {
        data.push_back(std::int16_t(s.op));
        for (float v : s.v)
            data.push_back(std::int16_t(std::lround(v)));
    }
    data.push_back(VEXA_END);
    return data;
}

// Encodes the list in 4-byte elements: opcodes as integers, coordinates as the bits of a float.
std::vector<std::uint32_t> asFloat(const std::vector<Segment> &segments)
{
    std::vector<std::uint32_t> data;
    for (const Segment &s : segments) {
        data.push_back(std::uint32_t(s.op));
        for (float v : s.v) {
            std::uint32_t bits;
            // Copies the bit pattern. A conversion would store 100.0f as the integer 100 instead
            // of 0x42C80000.
            std::memcpy(&bits, &v, 4);
            data.push_back(bits);
        }
    }
    data.push_back(VEXA_END);
    return data;
}

// Draws the segments with cairo and returns the coverage in rows of exactly `width` bytes.
// `rounded` applies the rounding of asInt16, so that an int16 path is compared with the points it
// really holds.
std::vector<std::uint8_t> cairoCoverage(const std::vector<Segment> &segments, bool evenOdd, bool rounded,
                                        const cairo_matrix_t &matrix, int width, int height)
{
    cairo_surface_t *surface = cairo_image_surface_create(CAIRO_FORMAT_A8, width, height);
    cairo_t *cr = cairo_create(surface);
    // Set before the path is built, because cairo transforms points as they are added.
    cairo_set_matrix(cr, &matrix);
    const auto at = [rounded](float v) { return rounded ? double(std::lround(v)) : double(v); };
    // The current point, kept for VEXA_QUAD, which needs its start to become a cubic. A close does
    // not change it; in scene() a move follows, or the list ends.
    double cx = 0, cy = 0;
    for (const Segment &s : segments) {
        switch (s.op) {
        case VEXA_MOVE:
            cairo_move_to(cr, cx = at(s.v[0]), cy = at(s.v[1]));
            break;
        case VEXA_LINE:
            cairo_line_to(cr, cx = at(s.v[0]), cy = at(s.v[1]));
            break;
        case VEXA_QUAD: { // as the cubic with the same curve
            // Each cubic control point lies two thirds of the way from an end point to the
            // quadratic's control point. From (10, 75) by (60, 55) to (110, 75) they are about
            // (43.3, 61.7) and (76.7, 61.7).
            const double qx = at(s.v[0]), qy = at(s.v[1]), ex = at(s.v[2]), ey = at(s.v[3]);
            cairo_curve_to(cr, cx + 2.0 / 3 * (qx - cx), cy + 2.0 / 3 * (qy - cy), ex + 2.0 / 3 * (qx - ex),
                           ey + 2.0 / 3 * (qy - ey), ex, ey);
            cx = ex;
            cy = ey;
            break;
        }
        case VEXA_CUBIC:
            cairo_curve_to(cr, at(s.v[0]), at(s.v[1]), at(s.v[2]), at(s.v[3]), cx = at(s.v[4]), cy = at(s.v[5]));
            break;
        case VEXA_CLOSE:
            cairo_close_path(cr);
            break;
        }
    }
    cairo_set_fill_rule(cr, evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
    // Cairo's default source is opaque black, so what lands in the A8 surface is the coverage
    // itself.
    cairo_fill(cr);
    // Cairo asks for a flush before its pixels are read directly.
    cairo_surface_flush(surface);
    std::vector<std::uint8_t> coverage(std::size_t(width) * height);
    const unsigned char *data = cairo_image_surface_get_data(surface);
    // Cairo picks the stride and it may be larger than the width, hence the copy row by row. The
    // bytes belong to the surface, so the copy has to come before the destroy calls.
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < height; ++y)
        std::memcpy(&coverage[std::size_t(y) * width], data + std::size_t(y) * stride, std::size_t(width));
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return coverage;
}

// Runs two placements, two fill rules and two coordinate formats, eight cases in all, each on a
// fresh image.
TEST_F(CairoReference, PathFillsMatchCairoForBothRulesAndBothCoordinateFormats)
{
    const int width = 128, height = 100;
    const std::vector<Segment> segments = scene();
    struct Placement {
        const char *name;
        cairo_matrix_t cairo;
    };
    // The initialisers follow cairo's field order xx, yx, xy, yy, x0, y0. Turning by 0.3 swings
    // the lower shapes to the left: the lens corner (10, 75) would land at x -10, and the shift by
    // 20 brings it to about x 10.
    const Placement placements[] = {
        {"identity", {1, 0, 0, 1, 0, 0}},
        {"scaled and rotated",
         {0.8 * std::cos(0.3), 0.8 * std::sin(0.3), -0.8 * std::sin(0.3), 0.8 * std::cos(0.3), 20, 0}},
    };
    for (const Placement &placement : placements) {
        for (bool evenOdd : {false, true}) {
            for (bool int16 : {true, false}) {
                const std::string what = std::string(placement.name) + (evenOdd ? ", even-odd" : ", non-zero") +
                                         (int16 ? ", int16" : ", float");
                // The image starts as zeros and the fill colour is opaque white, so its A8 bytes
                // end up as plain coverage, comparable with cairo's.
                Image gpu(kA8, width, height);
                vexa_buffer_t target = gpu.buffer();
                std::vector<std::int16_t> shortData = asInt16(segments);
                std::vector<std::uint32_t> floatData = asFloat(segments);
                // The bounds span the whole float range so that they cannot cut into the shape.
                vexa_path_t path{{-3.4028235e38f, -3.4028235e38f, 3.4028235e38f, 3.4028235e38f},
                                 VEXA_QUALITY_MEDIUM,
                                 std::uint8_t(int16 ? VEXA_COORD_S16 : VEXA_COORD_FP32),
                                 std::uint32_t(int16 ? shortData.size() * 2 : floatData.size() * 4),
                                 int16 ? static_cast<void *>(shortData.data()) : static_cast<void *>(floatData.data()),
                                 1,
                                 nullptr};
                const cairo_matrix_t &cm = placement.cairo;
                // Written out in rows, because cairo's struct stores the same six numbers column
                // by column.
                vexa_matrix_t matrix{{{float(cm.xx), float(cm.xy), float(cm.x0)},
                                      {float(cm.yx), float(cm.yy), float(cm.y0)},
                                      {0, 0, 1}}};
                ASSERT_EQ(vexa_draw_path(&target, &path, evenOdd ? VEXA_FILL_EVEN_ODD : VEXA_FILL_NON_ZERO, &matrix,
                                         VEXA_BLEND_SRC_OVER, 0xFFFFFFFF),
                          VEXA_ERROR_NONE);
                // Must come before the end of the loop body: the queued draw reads shortData or
                // floatData, which are destroyed there.
                ASSERT_EQ(vexa_finish(), VEXA_ERROR_NONE);
                const std::vector<std::uint8_t> expected = cairoCoverage(segments, evenOdd, int16, cm, width, height);

                int over = 0;
                long total = 0, covered = 0;
                for (int y = 0; y < height; ++y) {
                    for (int x = 0; x < width; ++x) {
                        const int ours = gpu.bytes()[y * gpu.stride + x];
                        const int theirs = expected[std::size_t(y) * width + x];
                        over += std::abs(ours - theirs) > 16;
                        total += std::abs(ours - theirs);
                        covered += theirs == 255;
                    }
                }
                EXPECT_LE(over, 20) << what;
                // The image has 12800 pixels, so the differences may add up to 6400 at most.
                EXPECT_LE(double(total) / (width * height), 0.5) << what;
                // Two blank images would pass both checks above. At least 1001 fully covered
                // pixels in cairo's result rule that out.
                EXPECT_GT(covered, 1000) << what << ": the scene is drawn";
            }
        }
    }
}

// Checks fixed values without cairo, so a mistake shared by both renderers would still show. The
// star's centre and the square have winding number 2 and change with the rule; the circle has 1
// and stays filled.
TEST_F(CairoReference, TheFillRuleDecidesTheStarsCentre)
{
    const std::vector<std::int16_t> data = asInt16(scene());
    for (bool evenOdd : {false, true}) {
        Image gpu(kA8, 128, 100);
        vexa_buffer_t target = gpu.buffer();
        vexa_path_t path{{0, 0, 128, 100},
                         VEXA_QUALITY_MEDIUM,
                         VEXA_COORD_S16,
                         std::uint32_t(data.size() * 2),
                         const_cast<std::int16_t *>(data.data()),
                         1,
                         nullptr};
        // No matrix is given, so pixel positions are those of scene() itself.
        ASSERT_EQ(vexa_draw_path(&target, &path, evenOdd ? VEXA_FILL_EVEN_ODD : VEXA_FILL_NON_ZERO, nullptr,
                                 VEXA_BLEND_SRC_OVER, 0xFFFFFFFF),
                  VEXA_ERROR_NONE);
        ASSERT_EQ(vexa_finish(), VEXA_ERROR_NONE);
        EXPECT_EQ(gpu.bytes()[40 * gpu.stride + 40], evenOdd ? 0 : 255);
        EXPECT_EQ(gpu.bytes()[75 * gpu.stride + 60], evenOdd ? 0 : 255) << "the square inside the lens";
        EXPECT_EQ(gpu.bytes()[40 * gpu.stride + 100], 255) << "the circle";
    }
}

} // namespace
