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
constexpr float limit26Dot6 = 16777216.f - 64.f;

FT_Pos to26Dot6(float v)
{
    const float scaled = v * 64.f;
    if (!(scaled == scaled))
        return 0;
    return roundNearest(clampBetween(-limit26Dot6, scaled, limit26Dot6));
}

} // namespace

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

FT_Vector OutlineMapper::transform(float x, float y) const
{
    PointF p(x, y);
    if (m_transform)
        p = m_transform->map(p);
    return FT_Vector{to26Dot6(p.x), to26Dot6(p.y)};
}

FT_Outline *OutlineMapper::mapPathToOutline(bool fill)
{
    freeOutline();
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
    self->m_pointCount += 3;
}

void OutlineMapper::arcToBezier(const PlatformInterface::PathDataArcSegment &arc, bool sweep, bool largeArc,
                                PointF &current)
{
    const std::uint32_t before = m_pointCount;
    PlatformInterface::pathArcToBeziers(&OutlineMapper::addBezierSegment, this, arc.radiusX(), arc.radiusY(),
                                        arc.rotation(), largeArc, sweep, current, arc.target());
    m_arcEndPoints.push_back(arc.target());
    m_arcPointCounts.push_back(m_pointCount - before);
    current = arc.target();
}

void OutlineMapper::writePoint(FT_Vector point, char tag)
{
    // The counting pass sized the arrays; never write past them.
    if (m_pointIndex + 1 >= static_cast<std::int32_t>(m_pointCount))
        return;
    ++m_pointIndex;
    m_outline.points[m_pointIndex] = point;
    m_outline.tags[m_pointIndex] = tag;
}

void OutlineMapper::arcToOutline(std::uint32_t arcIndex, std::uint32_t &controlIndex)
{
    const std::uint32_t end = controlIndex + m_arcPointCounts[arcIndex];
    for (; controlIndex < end; controlIndex += 3) {
        for (std::uint32_t i = 0; i < 3; ++i) {
            const PointF p = m_arcControlPoints[controlIndex + i];
            writePoint(transform(p.x, p.y), i < 2 ? tagCubic : tagOn);
        }
    }
}

FT_Outline *OutlineMapper::buildOutline(const PathData &path, bool evenOdd)
{
    if (path.segmentCount == 0 || (path.segmentCount == 1 && path.segmentAt(0) == PathData::Move))
        return nullptr;
    m_arcControlPoints.clear();
    m_arcEndPoints.clear();
    m_arcPointCounts.clear();

    // First pass: count points and contours; arcs are converted here once.
    m_pointCount = 0;
    std::uint32_t contourCount = 0;
    bool contourOpen = false;
    PointF current;
    PointF contourStart;
    auto openContour = [&] {
        if (!contourOpen) {
            contourOpen = true;
            ++contourCount;
            ++m_pointCount;
            contourStart = current;
        }
    };
    for (PlatformInterface::PathDataIterator it(path); !it.atEnd();) {
        const PathDataSegment s = it.next();
        switch (s.type) {
        case PathData::Move:
            current = s.pointAt(0);
            contourOpen = false;
            openContour();
            break;
        case PathData::Line:
            openContour();
            m_pointCount += 1;
            current = s.pointAt(0);
            break;
        case PathData::Quadratic:
            openContour();
            m_pointCount += 2;
            current = s.pointAt(2);
            break;
        case PathData::Cubic:
            openContour();
            m_pointCount += 3;
            current = s.pointAt(4);
            break;
        case PathData::Close: {
            if (!contourOpen)
                break;
            const FT_Vector a = transform(current.x, current.y);
            const FT_Vector b = transform(contourStart.x, contourStart.y);
            if (a.x != b.x || a.y != b.y)
                m_pointCount += 1;
            current = contourStart;
            break;
        }
        case PathData::Separator:
            break;
        default: {
            openContour();
            const PlatformInterface::PathDataArcSegment arc(s);
            arcToBezier(arc, arc.sweep(), arc.largeArc(), current);
            break;
        }
        }
    }

    if (m_pointCount > FT_OUTLINE_POINTS_MAX || contourCount > FT_OUTLINE_CONTOURS_MAX) {
        PlatformInterface::log("Path too large to rasterize: %lu points, %lu contours\n",
                               static_cast<unsigned long>(m_pointCount), static_cast<unsigned long>(contourCount));
        return nullptr;
    }
    m_outline.points = static_cast<FT_Vector *>(oru_malloc(m_pointCount * sizeof(FT_Vector)));
    m_outline.tags = static_cast<char *>(oru_malloc(m_pointCount));
    m_outline.contours = static_cast<short *>(oru_malloc(contourCount * sizeof(short)));
    if (!m_outline.points || !m_outline.tags || !m_outline.contours) {
        freeOutline();
        return nullptr;
    }
    m_outline.n_points = static_cast<short>(m_pointCount);
    m_outline.n_contours = static_cast<short>(contourCount);
    m_outline.flags = evenOdd ? FT_OUTLINE_EVEN_ODD_FILL : FT_OUTLINE_NONE;

    // Second pass: write the points.
    m_pointIndex = -1;
    std::uint32_t contour = 0;
    std::uint32_t arcIndex = 0;
    std::uint32_t controlIndex = 0;
    contourOpen = false;
    current = PointF();
    FT_Vector startPoint{};
    auto beginContour = [&] {
        if (!contourOpen) {
            contourOpen = true;
            contourStart = current;
            startPoint = transform(current.x, current.y);
            writePoint(startPoint, tagOn);
        }
    };
    auto endContour = [&] {
        if (contourOpen)
            m_outline.contours[contour++] = static_cast<short>(m_pointIndex);
        contourOpen = false;
    };
    for (PlatformInterface::PathDataIterator it(path); !it.atEnd();) {
        const PathDataSegment s = it.next();
        switch (s.type) {
        case PathData::Move:
            endContour();
            current = s.pointAt(0);
            beginContour();
            break;
        case PathData::Line:
            beginContour();
            current = s.pointAt(0);
            writePoint(transform(current.x, current.y), tagOn);
            break;
        case PathData::Quadratic: {
            beginContour();
            const PointF c = s.pointAt(0);
            writePoint(transform(c.x, c.y), tagConic);
            current = s.pointAt(2);
            writePoint(transform(current.x, current.y), tagOn);
            break;
        }
        case PathData::Cubic: {
            beginContour();
            const PointF c1 = s.pointAt(0);
            const PointF c2 = s.pointAt(2);
            writePoint(transform(c1.x, c1.y), tagCubic);
            writePoint(transform(c2.x, c2.y), tagCubic);
            current = s.pointAt(4);
            writePoint(transform(current.x, current.y), tagOn);
            break;
        }
        case PathData::Close: {
            if (!contourOpen)
                break;
            const FT_Vector a = transform(current.x, current.y);
            if (a.x != startPoint.x || a.y != startPoint.y)
                writePoint(startPoint, tagOn);
            current = contourStart;
            break;
        }
        case PathData::Separator:
            break;
        default:
            beginContour();
            arcToOutline(arcIndex, controlIndex);
            current = m_arcEndPoints[arcIndex];
            ++arcIndex;
            break;
        }
    }
    endContour();
    return &m_outline;
}

} // namespace Oru::Private::Graphics
