#include "runtime/raster/outline_mapper.h"

#include <cmath>
#include <initializer_list>
#include <new>

#include "runtime/platforminterface/numeric.h"
#include "runtime/platforminterface/defaultpathdatastroker.h"
#include "runtime/platforminterface/log.h"
#include "runtime/platforminterface/orumalloc.h"
#include "runtime/platforminterface/patharc.h"

namespace Oru::Private::Graphics {

using PlatformInterface::PathData;
using PlatformInterface::PathDataSegment;
using PlatformInterface::PointF;

namespace {

constexpr char tagOn = FT_CURVE_TAG_ON;
constexpr char tagConic = FT_CURVE_TAG_CONIC;
constexpr char tagCubic = FT_CURVE_TAG_CUBIC;
// Outline coordinates beyond this (in 26.6) make the rasterizer refuse the whole outline.
constexpr float limit26Dot6 = float(farthestOutlinePixel * 64);
// Pixels between the clip and the box far outlines are clipped to: the
// rasterizer's cells on the box's sides stay outside the clip.
constexpr long clipBoxMargin = 8;

// Path coordinates the stroker's float arithmetic takes: differences of two
// and their products stay finite. Paths beyond are clipped before stroking.
constexpr float strokerRange = 1e18f;

bool beyondStrokerRange(const PathData &path)
{
    for (std::uint32_t i = 0; i < path.coordinateCount; ++i) {
        const float v = path.coordinates[i];
        if (!(v >= -strokerRange && v <= strokerRange))
            return true;
    }
    return false;
}

// A path cut to a box before it is stroked: its parts outside run along the
// box's sides, open sub-paths stay open, closed ones closed (a Close becomes
// the line back to the start), separators stay.
class StrokeInputClipper
{
public:
    explicit StrokeInputClipper(const OutlineClipBox &box) : m_clipper(box, &StrokeInputClipper::point, this) {}
    StrokeInputClipper(const StrokeInputClipper &) = delete;
    StrokeInputClipper &operator=(const StrokeInputClipper &) = delete;

    // Valid while the clipper lives.
    const PathData &clip(const PathData &path);

private:
    static void point(void *user, double x, double y, char tag);
    static void arcPiece(void *user, PointF control1, PointF control2, PointF endPoint);
    void append(PathData::SegmentType type, std::initializer_list<float> coordinates);

