// The built-in global object of the script environment: the user interface
// language that translated texts follow.
#pragma once

#include <cstdint>

#include "runtime/core/property.h"
#include "runtime/core/stringvalue.h"

namespace Oru::Private::Builtins {

struct GlobalKeObject {
    // Slider orientation: 1 horizontal, 0 vertical.
    enum Orientation : std::uint8_t { Vertical = 0, Horizontal = 1 };

    static Oru::Property<String> uiLanguage;
};

} // namespace Oru::Private::Builtins
