/*
 * Turns a finite double into a rounded integer mantissa plus layout counts, then yields its
 * characters one at a time without a text buffer. formatNumber picks the exponent and fraction
 * digits, scales the value to an integer and sums length from the same counts it stores.
 * formattedNumberCharAt splits that length again from the right: exponent, appended zeros,
 * fraction, integer part. It therefore needs exactly the length returned with the number. NaN and
 * infinities must go to nonFiniteText first, as they cannot be cast to an integer mantissa.
 */
#include "runtime/core/formattednumber.h"

#include <algorithm>
#include <cmath>

#include "runtime/core/intmath.h"

namespace Oru::Private {

namespace {

// value x 10^power without overflowing the power itself: beyond the double
// range the scaling is split in two steps. Negative powers divide by the
// (more exact) positive power.
double scaleByPowerOf10(double value, int power)
{
    if (power > 300) {
        value *= std::pow(10.0, power - 300);
        power = 300;
    } else if (power < -300) {
        value /= std::pow(10.0, -power - 300);
        power = -300;
    }
    return power >= 0 ? value * std::pow(10.0, power) : value / std::pow(10.0, -power);
}

unsigned decimalDigits(std::uint64_t v)
{
    // uintLog10 needs a positive argument; zero still prints one digit.
    return v == 0 ? 1 : uintLog10(v) + 1;
}

std::uint64_t magnitude(std::int64_t v)
{
    // Negating as unsigned also covers the lowest int64, whose positive form does not fit the
    // signed type.
    return v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
}

} // namespace

const char *nonFiniteText(double value)
{
    if (std::isnan(value))
        return "NaN";
    if (std::isinf(value))
        return value > 0 ? "Infinity" : "-Infinity";
    return nullptr;
}

FormattedNumber formatNumber(const FormattedNumberString &request, unsigned &length)
{
    double d = request.value;
    int e10 = decimalPointShift(d);
    int exponent = 0;
    unsigned exponentWidth = 0;
    if (request.exponential || e10 >= 15) {
        exponent = e10;
        d = scaleByPowerOf10(d, -e10);
        // Scaling rounds, so the shift is measured again on the scaled value.
        e10 = decimalPointShift(d);
        exponentWidth = 2 + decimalDigits(magnitude(exponent));
    }

    int fractionDigits = 0;
    if (request.hasPrecision) {
        fractionDigits = request.precision > 0 ? request.precision : 0;
    } else if (e10 <= 13) {
        fractionDigits = 14 - e10;
        // Starts from 15 significant digits and drops trailing zeros: 0.5 goes from 15 fraction
        // digits to 1. The lower bound on fractionDigits ends the loop for zero.
        std::int64_t scaled = static_cast<std::int64_t>(std::round(scaleByPowerOf10(d, 14 - e10)));
        while (fractionDigits > 0 && scaled % 10 == 0) {
            scaled /= 10;
            --fractionDigits;
        }
    }

    // Up to 15 significant digits: above 1 they include the integer digits,
    // below 1 they count from the first non-zero fraction digit (integerDigits
    // is then 0 or negative: the count of leading fraction zeros, negated).
    const int integerDigits = e10 + 1;
    const int storedFraction = std::min(15 - integerDigits, fractionDigits);
    const std::int64_t mantissa = static_cast<std::int64_t>(std::round(scaleByPowerOf10(d, storedFraction)));
    const int mantissaDigits = static_cast<int>(decimalDigits(magnitude(mantissa)));
    // Rounding can add a digit: 9.99 with precision 1 gives mantissa 100, so 3 - 1 = 2 digits
    // precede the point in "10.0". The sign follows the rounded mantissa: -0.4 with precision 0 is
    // "0".
    const int integerChars = std::max({integerDigits, mantissaDigits - storedFraction, 1}) + (mantissa < 0 ? 1 : 0);
    const int zeros = std::min(fractionDigits - storedFraction, 100);

    length = exponentWidth + static_cast<unsigned>(storedFraction) + (fractionDigits > 0 ? 1u : 0u) +
             static_cast<unsigned>(integerChars) + static_cast<unsigned>(zeros);
    const std::uint64_t bits = static_cast<std::uint64_t>(mantissa);
    return FormattedNumber{static_cast<std::uint32_t>(bits),        static_cast<std::uint32_t>(bits >> 32),
                           static_cast<std::uint8_t>(integerChars), static_cast<std::uint8_t>(zeros),
                           static_cast<std::int16_t>(exponent),     static_cast<std::uint8_t>(exponentWidth)};
}

char formattedNumberCharAt(const FormattedNumber &number, unsigned length, unsigned position)
{
    const unsigned mantissaEnd = length - number.exponentWidth;
    if (position >= mantissaEnd) {
        const unsigned q = position - mantissaEnd;
        if (q == 0)
            return 'e';
        if (q == 1)
            return number.exponent < 0 ? '-' : '+';
        const std::uint64_t e = magnitude(number.exponent);
        // For "e+15" the width is 4, so q = 2 has weight 1 and gives '1', q = 3 has weight 0 and
        // gives '5'.
        const unsigned weight = number.exponentWidth - 1 - q;
        return static_cast<char>('0' + (e / IntmathImpl::uintPowOf10Impl<std::uint64_t>(weight)) % 10);
    }
    if (position >= mantissaEnd - number.appendedZeros)
        return '0';

    // Includes the point itself, so it can be 1 with no stored fraction digit, when only appended
    // zeros follow the point.
    const unsigned fractionPart = mantissaEnd - number.appendedZeros - number.integerChars;
    const bool hasPoint = fractionPart > 0;
    const unsigned storedFraction = hasPoint ? fractionPart - 1 : 0;
    if (hasPoint && position == number.integerChars)
        return '.';
    const unsigned sign = number.mantissa() < 0 ? 1 : 0;
    if (sign && position == 0)
        return '-';
    // Skips the point and sign: in "-12.5" position 4 becomes index 2 of 3 digits, weight 0,
    // giving '5' from 125.
    const unsigned index = (hasPoint && position > number.integerChars ? position - 1 : position) - sign;
    const unsigned digitCount = number.integerChars - sign + storedFraction;
    const unsigned weight = digitCount - 1 - index;
    // Leading zeros of tiny values reach weights beyond the power table, where the mantissa has no
    // digits.
    if (weight > 19)
        return '0';
    return static_cast<char>('0' +
                             (magnitude(number.mantissa()) / IntmathImpl::uintPowOf10Impl<std::uint64_t>(weight)) % 10);
}

} // namespace Oru::Private
