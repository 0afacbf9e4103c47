// The built-in number object of the script builtins.
#pragma once

#include "runtime/core/stringvalue.h"

namespace Oru::Private::Builtins {

struct Number {
    double value = 0;

    String toString() const { return String(FormattedNumberString{value, 0, false, false}); }
};

} // namespace Oru::Private::Builtins
