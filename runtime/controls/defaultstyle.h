// The default style's shared values: the text colours of enabled and
// disabled controls.
#pragma once

#include <cstdint>

#include "runtime/core/property.h"
#include "runtime/platforminterface/rgba32.h"

namespace Lumira::Controls::StyleDefault {

class DefaultStyle
{
public:
    static DefaultStyle &instance();

    std::uintptr_t reserved = 0;
    // Written 5 at construction; nothing reads them.
    Oru::Property<int> padding{5};
    Oru::Property<int> spacing{5};
    Oru::Property<Oru::PlatformInterface::Rgba32> textColor{Oru::PlatformInterface::Rgba32(0xFF3D464Du)};
    Oru::Property<Oru::PlatformInterface::Rgba32> disabledTextColor{Oru::PlatformInterface::Rgba32(0xFFC4C9CBu)};

private:
    DefaultStyle() = default;
};

} // namespace Lumira::Controls::StyleDefault
