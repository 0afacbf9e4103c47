// Filling and stroking paths on an 800 x 480 ARGB32 surface, each set timed
// next to cairo drawing the same curves in the same run; the table at the end
// gives our time per operation divided by cairo's.
//
// Rows:
// - Fill, Stroke: five large paths (circle, star, curved blob, rounded
//   rectangle, wave), filled, or stroked 5 px wide with round caps and joins.
//   Our engine builds the outline on every draw (the CPU engine keeps no
//   outline between draws), as cairo strokes its path every time.
// - Button: sixteen 120 x 40 rounded buttons (radius 8), filled.
// - Icons: forty-eight 24 x 24 icons (a disc, a star and a stroked check mark).
// - Hairline: a 1 px stroked frame and 1 px lines across the surface.
// Each _ours row also reports "maxdiff", the largest channel difference of the
// drawn surfaces: anti-aliasing differs by design, so it is not 0.
#include "bench/ratio_reporter.h"
#include "runtime/platforminterface/patharc.h"
#include "runtime/platforminterface/pathdata.h"
#include "runtime/raster/path_rasterizer.h"

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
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

// One drawn path: filled, or stroked with the given width (round caps and
// joins on the large paths, flat ones on UI strokes).
struct Draw {
    Path *path;
    bool fill;
    float strokeWidth;
    LineCapStyle cap;
    LineJoinStyle join;
};

struct Scene {
    std::vector<Path> paths;
    std::vector<Draw> draws;
};

enum class Operation { Fill, Stroke, Button, Icons, Hairline };

void addRoundedRect(Path &p, float x, float y, float w, float h, float r)
{
    // Quarter circles as cubics (0.5523 of the radius for the controls).
    const float k = r * 0.5523f;
    p.add(PathData::Move, {x + r, y});
    p.add(PathData::Line, {x + w - r, y});
    p.add(PathData::Cubic, {x + w - r + k, y, x + w, y + r - k, x + w, y + r});
    p.add(PathData::Line, {x + w, y + h - r});
    p.add(PathData::Cubic, {x + w, y + h - r + k, x + w - r + k, y + h, x + w - r, y + h});
    p.add(PathData::Line, {x + r, y + h});
    p.add(PathData::Cubic, {x + r - k, y + h, x, y + h - r + k, x, y + h - r});
    p.add(PathData::Line, {x, y + r});
    p.add(PathData::Cubic, {x, y + r - k, x + r - k, y, x + r, y});
    p.add(PathData::Close, {});
}

