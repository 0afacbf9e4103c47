// Running recorded commands: rectangle clears, path fills through
// FreeType's anti-aliasing rasterizer, and blits through a matrix.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>
#include <vector>

#include "standins/gpu/command.h"
#include "standins/gpu/pixels.h"

namespace VexaSim::Detail {

namespace {

struct Clip {
    int x0, y0, x1, y1;
    bool empty() const { return x0 >= x1 || y0 >= y1; }
    void intersect(int ax0, int ay0, int ax1, int ay1)
    {
        x0 = std::max(x0, ax0);
        y0 = std::max(y0, ay0);
        x1 = std::min(x1, ax1);
        y1 = std::min(y1, ay1);
    }
};

Clip clipOf(const Command &c)
{
    Clip clip{0, 0, c.target.width, c.target.height};
    if (c.scissorEnabled)
        clip.intersect(c.scissor.x, c.scissor.y, c.scissor.x + c.scissor.width, c.scissor.y + c.scissor.height);
    return clip;
}

bool isAffine(const vexa_matrix_t &m)
{
    return m.m[2][0] == 0 && m.m[2][1] == 0 && m.m[2][2] == 1;
}

// Maps (x, y); false when the point falls behind the projection.
bool mapPoint(const vexa_matrix_t &m, double x, double y, double &outX, double &outY)
{
    const double w = m.m[2][0] * x + m.m[2][1] * y + m.m[2][2];
    if (!(w > 1e-9))
        return false;
    outX = (m.m[0][0] * x + m.m[0][1] * y + m.m[0][2]) / w;
    outY = (m.m[1][0] * x + m.m[1][1] * y + m.m[1][2]) / w;
    return std::isfinite(outX) && std::isfinite(outY);
}

// Narrows the clip to the bounding box of the mapped rectangle; false when
// the mapping cannot bound it (points behind the projection).
bool clipToMapped(Clip &clip, const vexa_matrix_t &m, double x0, double y0, double x1, double y1, int margin)
{
    double minX = 1e300, minY = 1e300, maxX = -1e300, maxY = -1e300;
    const double xs[2] = {x0, x1}, ys[2] = {y0, y1};
    for (double x : xs)
        for (double y : ys) {
            double mx, my;
            if (!mapPoint(m, x, y, mx, my))
                return false;
            minX = std::min(minX, mx);
            minY = std::min(minY, my);
            maxX = std::max(maxX, mx);
            maxY = std::max(maxY, my);
        }
    const auto limit = [](double v) { return int(std::clamp(v, -1e9, 1e9)); };
    clip.intersect(limit(std::floor(minX)) - margin, limit(std::floor(minY)) - margin,
                   limit(std::ceil(maxX)) + margin, limit(std::ceil(maxY)) + margin);
    return true;
}

std::string runClear(const Command &c)
{
    const Surface target = surfaceOf(c.target, c.premultiplied);
    Clip clip{0, 0, c.target.width, c.target.height};
    clip.intersect(c.rect.x, c.rect.y, c.rect.x + c.rect.width, c.rect.y + c.rect.height);
    const std::uint32_t color = premultipliedColor(c.color);
    for (int y = clip.y0; y < clip.y1; ++y)
        for (int x = clip.x0; x < clip.x1; ++x)
            storePixel(target, x, y, color);
    return {};
}

// ---- paths ----

using OutlineTag = std::remove_pointer_t<decltype(FT_Outline::tags)>;
using OutlineIndex = std::remove_pointer_t<decltype(FT_Outline::contours)>;

class OutlineBuilder {
public:
    explicit OutlineBuilder(const vexa_matrix_t &matrix) : m_matrix(matrix) {}

    void moveTo(float x, float y)
    {
        endContour();
        m_start[0] = x;
        m_start[1] = y;
        m_open = true;
        add(x, y, FT_CURVE_TAG_ON);
    }
    void ensureOpen()
    {
        if (!m_open)
            moveTo(m_start[0], m_start[1]);
    }
    void lineTo(float x, float y)
    {
        ensureOpen();
        add(x, y, FT_CURVE_TAG_ON);
    }
    void quadTo(float cx, float cy, float x, float y)
    {
        ensureOpen();
        add(cx, cy, FT_CURVE_TAG_CONIC);
        add(x, y, FT_CURVE_TAG_ON);
    }
    void cubicTo(float c1x, float c1y, float c2x, float c2y, float x, float y)
    {
        ensureOpen();
        add(c1x, c1y, FT_CURVE_TAG_CUBIC);
        add(c2x, c2y, FT_CURVE_TAG_CUBIC);
        add(x, y, FT_CURVE_TAG_ON);
    }
    // After a close the current point is the contour's start again.
    void close() { endContour(); }
    void endContour()
    {
        if (!m_open)
            return;
        m_open = false;
        const std::size_t first = m_contours.empty() ? 0 : std::size_t(m_contours.back()) + 1;
        if (m_points.size() - first < 2) {
            m_points.resize(first);
            m_tags.resize(first);
            return;
        }
        m_contours.push_back(OutlineIndex(m_points.size() - 1));
    }

