// Numbers kept as digits and produced as characters on demand: at most 15
// significant digits, exponent form from 1e15 or on request.
#pragma once

#include <cstdint>

namespace Oru::Private {

struct FormattedNumberString {
    double value = 0;
    int precision = 0;
    bool hasPrecision = false;
    bool exponential = false;
};

// The stored form of a formatted number. The mantissa is kept as two 32-bit
// words so a String stays word-aligned (28 bytes on the board).
struct FormattedNumber {
    std::uint32_t mantissaLow;
    std::uint32_t mantissaHigh;
    // Digits before the decimal point, plus 1 for a minus sign.
    std::uint8_t integerChars;
    // Zeros written after the mantissa's digits.
    std::uint8_t appendedZeros;
    std::int16_t exponent;
    // "e", its sign and digits; 0 without exponent.
    std::uint8_t exponentWidth;

    std::int64_t mantissa() const
    {
        return static_cast<std::int64_t>(static_cast<std::uint64_t>(mantissaHigh) << 32 | mantissaLow);
    }

    friend bool operator==(const FormattedNumber &, const FormattedNumber &) = default;
};

// NaN and the infinities have no digits; they are texts ("NaN", "Infinity", "-Infinity").
const char *nonFiniteText(double value);

// Digits and layout of a finite value; length receives the character count.
FormattedNumber formatNumber(const FormattedNumberString &request, unsigned &length);

// The character at position (below length) of a formatted number.
char formattedNumberCharAt(const FormattedNumber &number, unsigned length, unsigned position);

} // namespace Oru::Private
