// Builds PathData records for tests from move/line/curve/arc calls.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "runtime/platforminterface/pathdata.h"

namespace Oru::Testing {

// Keeps segment types and coordinates in two separate arrays, the layout PathData points into. A
// segment has no stored offset, so its coordinates are found by adding up the counts of those
// before it.
class PathBuilder
{
public:
    using PathData = PlatformInterface::PathData;

    // Nothing is checked here, neither the type nor the number of coordinates. Tests rely on that
    // to build truncated and unknown segments.
    PathBuilder &add(PathData::SegmentType type, std::initializer_list<float> coordinates = {})
    {
        m_segments.push_back(type);
        m_coordinates.insert(m_coordinates.end(), coordinates);
        return *this;
    }
    PathBuilder &moveTo(float x, float y) { return add(PathData::Move, {x, y}); }
    PathBuilder &lineTo(float x, float y) { return add(PathData::Line, {x, y}); }
    PathBuilder &quadTo(float cx, float cy, float x, float y) { return add(PathData::Quadratic, {cx, cy, x, y}); }
    PathBuilder &cubicTo(float c1x, float c1y, float c2x, float c2y, float x, float y)
    {
        return add(PathData::Cubic, {c1x, c1y, c2x, c2y, x, y});
    }
    PathBuilder &arcTo(float rx, float ry, float rotation, bool largeArc, bool sweep, float x, float y)
    {
        // The two flags go into the segment type, which leaves five coordinates: radii, rotation
        // and end point.
        return add(PathData::arcType(largeArc, sweep), {rx, ry, rotation, x, y});
    }
    PathBuilder &close() { return add(PathData::Close); }
    PathBuilder &separator() { return add(PathData::Separator); }
    // A closed polygon through the points.
    PathBuilder &polygon(std::initializer_list<std::pair<float, float>> points)
    {
        // The first point becomes a Move and the rest become Lines. An empty list adds only the
        // Close.
        bool first = true;
        for (const auto &[x, y] : points) {
            if (first)
                moveTo(x, y);
            else
                lineTo(x, y);
            first = false;
        }
        return close();
    }

    // Valid while the builder lives and is not changed.
    const PathData &data()
    {
        // Set again on each call, because adding segments may have moved the vectors' storage.
        m_data.segments = m_segments.data();
        m_data.segmentCount = static_cast<std::uint32_t>(m_segments.size());
        m_data.coordinates = m_coordinates.data();
        m_data.coordinateCount = static_cast<std::uint32_t>(m_coordinates.size());
        return m_data;
    }

private:
    std::vector<std::uint8_t> m_segments;
    std::vector<float> m_coordinates;
    PathData m_data;
};

} // namespace Oru::Testing