// The scene of an operation, built once; the draws point into its paths.
Scene makeScene(Operation op)
{
    Scene scene;
    std::vector<Path> &paths = scene.paths;
    switch (op) {
    case Operation::Fill:
    case Operation::Stroke:
        paths = makePaths();
        break;
    case Operation::Button:
        // At fractional positions, as a layout places them.
        for (int i = 0; i < 16; ++i) {
            paths.emplace_back();
            addRoundedRect(paths.back(), 20.25f + float(i % 4) * 190.f, 30.5f + float(i / 4) * 110.f, 120, 40, 8);
        }
        break;
    case Operation::Icons:
        for (int i = 0; i < 48; ++i) {
            const float x = 16.f + float(i % 16) * 48.f;
            const float y = 40.f + float(i / 16) * 140.f;
            paths.emplace_back();
            Path &p = paths.back();
            switch (i % 3) {
            case 0:
                p.add(PathData::Move, {x + 2, y + 12});
                p.add(PathData::SmallClockwiseArc, {10, 10, 0, x + 22, y + 12});
                p.add(PathData::SmallClockwiseArc, {10, 10, 0, x + 2, y + 12});
                p.add(PathData::Close, {});
                break;
            case 1:
                for (int k = 0; k < 5; ++k) {
                    const double a = pi / 2 + k * 4 * pi / 5;
                    p.add(k ? PathData::Line : PathData::Move,
                          {float(x + 12 + 11 * std::cos(a)), float(y + 12 - 11 * std::sin(a))});
                }
                p.add(PathData::Close, {});
                break;
            default:
                p.add(PathData::Move, {x + 4, y + 13});
                p.add(PathData::Line, {x + 10, y + 19});
                p.add(PathData::Line, {x + 20, y + 6});
                break;
            }
        }
        break;
    case Operation::Hairline: {
        paths.emplace_back();
        Path &frame = paths.back();
        frame.add(PathData::Move, {10.5f, 10.5f});
        frame.add(PathData::Line, {789.5f, 10.5f});
        frame.add(PathData::Line, {789.5f, 469.5f});
        frame.add(PathData::Line, {10.5f, 469.5f});
        frame.add(PathData::Close, {});
        for (int i = 0; i < 8; ++i) {
            paths.emplace_back();
            Path &line = paths.back();
            line.add(PathData::Move, {20.f, 30.5f + 50.f * float(i)});
            line.add(PathData::Line, {780.f, 30.5f + 50.f * float(i) + 7.f * float(i)});
        }
        break;
    }
    }
    for (Path &p : paths) {
        p.finish();
        switch (op) {
        case Operation::Fill:
        case Operation::Button:
            scene.draws.push_back({&p, true, 0, FlatCap, MiterJoin});
            break;
        case Operation::Stroke:
            scene.draws.push_back({&p, false, 5, RoundCap, RoundJoin});
            break;
        case Operation::Icons:
            scene.draws.push_back({&p, p.segments.size() > 3, 2, FlatCap, MiterJoin});
            break;
        case Operation::Hairline:
            scene.draws.push_back({&p, false, 1, FlatCap, MiterJoin});
            break;
        }
    }
    return scene;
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

// The surface both sides draw on, white to start with.
std::vector<std::uint32_t> whiteSurface()
{
    return std::vector<std::uint32_t>(std::size_t(width) * height, 0xFFFFFFFFu);
}

// Draws the scene once on pixels: each path prepared, drawn and freed, as
// the engine's blendPath does it for a path without a cache.
void drawOurs(std::vector<std::uint32_t> &pixels, const Scene &scene)
{
    const PixelBufferView view{PixelFormat_ARGB32_Premultiplied, width, height,
                               reinterpret_cast<std::uint8_t *>(pixels.data()), width * 4};
    const Brush brush{Rgba32(colour)};
    const Rect clip(0, 0, width - 1, height - 1);
    for (const Draw &d : scene.draws) {
        OutlineMapper *m = OutlineMapper::create(&d.path->data, PathFillRule_NonZero);
        m->setStrokeProperties(StrokeProperties{d.strokeWidth, 4, d.cap, d.join});
        blendOutlinePath(view, m, nullptr, clip, d.fill ? &brush : nullptr, d.fill ? nullptr : &brush, 256);
        m->free();
    }
}

struct CairoSurface {
    cairo_surface_t *surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t *cr = cairo_create(surface);

    CairoSurface()
    {
        cairo_set_source_rgba(cr, 1, 1, 1, 1);
        cairo_paint(cr);
        cairo_set_source_rgba(cr, ((colour >> 16) & 0xFF) / 255.0, ((colour >> 8) & 0xFF) / 255.0,
                              (colour & 0xFF) / 255.0, (colour >> 24) / 255.0);
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    }
    ~CairoSurface()
    {
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
    CairoSurface(const CairoSurface &) = delete;
    CairoSurface &operator=(const CairoSurface &) = delete;

    void draw(const Scene &scene)
    {
        for (const Draw &d : scene.draws) {
            buildCairoPath(cr, d.path->data);
            if (d.fill) {
                cairo_fill(cr);
                continue;
            }
            cairo_set_line_width(cr, d.strokeWidth);
            cairo_set_line_cap(cr, d.cap == RoundCap ? CAIRO_LINE_CAP_ROUND : CAIRO_LINE_CAP_BUTT);
            cairo_set_line_join(cr, d.join == RoundJoin ? CAIRO_LINE_JOIN_ROUND : CAIRO_LINE_JOIN_MITER);
            cairo_stroke(cr);
        }
        cairo_surface_flush(surface);
    }
};

// The largest channel difference between our pixels and cairo's after one
// draw of the scene on white surfaces.
int largestChannelDifference(const Scene &scene)
{
    std::vector<std::uint32_t> ours = whiteSurface();
    drawOurs(ours, scene);
    CairoSurface reference;
    reference.draw(scene);
    const unsigned char *data = cairo_image_surface_get_data(reference.surface);
    const int stride = cairo_image_surface_get_stride(reference.surface);
    int largest = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint32_t theirs = 0;
            std::memcpy(&theirs, data + y * stride + 4 * x, 4);
            const std::uint32_t mine = ours[std::size_t(y) * width + x];
            for (int shift = 0; shift < 32; shift += 8) {
                const int d = std::abs(int((mine >> shift) & 0xFF) - int((theirs >> shift) & 0xFF));
                largest = d > largest ? d : largest;
            }
        }
    return largest;
}

void BM_Path_ours(benchmark::State &state, Operation op)
{
    const Scene scene = makeScene(op);
    std::vector<std::uint32_t> pixels = whiteSurface();
    for (auto _ : state) {
        drawOurs(pixels, scene);
        benchmark::DoNotOptimize(pixels.data());
    }
    state.counters[OruBench::RatioReporter::maxDiffCounter] = largestChannelDifference(scene);
}

void BM_Path_cairo(benchmark::State &state, Operation op)
{
    const Scene scene = makeScene(op);
    CairoSurface surface;
    for (auto _ : state) {
        surface.draw(scene);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(surface.surface));
    }
}

} // namespace

#define ORU_PATH_BENCH(op)                                                                                             \
    BENCHMARK_CAPTURE(BM_Path_ours, op, Operation::op)->Unit(benchmark::kMicrosecond);                                 \
    BENCHMARK_CAPTURE(BM_Path_cairo, op, Operation::op)->Unit(benchmark::kMicrosecond)

ORU_PATH_BENCH(Fill);
ORU_PATH_BENCH(Stroke);
ORU_PATH_BENCH(Button);
ORU_PATH_BENCH(Icons);
ORU_PATH_BENCH(Hairline);

int main(int argc, char **argv)
{
    return OruBench::runWithRatios(argc, argv, "operation", "cairo");
}