    bool tooLarge() const { return m_points.size() > 32000; }

    FT_Outline outline(bool evenOdd)
    {
        endContour();
        FT_Outline o{};
        o.n_points = decltype(o.n_points)(m_points.size());
        o.n_contours = decltype(o.n_contours)(m_contours.size());
        o.points = m_points.data();
        o.tags = m_tags.data();
        o.contours = m_contours.data();
        o.flags = evenOdd ? FT_OUTLINE_EVEN_ODD_FILL : FT_OUTLINE_NONE;
        return o;
    }

private:
    void add(float x, float y, int tag)
    {
        double mx = 0, my = 0;
        if (!mapPoint(m_matrix, x, y, mx, my))
            mx = my = 0;
        const auto fixed = [](double v) { return FT_Pos(std::llround(std::clamp(v, -1e6, 1e6) * 64)); };
        m_points.push_back(FT_Vector{fixed(mx), fixed(my)});
        m_tags.push_back(OutlineTag(tag));
    }

    const vexa_matrix_t &m_matrix;
    std::vector<FT_Vector> m_points;
    std::vector<OutlineTag> m_tags;
    std::vector<OutlineIndex> m_contours;
    float m_start[2] = {0, 0};
    bool m_open = false;
};

class PathReader {
public:
    PathReader(const unsigned char *data, std::uint32_t bytes, std::uint8_t format)
        : m_data(data), m_float(format == VEXA_COORD_FP32), m_size(m_float ? 4 : 2), m_count(bytes / m_size)
    {
    }
    bool atEnd() const { return m_next >= m_count; }
    std::size_t byteOffset() const { return m_next * m_size; }
    bool has(std::size_t n) const { return m_count - m_next >= n; }
    int opcode()
    {
        const unsigned char *p = m_data + m_next++ * m_size;
        if (m_float) {
            std::uint32_t v;
            std::memcpy(&v, p, 4);
            return v > 255 ? -1 : int(v);
        }
        std::int16_t v;
        std::memcpy(&v, p, 2);
        return v;
    }
    float coordinate()
    {
        const unsigned char *p = m_data + m_next++ * m_size;
        if (m_float) {
            float v;
            std::memcpy(&v, p, 4);
            return std::isfinite(v) ? v : 0.0f;
        }
        std::int16_t v;
        std::memcpy(&v, p, 2);
        return float(v);
    }

private:
    const unsigned char *m_data;
    bool m_float;
    std::size_t m_size;
    std::size_t m_count;
    std::size_t m_next = 0;
};

std::string buildOutline(const Command &c, OutlineBuilder &builder)
{
    const vexa_path_t &path = c.path;
    const bool useUpload = path.uploaded && !path.path_changed;
    const auto *data = static_cast<const unsigned char *>(useUpload ? path.uploaded : path.path);
    PathReader reader(data, path.path_length, path.format);
    while (!reader.atEnd()) {
        const std::size_t at = reader.byteOffset();
        const int op = reader.opcode();
        const std::size_t operands = op == VEXA_MOVE || op == VEXA_LINE ? 2 : op == VEXA_QUAD ? 4 : op == VEXA_CUBIC ? 6 : 0;
        if (!reader.has(operands))
            return "path data ends inside the segment at byte " + std::to_string(at);
        float v[6] = {};
        for (std::size_t i = 0; i < operands; ++i)
            v[i] = reader.coordinate();
        switch (op) {
        case VEXA_END:
            return {};
        case VEXA_CLOSE:
            builder.close();
            break;
        case VEXA_MOVE:
            builder.moveTo(v[0], v[1]);
            break;
        case VEXA_LINE:
            builder.lineTo(v[0], v[1]);
            break;
        case VEXA_QUAD:
            builder.quadTo(v[0], v[1], v[2], v[3]);
            break;
        case VEXA_CUBIC:
            builder.cubicTo(v[0], v[1], v[2], v[3], v[4], v[5]);
            break;
        default:
            return "unknown path opcode " + std::to_string(op) + " at byte " + std::to_string(at);
        }
        if (builder.tooLarge())
            return "path has more than 32000 points";
    }
    return {};
}

struct SpanTarget {
    Surface target;
    std::uint32_t color;
    vexa_blend_t blend;
    bool antialiased;
};

void blendSpans(int y, int count, const FT_Span *spans, void *user)
{
    const auto *t = static_cast<const SpanTarget *>(user);
    for (int i = 0; i < count; ++i) {
        unsigned coverage = spans[i].coverage;
        if (!t->antialiased)
            coverage = coverage >= 128 ? 255 : 0;
        for (int x = spans[i].x; x < spans[i].x + spans[i].len; ++x)
            blendPixel(t->target, x, y, t->color, coverage, t->blend);
    }
}

std::string runDrawPath(const Command &c, FT_Library freetype)
{
    Clip clip = clipOf(c);
    const float *box = c.path.bounding_box;
    bool bounded = true;
    for (int i = 0; i < 4; ++i)
        bounded = bounded && std::isfinite(box[i]) && std::fabs(box[i]) < 1e30f;
    if (bounded)
        clipToMapped(clip, c.matrix, box[0], box[1], box[2], box[3], 0);
    OutlineBuilder builder(c.matrix);
    const std::string problem = buildOutline(c, builder);
    if (!problem.empty())
        return problem;
    if (clip.empty())
        return {};
    FT_Outline outline = builder.outline(c.fill == VEXA_FILL_EVEN_ODD);
    if (outline.n_points == 0)
        return {};
    SpanTarget target{surfaceOf(c.target, c.premultiplied), premultipliedColor(c.color), c.blend,
                      c.path.quality != VEXA_QUALITY_LOW};
    FT_Raster_Params params{};
    params.source = &outline;
    params.flags = FT_RASTER_FLAG_AA | FT_RASTER_FLAG_DIRECT | FT_RASTER_FLAG_CLIP;
    params.gray_spans = blendSpans;
    params.user = &target;
    params.clip_box = FT_BBox{clip.x0, clip.y0, clip.x1, clip.y1};
    if (FT_Outline_Render(freetype, &outline, &params) != 0)
        return "the rasterizer refused the path";
    return {};
}

// ---- blits ----

bool invert(const vexa_matrix_t &m, double inv[3][3])
{
    const double a = m.m[0][0], b = m.m[0][1], c = m.m[0][2];
    const double d = m.m[1][0], e = m.m[1][1], f = m.m[1][2];
    const double g = m.m[2][0], h = m.m[2][1], i = m.m[2][2];
    const double det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
    if (!std::isfinite(det) || std::fabs(det) < 1e-12)
        return false;
    inv[0][0] = (e * i - f * h) / det;
    inv[0][1] = (c * h - b * i) / det;
    inv[0][2] = (b * f - c * e) / det;
    inv[1][0] = (f * g - d * i) / det;
    inv[1][1] = (a * i - c * g) / det;
    inv[1][2] = (c * d - a * f) / det;
    inv[2][0] = (d * h - e * g) / det;
    inv[2][1] = (b * g - a * h) / det;
    inv[2][2] = (a * e - b * d) / det;
    return true;
}

std::int64_t toFixed(double v)
{
    return std::int64_t(std::floor(std::clamp(v, -32767.0, 32767.0) * 65536.0 + 0.5));
}

struct Sampler {
    Surface source;
    int rx, ry, rw, rh;

