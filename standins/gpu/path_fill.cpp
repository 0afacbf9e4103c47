// Path fills: the path data read into a FreeType outline after the matrix,
// rasterized into coverage spans with the fill rule, blended span by span.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>
#include <vector>

#include "standins/gpu/geometry.h"
#include "standins/gpu/pixels.h"

namespace VexaSim::Detail {

namespace {

using OutlineTag = std::remove_pointer_t<decltype(FT_Outline::tags)>;
using OutlineIndex = std::remove_pointer_t<decltype(FT_Outline::contours)>;

// Collects mapped points, their tags and the index of each contour's last point in the parallel
// arrays FreeType expects. At most one contour is open at a time, and its points lie behind the
// last recorded end index. The matrix is held by reference and must outlive the builder.
class OutlineBuilder
{
public:
    explicit OutlineBuilder(const vexa_matrix_t &matrix) : m_matrix(matrix) {}

    void moveTo(float x, float y)
    {
        // A move ends the previous contour without an explicit close; FreeType joins the last
        // point of a contour to its first when filling.
        endContour();
        m_start[0] = x;
        m_start[1] = y;
        m_open = true;
        add(x, y, FT_CURVE_TAG_ON);
    }
    void ensureOpen()
    {
        // A segment that follows a close, or comes first in the data, begins a new contour at the
        // last start point, which is (0, 0) before the first move.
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
        // The open contour begins just after the previous end index. With an end index of 3 and 5
        // points stored, first is 4 and the single point left is dropped, so a lone move adds no
        // contour.
        const std::size_t first = m_contours.empty() ? 0 : std::size_t(m_contours.back()) + 1;
        if (m_points.size() - first < 2) {
            m_points.resize(first);
            m_tags.resize(first);
            return;
        }
        m_contours.push_back(OutlineIndex(m_points.size() - 1));
    }

    // Stays under 32767, the most a 16-bit signed outline index can hold. A segment adds at most
    // four points (an implied move and a cubic), so a check after each segment is enough.
    bool tooLarge() const { return m_points.size() > 32000; }

