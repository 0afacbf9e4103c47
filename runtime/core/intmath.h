// Integer powers and logarithms of ten used by number formatting.
#pragma once

#include <cmath>
#include <cstdint>

namespace Oru::Private {

namespace IntmathImpl {

// 10^i for i from 0 to 19.
template <typename T>
constexpr T uintPowOf10Impl(unsigned i)
{
    constexpr T table[10] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000};
    return i < 10 ? table[i] : T(10000000000ull) * table[i - 10];
}

// floor(log10(2^bit)) for every bit position of a 64-bit number.
constexpr unsigned char log2ToApproxLog10[64] = {0,  0,  0,  0,  1,  1,  1,  2,  2,  2,  3,  3,  3,  3,  4,  4,
                                                 4,  5,  5,  5,  6,  6,  6,  6,  7,  7,  7,  8,  8,  8,  9,  9,
                                                 9,  9,  10, 10, 10, 11, 11, 11, 12, 12, 12, 12, 13, 13, 13, 14,
                                                 14, 14, 15, 15, 15, 15, 16, 16, 16, 17, 17, 17, 18, 18, 18, 18};

} // namespace IntmathImpl

// Number of decimal digits of x minus 1 (x > 0): estimated from the highest
// set bit, then corrected by one comparison.
template <typename T>
constexpr unsigned uintLog10(T x)
{
    unsigned bit = 0;
    for (T v = x >> 1; v; v >>= 1)
        ++bit;
    unsigned approx = IntmathImpl::log2ToApproxLog10[bit];
    if (approx < 19 &&
        static_cast<unsigned long long>(x) >= IntmathImpl::uintPowOf10Impl<unsigned long long>(approx + 1))
        ++approx;
    return approx;
}

// The power of ten of the leading digit: floor(log10(|x|)), 0 for 0. The
// logarithm can round up just below a power of ten (99999999999999.9), so
// the result is checked against that power.
inline int decimalPointShift(double x)
{
    if (x == 0 || !std::isfinite(x))
        return 0;
    const double magnitude = std::fabs(x);
    int shift = static_cast<int>(std::floor(std::log10(magnitude)));
    if (shift > -300 && shift < 300 && magnitude < std::pow(10.0, shift))
        --shift;
    return shift;
}

} // namespace Oru::Private
