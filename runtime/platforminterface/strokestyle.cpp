/*
 * Translates the pen's join and cap styles into the single enumeration the stroker works with, so
 * one style value can describe either a corner or a line end.
 */
#include "runtime/platforminterface/strokestyle.h"

#include "runtime/platforminterface/log.h"

namespace Oru::PlatformInterface {

StrokerJoinStyle join_style_to_stoker(LineJoinStyle style)
{
    switch (style) {
    case MiterJoin:
        return StrokerMiterJoin;
    case RoundJoin:
        return StrokerRoundJoin;
    case BevelJoin:
        return StrokerBevelJoin;
    }
    // No return follows, so error must not come back: running off the end of a non-void function
    // is undefined behaviour.
    error(260, 100067, style);
}

StrokerJoinStyle cap_style_to_stroker(LineCapStyle style)
{
    switch (style) {
    case FlatCap:
        return StrokerFlatCap;
    case RoundCap:
        return StrokerRoundJoin;
    case SquareCap:
        return StrokerSquareCap;
    }
    error(275, 100066, style);
}

} // namespace Oru::PlatformInterface
