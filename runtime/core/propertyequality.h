// When a write counts as a change: exact comparison for most types, a
// relative tolerance for floating point (NaN and infinities never compare
// equal, so writing them always notifies).
#pragma once

#include <cmath>

namespace Oru::Private {

namespace PropertyEquality {

template <typename F>
bool fuzzyEqual(F a, F b, F tolerance)
{
    if (!std::isfinite(a) || !std::isfinite(b) || (a < 0) != (b < 0))
        return false;
    const F absA = a < 0 ? -a : a;
    const F absB = b < 0 ? -b : b;
    const F diff = a < b ? b - a : a - b;
    return diff <= (absA > absB ? absA : absB) * tolerance;
}

} // namespace PropertyEquality

template <typename T>
bool propertyValuesEqual(const T &a, const T &b)
{
    return a == b;
}

inline bool propertyValuesEqual(const double &a, const double &b)
{
    return PropertyEquality::fuzzyEqual(a, b, 1e-10);
}

inline bool propertyValuesEqual(const float &a, const float &b)
{
    return PropertyEquality::fuzzyEqual(a, b, 1e-4f);
}

} // namespace Oru::Private