    OutlineClipper m_clipper;
    std::vector<std::uint8_t, PlatformInterface::Allocator<std::uint8_t>> m_segments;
    std::vector<float, PlatformInterface::Allocator<float>> m_coordinates;
    float m_controls[4] = {};
    int m_controlCount = 0;
    bool m_startsContour = false;
    int m_arcPieces = 0;
    PathData m_data{};
};

const PathData &StrokeInputClipper::clip(const PathData &path)
{
    PointF current;
    PointF subPathStart;
    bool open = false;
    // As the stroker does, a run without a Move starts where the last ended.
    auto begin = [&] {
        if (!open) {
            open = true;
            m_startsContour = true;
            m_clipper.moveTo(current);
        }
    };
    for (PlatformInterface::PathDataIterator it(path); !it.atEnd();) {
        const PathDataSegment s = it.next();
        switch (s.type) {
        case PathData::Move:
            current = subPathStart = s.pointAt(0);
            open = false;
            break;
        case PathData::Separator:
            append(PathData::Separator, {});
            open = false;
            break;
        case PathData::Line:
            begin();
            current = s.pointAt(0);
            m_clipper.lineTo(current);
            break;
        case PathData::Quadratic:
            begin();
            current = s.pointAt(2);
            m_clipper.conicTo(s.pointAt(0), current);
            break;
        case PathData::Cubic:
            begin();
            current = s.pointAt(4);
            m_clipper.cubicTo(s.pointAt(0), s.pointAt(2), current);
            break;
        case PathData::Close:
            begin();
            current = subPathStart;
            m_clipper.lineTo(current);
            break;
        default: {
            begin();
            const PlatformInterface::PathDataArcSegment arc(s);
            m_arcPieces = 0;
            PlatformInterface::pathArcToBeziers(&StrokeInputClipper::arcPiece, this, arc.radiusX(), arc.radiusY(),
                                                arc.rotation(), arc.largeArc(), arc.sweep(), current, arc.target());
            // A degenerate arc is stroked as the line to its end.
            if (m_arcPieces == 0)
                m_clipper.lineTo(arc.target());
            current = arc.target();
            break;
        }
        }
    }
    m_data.segments = m_segments.empty() ? nullptr : m_segments.data();
    m_data.segmentCount = static_cast<std::uint32_t>(m_segments.size());
    m_data.coordinates = m_coordinates.empty() ? nullptr : m_coordinates.data();
    m_data.coordinateCount = static_cast<std::uint32_t>(m_coordinates.size());
    return m_data;
}

void StrokeInputClipper::arcPiece(void *user, PointF control1, PointF control2, PointF endPoint)
{
    auto *self = static_cast<StrokeInputClipper *>(user);
    ++self->m_arcPieces;
    self->m_clipper.cubicTo(control1, control2, endPoint);
}

void StrokeInputClipper::point(void *user, double x, double y, char tag)
{
    auto *self = static_cast<StrokeInputClipper *>(user);
    const float px = static_cast<float>(x);
    const float py = static_cast<float>(y);
    if (tag != tagOn) {
        if (self->m_controlCount < 2) {
            self->m_controls[2 * self->m_controlCount] = px;
            self->m_controls[2 * self->m_controlCount + 1] = py;
            ++self->m_controlCount;
        }
        return;
    }
    const float *c = self->m_controls;
    if (self->m_startsContour)
        self->append(PathData::Move, {px, py});
    else if (self->m_controlCount == 1)
        self->append(PathData::Quadratic, {c[0], c[1], px, py});
    else if (self->m_controlCount == 2)
        self->append(PathData::Cubic, {c[0], c[1], c[2], c[3], px, py});
    else
        self->append(PathData::Line, {px, py});
    self->m_startsContour = false;
    self->m_controlCount = 0;
}

void StrokeInputClipper::append(PathData::SegmentType type, std::initializer_list<float> coordinates)
{
    m_segments.push_back(type);
    m_coordinates.insert(m_coordinates.end(), coordinates);
}

FT_Pos to26Dot6(float v)
{
    const float scaled = v * 64.f;
    if (!(scaled == scaled))
        return 0;
    return roundNearest(clampBetween(-limit26Dot6, scaled, limit26Dot6));
}

} // namespace

// Counts the outline's points and contours, or writes them into the outline
// once its arrays are allocated. The geometry arrives in pixels through the
// transform, and goes on rounded to 26.6 as it is, or through the clipper.
class OutlineGeometry
{
public:
    // Counting when the outline's arrays are null, else writing within its
    // point and contour counts.
    explicit OutlineGeometry(FT_Outline &outline) : m_outline(outline) {}
    OutlineGeometry(const OutlineGeometry &) = delete;
    OutlineGeometry &operator=(const OutlineGeometry &) = delete;

    // The geometry goes through clipper, which hands its points to clippedPoint.
    void clipThrough(OutlineClipper *clipper) { m_clipper = clipper; }

    // Counting alone needs no coordinates (the walk may hand over any).
    bool takesCoordinates() const { return m_outline.points || m_clipper; }
    std::uint32_t points() const { return m_points; }
    std::uint32_t contours() const { return m_contours; }
    // Whether a point written (unclipped) lay beyond the rasterizer's range.
    bool reachesFar() const { return m_far; }

    void moveTo(PointF p)
    {
        finish();
        m_open = true;
        if (m_clipper)
            m_clipper->moveTo(p);
        else
            add(p, tagOn);
    }
    void lineTo(PointF p)
    {
        if (m_clipper)
            m_clipper->lineTo(p);
        else
            add(p, tagOn);
    }
    void conicTo(PointF control, PointF p)
    {
        if (m_clipper) {
            m_clipper->conicTo(control, p);
            return;
        }
        add(control, tagConic);
        add(p, tagOn);
    }
    void cubicTo(PointF control1, PointF control2, PointF p)
    {
        if (m_clipper) {
            m_clipper->cubicTo(control1, control2, p);
            return;
        }
        add(control1, tagCubic);
        add(control2, tagCubic);
        add(p, tagOn);
    }
    // Ends the open contour.
    void finish()
    {
        if (!m_open)
            return;
        m_open = false;
        if (m_clipper)
            m_clipper->closeContour();
        if (m_outline.contours && m_contours < std::uint32_t(m_outline.n_contours))
            m_outline.contours[m_contours] = static_cast<short>(m_points - 1);
        ++m_contours;
    }

