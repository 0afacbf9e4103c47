// The built-in global object of the script environment: the user interface
// language that translated texts follow.
#pragma once

#include "runtime/core/property.h"
#include "runtime/core/stringvalue.h"

namespace Oru::Private::Builtins {

struct GlobalKeObject {
    static Oru::Property<String> uiLanguage;
};

} // namespace Oru::Private::Builtins
