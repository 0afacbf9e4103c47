#include "runtime/raster/outline_mapper.h"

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
    // The stroke's outline lives in the stroker, so it is mapped while the stroker exists.
    PlatformInterface::DefaultPathDataStroker stroker(m_path, m_strokeWidth, m_miterLimit, m_capStyle, m_joinStyle,
                                                      0.25f);
    stroker.stroke();
    return stroker.result() ? buildOutline(*stroker.result(), false) : nullptr;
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
