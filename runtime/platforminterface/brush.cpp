/*
 * Lets only solid brushes yield a colour; the error carries the offending type.
 */
#include "runtime/platforminterface/brush.h"

#include "runtime/platforminterface/log.h"

namespace Oru::PlatformInterface {

Rgba32 Brush::color() const
{
    if (type != SolidColor)
        error(49, 100005, type);
    return solidColor;
}

} // namespace Oru::PlatformInterface
