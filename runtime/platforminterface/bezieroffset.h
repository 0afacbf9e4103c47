// One offset step of a cubic curve: the curve moved by a distance along its
// left normals, with a verdict on how well the result follows the original.
#pragma once

#include "runtime/platforminterface/bezier.h"

namespace Oru::PlatformInterface::Private {

enum ShiftResult : int {
    ShiftOk = 0,      // out holds an acceptable offset curve
    ShiftDiscard = 1, // the curve is a single point
    ShiftSplit = 2,   // out is too far from the true offset: split and retry
    ShiftCircle = 3,  // a tight, short turn: draw it as circular pieces
};

ShiftResult shift(const Bezier &curve, Bezier &out, float offset, float threshold);

// Unit normal (dy, -dx) / |d|, left of the direction on the y-down screen; zero for a zero vector.
PointF unitNormal(PointF direction);

} // namespace Oru::PlatformInterface::Private
