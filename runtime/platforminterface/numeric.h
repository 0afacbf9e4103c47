// Fuzzy comparison, rounding and clamping helpers shared across the runtime.
#pragma once

#include <cmath>
#include <cstdint>
#include <type_traits>

#include "runtime/platforminterface/rgba32.h"

namespace Oru::Private {

template <typename T>
constexpr T absValue(T v)
{
    return v < T(0) ? -v : v;
}

template <typename T>
constexpr T clampBetween(T min, T value, T max)
{
    const T upper = value < max ? value : max;
    return min < upper ? upper : min;
}

// Relative comparison that never equates values of different sign and only
// equates 0 with exactly 0.
inline bool testEqual(double a, double b)
{
    if (!std::isfinite(a) || !std::isfinite(b) || (a < 0) != (b < 0))
        return false;
    const double aa = absValue(a);
    const double ab = absValue(b);
    return absValue(a - b) <= (aa > ab ? aa : ab) * 1e-10;
}

inline bool testEqual(float a, float b)
{
    if (!std::isfinite(a) || !std::isfinite(b) || (a < 0) != (b < 0))
        return false;
    const float aa = absValue(a);
    const float ab = absValue(b);
    return absValue(a - b) <= (aa > ab ? aa : ab) * 1e-4f;
}

inline bool testEqual(float a, double b)
{
    const double da = a;
    if (!std::isfinite(da) || !std::isfinite(b) || (da < 0) != (b < 0))
        return false;
    const double aa = absValue(da);
    const double ab = absValue(b);
    return absValue(da - b) <= (aa > ab ? aa : ab) * 1e-4;
}

// Comparison against an integer (used against 0): exact.
template <typename I>
requires std::is_integral_v<I>
inline bool testEqual(double a, I b)
{
    return a == static_cast<double>(b);
}

inline bool fuzzyCompare(float a, float b)
{
    const float aa = absValue(a);
    const float ab = absValue(b);
    return absValue(a - b) * 100000.f <= (aa < ab ? aa : ab);
}

inline bool fuzzyCompare(double a, double b)
{
    const double aa = absValue(a);
    const double ab = absValue(b);
    return absValue(a - b) * 1e12 <= (aa < ab ? aa : ab);
}

inline bool fuzzyIsNull(float x)
{
    return absValue(x) <= 0.00001f;
}

// Nearest integer, halves towards positive infinity (2.5 -> 3, -2.5 -> -2).
// The caller keeps x within int range. int(x + 0.5) is the rounding wanted
// here; lround, which clang-tidy suggests, rounds halves away from zero.
// NOLINTBEGIN(bugprone-incorrect-roundings)
inline int roundNearest(double x)
{
    if (x >= 0)
        return static_cast<int>(x + 0.5);
    const int below = static_cast<int>(x - 1);
    return below + static_cast<int>(x - below + 0.5);
}

inline int roundNearest(float x)
{
    if (x >= 0)
        return static_cast<int>(x + 0.5f);
    const int below = static_cast<int>(x - 1);
    return below + static_cast<int>(x - static_cast<float>(below) + 0.5f);
}
// NOLINTEND(bugprone-incorrect-roundings)

// Clamps to the signed 16-bit range first, so huge or NaN inputs saturate
// instead of overflowing; NaN gives 0.
inline std::int16_t saturateToInt16(double v)
{
    if (!(v == v))
        return 0;
    if (v <= -32768.0)
        return -32768;
    if (v >= 32767.0)
        return 32767;
    return static_cast<std::int16_t>(v);
}

inline std::int16_t saturateToInt16(int v)
{
    return static_cast<std::int16_t>(clampBetween(-32768, v, 32767));
}

inline std::int16_t roundToInt16(float v)
{
    if (!(v == v))
        return 0;
    if (v <= -32768.f)
        return -32768;
    if (v >= 32767.f)
        return 32767;
    return saturateToInt16(roundNearest(v));
}

// The colour with its alpha scaled by f; red, green and blue unchanged.
inline PlatformInterface::Rgba32 withAlpha(PlatformInterface::Rgba32 colour, float f)
{
    const int alpha = roundNearest(clampBetween(0.f, static_cast<float>(colour.alpha()) * f, 255.f));
    return PlatformInterface::Rgba32(static_cast<std::uint32_t>(alpha) << 24 | (colour.value & 0x00FFFFFFu));
}

} // namespace Oru::Private