    // The returned outline borrows the builder's vectors: it is valid only while the builder lives
    // and no further points are added.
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
        // A point that cannot be mapped is placed at the target's origin instead of being skipped,
        // which keeps the curve tags in valid sequences.
        if (!mapPoint(m_matrix, x, y, mx, my))
            mx = my = 0;
        // FreeType's 26.6 fixed point: 2.5 becomes 160. The clamp bounds the result to 64000000 in
        // magnitude, which fits even a 32-bit FT_Pos.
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

// Reads the path data as equal elements of 2 or 4 bytes, with m_next counting elements rather than
// bytes. Trailing bytes that do not fill an element are ignored. The reads themselves check
// nothing, so atEnd or has must be asked first.
class PathReader
{
public:
    PathReader(const unsigned char *data, std::uint32_t bytes, std::uint8_t format)
        : m_data(data), m_float(format == VEXA_COORD_FP32), m_size(m_float ? 4 : 2), m_count(bytes / m_size)
    {
    }
    bool atEnd() const { return m_next >= m_count; }
    std::size_t byteOffset() const { return m_next * m_size; }
    // The subtraction cannot wrap as long as each read was preceded by a check, since m_next then
    // never passes m_count.
    bool has(std::size_t n) const { return m_count - m_next >= n; }
    int opcode()
    {
        const unsigned char *p = m_data + m_next++ * m_size;
        if (m_float) {
            std::uint32_t v;
            std::memcpy(&v, p, 4);
            // Large values become -1, which matches no opcode and ends in the unknown opcode
            // message, as would any other unlisted value.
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
            // Infinities and NaN become 0, so the builder receives finite coordinates only.
            return std::isfinite(v) ? v : 0.0f;
        }
        std::int16_t v;
        std::memcpy(&v, p, 2);
        return float(v);
    }

private:
    const unsigned char *m_data;
    // Must stay declared before m_size and m_count: members are initialized in declaration order,
    // and each of these is computed from the one before.
    bool m_float;
    std::size_t m_size;
    std::size_t m_count;
    std::size_t m_next = 0;
};

// Feeds the segments to the builder and returns an empty string on success or a description of the
// first problem. Points added before a problem stay in the builder.
std::string buildOutline(const Command &c, OutlineBuilder &builder)
{
    const vexa_path_t &path = c.path;
    // The uploaded copy is read only while path_changed is clear; otherwise the caller's current
    // data is used.
    const bool useUpload = path.uploaded && !path.path_changed;
    const auto *data = static_cast<const unsigned char *>(useUpload ? path.uploaded : path.path);
    PathReader reader(data, path.path_length, path.format);
    while (!reader.atEnd()) {
        // Taken before the opcode is read, so that messages point at the start of the segment.
        const std::size_t at = reader.byteOffset();
        const int op = reader.opcode();
        // An unknown opcode gets no operands, so it passes the length check and is reported by the
        // switch below.
        const std::size_t operands = op == VEXA_MOVE || op == VEXA_LINE ? 2
                                     : op == VEXA_QUAD                  ? 4
                                     : op == VEXA_CUBIC                 ? 6
                                                                        : 0;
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
    // Data that runs out at a segment boundary is accepted without a VEXA_END.
    return {};
}

struct SpanTarget {
    Surface target;
    std::uint32_t color;
    vexa_blend_t blend;
    bool antialiased;
};

// Called back by FreeType with the covered runs of one row; user is the SpanTarget set in
// runDrawPath. There is no bounds check here, because the raster clip box already limits the
// spans.
void blendSpans(int y, int count, const FT_Span *spans, void *user)
{
    const auto *t = static_cast<const SpanTarget *>(user);
    for (int i = 0; i < count; ++i) {
        unsigned coverage = spans[i].coverage;
        // Without anti-aliasing coverage is cut at half: 127 draws nothing and 128 draws fully.
        if (!t->antialiased)
            coverage = coverage >= 128 ? 255 : 0;
        for (int x = spans[i].x; x < spans[i].x + spans[i].len; ++x)
            blendPixel(t->target, x, y, t->color, coverage, t->blend);
    }
}

} // namespace

std::string runDrawPath(const Command &c, FT_Library freetype)
{
    Clip clip = clipOf(c);
    const float *box = c.path.bounding_box;
    bool bounded = true;
    // A box with infinite, NaN or huge edges is treated as unknown and does not narrow the clip.
    for (int i = 0; i < 4; ++i)
        bounded = bounded && std::isfinite(box[i]) && std::fabs(box[i]) < 1e30f;
    // The result can be ignored: on failure clipToMapped leaves the clip as it was, so the path is
    // merely drawn with the wider one.
    if (bounded)
        clipToMapped(clip, c.matrix, box[0], box[1], box[2], box[3], 0);
    OutlineBuilder builder(c.matrix);
    std::string problem = buildOutline(c, builder);
    if (!problem.empty())
        return problem;
    // Tested only after the path is read, so malformed data is reported even when nothing would be
    // visible.
    if (clip.empty())
        return {};
    FT_Outline outline = builder.outline(c.fill == VEXA_FILL_EVEN_ODD);
    if (outline.n_points == 0)
        return {};
    SpanTarget target{surfaceOf(c.target, c.premultiplied), premultipliedColor(c.color), c.blend,
                      c.path.quality != VEXA_QUALITY_LOW};
    FT_Raster_Params params{};
    params.source = &outline;
    // Direct mode hands spans to blendSpans instead of filling a bitmap, and the clip flag makes
    // FreeType honour clip_box. That box is what keeps blendPixel inside the target's memory.
    params.flags = FT_RASTER_FLAG_AA | FT_RASTER_FLAG_DIRECT | FT_RASTER_FLAG_CLIP;
    params.gray_spans = blendSpans;
    params.user = &target;
    params.clip_box = FT_BBox{clip.x0, clip.y0, clip.x1, clip.y1};
    if (FT_Outline_Render(freetype, &outline, &params) != 0)
        return "the rasterizer refused the path";
    return {};
}

} // namespace VexaSim::Detail
