// The pen of a stroke as the drawing engines receive it, and the join styles
// the stroker works with (round caps and round joins share one style).
#pragma once

#include <cstdint>

namespace Oru::PlatformInterface {

enum LineJoinStyle : std::uint8_t { MiterJoin = 0, RoundJoin = 1, BevelJoin = 2 };
enum LineCapStyle : std::uint8_t { FlatCap = 0, RoundCap = 1, SquareCap = 2 };

struct StrokeProperties {
    float width = 1.f;
    float miterLimit = 4.f;
    LineCapStyle capStyle = FlatCap;
    LineJoinStyle joinStyle = MiterJoin;
};

enum StrokerJoinStyle : std::uint8_t {
    StrokerBevelJoin = 0,
    StrokerMiterJoin = 1,
    StrokerRoundJoin = 2,
    StrokerSquareCap = 3,
    StrokerFlatCap = 4,
};

// Styles above 2 are fatal.
StrokerJoinStyle join_style_to_stoker(LineJoinStyle style);
StrokerJoinStyle cap_style_to_stroker(LineCapStyle style);

} // namespace Oru::PlatformInterface