    static void clippedPoint(void *user, FT_Vector point, char tag)
    {
        static_cast<OutlineGeometry *>(user)->addPoint(point, tag);
    }

private:
    void add(PointF p, char tag)
    {
        if (!m_outline.points) {
            ++m_points;
            return;
        }
        addPoint(FT_Vector{converted(p.x), converted(p.y)}, tag);
    }
    // to26Dot6, noting a coordinate it pulls in.
    FT_Pos converted(float v)
    {
        const float scaled = v * 64.f;
        m_far = m_far || scaled > limit26Dot6 || scaled < -limit26Dot6;
        return to26Dot6(v);
    }
    void addPoint(FT_Vector point, char tag)
    {
        // The counting pass sized the arrays; never write past them.
        if (m_outline.points && m_points < std::uint32_t(m_outline.n_points)) {
            m_outline.points[m_points] = point;
            m_outline.tags[m_points] = tag;
        }
        ++m_points;
    }

    FT_Outline &m_outline;
    OutlineClipper *m_clipper = nullptr;
    std::uint32_t m_points = 0;
    std::uint32_t m_contours = 0;
    bool m_open = false;
    bool m_far = false;
};

OutlineMapper *OutlineMapper::create(const PathData *path, PlatformInterface::PathFillRule fillRule)
{
    void *block = oru_malloc(sizeof(OutlineMapper));
    if (!block)
        return nullptr;
    return new (block) OutlineMapper(path, fillRule);
}

OutlineMapper::OutlineMapper(const PathData *path, PlatformInterface::PathFillRule fillRule)
    : m_path(path), m_fillRule(fillRule)
{
}

OutlineMapper::~OutlineMapper()
{
    freeOutline();
}

void OutlineMapper::free()
{
    this->~OutlineMapper();
    oru_free(this);
}

void OutlineMapper::setStrokeProperties(const PlatformInterface::StrokeProperties &properties)
{
    m_strokeWidth = properties.width;
    m_miterLimit = properties.miterLimit;
    m_capStyle = properties.capStyle;
    m_joinStyle = properties.joinStyle;
}

void OutlineMapper::freeOutline()
{
    oru_free(m_outline.points);
    oru_free(m_outline.tags);
    oru_free(m_outline.contours);
    m_outline = FT_Outline{};
}

void OutlineMapper::setClip(const PlatformInterface::Rect &clip)
{
    m_clipBox = OutlineClipBox{long(clip.x1) - clipBoxMargin, long(clip.y1) - clipBoxMargin,
                               long(clip.x2) + 1 + clipBoxMargin, long(clip.y2) + 1 + clipBoxMargin};
}

PointF OutlineMapper::mapped(PointF p) const
{
    return m_transform ? m_transform->map(p) : p;
}

FT_Vector OutlineMapper::transform(float x, float y) const
{
    const PointF p = mapped(PointF(x, y));
    return FT_Vector{to26Dot6(p.x), to26Dot6(p.y)};
}

FT_Outline *OutlineMapper::mapPathToOutline(bool fill)
{
    freeOutline();
    m_refused = false;
    if (!m_path)
        return nullptr;
    if (fill)
        return buildOutline(*m_path, m_fillRule != PlatformInterface::PathFillRule_NonZero);
    if (!beyondStrokerRange(*m_path))
        return strokeOutline(*m_path);
    OutlineClipBox box;
    if (!strokeClipBox(box)) {
        PlatformInterface::log("Path not drawn: its stroke lies beyond the stroker's range\n");
        m_refused = true;
        return nullptr;
    }
    StrokeInputClipper clipped(box);
    return strokeOutline(clipped.clip(*m_path));
}

FT_Outline *OutlineMapper::strokeOutline(const PathData &path)
{
    // The stroke's outline lives in the stroker, so it is mapped while the stroker exists.
    PlatformInterface::DefaultPathDataStroker stroker(&path, m_strokeWidth, m_miterLimit, m_capStyle, m_joinStyle,
                                                      0.25f);
    stroker.stroke();
    return stroker.result() ? buildOutline(*stroker.result(), false) : nullptr;
}

bool OutlineMapper::strokeClipBox(OutlineClipBox &box) const
{
    // The clip box's corners taken back through the transform, in double:
    // rows are x, y, w as the transform's (points are row vectors). Not
    // Transform::inverted: in float it takes small scales (a determinant
    // below 1e-5) for degenerate, and their strokes are drawn.
    double m[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    if (m_transform)
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                m[r][c] = m_transform->matrix().m[r][c];
    const double c00 = m[1][1] * m[2][2] - m[1][2] * m[2][1];
    const double c01 = m[1][2] * m[2][0] - m[1][0] * m[2][2];
    const double c02 = m[1][0] * m[2][1] - m[1][1] * m[2][0];
    const double det = m[0][0] * c00 + m[0][1] * c01 + m[0][2] * c02;
    if (det == 0 || !std::isfinite(det))
        return false;
    const double inverse[3][3] = {
        {c00 / det, (m[0][2] * m[2][1] - m[0][1] * m[2][2]) / det, (m[0][1] * m[1][2] - m[0][2] * m[1][1]) / det},
        {c01 / det, (m[0][0] * m[2][2] - m[0][2] * m[2][0]) / det, (m[0][2] * m[1][0] - m[0][0] * m[1][2]) / det},
        {c02 / det, (m[0][1] * m[2][0] - m[0][0] * m[2][1]) / det, (m[0][0] * m[1][1] - m[0][1] * m[1][0]) / det},
    };
    const double xs[2] = {double(m_clipBox.left), double(m_clipBox.right)};
    const double ys[2] = {double(m_clipBox.top), double(m_clipBox.bottom)};
    double minX = 0, maxX = 0, minY = 0, maxY = 0, firstW = 0;
    for (int corner = 0; corner < 4; ++corner) {
        const double x = xs[corner & 1], y = ys[corner >> 1];
        const double w = x * inverse[0][2] + y * inverse[1][2] + inverse[2][2];
        // Corners on both sides of the horizon: the clip's preimage is unbounded.
        if (!(w != 0 && (corner == 0 || (w > 0) == (firstW > 0))))
            return false;
        firstW = w;
        const double px = (x * inverse[0][0] + y * inverse[1][0] + inverse[2][0]) / w;
        const double py = (x * inverse[0][1] + y * inverse[1][1] + inverse[2][1]) / w;
        if (!std::isfinite(px) || !std::isfinite(py))
            return false;
        minX = corner == 0 ? px : std::fmin(minX, px);
        maxX = corner == 0 ? px : std::fmax(maxX, px);
        minY = corner == 0 ? py : std::fmin(minY, py);
        maxY = corner == 0 ? py : std::fmax(maxY, py);
    }
    // How far the stroke of a part reaches from it: a cap or join of half
    // the width (a square cap's corner a little more), a miter of the
    // width times the limit beyond, curves offset within the width.
    const double miter = m_joinStyle == PlatformInterface::MiterJoin && m_miterLimit > 0 ? m_miterLimit : 0;
    double reach = std::fabs(double(m_strokeWidth)) * (1 + miter);
    // A pen of no number strokes nothing.
    if (reach != reach)
        reach = 0;
    minX = std::floor(minX - reach);
    minY = std::floor(minY - reach);
    maxX = std::ceil(maxX + reach);
    maxY = std::ceil(maxY + reach);
    const double range = strokerRange;
    if (!(minX >= -range && minY >= -range && maxX <= range && maxY <= range))
        return false;
    box = OutlineClipBox{long(minX), long(minY), long(maxX), long(maxY)};
    return true;
}

void OutlineMapper::addBezierSegment(void *userData, PointF control1, PointF control2, PointF endPoint)
{
    auto *self = static_cast<OutlineMapper *>(userData);
    self->m_arcControlPoints.push_back(control1);
    self->m_arcControlPoints.push_back(control2);
    self->m_arcControlPoints.push_back(endPoint);
}

void OutlineMapper::arcToBezier(const PlatformInterface::PathDataArcSegment &arc, bool sweep, bool largeArc,
                                PointF &current)
{
    const std::size_t before = m_arcControlPoints.size();
    PlatformInterface::pathArcToBeziers(&OutlineMapper::addBezierSegment, this, arc.radiusX(), arc.radiusY(),
                                        arc.rotation(), largeArc, sweep, current, arc.target());
    m_arcEndPoints.push_back(arc.target());
    m_arcPointCounts.push_back(static_cast<std::uint32_t>(m_arcControlPoints.size() - before));
    current = arc.target();
}

void OutlineMapper::arcToOutline(std::uint32_t arcIndex, std::uint32_t &controlIndex, OutlineGeometry &out)
{
    const std::uint32_t end = controlIndex + m_arcPointCounts[arcIndex];
    const bool mapping = out.takesCoordinates();
    for (; controlIndex + 3 <= end; controlIndex += 3) {
        const PointF *piece = &m_arcControlPoints[controlIndex];
        if (mapping)
            out.cubicTo(mapped(piece[0]), mapped(piece[1]), mapped(piece[2]));
        else
            out.cubicTo(piece[0], piece[1], piece[2]);
    }
    controlIndex = end;
}

void OutlineMapper::walkPath(const PathData &path, bool firstPass, OutlineGeometry &out)
{
    std::uint32_t arcIndex = 0;
    std::uint32_t controlIndex = 0;
    bool contourOpen = false;
    PointF current;
    PointF contourStart;
    const bool mapping = out.takesCoordinates();
    auto device = [this, mapping](PointF p) { return mapping ? mapped(p) : p; };
    auto beginContour = [&] {
        if (!contourOpen) {
            contourOpen = true;
            contourStart = current;
            out.moveTo(device(current));
        }
    };
    for (PlatformInterface::PathDataIterator it(path); !it.atEnd();) {
        const PathDataSegment s = it.next();
        switch (s.type) {
        case PathData::Move:
            current = s.pointAt(0);
            contourOpen = false;
            beginContour();
            break;
        case PathData::Line:
            beginContour();
            current = s.pointAt(0);
            out.lineTo(device(current));
            break;
        case PathData::Quadratic:
            beginContour();
            current = s.pointAt(2);
            out.conicTo(device(s.pointAt(0)), device(current));
            break;
        case PathData::Cubic:
            beginContour();
            current = s.pointAt(4);
            out.cubicTo(device(s.pointAt(0)), device(s.pointAt(2)), device(current));
            break;
        case PathData::Close: {
            if (!contourOpen)
                break;
            // The start again, unless it is where the contour already is.
            const FT_Vector a = transform(current.x, current.y);
            const FT_Vector b = transform(contourStart.x, contourStart.y);
            if (a.x != b.x || a.y != b.y)
                out.lineTo(device(contourStart));
            current = contourStart;
            break;
        }
        case PathData::Separator:
            break;
        default: {
            beginContour();
            if (firstPass) {
                const PlatformInterface::PathDataArcSegment arc(s);
                arcToBezier(arc, arc.sweep(), arc.largeArc(), current);
            } else {
                current = m_arcEndPoints[arcIndex];
            }
            arcToOutline(arcIndex, controlIndex, out);
            ++arcIndex;
            break;
        }
        }
    }
    out.finish();
}

bool OutlineMapper::allocateOutline(std::uint32_t points, std::uint32_t contours, bool evenOdd)
{
    if (points > FT_OUTLINE_POINTS_MAX || contours > FT_OUTLINE_CONTOURS_MAX) {
        PlatformInterface::log("Path too large to rasterize: %lu points, %lu contours\n",
                               static_cast<unsigned long>(points), static_cast<unsigned long>(contours));
        m_refused = true;
        return false;
    }
    m_pointCount = points;
    m_outline.points = static_cast<FT_Vector *>(oru_malloc(points * sizeof(FT_Vector)));
    m_outline.tags = static_cast<char *>(oru_malloc(points));
    m_outline.contours = static_cast<short *>(oru_malloc(contours * sizeof(short)));
    if (!m_outline.points || !m_outline.tags || !m_outline.contours) {
        freeOutline();
        PlatformInterface::log("Path not drawn: no memory for its outline of %lu points\n",
                               static_cast<unsigned long>(points));
        m_refused = true;
        return false;
    }
    m_outline.n_points = static_cast<short>(points);
    m_outline.n_contours = static_cast<short>(contours);
    m_outline.flags = evenOdd ? FT_OUTLINE_EVEN_ODD_FILL : FT_OUTLINE_NONE;
    return true;
}

FT_Outline *OutlineMapper::buildOutline(const PathData &path, bool evenOdd)
{
    if (path.segmentCount == 0 || (path.segmentCount == 1 && path.segmentAt(0) == PathData::Move))
        return nullptr;
    m_arcControlPoints.clear();
    m_arcEndPoints.clear();
    m_arcPointCounts.clear();

    // First pass: count points and contours; arcs are converted here once.
    OutlineGeometry counted(m_outline);
    walkPath(path, true, counted);
    if (!allocateOutline(counted.points(), counted.contours(), evenOdd))
        return nullptr;
    // Second pass: write the points.
    OutlineGeometry written(m_outline);
    walkPath(path, false, written);
    if (!written.reachesFar())
        return &m_outline;

    // A point lies beyond the rasterizer's range: the outline is clipped
    // instead, counted and written again.
    freeOutline();
    OutlineGeometry clippedCount(m_outline);
    OutlineClipper countingClipper(m_clipBox, &OutlineGeometry::clippedPoint, &clippedCount);
    clippedCount.clipThrough(&countingClipper);
    walkPath(path, false, clippedCount);
    if (!allocateOutline(clippedCount.points(), clippedCount.contours(), evenOdd))
        return nullptr;
    OutlineGeometry clipped(m_outline);
    OutlineClipper writingClipper(m_clipBox, &OutlineGeometry::clippedPoint, &clipped);
    clipped.clipThrough(&writingClipper);
    walkPath(path, false, clipped);
    return &m_outline;
}

} // namespace Oru::Private::Graphics
