// The script's Math object: one instance (Singleton<Builtins::Math>) whose
// PI property bindings read.
#pragma once

#include <climits>
#include <cmath>

#include "runtime/core/object.h"
#include "runtime/core/property.h"

namespace Oru::Private::Builtins {

class Math : public Object
{
public:
    Math() : Object(PlainObject) {}

    // Halves away from zero; beyond the int range the nearest bound; NaN 0.
    static int round(double x)
    {
        if (std::isnan(x))
            return 0;
        const double r = std::round(x);
        if (r >= static_cast<double>(INT_MAX))
            return INT_MAX;
        if (r <= static_cast<double>(INT_MIN))
            return INT_MIN;
        return static_cast<int>(r);
    }

    Property<double> PI{3.141592653589793};
};

} // namespace Oru::Private::Builtins
