/*
 * Records the outline that the base stroker emits through its virtual calls as two parallel
 * streams, segment types and coordinates. stroke() empties both, beginStroke() separates parts,
 * and endStroke() publishes a PathData that points into the vectors without copying. The vectors
 * own the arrays, so the result depends on them staying unchanged.
 */
#include "runtime/platforminterface/defaultpathdatastroker.h"

#include <new>

#include "runtime/platforminterface/log.h"
#include "runtime/platforminterface/orumalloc.h"

namespace Oru::PlatformInterface {

DefaultPathDataStroker::DefaultPathDataStroker(const PathData *path, float width, float miterLimit,
                                               LineCapStyle capStyle, LineJoinStyle joinStyle, float curveThreshold)
    : PathDataStroker(path, width, miterLimit, capStyle, joinStyle, curveThreshold)
{
}

DefaultPathDataStroker::~DefaultPathDataStroker()
{
    oru_free(m_result);
}

void DefaultPathDataStroker::stroke()
{
    // Must precede the base call, because beginStroke() keeps whatever is already stored.
    m_segments.clear();
    m_coordinates.clear();
    PathDataStroker::stroke();
}

void DefaultPathDataStroker::beginStroke()
{
    // A later part of the same stroke: keep what came before.
    if (!m_segments.empty() && m_segments.back() != PathData::Separator)
        m_segments.push_back(PathData::Separator);
}

void DefaultPathDataStroker::endStroke()
{
    // Rebuilt at each end, since growing vectors may have moved their data. A pointer taken from
    // result() earlier is dead after this and must be fetched again.
    oru_free(m_result);
    m_result = nullptr;
    void *block = oru_malloc(sizeof(PathData));
    if (!block)
        error(1061, 100065, static_cast<std::int32_t>(sizeof(PathData)));
    m_result = new (block) PathData;
    m_result->segments = m_segments.empty() ? nullptr : m_segments.data();
    m_result->segmentCount = static_cast<std::uint32_t>(m_segments.size());
    m_result->coordinates = m_coordinates.empty() ? nullptr : m_coordinates.data();
    m_result->coordinateCount = static_cast<std::uint32_t>(m_coordinates.size());
}

// Each type fixes how many coordinates follow, so both streams must grow together: a move, a line
// and a cubic make 3 segments and 10 coordinates. A separator adds none.
void DefaultPathDataStroker::append(PathData::SegmentType type, std::initializer_list<float> coordinates)
{
    m_segments.push_back(type);
    m_coordinates.insert(m_coordinates.end(), coordinates);
}

void DefaultPathDataStroker::lineTo(float x, float y)
{
    append(PathData::Line, {x, y});
}

void DefaultPathDataStroker::moveTo(float x, float y)
{
    append(PathData::Move, {x, y});
}

void DefaultPathDataStroker::cubicTo(float c1x, float c1y, float c2x, float c2y, float x, float y)
{
    append(PathData::Cubic, {c1x, c1y, c2x, c2y, x, y});
}

void DefaultPathDataStroker::arcTo(float x, float y, float radiusX, float radiusY, float rotation, bool largeArc,
                                   bool sweep)
{
    // Stored order differs from the parameters: radii and rotation come before the end point, and
    // both flags are folded into the segment type.
    append(PathData::arcType(largeArc, sweep), {radiusX, radiusY, rotation, x, y});
}

} // namespace Oru::PlatformInterface
