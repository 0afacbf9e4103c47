// Elliptical-arc geometry shared by every path consumer: the end-point to
// centre conversion (with the out-of-range radius correction) and the
// approximation of an arc by cubic Bezier pieces of at most a quarter turn.
#pragma once

#include "runtime/platforminterface/point.h"
#include "runtime/platforminterface/linef.h"

namespace Oru::PlatformInterface {

// False when the arc degenerates: a zero or non-finite radius, coinciding
// end points, or geometry that does not give a finite sweep. Radii too small
// to reach from one end to the other are scaled up (and written back). The
// centre is given in the arc's unit-circle frame; angles are in radians. The
// optional outputs are written only when given; the tangents are unit lines
// at from and to pointing along the direction of travel.
bool pathArcParameters(PointF from, PointF to, float &radiusX, float &radiusY, float rotationDegrees, bool largeArc,
                       bool sweep, PointF &centre, float *startAngle = nullptr, float *endAngle = nullptr,
                       float *sweepAngle = nullptr, Private::LineF *startTangent = nullptr,
                       Private::LineF *endTangent = nullptr);

using PathArcBezierCallback = void (*)(void *userData, PointF control1, PointF control2, PointF endPoint);

// One callback per cubic piece. An arc with a zero radius is the straight
// line to its end point (one piece); coinciding end points give nothing.
void pathArcToBeziers(PathArcBezierCallback callback, void *userData, float radiusX, float radiusY,
                      float rotationDegrees, bool largeArc, bool sweep, PointF from, PointF to);

} // namespace Oru::PlatformInterface
