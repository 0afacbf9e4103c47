/*
 * Supplies the straight line and an exponential curve whose two halves meet at 0.5.
 */
#include "runtime/core/easing.h"

#include <cmath>

#include "runtime/platforminterface/numeric.h"

namespace Oru::Private {

float easeNone(float t)
{
    return t;
}

float easeOutInExpo(float t)
{
    if (t < 0.5f) {
        const float u = 2.f * t;
        if (testEqual(u, 1.f))
            return 0.5f;
        return 0.5f * (1.f - std::pow(2.f, -10.f * u)) * 1.001f;
    }
    const float a = 2.f * t - 1.f;
    // The ends are returned exactly; at t = 1 the formula would give 0.9995.
    if (testEqual(a, 0.f) || testEqual(a, 1.f))
        return 0.5f + 0.5f * a;
    return 0.5f + 0.5f * (std::pow(2.f, 10.f * (a - 1.f)) - 0.001f);
}

} // namespace Oru::Private
