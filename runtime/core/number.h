// The built-in number object of the script builtins.
#pragma once

#include "runtime/core/stringvalue.h"

namespace Oru::Builtins {

struct Number {
    double value = 0;

    Private::String toString() const { return Private::String(Private::FormattedNumberString{value, 0, false, false}); }
};

} // namespace Oru::Builtins
