// Turns a path and a pen into the outline of its stroke. Every sub-path is
// walked forward offsetting its segments by half the width to the left, the
// far end is capped, the walk comes back along the other side and the start
// is capped (or both sides are closed for a closed sub-path). The result goes
// out through the virtual output operations, whose order is a contract shared
// with every derived output.
#pragma once

#include <cstdint>

#include "runtime/platforminterface/pathdata.h"
#include "runtime/platforminterface/strokestyle.h"
#include "runtime/platforminterface/bezier.h"
#include "runtime/platforminterface/linef.h"

namespace Oru::PlatformInterface {

class PathDataStroker
{
public:
    // One sub-path (segments first..last, none a Move or a Separator) walked in either direction.
    class PathDataIterator
    {
    public:
        enum SegmentKind : std::uint8_t { LineKind, QuadraticKind, CubicKind, ArcKind };

        // start: where the first segment begins; closeTarget: where a Close returns to.
        PathDataIterator(const PathData &path, std::uint32_t first, std::uint32_t last, std::uint32_t firstCoordinate,
                         PointF start, PointF closeTarget, bool reverse);

        bool atEnd() const { return m_atEnd; }
        bool reversed() const { return m_reverse; }
        void advance();
        SegmentKind type() const;
        // Start and end in the walking direction; a Close ends at the sub-path's start.
        void fromTo(PointF &from, PointF &to) const;
        // Controls in the walking direction.
        PointF quadraticControl() const;
        void cubicControls(PointF &control1, PointF &control2) const;
        // Radii, rotation and flags; the sweep flag as stored.
        void arc(float &radiusX, float &radiusY, float &rotation, bool &largeArc, bool &sweep) const;

    private:
        PathData::SegmentType rawType(std::uint32_t index) const;
        PointF endPointOf(std::uint32_t index, std::uint32_t coordinate) const;
        PathDataSegment segment() const;

        const PathData *m_path;
        std::uint32_t m_first;
        std::uint32_t m_last;
        std::uint32_t m_current;
        bool m_reverse;
        bool m_atEnd = false;
        PointF m_start;
        PointF m_closeTarget;
        std::uint32_t m_coordinate;
    };

    // The pen styles are checked here: styles above 2 are fatal.
    PathDataStroker(const PathData *path, float width, float miterLimit, LineCapStyle capStyle, LineJoinStyle joinStyle,
                    float curveThreshold = 0.25f);

    void stroke();

    virtual void beginStroke() = 0;
    virtual void endStroke() = 0;
    virtual void lineTo(float x, float y) = 0;
    virtual void moveTo(float x, float y) = 0;
    virtual void cubicTo(float c1x, float c1y, float c2x, float c2y, float x, float y) = 0;
    virtual void arcTo(float x, float y, float radiusX, float radiusY, float rotation, bool largeArc, bool sweep) = 0;

protected:
    ~PathDataStroker() = default;

    bool processPathData(PathDataIterator &it, bool capAtStart, Private::LineF &firstOffsetLine);
    void processBezier(bool &first, bool capAtStart, const Private::Bezier &curve, Private::LineF &firstOffsetLine);
    void joinPoints(float x, float y, const Private::LineF &next, StrokerJoinStyle style);

    void emitMoveTo(PointF p);
    void emitLineTo(PointF p);
    void emitCubicTo(PointF c1, PointF c2, PointF end);
    static void handleCubicTo(void *userData, PointF control1, PointF control2, PointF endPoint);

private:
    void strokeSubPath(std::uint32_t first, std::uint32_t last, std::uint32_t firstCoordinate, PointF start,
                       PointF closeTarget);
    void processLine(PointF from, PointF to, bool &first, bool capAtStart, Private::LineF &firstOffsetLine);
    void startOffsetPiece(PointF vertex, const Private::LineF &offset, bool &first, bool capAtStart,
                          Private::LineF &firstOffsetLine);
    void roundJoin(float x, float y, const Private::LineF &prev, const Private::LineF &next);
    void emitArcAround(PointF centre, float radius, double startDegrees, double sweepDegrees);

    const PathData *m_path;
    float m_width;
    float m_miterLimit;
    StrokerJoinStyle m_capStyle;
    StrokerJoinStyle m_joinStyle;
    PointF m_lastPoint;
    PointF m_pointBeforeLast;
    float m_curveThreshold;

    // The Bezier pieces of an arc go through handleCubicTo with this context.
    struct ArcPieceContext {
        PointF current;
        bool *first;
        bool capAtStart;
        Private::LineF *firstOffsetLine;
    };
    ArcPieceContext m_arcPieces{};
    // Whether the pass in progress has emitted anything yet.
    bool m_passEmitted = false;
};

} // namespace Oru::PlatformInterface
