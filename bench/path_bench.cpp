// Filling and stroking a set of paths (circle, star, curved blob, rounded
// rectangle, wave) on an 800 x 480 ARGB32 surface, each timed next to cairo
// drawing the same curves in the same run; the table at the end gives our
// time per operation divided by cairo's. Strokes run twice: StrokeCached keeps
// each path's outline mapper (and so its stroked outline) across iterations,
// as the graphics device does for an unchanged item; StrokeRebuilt creates
// the mapper anew every iteration, as cairo strokes its path every time.
#include "bench/ratio_reporter.h"
#include "runtime/platforminterface/patharc.h"
#include "runtime/platforminterface/pathdata.h"
#include "runtime/raster/path_rasterizer.h"

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cmath>
#include <cstdint>
#include <vector>

using namespace Oru;
using namespace Oru::PlatformInterface;
using namespace Oru::Private::Graphics;

namespace {

constexpr int width = 800;
constexpr int height = 480;
constexpr std::uint32_t colour = 0xC0336699u; // straight ARGB
constexpr double pi = 3.14159265358979323846;

struct Path {
    std::vector<std::uint8_t> segments;
    std::vector<float> coordinates;
    PathData data;

    void add(PathData::SegmentType type, std::initializer_list<float> values)
    {
        segments.push_back(type);
        coordinates.insert(coordinates.end(), values);
    }
    const PathData &finish()
    {
        data = PathData{segments.data(), std::uint32_t(segments.size()), coordinates.data(),
                        std::uint32_t(coordinates.size())};
        return data;
    }
};

std::vector<Path> makePaths()
{
    std::vector<Path> paths(5);
    // Circle of two arcs.
    paths[0].add(PathData::Move, {100, 240});
    paths[0].add(PathData::SmallClockwiseArc, {150, 150, 0, 400, 240});
    paths[0].add(PathData::SmallClockwiseArc, {150, 150, 0, 100, 240});
    paths[0].add(PathData::Close, {});
    // Self-intersecting five-pointed star.
    for (int i = 0; i < 5; ++i) {
        const double a = pi / 2 + i * 4 * pi / 5;
        paths[1].add(i ? PathData::Line : PathData::Move,
                     {float(600 + 180 * std::cos(a)), float(240 - 180 * std::sin(a))});
    }
    paths[1].add(PathData::Close, {});
    // Curved blob of cubics.
    paths[2].add(PathData::Move, {200, 60});
    paths[2].add(PathData::Cubic, {400, -20, 700, 120, 620, 260});
    paths[2].add(PathData::Cubic, {560, 400, 300, 470, 160, 380});
    paths[2].add(PathData::Cubic, {40, 300, 60, 120, 200, 60});
    paths[2].add(PathData::Close, {});
    // Rounded rectangle with quadratic corners.
    paths[3].add(PathData::Move, {120, 80});
    paths[3].add(PathData::Line, {680, 80});
    paths[3].add(PathData::Quadratic, {720, 80, 720, 120});
    paths[3].add(PathData::Line, {720, 360});
    paths[3].add(PathData::Quadratic, {720, 400, 680, 400});
    paths[3].add(PathData::Line, {120, 400});
    paths[3].add(PathData::Quadratic, {80, 400, 80, 360});
    paths[3].add(PathData::Line, {80, 120});
    paths[3].add(PathData::Quadratic, {80, 80, 120, 80});
    paths[3].add(PathData::Close, {});
    // Open wave of quadratics.
    paths[4].add(PathData::Move, {20, 240});
    for (int i = 0; i < 12; ++i)
        paths[4].add(PathData::Quadratic, {float(50 + 64 * i), i % 2 ? 380.f : 100.f, float(84 + 64 * i), 240});
    for (Path &p : paths)
        p.finish();
    return paths;
}

std::vector<Path> &paths()
{
    static std::vector<Path> all = makePaths();
    return all;
}

// The same curves as cairo path operations (arcs as our cubic pieces).
void buildCairoPath(cairo_t *cr, const PathData &path)
{
    cairo_new_path(cr);
    PointF current;
    PathDataIterator it(path);
    while (!it.atEnd()) {
        const PathDataSegment s = it.next();
        switch (s.type) {
        case PathData::Move:
            current = s.pointAt(0);
            cairo_move_to(cr, current.x, current.y);
            break;
        case PathData::Line:
            current = s.pointAt(0);
            cairo_line_to(cr, current.x, current.y);
            break;
        case PathData::Quadratic: {
            const PointF c = s.pointAt(0), e = s.pointAt(2);
            cairo_curve_to(cr, current.x + 2.0 / 3 * (c.x - current.x), current.y + 2.0 / 3 * (c.y - current.y),
                           e.x + 2.0 / 3 * (c.x - e.x), e.y + 2.0 / 3 * (c.y - e.y), e.x, e.y);
            current = e;
            break;
        }
        case PathData::Cubic:
            current = s.pointAt(4);
            cairo_curve_to(cr, s.coordinates[0], s.coordinates[1], s.coordinates[2], s.coordinates[3], current.x,
                           current.y);
            break;
        case PathData::Close:
            cairo_close_path(cr);
            break;
        case PathData::Separator:
            break;
        default: {
            const PathDataArcSegment arc(s);
            pathArcToBeziers(
                [](void *user, PointF c1, PointF c2, PointF e) {
                    cairo_curve_to(static_cast<cairo_t *>(user), c1.x, c1.y, c2.x, c2.y, e.x, e.y);
                },
                cr, arc.radiusX(), arc.radiusY(), arc.rotation(), arc.largeArc(), arc.sweep(), current, arc.target());
            current = arc.target();
            break;
        }
        }
    }
}

enum class Operation { Fill, StrokeCached, StrokeRebuilt };

OutlineMapper *createMapper(Path &p)
{
    OutlineMapper *m = OutlineMapper::create(&p.data, PathFillRule_NonZero);
    m->setStrokeProperties(StrokeProperties{5, 4, RoundCap, RoundJoin});
    return m;
}

void BM_Path_ours(benchmark::State &state, Operation op)
{
    std::vector<std::uint32_t> pixels(std::size_t(width) * height, 0xFFFFFFFFu);
    const PixelBufferView view{PixelFormat_ARGB32_Premultiplied, width, height,
                               reinterpret_cast<std::uint8_t *>(pixels.data()), width * 4};
    const Brush brush{Rgba32(colour)};
    const Brush *fill = op == Operation::Fill ? &brush : nullptr;
    const Brush *stroke = op == Operation::Fill ? nullptr : &brush;
    const Rect clip(0, 0, width - 1, height - 1);
    if (op == Operation::StrokeRebuilt) {
        for (auto _ : state) {
            for (Path &p : paths()) {
                OutlineMapper *m = createMapper(p);
                blendOutlinePath(view, m, nullptr, clip, fill, stroke, 256);
                m->free();
            }
            benchmark::DoNotOptimize(pixels.data());
        }
        return;
    }
    std::vector<OutlineMapper *> mappers;
    for (Path &p : paths())
        mappers.push_back(createMapper(p));
    for (auto _ : state) {
        for (OutlineMapper *m : mappers)
            blendOutlinePath(view, m, nullptr, clip, fill, stroke, 256);
        benchmark::DoNotOptimize(pixels.data());
    }
    for (OutlineMapper *m : mappers)
        m->free();
}

void BM_Path_cairo(benchmark::State &state, Operation op)
{
    cairo_surface_t *surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t *cr = cairo_create(surface);
    cairo_set_source_rgba(cr, 1, 1, 1, 1);
    cairo_paint(cr);
    cairo_set_source_rgba(cr, ((colour >> 16) & 0xFF) / 255.0, ((colour >> 8) & 0xFF) / 255.0, (colour & 0xFF) / 255.0,
                          (colour >> 24) / 255.0);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    cairo_set_line_width(cr, 5);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    for (auto _ : state) {
        for (Path &p : paths()) {
            buildCairoPath(cr, p.data);
            if (op == Operation::Fill)
                cairo_fill(cr);
            else
                cairo_stroke(cr);
        }
        cairo_surface_flush(surface);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(surface));
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

} // namespace

BENCHMARK_CAPTURE(BM_Path_ours, Fill, Operation::Fill)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Path_cairo, Fill, Operation::Fill)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Path_ours, StrokeCached, Operation::StrokeCached)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Path_cairo, StrokeCached, Operation::StrokeCached)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Path_ours, StrokeRebuilt, Operation::StrokeRebuilt)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Path_cairo, StrokeRebuilt, Operation::StrokeRebuilt)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    return OruBench::runWithRatios(argc, argv, "operation (5 paths)", "cairo");
}
