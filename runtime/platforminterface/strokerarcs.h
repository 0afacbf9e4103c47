// The circle the round joins and caps are drawn from: four quarter-circle
// cubics, and the parameter on a quarter at which a given angle is reached.
#pragma once

#include "runtime/platforminterface/bezier.h"

namespace Oru::PlatformInterface::Private {

constexpr float quarterCircleFactor = 0.5522847498f;

// Quarter q (any integer) of the circle, from angle 90 q to 90 (q + 1)
// degrees, counter-clockwise on the y-down screen.
Bezier quarterCircle(PointF centre, float radius, int quarter);

// The parameter of the unit quarter-circle cubic at an angle of 0 to 90 degrees.
float t_for_arc_angle(float angle);

} // namespace Oru::PlatformInterface::Private
