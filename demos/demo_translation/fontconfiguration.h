// The translation demo's font configuration module: which font families
// the build uses per script and whether it lays out right-to-left text.
// One source per build fills in the values.
#pragma once

#include "runtime/core/property.h"
#include "runtime/core/stringvalue.h"

namespace fontconfiguration {

class FontConfiguration
{
public:
    // Constructed on the first call, destroyed at exit.
    static FontConfiguration &instance();

    FontConfiguration(const FontConfiguration &) = delete;
    FontConfiguration &operator=(const FontConfiguration &) = delete;

    // Only this one is read at run time (the StaticText column's anchoring).
    Oru::Property<bool> supportsRightToLeft;
    Oru::Property<Oru::Private::String> defaultFamily;
    Oru::Property<Oru::Private::String> arabicFamily;
    Oru::Property<Oru::Private::String> japaneseFamily;
    Oru::Property<Oru::Private::String> thaiFamily;

private:
    FontConfiguration();
};

// The module's source directory string.
const Oru::Private::String &currentFileDir();

} // namespace fontconfiguration
