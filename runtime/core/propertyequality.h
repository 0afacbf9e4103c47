// When a write counts as a change: exact comparison for most types, the
// runtime's relative tolerance for floating point (NaN and infinities never
// compare equal, so writing them always notifies).
#pragma once

#include "runtime/platforminterface/numeric.h"

namespace Oru::Private {

template <typename T>
bool propertyValuesEqual(const T &a, const T &b)
{
    return a == b;
}

inline bool propertyValuesEqual(const double &a, const double &b)
{
    return testEqual(a, b);
}

inline bool propertyValuesEqual(const float &a, const float &b)
{
    return testEqual(a, b);
}

} // namespace Oru::Private
