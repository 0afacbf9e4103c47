/*
 * Builds the outline of a stroked path by offsetting its segments by half the width. stroke() cuts
 * the path into runs at Move and Separator; strokeSubPath walks a run forwards for one side and
 * backwards for the other, and processPathData offsets the segments on the way. m_lastPoint and
 * m_pointBeforeLast hold the pen position and the direction it arrived in, and joinPoints reads
 * them to fit the next join or cap, so they have to be updated with whatever is output.
 */
#include "runtime/platforminterface/pathdatastroker.h"

#include <cmath>

#include "runtime/platforminterface/numeric.h"
#include "runtime/platforminterface/bezieroffset.h"
#include "runtime/platforminterface/log.h"
#include "runtime/platforminterface/patharc.h"
#include "runtime/platforminterface/strokerarcs.h"

namespace Oru::PlatformInterface {

using Private::Bezier;
using Private::LineF;

namespace {

// Working limits of processBezier; reaching either abandons the attempt and starts again with a
// coarser threshold.
constexpr int maxOffsetStack = 10;
constexpr int maxOffsetCurves = 15;

float dot(PointF a, PointF b)
{
    return a.x * b.x + a.y * b.y;
}
PointF scaled(PointF p, float f)
{
    return PointF(p.x * f, p.y * f);
}

PointF unitDirection(const LineF &line)
{
    const LineF unit = line.unitVector();
    return PointF(unit.dx(), unit.dy());
}

// Close is not a boundary: a run may go on drawing after it, from the sub-path start.
bool isRunBoundary(PathData::SegmentType type)
{
    return type == PathData::Move || type == PathData::Separator;
}

// Two circular cubics around a tight turn: S -> M -> E at distance o from the curve.
void addCircularPieces(const Bezier &curve, float o, Bezier *results, int &count)
{
    const PointF p0 = curve.pt1(), p1 = curve.pt2(), p2 = curve.pt3(), p3 = curve.pt4();
    const PointF leg0 = p1 - p0;
    const PointF leg1 = p3 - p2;
    if ((::Oru::Private::fuzzyIsNull(leg0.x) && ::Oru::Private::fuzzyIsNull(leg0.y)) ||
        (::Oru::Private::fuzzyIsNull(leg1.x) && ::Oru::Private::fuzzyIsNull(leg1.y)))
        return;
    const PointF n0 = Private::unitNormal(leg0);
    const PointF n1 = Private::unitNormal(leg1);
    const PointF bulge = (p1 + p2) - (p0 + p3);
    const float bulgeLength = std::hypot(bulge.x, bulge.y);
    if (bulgeLength == 0.f)
        return;
    PointF nm(bulge.x / bulgeLength, bulge.y / bulgeLength);
    auto clampedAcos = [](float c) { return std::acos(::Oru::Private::clampBetween(-1.f, c, 1.f)); };
    constexpr float inversePi = 0.3183098733f;
    // Angles between neighbouring normals as fractions of a half turn. The clamp is needed because
    // rounding can take a dot product past 1, where acos gives NaN.
    float a0 = clampedAcos(dot(n0, nm)) * inversePi;
    float a1 = clampedAcos(dot(nm, n1)) * inversePi;
    float s = 1.f;
    // Together more than a half turn means nm faces the wrong way; flipping it turns each fraction
    // into its complement, so 0.75 becomes 0.25, and s reverses the handles.
    if (a0 + a1 > 1.f) {
        nm = PointF(-nm.x, -nm.y);
        a0 = 1.f - a0;
        a1 = 1.f - a1;
        s = -1.f;
    }
    const PointF start = p0 + scaled(n0, o);
    const PointF middle = scaled(p0 + p3, 0.5f) + scaled(nm, o);
    const PointF end = p3 + scaled(n1, o);
    auto piece = [](PointF a, PointF na, PointF b, PointF nb, float f) {
        return Bezier(a, a + scaled(PointF(-na.y, na.x), f), b + scaled(PointF(nb.y, -nb.x), f), b);
    };
    // Handle length per unit of radius and half turn: a quarter turn has fraction 0.5 and gives
    // 0.5523.
    constexpr float twiceQuarterCircle = 1.1045695543f;
    // Adds two results without a bounds check, so the caller has to leave room for both.
    results[count++] = piece(start, n0, middle, nm, s * twiceQuarterCircle * o * a0);
    results[count++] = piece(middle, nm, end, n1, s * twiceQuarterCircle * o * a1);
}

} // namespace

// ---- sub-path iterator ----

PathDataStroker::PathDataIterator::PathDataIterator(const PathData &path, std::uint32_t first, std::uint32_t last,
                                                    std::uint32_t firstCoordinate, PointF start, PointF closeTarget,
                                                    bool reverse)
    : m_path(&path), m_first(first), m_last(last), m_current(first), m_reverse(reverse), m_start(start),
      m_closeTarget(closeTarget), m_coordinate(firstCoordinate)
{
    // firstCoordinate belongs to segment first. A reverse walk has to begin at last, whose
    // coordinates are found by adding up the sizes before it: for Line, Cubic, Line starting at 2,
    // that is 10.
    m_atEnd = first > last;
    if (reverse && !m_atEnd) {
        while (m_current < last) {
            m_coordinate += PathData::controlElementCountForSegmentType(rawType(m_current));
            ++m_current;
        }
    }
}

PathData::SegmentType PathDataStroker::PathDataIterator::rawType(std::uint32_t index) const
{
    return m_path->segmentAt(index);
}

PathDataSegment PathDataStroker::PathDataIterator::segment() const
{
    return PathDataSegment(*m_path, m_current, m_coordinate);
}

void PathDataStroker::PathDataIterator::advance()
{
    if (m_atEnd)
        return;
    if (!m_reverse) {
        // The end is a flag and not an index past the range, because an unsigned index could not
        // step below a first segment of 0.
        if (m_current == m_last) {
            m_atEnd = true;
            return;
        }
        m_coordinate += PathData::controlElementCountForSegmentType(rawType(m_current));
        ++m_current;
    } else {
        if (m_current == m_first) {
            m_atEnd = true;
            return;
        }
        // The index moves first here, since the size to subtract is that of the segment being
        // entered.
        --m_current;
        m_coordinate -= PathData::controlElementCountForSegmentType(rawType(m_current));
    }
}

PathDataStroker::PathDataIterator::SegmentKind PathDataStroker::PathDataIterator::type() const
{
    const PathData::SegmentType t = rawType(m_current);
    switch (t) {
    // Close draws a line back to the close target. Move and Separator do not belong inside a run,
    // so they end in the error below.
    case PathData::Close:
    case PathData::Line:
        return LineKind;
    case PathData::Quadratic:
        return QuadraticKind;
    case PathData::Cubic:
        return CubicKind;
    case PathData::Move:
    case PathData::Separator:
        break;
    default:
        if (PathData::isArc(t))
            return ArcKind;
        break;
    }
    error(320, 100059, t);
}

PointF PathDataStroker::PathDataIterator::endPointOf(std::uint32_t index, std::uint32_t coordinate) const
{
    const PathDataSegment s(*m_path, index, coordinate);
    switch (s.type) {
    case PathData::Close:
        return m_closeTarget;
    case PathData::Line:
        return s.pointAt(0);
    case PathData::Quadratic:
        return s.pointAt(2);
    case PathData::Cubic:
        return s.pointAt(4);
    case PathData::Move:
    case PathData::Separator:
        break;
    default:
        if (PathData::isArc(s.type))
            return s.pointAt(3);
        break;
    }
    error(637, 100059, s.type);
}

void PathDataStroker::PathDataIterator::fromTo(PointF &from, PointF &to) const
{
    // A segment stores no start, so it is taken from the end of its predecessor in path order, or
    // from m_start for the first; a reverse walk then swaps the two.
    if (m_current == m_first) {
        from = m_start;
    } else {
        const PathData::SegmentType before = rawType(m_current - 1);
        from = endPointOf(m_current - 1, m_coordinate - PathData::controlElementCountForSegmentType(before));
    }
    to = endPointOf(m_current, m_coordinate);
    if (m_reverse) {
        const PointF t = from;
        from = to;
        to = t;
    }
}

PointF PathDataStroker::PathDataIterator::quadraticControl() const
{
    if (type() != QuadraticKind)
        error(113, 100061, rawType(m_current));
    return PathDataQuadraticBezierSegment(segment()).control();
}

void PathDataStroker::PathDataIterator::cubicControls(PointF &control1, PointF &control2) const
{
    if (type() != CubicKind)
        error(119, 100061, rawType(m_current));
    const PathDataCubicBezierSegment cubic(segment());
    control1 = m_reverse ? cubic.control2() : cubic.control1();
    control2 = m_reverse ? cubic.control1() : cubic.control2();
}

// Returns sweep as stored; the caller flips it for a reverse walk.
void PathDataStroker::PathDataIterator::arc(float &radiusX, float &radiusY, float &rotation, bool &largeArc,
                                            bool &sweep) const
{
    if (type() != ArcKind)
        error(125, 100061, rawType(m_current));
    const PathDataArcSegment a(segment());
    radiusX = a.radiusX();
    radiusY = a.radiusY();
    rotation = a.rotation();
    largeArc = a.largeArc();
    sweep = a.sweep();
}

// ---- stroker ----

PathDataStroker::PathDataStroker(const PathData *path, float width, float miterLimit, LineCapStyle capStyle,
                                 LineJoinStyle joinStyle, float curveThreshold)
    : m_path(path), m_width(width), m_miterLimit(miterLimit), m_capStyle(cap_style_to_stroker(capStyle)),
      m_joinStyle(join_style_to_stoker(joinStyle)), m_curveThreshold(curveThreshold)
{
}

void PathDataStroker::stroke()
{
    beginStroke();
    const std::uint32_t count = m_path ? m_path->segmentCount : 0;
    std::uint32_t index = 0;
    std::uint32_t coordinate = 0;
    PointF current;
    PointF subPathStart;
    while (index < count) {
        const PathDataSegment segment(*m_path, index, coordinate);
        if (segment.type == PathData::Move) {
            current = subPathStart = PathDataMoveSegment(segment).target();
            coordinate += 2;
            ++index;
            continue;
        }
        if (segment.type == PathData::Separator) {
            endStroke();
            beginStroke();
            ++index;
            continue;
        }
        // Both passes start from these, so they are kept while the inner loop looks for the end of
        // the run. For Move, Line, Line the run is segments 1 to 2 from coordinate 2.
        const std::uint32_t first = index;
        const std::uint32_t firstCoordinate = coordinate;
        PointF end = current;
        while (index < count) {
            const PathDataSegment s(*m_path, index, coordinate);
            if (isRunBoundary(s.type))
                break;
            switch (s.type) {
            case PathData::Close:
                end = subPathStart;
                break;
            case PathData::Line:
                end = s.pointAt(0);
                break;
            case PathData::Quadratic:
                end = s.pointAt(2);
                break;
            case PathData::Cubic:
                end = s.pointAt(4);
                break;
            default:
                end = s.pointAt(3);
                break;
            }
            coordinate += PathData::controlElementCountForSegmentType(s.type);
            ++index;
        }
        strokeSubPath(first, index - 1, firstCoordinate, current, subPathStart);
        current = end;
    }
    endStroke();
}

// An open run makes one contour: forward side, cap at the far end, backward side, cap back to the
// start of the forward side. A closed run makes two, each joined to its own beginning.
void PathDataStroker::strokeSubPath(std::uint32_t first, std::uint32_t last, std::uint32_t firstCoordinate,
                                    PointF start, PointF closeTarget)
{
    PathDataIterator forward(*m_path, first, last, firstCoordinate, start, closeTarget, false);
    LineF forwardFirst;
    m_passEmitted = false;
    const bool closed = processPathData(forward, false, forwardFirst);
    // Nothing but zero-length pieces: there is no outline to draw.
    if (!m_passEmitted)
        return;
    PathDataIterator backward(*m_path, first, last, firstCoordinate, start, closeTarget, true);
    LineF backwardFirst;
    if (!processPathData(backward, !closed, backwardFirst))
        joinPoints(start.x, start.y, forwardFirst, m_capStyle);
}

// Connects the pen to an offset piece: a cap or a move for the first of a pass, a join for later
// ones. The first offset line is kept so that the end of the outline can be joined back to it.
void PathDataStroker::startOffsetPiece(PointF vertex, const LineF &offset, bool &first, bool capAtStart,
                                       LineF &firstOffsetLine)
{
    if (first) {
        firstOffsetLine = offset;
        if (capAtStart)
            joinPoints(vertex.x, vertex.y, offset, m_capStyle);
        else
            emitMoveTo(offset.p1());
        first = false;
    } else {
        joinPoints(vertex.x, vertex.y, offset, m_joinStyle);
    }
}

void PathDataStroker::processLine(PointF from, PointF to, bool &first, bool capAtStart, LineF &firstOffsetLine)
{
    // A zero-length line has no direction to offset; first is left as it was, so the next real
    // piece can still open the pass.
    if (from == to)
        return;
    const LineF offset = Private::offsetTangent(LineF(from, to), m_width / 2);
    startOffsetPiece(from, offset, first, capAtStart, firstOffsetLine);
    emitLineTo(offset.p2());
}

bool PathDataStroker::processPathData(PathDataIterator &it, bool capAtStart, LineF &firstOffsetLine)
{
    bool first = true;
    bool haveStart = false;
    PointF passStart;
    PointF passEnd;
    const float half = m_width / 2;
    for (; !it.atEnd(); it.advance()) {
        PointF from, to;
        it.fromTo(from, to);
        if (!haveStart) {
            passStart = from;
            haveStart = true;
        }
        passEnd = to;
        switch (it.type()) {
        case PathDataIterator::LineKind:
            processLine(from, to, first, capAtStart, firstOffsetLine);
            break;
        case PathDataIterator::QuadraticKind: {
            const PointF c = it.quadraticControl();
            // Raising the degree keeps the curve exact: (0, 0), (3, 3), (6, 0) gets the controls
            // (2, 2) and (4, 2).
            const PointF c2 = c + c;
            const Bezier cubic(from, scaled(from + c2, 1.f / 3), scaled(to + c2, 1.f / 3), to);
            processBezier(first, capAtStart, cubic, firstOffsetLine);
            break;
        }
        case PathDataIterator::CubicKind: {
            PointF c1, c2;
            it.cubicControls(c1, c2);
            processBezier(first, capAtStart, Bezier(from, c1, c2, to), firstOffsetLine);
            break;
        }
        case PathDataIterator::ArcKind: {
            if (from == to)
                break;
            float rx, ry, rotation;
            bool largeArc, sweep;
            it.arc(rx, ry, rotation, largeArc, sweep);
            if (it.reversed())
                sweep = !sweep;
            // A zero radius is a straight line to the end point.
            if (static_cast<double>(rx) * rx == 0.0 || static_cast<double>(ry) * ry == 0.0) {
                processLine(from, to, first, capAtStart, firstOffsetLine);
                break;
            }
            if (!std::isfinite(rotation))
                break;
            // Rotations within 10 degrees of a multiple of 90 keep a real arc with changed radii;
            // the rest go through Beziers. 370 gives 10 and stays an arc, -45 gives 45 and does
            // not.
            const int offAxis = ::Oru::Private::roundNearest(std::fmod(rotation, 360.f)) % 90;
            const int offAxisDegrees = offAxis < 0 ? -offAxis : offAxis;
            if (offAxisDegrees >= 11 && offAxisDegrees <= 79) {
                // The callback receives just points, so the pass state travels here. The pointers
                // refer to locals and are meant for the duration of the next call.
                m_arcPieces = ArcPieceContext{from, &first, capAtStart, &firstOffsetLine};
                pathArcToBeziers(&PathDataStroker::handleCubicTo, this, rx, ry, rotation, largeArc, sweep, from, to);
                break;
            }
            PointF centre;
            LineF startTangent, endTangent;
            // rx and ry may come back enlarged, and the offset radii below have to start from
            // those values.
            if (!pathArcParameters(from, to, rx, ry, rotation, largeArc, sweep, centre, nullptr, nullptr, nullptr,
                                   &startTangent, &endTangent))
                break;
            const LineF offsetStart = Private::offsetTangent(startTangent, half);
            const LineF offsetEnd = Private::offsetTangent(endTangent, half);
            startOffsetPiece(from, offsetStart, first, capAtStart, firstOffsetLine);
            // A sweeping arc is offset outwards, the other kind inwards: radius 10 and width 4
            // give 12 one way and 8 when the reverse pass flips sweep.
            const float d = sweep ? half : -half;
            arcTo(offsetEnd.x1, offsetEnd.y1, rx + d, ry + d, rotation, largeArc, sweep);
            // arcTo bypasses the emit functions, so the pen is set by hand: the point before lies
            // one tangent back from the end, to give later joins the arrival direction.
            m_lastPoint = offsetEnd.p1();
            m_pointBeforeLast = offsetEnd.p1() - (offsetEnd.p2() - offsetEnd.p1());
            break;
        }
        }
    }
    if (!first)
        m_passEmitted = true;
    // Closing is judged by position: a run that ends exactly on its start gets a join there, with
    // or without a Close.
    if (!first && passStart == passEnd) {
        joinPoints(passEnd.x, passEnd.y, firstOffsetLine, m_joinStyle);
        return true;
    }
    return false;
}

void PathDataStroker::handleCubicTo(void *userData, PointF control1, PointF control2, PointF endPoint)
{
    auto *self = static_cast<PathDataStroker *>(userData);
    ArcPieceContext &context = self->m_arcPieces;
    self->processBezier(*context.first, context.capAtStart, Bezier(context.current, control1, control2, endPoint),
                        *context.firstOffsetLine);
    context.current = endPoint;
}

void PathDataStroker::processBezier(bool &first, bool capAtStart, const Bezier &curve, LineF &firstOffsetLine)
{
    const PointF p0 = curve.pt1();
    if (p0 == curve.pt2() && p0 == curve.pt3() && p0 == curve.pt4())
        return;
    const float offset = m_width / 2;

    Bezier results[maxOffsetCurves];
    Bezier stack[maxOffsetStack];
    int resultCount = 0;
    int stackCount = 0;
    float threshold = m_curveThreshold;
    for (;;) {
        resultCount = 0;
        stackCount = 0;
        stack[stackCount++] = curve;
        bool abandoned = false;
        while (stackCount > 0) {
            // Keeps a later push of two halves, and one or two results, inside the arrays.
            if (stackCount == maxOffsetStack || stackCount + resultCount >= maxOffsetCurves) {
                abandoned = true;
                break;
            }
            const Bezier top = stack[--stackCount];
            Bezier shifted;
            const Private::ShiftResult verdict = Private::shift(top, shifted, offset, threshold);
            if (verdict == Private::ShiftDiscard)
                continue;
            if (verdict == Private::ShiftOk) {
                results[resultCount++] = shifted;
                continue;
            }
            if (verdict == Private::ShiftCircle && resultCount <= maxOffsetCurves - 2) {
                addCircularPieces(top, offset, results, resultCount);
                continue;
            }
            Bezier firstHalf, secondHalf;
            top.split(firstHalf, secondHalf);
            // The second half goes in first, so that halves come off the stack, and results are
            // stored, in curve order.
            stack[stackCount++] = secondHalf;
            stack[stackCount++] = firstHalf;
        }
        if (!abandoned)
            break;
        // From 0.25 this allows five retries, up to about 1.90; 2.85 is then used by the fallback
        // below.
        threshold *= 1.5f;
        if (threshold <= 2.f)
            continue;
        // Out of retries: take what the last attempt left, as it comes.
        while (stackCount > 0) {
            const Bezier top = stack[--stackCount];
            Bezier shifted;
            const Private::ShiftResult verdict = Private::shift(top, shifted, offset, threshold);
            if (verdict != Private::ShiftOk && verdict != Private::ShiftSplit)
                continue;
            if (resultCount >= maxOffsetCurves)
                error(290, 100004, resultCount + 1);
            results[resultCount++] = shifted;
        }
        break;
    }
    if (resultCount == 0)
        return;

    // The first point that differs from p0 gives the start tangent; the check at the top ensures
    // that there is one.
    PointF direction = curve.pt2();
    if (direction == p0)
        direction = curve.pt3() == p0 ? curve.pt4() : curve.pt3();
    LineF tangent(p0, direction);
    // Moved to the shifted curve's own start, so that the join ends exactly where the cubics
    // begin.
    tangent.translate(results[0].pt1() - p0);
    startOffsetPiece(p0, tangent, first, capAtStart, firstOffsetLine);
    for (int i = 0; i < resultCount; ++i)
        emitCubicTo(results[i].pt2(), results[i].pt3(), results[i].pt4());
}

void PathDataStroker::joinPoints(float x, float y, const LineF &next, StrokerJoinStyle style)
{
    if (m_lastPoint.x == next.x1 && m_lastPoint.y == next.y1)
        return;
    const LineF prev(m_pointBeforeLast, m_lastPoint);
    const PointF a(prev.dx(), prev.dy());
    // b points backwards along next, so na and nb are the positions of the crossing along prev and
    // next, each from 0 at the start to 1 at the end. Both within range means the pieces really
    // cross, as on the inner side of a turn: (0, 0)-(10, 0) and (8, -2)-(8, 8) give 0.8 and 0.2.
    const PointF b(next.x1 - next.x2, next.y1 - next.y2);
    const float denominator = a.y * b.x - a.x * b.y;
    const bool parallel = denominator == 0.f || !std::isfinite(denominator);
    bool bounded = false;
    PointF intersection;
    if (!parallel) {
        const PointF c = prev.p1() - next.p1();
        const float reciprocal = 1.f / denominator;
        const float na = (b.y * c.x - b.x * c.y) * reciprocal;
        const float nb = (a.x * c.y - a.y * c.x) * reciprocal;
        intersection = prev.p1() + scaled(a, na);
        bounded = na >= 0.f && na <= 1.f && nb >= 0.f && nb <= 1.f;
    }
    const float c = LineF(m_lastPoint, next.p1()).angleTo(prev);
    const bool pastRightAngle = c > 90.f && !::Oru::Private::fuzzyCompare(c, 90.f);
    auto throughVertex = [&] {
        emitLineTo(PointF(x, y));
        emitLineTo(next.p1());
    };

    switch (style) {
    case StrokerBevelJoin:
    case StrokerFlatCap:
        if (bounded || pastRightAngle)
            throughVertex();
        else
            emitLineTo(next.p1());
        break;
    case StrokerMiterJoin: {
        if (bounded || pastRightAngle) {
            throughVertex();
            break;
        }
        // The limit is a distance from the last point to the crossing, 8 for width 4 and miter
        // limit 2. Beyond it both sides are extended by that distance and bridged by a straight
        // edge.
        const float limit = m_width * m_miterLimit;
        const PointF toIntersection = intersection - m_lastPoint;
        if (!parallel && std::hypot(toIntersection.x, toIntersection.y) <= limit) {
            emitLineTo(intersection);
            emitLineTo(next.p1());
        } else {
            emitLineTo(m_lastPoint + scaled(unitDirection(prev), limit));
            emitLineTo(next.p1() - scaled(unitDirection(next), limit));
            emitLineTo(next.p1());
        }
        break;
    }
    case StrokerSquareCap: {
        const float half = m_width / 2;
        const PointF up = unitDirection(prev);
        const PointF un = unitDirection(next);
        // Both sides are extended by half the width past the vertex. At a cap prev and next run in
        // opposite directions; when the dot product is positive, prev faces the other way and the
        // extension is taken backwards.
        const PointF corner = dot(up, un) > 0.f ? m_lastPoint - scaled(up, half) : m_lastPoint + scaled(up, half);
        emitLineTo(corner);
        emitLineTo(next.p1() - scaled(un, half));
        emitLineTo(next.p1());
        break;
    }
    case StrokerRoundJoin:
        // A next piece no longer than half the width gets the round join even on the inner side.
        if ((bounded || c > 90.01f) && next.length() > m_width / 2)
            throughVertex();
        else
            roundJoin(x, y, prev, next);
        break;
    }
}

void PathDataStroker::roundJoin(float x, float y, const LineF &prev, const LineF &next)
{
    // Clockwise through the turn itself; a turn the other way of less than a
    // quarter (the inner side, or a direction change through 0 degrees seen
    // from the wrong side) goes the short way round.
    double turn = std::fmod(static_cast<double>(prev.angle()) - next.angle(), 360.0);
    // fmod keeps the sign, so a negative result is lifted into 0 to 360. From angle 0 to 270 the
    // turn is 90 and the sweep -90; from 0 to 90 it is 270, and the sweep +90.
    if (turn < 0)
        turn += 360.0;
    const double sweep = turn >= 270.0 ? 360.0 - turn : -turn;
    emitArcAround(PointF(x, y), m_width / 2, prev.angle() + 90.0, sweep);
    if (!(m_lastPoint == next.p1()))
        emitLineTo(next.p1());
}

void PathDataStroker::emitArcAround(PointF centre, float radius, double startDegrees, double sweepDegrees)
{
    constexpr double degrees = 3.14159265358979323846 / 180.0;
    // The sine is subtracted because angles grow counterclockwise while y points down.
    const PointF start(centre.x + radius * static_cast<float>(std::cos(startDegrees * degrees)),
                       centre.y - radius * static_cast<float>(std::sin(startDegrees * degrees)));
    if (!(m_lastPoint == start))
        emitLineTo(start);
    if (sweepDegrees == 0.0)
        return;
    const double end = startDegrees + sweepDegrees;
    const bool clockwise = sweepDegrees < 0;
    double at = startDegrees;
    // One quarter of the circle per round; a sweep from roundJoin touches at most four.
    for (int piece = 0; piece < 6; ++piece) {
        if (clockwise ? at <= end + 1e-6 : at >= end - 1e-6)
            break;
        // On an exact multiple of 90 this picks the quarter being entered: from 90, clockwise
        // gives quarter 0 and counterclockwise 1. A sweep of -120 from 90 is thus cut into 90 to 0
        // and 0 to -30.
        const double quarter = clockwise ? std::ceil(at / 90.0) - 1.0 : std::floor(at / 90.0);
        const double quarterStart = quarter * 90.0;
        const double pieceEnd = clockwise ? (quarterStart > end ? quarterStart : end)
                                          : (quarterStart + 90.0 < end ? quarterStart + 90.0 : end);
        const double low = clockwise ? pieceEnd : at;
        const double high = clockwise ? at : pieceEnd;
        if (high - low < 1e-4) {
            at = pieceEnd;
            continue;
        }
        const Bezier whole = Private::quarterCircle(centre, radius, static_cast<int>(quarter));
        Bezier part = Private::bezierOnInterval(whole, Private::t_for_arc_angle(static_cast<float>(low - quarterStart)),
                                                Private::t_for_arc_angle(static_cast<float>(high - quarterStart)));
        // Quarters are cut from the low to the high angle, so a clockwise piece has to be turned
        // to begin at the pen.
        if (clockwise)
            part = part.reversed();
        emitCubicTo(part.pt2(), part.pt3(), part.pt4());
        at = pieceEnd;
    }
}

void PathDataStroker::emitMoveTo(PointF p)
{
    m_pointBeforeLast = m_lastPoint;
    m_lastPoint = p;
    moveTo(p.x, p.y);
}

void PathDataStroker::emitLineTo(PointF p)
{
    m_pointBeforeLast = m_lastPoint;
    m_lastPoint = p;
    lineTo(p.x, p.y);
}

void PathDataStroker::emitCubicTo(PointF c1, PointF c2, PointF end)
{
    // A handle lying on the end point gives no direction, so the arrival direction is taken from
    // the next point back.
    if (!(c2 == end))
        m_pointBeforeLast = c2;
    else if (!(c1 == end))
        m_pointBeforeLast = c1;
    else
        m_pointBeforeLast = m_lastPoint;
    m_lastPoint = end;
    cubicTo(c1.x, c1.y, c2.x, c2.y, end.x, end.y);
}

} // namespace Oru::PlatformInterface
