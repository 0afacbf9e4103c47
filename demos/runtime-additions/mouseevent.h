// What MouseArea handlers receive: built on the stack for each emission;
// handlers may clear `accepted`.
#pragma once

#include "runtime/core/object.h"
#include "runtime/core/property.h"

namespace Oru::Private::Builtins {

class MouseEvent : public Oru::Object
{
public:
    MouseEvent(bool isAccepted, bool held, double px, double py)
        : Oru::Object(PlainObject), accepted(isAccepted), wasHeld(held), x(px), y(py)
    {
    }
    MouseEvent(const MouseEvent &) = delete;
    MouseEvent &operator=(const MouseEvent &) = delete;

    Oru::Property<bool> accepted;
    Oru::Property<bool> wasHeld;
    Oru::Property<double> x;
    Oru::Property<double> y;
};

} // namespace Oru::Private::Builtins
