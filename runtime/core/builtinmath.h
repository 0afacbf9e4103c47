// The script's Math object: one instance (Singleton<Builtins::Math>) whose
// PI property bindings read.
#pragma once

#include "runtime/core/object.h"
#include "runtime/core/property.h"

namespace Oru::Private::Builtins {

class Math : public Object {
public:
    Math() : Object(PlainObject) {}

    Property<double> PI{3.141592653589793};
};

} // namespace Oru::Private::Builtins
