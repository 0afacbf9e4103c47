// The vector path format shared by everything that draws or produces paths:
// one byte per segment and a flat array of float coordinates, read through
// small segment views and an iterator. The arrays are not owned.
#pragma once

#include <cstdint>

#include "runtime/platforminterface/point.h"

namespace Oru::PlatformInterface {

struct PathData {
    // Arc types encode the two arc flags: large = 7 or 8, sweep = 6 or 8
    // (sweep turns clockwise on the y-down screen).
    enum SegmentType : std::uint8_t {
        Close = 0,
        Move = 1,
        Line = 2,
        Quadratic = 3,
        Cubic = 4,
        SmallCounterClockwiseArc = 5,
        SmallClockwiseArc = 6,
        LargeCounterClockwiseArc = 7,
        LargeClockwiseArc = 8,
        // Divides parts that are stroked independently; filling ignores it.
        Separator = 9,
    };

    const std::uint8_t *segments = nullptr;
    std::uint32_t segmentCount = 0;
    const float *coordinates = nullptr;
    std::uint32_t coordinateCount = 0;

    SegmentType segmentAt(std::uint32_t index) const;
    static std::uint32_t controlElementCountForSegmentType(SegmentType type);

    static constexpr bool isArc(SegmentType type)
    {
        return type >= SmallCounterClockwiseArc && type <= LargeClockwiseArc;
    }
    static constexpr bool isLargeArc(SegmentType type)
    {
        return type == LargeCounterClockwiseArc || type == LargeClockwiseArc;
    }
    static constexpr bool isSweepArc(SegmentType type)
    {
        return type == SmallClockwiseArc || type == LargeClockwiseArc;
    }
    static constexpr SegmentType arcType(bool largeArc, bool sweep)
    {
        return static_cast<SegmentType>((largeArc ? LargeCounterClockwiseArc : SmallCounterClockwiseArc) +
                                        (sweep ? 1 : 0));
    }
};

// The segment at (segment index, coordinate index), checked against both counts.
struct PathDataSegment {
    PathData::SegmentType type;
    const float *coordinates;

    PathDataSegment(const PathData &path, std::uint32_t segmentIndex, std::uint32_t coordinateIndex);

    PointF pointAt(int coordinate) const { return PointF(coordinates[coordinate], coordinates[coordinate + 1]); }
};

struct PathDataMoveSegment {
    explicit PathDataMoveSegment(const PathDataSegment &s) : segment(s) {}
    PointF target() const { return segment.pointAt(0); }
    PathDataSegment segment;
};

struct PathDataLineSegment {
    explicit PathDataLineSegment(const PathDataSegment &s) : segment(s) {}
    PointF target() const { return segment.pointAt(0); }
    PathDataSegment segment;
};

struct PathDataQuadraticBezierSegment {
    explicit PathDataQuadraticBezierSegment(const PathDataSegment &s) : segment(s) {}
    PointF control() const { return segment.pointAt(0); }
    PointF target() const { return segment.pointAt(2); }
    PathDataSegment segment;
};

struct PathDataCubicBezierSegment {
    explicit PathDataCubicBezierSegment(const PathDataSegment &s) : segment(s) {}
    PointF control1() const { return segment.pointAt(0); }
    PointF control2() const { return segment.pointAt(2); }
    PointF target() const { return segment.pointAt(4); }
    PathDataSegment segment;
};

struct PathDataArcSegment {
    explicit PathDataArcSegment(const PathDataSegment &s) : segment(s) {}
    float radiusX() const { return segment.coordinates[0]; }
    float radiusY() const { return segment.coordinates[1]; }
    float rotation() const { return segment.coordinates[2]; }
    PointF target() const { return segment.pointAt(3); }
    bool largeArc() const { return PathData::isLargeArc(segment.type); }
    bool sweep() const { return PathData::isSweepArc(segment.type); }
    PathDataSegment segment;
};

class PathDataIterator
{
public:
    explicit PathDataIterator(const PathData &path) : m_path(&path) {}

    bool atEnd() const { return m_segmentIndex >= m_path->segmentCount; }
    // The segment at the iterator, then advances past it.
    PathDataSegment next();
    PathDataSegment peek() const;

    std::uint32_t segmentIndex() const { return m_segmentIndex; }
    std::uint32_t coordinateIndex() const { return m_coordinateIndex; }

private:
    const PathData *m_path;
    std::uint32_t m_segmentIndex = 0;
    std::uint32_t m_coordinateIndex = 0;
};

} // namespace Oru::PlatformInterface
