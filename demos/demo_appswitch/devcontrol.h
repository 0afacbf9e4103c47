// The app switch demo's back end: the application to start after the next
// reset (Oru::Singleton<DevControl>::instance(), built on first use).
#pragma once

#include "runtime/core/object.h"
#include "runtime/core/property.h"

class DevControl : public Oru::Object
{
public:
    DevControl() : Oru::Object(PlainObject) {}

    Oru::Property<int> nextApp{0};
};