    std::uint32_t texel(int x, int y) const
    {
        if (x < rx || y < ry || x >= rx + rw || y >= ry + rh)
            return 0; // outside the source rectangle: transparent
        return fetchPixel(source, x, y);
    }
};

std::uint32_t bilinear(std::uint32_t tl, std::uint32_t tr, std::uint32_t bl, std::uint32_t br, std::uint32_t dx,
                       std::uint32_t dy)
{
    std::uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const std::uint32_t top = ((tl >> shift) & 0xFF) * (256 - dx) + ((tr >> shift) & 0xFF) * dx;
        const std::uint32_t bottom = ((bl >> shift) & 0xFF) * (256 - dx) + ((br >> shift) & 0xFF) * dx;
        out |= (((top * (256 - dy) + bottom * dy) >> 16) & 0xFF) << shift;
    }
    return out;
}

std::string runBlit(const Command &c)
{
    const Surface target = surfaceOf(c.target, c.premultiplied);
    Sampler sampler{surfaceOf(c.source, c.premultiplied), int(c.sourceRect[0]), int(c.sourceRect[1]),
                    int(c.sourceRect[2]), int(c.sourceRect[3])};
    if (sampler.rw <= 0 || sampler.rh <= 0)
        return {};
    double inv[3][3];
    if (!invert(c.matrix, inv))
        return {}; // a singular matrix draws nothing
    const bool smooth = c.filter == VEXA_FILTER_BILINEAR;
    Clip clip = clipOf(c);
    clipToMapped(clip, c.matrix, sampler.rx, sampler.ry, sampler.rx + sampler.rw, sampler.ry + sampler.rh,
                 smooth ? 1 : 0);
    if (clip.empty())
        return {};
    const bool multiply = c.source.image_mode == VEXA_IMAGE_MULTIPLY;
    const std::uint32_t color = premultipliedColor(c.color);
    const bool affine = isAffine(c.matrix) && inv[2][0] == 0 && inv[2][1] == 0;
    std::int64_t fixed[2][3];
    for (int r = 0; r < 2; ++r)
        for (int k = 0; k < 3; ++k)
            fixed[r][k] = toFixed(inv[r][k] / (affine ? inv[2][2] : 1.0));
    for (int y = clip.y0; y < clip.y1; ++y) {
        for (int x = clip.x0; x < clip.x1; ++x) {
            // The pixel centre in source coordinates, 16.16.
            std::int64_t u, v;
            if (affine) {
                const std::int64_t px = std::int64_t(x) * 65536 + 32768, py = std::int64_t(y) * 65536 + 32768;
                u = (fixed[0][0] * px + fixed[0][1] * py + fixed[0][2] * 65536 + 0x8000) >> 16;
                v = (fixed[1][0] * px + fixed[1][1] * py + fixed[1][2] * 65536 + 0x8000) >> 16;
            } else {
                const double px = x + 0.5, py = y + 0.5;
                const double w = inv[2][0] * px + inv[2][1] * py + inv[2][2];
                if (!(std::fabs(w) > 1e-12))
                    continue;
                const double fu = (inv[0][0] * px + inv[0][1] * py + inv[0][2]) / w;
                const double fv = (inv[1][0] * px + inv[1][1] * py + inv[1][2]) / w;
                if (!(std::fabs(fu) < 32767 && std::fabs(fv) < 32767))
                    continue;
                u = toFixed(fu);
                v = toFixed(fv);
            }
            std::uint32_t pixel;
            if (!smooth) {
                // A centre on a texel boundary belongs to the texel before it.
                const int ix = int((u - 1) >> 16), iy = int((v - 1) >> 16);
                if (ix < sampler.rx || iy < sampler.ry || ix >= sampler.rx + sampler.rw ||
                    iy >= sampler.ry + sampler.rh)
                    continue;
                pixel = sampler.texel(ix, iy);
            } else {
                const std::int64_t su = u - 0x8000, sv = v - 0x8000;
                const int x0 = int(su >> 16), y0 = int(sv >> 16);
                if (x0 < sampler.rx - 1 || y0 < sampler.ry - 1 || x0 >= sampler.rx + sampler.rw ||
                    y0 >= sampler.ry + sampler.rh)
                    continue;
                const std::uint32_t dx = std::uint32_t(su >> 8) & 0xFF, dy = std::uint32_t(sv >> 8) & 0xFF;
                pixel = bilinear(sampler.texel(x0, y0), sampler.texel(x0 + 1, y0), sampler.texel(x0, y0 + 1),
                                 sampler.texel(x0 + 1, y0 + 1), dx, dy);
            }
            if (multiply)
                pixel = multiplyPixels(pixel, color);
            blendPixel(target, x, y, pixel, 255, c.blend);
        }
    }
    return {};
}

} // namespace

std::string runCommand(const Command &command, FT_LibraryRec_ *freetype)
{
    switch (command.kind) {
    case Command::Clear:
        return runClear(command);
    case Command::DrawPath:
        return runDrawPath(command, freetype);
    case Command::Blit:
        return runBlit(command);
    }
    return {};
}

} // namespace VexaSim::Detail
