/*
 * Turns a format string and its arguments into characters that go one by one to a caller's sink.
 * formatLog parses each conversion into a Spec, fetches the argument at the size its length
 * modifier names, and hands both to the writer for that kind. Digits are first built in fixed
 * stack arrays, because padding must know their length before the first character leaves. Float
 * digits are computed in 32-bit integers with at most nine fraction digits, so large values change
 * to exponent form.
 */
#include "runtime/platforminterface/logformat.h"

#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace Oru::PlatformInterface {

namespace {

struct Output {
    LogSink sink;
    void *context;

    void put(char c) const { sink(context, c); }
    void repeat(char c, int count) const
    {
        for (int i = 0; i < count; ++i)
            put(c);
    }
    void write(const char *text, int length) const
    {
        for (int i = 0; i < length; ++i)
            put(text[i]);
    }
};

struct Spec {
    bool left = false;
    bool plus = false;
    bool space = false;
    bool hash = false;
    bool zero = false;
    int width = 0;
    bool hasPrecision = false;
    int precision = 0;
};

// The argument's type as the caller passed it; reading va_arg with another type could misread this
// argument and the ones after it.
enum class Length { Default, Char, Short, Long, Size, PtrDiff, LongLong, IntMax };

// Pads `length` characters of body (the sign/prefix already counted in it)
// to the width with spaces on the side the flags ask for.
void writePadded(const Output &out, const Spec &spec, const char *body, int length)
{
    const int padding = spec.width > length ? spec.width - length : 0;
    if (!spec.left)
        out.repeat(' ', padding);
    out.write(body, length);
    if (spec.left)
        out.repeat(' ', padding);
}

// Writes left spaces, sign, base prefix, zeros, digits and right spaces in that order. The
// magnitude arrives unsigned with its sign apart, so the same digit loop serves signed and
// unsigned values.
void writeInteger(const Output &out, Spec spec, std::uint64_t magnitude, bool negative, bool isSigned, unsigned base,
                  bool upper)
{
    // Base 2 is the longest case, with up to 64 digits for a 64-bit value. They are stored lowest
    // first and written backwards.
    char digits[64];
    int digitCount = 0;
    const char *alphabet = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    // An explicit precision of 0 prints no digits for the value 0; any sign and the padding are
    // still written.
    const bool suppressZero = spec.hasPrecision && spec.precision == 0 && magnitude == 0;
    if (!suppressZero) {
        std::uint64_t v = magnitude;
        do {
            digits[digitCount++] = alphabet[v % base];
            v /= base;
        } while (v != 0);
    }
    // Precision is a minimum digit count: %.5d of 42 adds three zeros and gives 00042.
    int precisionZeros = spec.hasPrecision && spec.precision > digitCount ? spec.precision - digitCount : 0;

    char sign = 0;
    if (isSigned) {
        if (negative)
            sign = '-';
        else if (spec.plus)
            sign = '+';
        else if (spec.space)
            sign = ' ';
    }
    const char *prefix = "";
    if (spec.hash) {
        if (base == 16 && magnitude != 0)
            prefix = upper ? "0X" : "0x";
        else if (base == 2 && magnitude != 0)
            prefix = "0b";
        else if (base == 8 && precisionZeros == 0 && (digitCount == 0 || digits[digitCount - 1] != '0'))
            prefix = "0";
    }
    int prefixLength = 0;
    while (prefix[prefixLength])
        ++prefixLength;

    int length = (sign ? 1 : 0) + prefixLength + precisionZeros + digitCount;
    // Precision turns zero padding off; zeros go between sign/prefix and digits.
    if (spec.zero && !spec.left && !spec.hasPrecision && spec.width > length) {
        // %06d of -42 has length 3, so three zeros follow the sign and give -00042. Setting length
        // to the width leaves no spaces to add below.
        precisionZeros += spec.width - length;
        length = spec.width;
    }
    const int padding = spec.width > length ? spec.width - length : 0;
    if (!spec.left)
        out.repeat(' ', padding);
    if (sign)
        out.put(sign);
    out.write(prefix, prefixLength);
    out.repeat('0', precisionZeros);
    for (int i = digitCount - 1; i >= 0; --i)
        out.put(digits[i]);
    if (spec.left)
        out.repeat(' ', padding);
}

// Numbers are assembled here; longer results are cut.
struct NumberBuffer {
    static constexpr int Capacity = 32;
    char data[Capacity];
    int length = 0;

    void put(char c)
    {
        // Characters beyond the capacity are dropped, so a long precision can shorten the text but
        // not write outside data.
        if (length < Capacity)
            data[length++] = c;
    }
    // minDigits restores the leading zeros a fraction loses as an integer: 5 with minDigits 3 is
    // written as 005. Ten digits hold the largest 32-bit value, 4294967295.
    void putUnsigned(std::uint32_t v, int minDigits = 1)
    {
        char digits[10];
        int n = 0;
        do {
            digits[n++] = static_cast<char>('0' + v % 10);
            v /= 10;
        } while (v != 0);
        for (int i = n; i < minDigits; ++i)
            put('0');
        while (n > 0)
            put(digits[--n]);
    }
};

constexpr std::uint32_t powersOf10[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000};
constexpr int MaxComputedFraction = 9;
// Up to this value the whole part fits std::uint32_t, even after rounding up.
constexpr double FixedLimit = 1e9;

struct FixedParts {
    std::uint32_t whole;
    std::uint32_t fraction;
};

// Splits a non-negative value (at most FixedLimit) into whole and fraction
// digits with the log rounding: above one half rounds up; exactly one half
// rounds up when the last digit is odd or 0 (for no fraction digits: when
// the whole part is odd).
FixedParts roundFixed(double value, int fractionDigits)
{
    FixedParts parts{static_cast<std::uint32_t>(value), 0};
    const double remainderOfWhole = value - parts.whole;
    if (fractionDigits == 0) {
        if (remainderOfWhole > 0.5 || (remainderOfWhole == 0.5 && (parts.whole & 1u)))
            ++parts.whole;
        return parts;
    }
    const double scaled = remainderOfWhole * powersOf10[fractionDigits];
    parts.fraction = static_cast<std::uint32_t>(scaled);
    const double rest = scaled - parts.fraction;
    // With two digits, 0.125 scales to 12.5; the last digit 2 is even, so it stays 12. 0.375
    // scales to 37.5 and becomes 38.
    const std::uint32_t lastDigit = parts.fraction % 10;
    if (rest > 0.5 || (rest == 0.5 && (lastDigit % 2 == 1 || lastDigit == 0)))
        ++parts.fraction;
    // A carry out of the fraction goes into the whole part.
    if (parts.fraction >= powersOf10[fractionDigits]) {
        // 1.999 with two digits scales to about 99.9, rounds to 100 and so ends as 2.00.
        parts.fraction = 0;
        ++parts.whole;
    }
    return parts;
}

void appendFixed(NumberBuffer &buffer, double value, int precision)
{
    // Nine is the last index of powersOf10. Digits beyond it are filled with zeros below.
    const int computed = precision > MaxComputedFraction ? MaxComputedFraction : precision;
    const FixedParts parts = roundFixed(value, computed);
    buffer.putUnsigned(parts.whole);
    if (precision == 0)
        return;
    buffer.put('.');
    buffer.putUnsigned(parts.fraction, computed);
    for (int i = computed; i < precision; ++i)
        buffer.put('0');
}

// 10^n for n >= 0, exact up to 10^22.
double powerOf10(int n)
{
    double result = 1.0;
    for (int i = 0; i < n; ++i)
        result *= 10.0;
    return result;
}

// value / 10^exponent in steps that neither overflow nor underflow.
double scaleByPowerOf10(double value, int exponent)
{
    while (exponent > 0) {
        // Powers of ten up to 10^22 are exact doubles, so a step adds only the rounding of its own
        // division or multiplication.
        const int step = exponent > 22 ? 22 : exponent;
        value /= powerOf10(step);
        exponent -= step;
    }
    while (exponent < 0) {
        const int step = -exponent > 22 ? 22 : -exponent;
        value *= powerOf10(step);
        exponent += step;
    }
    return value;
}

// Decimal exponent of a positive finite value: 10^e <= value < 10^(e+1).
int decimalExponent(double value)
{
    int binaryExponent = 0;
    std::frexp(value, &binaryExponent);
    // frexp returns a fraction from 0.5 up to 1, so binaryExponent - 1 is the floor of the base-2
    // logarithm; the factor is log10(2). For 1000 that is 9, the estimate is 2, the scaled value
    // is 10 and the corrected exponent 3.
    int exponent = static_cast<int>(std::floor((binaryExponent - 1) * 0.30102999566398120));
    // The estimate is off by at most one; a single correction avoids
    // oscillating on values that scale to just below 1 or just above 10.
    const double mantissa = scaleByPowerOf10(value, exponent);
    if (mantissa >= 10.0)
        ++exponent;
    else if (mantissa < 1.0)
        --exponent;
    return exponent;
}

void appendExponential(NumberBuffer &buffer, double value, int precision, bool upper)
{
    int exponent = 0;
    double mantissa = value;
    // Zero has no decimal exponent, so it skips the search and prints with e+00.
    if (value != 0.0) {
        exponent = decimalExponent(value);
        mantissa = scaleByPowerOf10(value, exponent);
        const int computed = precision > MaxComputedFraction ? MaxComputedFraction : precision;
        // Rounding can lift the mantissa to 10: 9.9999999 with six digits would print as
        // 10.000000e+00. Raising the exponent and scaling the original value again gives
        // 1.000000e+01.
        if (roundFixed(mantissa, computed).whole >= 10) {
            ++exponent;
            mantissa = scaleByPowerOf10(value, exponent);
        }
    }
    appendFixed(buffer, mantissa, precision);
    buffer.put(upper ? 'E' : 'e');
    buffer.put(exponent < 0 ? '-' : '+');
    const int magnitude = exponent < 0 ? -exponent : exponent;
    buffer.putUnsigned(static_cast<std::uint32_t>(magnitude), magnitude > 99 ? 3 : 2);
}

// Builds the sign and digits in body, then pads them. NaN and infinity return early because the
// digit arithmetic cannot convert them to integers; they are padded with spaces even under the 0
// flag.
void writeFloat(const Output &out, Spec spec, double value, char conversion)
{
    const bool upper = conversion == 'F' || conversion == 'E' || conversion == 'G';
    if (std::isnan(value)) {
        writePadded(out, spec, "nan", 3);
        return;
    }
    if (std::isinf(value)) {
        if (value < 0)
            writePadded(out, spec, "-inf", 4);
        else if (spec.plus)
            writePadded(out, spec, "+inf", 4);
        else
            writePadded(out, spec, "inf", 3);
        return;
    }

    const bool negative = value < 0;
    const double magnitude = negative ? -value : value;
    int precision = spec.hasPrecision ? spec.precision : 6;

    NumberBuffer body;
    if (negative)
        body.put('-');
    else if (spec.plus)
        body.put('+');
    else if (spec.space)
        body.put(' ');
    const int signLength = body.length;

    switch (conversion) {
    case 'f':
    case 'F':
        // roundFixed cannot take a larger value, so %f of 5e9 comes out as 5.000000e+09.
        if (magnitude > FixedLimit)
            appendExponential(body, magnitude, precision, upper);
        else
            appendFixed(body, magnitude, precision);
        break;
    case 'e':
    case 'E':
        appendExponential(body, magnitude, precision, upper);
        break;
    default: // g, G: the precision counts significant digits
        if (magnitude >= 0.0001 && magnitude < 1000000.0) {
            // 123.456 has exponent 2, so three of the six significant digits stand before the
            // point and three after it. Trailing zeros are kept: 0.5 prints as 0.500000.
            const int exponent = decimalExponent(magnitude);
            appendFixed(body, magnitude, exponent < precision ? precision - exponent - 1 : 0);
        } else {
            // The digit before the point is significant too, so %.3g of 1e7 keeps two fraction
            // digits: 1.00e+07.
            if (spec.hasPrecision && precision > 0)
                --precision;
            appendExponential(body, magnitude, precision, upper);
        }
        break;
    }

    // %08.2f of -3.5 builds -3.50, five characters, and three zeros go in behind the sign:
    // -0003.50.
    if (spec.zero && !spec.left && spec.width > body.length) {
        out.write(body.data, signLength);
        out.repeat('0', spec.width - body.length);
        out.write(body.data + signLength, body.length - signLength);
        return;
    }
    writePadded(out, spec, body.data, body.length);
}

// The length is found before anything is written, since right-aligned text needs its padding
// first. Precision is an upper limit: %.3s of abcdef prints abc, and the (null) text is cut the
// same way.
void writeString(const Output &out, const Spec &spec, const char *text)
{
    if (!text)
        text = "(null)";
    int length = 0;
    while (text[length] && (!spec.hasPrecision || length < spec.precision))
        ++length;
    writePadded(out, spec, text, length);
}

void writePointer(const Output &out, const Spec &spec, const void *pointer)
{
    // "0x" and every hex digit of the platform's pointer: 10 characters on the
    // board, 18 on a 64-bit host. A given width is ignored.
    constexpr int DigitCount = static_cast<int>(sizeof(void *) * 2);
    constexpr int FieldWidth = DigitCount + 2;
    if (!pointer) {
        // Only the minus flag counts for null: %-p pads (nil) to the width of a full address,
        // while %p writes just the five characters.
        Spec nilSpec;
        nilSpec.left = spec.left;
        nilSpec.width = spec.left ? FieldWidth : 0;
        writePadded(out, nilSpec, "(nil)", 5);
        return;
    }
    Spec hexSpec;
    hexSpec.width = DigitCount;
    hexSpec.zero = true;
    out.put('0');
    out.put('x');
    writeInteger(out, hexSpec, reinterpret_cast<std::uintptr_t>(pointer), false, false, 16, false);
}

// Moves p past the digits it reads; with no digits the result is 0, so %.f means precision 0.
int parseDigits(const char *&p)
{
    int value = 0;
    while (*p >= '0' && *p <= '9') {
        // Growth stops once value reaches 100000, so it peaks at 999999 and cannot overflow int;
        // further digits are still skipped.
        if (value < 100000)
            value = value * 10 + (*p - '0');
        ++p;
    }
    return value;
}

} // namespace

void formatLog(LogSink sink, void *context, const char *format, std::va_list args)
{
    const Output out{sink, context};
    std::va_list ap;
    // Arguments are read from a copy, because where va_list is an array type va_arg on the
    // parameter would also move the caller's list.
    va_copy(ap, args);

    for (const char *p = format; *p;) {
        if (*p != '%') {
            out.put(*p++);
            continue;
        }
        ++p;

        Spec spec;
        // Flags may come in any order and repeat. A leading 0 is taken here as a flag, so %08x has
        // zero set and width 8.
        for (;; ++p) {
            if (*p == '-')
                spec.left = true;
            else if (*p == '+')
                spec.plus = true;
            else if (*p == ' ')
                spec.space = true;
            else if (*p == '#')
                spec.hash = true;
            else if (*p == '0')
                spec.zero = true;
            else
                break;
        }

        if (*p == '*') {
            const int w = va_arg(ap, int);
            // A negative * width means left alignment at its absolute value. INT_MIN has no
            // positive counterpart in int, hence INT_MAX.
            if (w < 0) {
                spec.left = true;
                spec.width = w == INT_MIN ? INT_MAX : -w;
            } else {
                spec.width = w;
            }
            ++p;
        } else {
            spec.width = parseDigits(p);
        }

        if (*p == '.') {
            ++p;
            spec.hasPrecision = true;
            if (*p == '*') {
                const int precision = va_arg(ap, int);
                spec.precision = precision < 0 ? 0 : precision;
                ++p;
            } else {
                spec.precision = parseDigits(p);
            }
        }

        Length length = Length::Default;
        switch (*p) {
        case 'h':
            ++p;
            length = Length::Short;
            if (*p == 'h') {
                ++p;
                length = Length::Char;
            }
            break;
        case 'l':
            ++p;
            length = Length::Long;
            if (*p == 'l') {
                ++p;
                length = Length::LongLong;
            }
            break;
        case 'z':
            ++p;
            length = Length::Size;
            break;
        case 't':
            ++p;
            length = Length::PtrDiff;
            break;
        case 'j':
            ++p;
            length = Length::IntMax;
            break;
        default:
            break;
        }

        const char conversion = *p;
        // A format that ends inside a conversion stops here, before p steps past the terminator,
        // and still reaches va_end.
        if (!conversion)
            break;
        ++p;

        switch (conversion) {
        case 'd':
        case 'i': {
            std::int64_t v;
            // char and short arguments arrive promoted to int, so they are read as int and then
            // narrowed: %hhd of 200 prints -56.
            switch (length) {
            case Length::Char:
                // %hhd: the argument's low byte, sign-extended on purpose.
                v = static_cast<signed char>(va_arg(ap, int)); // NOLINT(bugprone-signed-char-misuse)
                break;
            case Length::Short:
                v = static_cast<short>(va_arg(ap, int));
                break;
            case Length::Long:
                v = va_arg(ap, long);
                break;
            case Length::Size:
                v = va_arg(ap, std::make_signed_t<std::size_t>);
                break;
            case Length::PtrDiff:
                v = va_arg(ap, std::ptrdiff_t);
                break;
            case Length::LongLong:
                v = va_arg(ap, long long);
                break;
            case Length::IntMax:
                v = va_arg(ap, std::intmax_t);
                break;
            default:
                v = va_arg(ap, int);
                break;
            }
            const bool negative = v < 0;
            // Unsigned subtraction also handles the lowest 64-bit value, whose magnitude
            // 9223372036854775808 does not fit std::int64_t.
            const std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(v)
                                                     : static_cast<std::uint64_t>(v);
            spec.hash = false;
            writeInteger(out, spec, magnitude, negative, true, 10, false);
            break;
        }
        case 'u':
        case 'x':
        case 'X':
        case 'o':
        case 'b': {
            std::uint64_t v;
            switch (length) {
            case Length::Char:
                v = static_cast<unsigned char>(va_arg(ap, unsigned));
                break;
            case Length::Short:
                v = static_cast<unsigned short>(va_arg(ap, unsigned));
                break;
            case Length::Long:
                v = va_arg(ap, unsigned long);
                break;
            case Length::Size:
                v = va_arg(ap, std::size_t);
                break;
            case Length::PtrDiff:
                v = static_cast<std::make_unsigned_t<std::ptrdiff_t>>(va_arg(ap, std::ptrdiff_t));
                break;
            case Length::LongLong:
                v = va_arg(ap, unsigned long long);
                break;
            case Length::IntMax:
                v = va_arg(ap, std::uintmax_t);
                break;
            default:
                v = va_arg(ap, unsigned);
                break;
            }
            const unsigned base = conversion == 'u' ? 10 : conversion == 'o' ? 8 : conversion == 'b' ? 2 : 16;
            if (conversion == 'u')
                spec.hash = false;
            writeInteger(out, spec, v, false, false, base, conversion == 'X');
            break;
        }
        case 'c': {
            const char c = static_cast<char>(va_arg(ap, int));
            writePadded(out, spec, &c, 1);
            break;
        }
        case 's':
            writeString(out, spec, va_arg(ap, const char *));
            break;
        case 'p':
            writePointer(out, spec, va_arg(ap, const void *));
            break;
        case 'f':
        case 'F':
        case 'e':
        case 'E':
        case 'g':
        case 'G':
            writeFloat(out, spec, va_arg(ap, double), conversion);
            break;
        default:
            // %% ends here and prints one percent sign. An unknown conversion prints its letter
            // and takes no argument for it.
            out.put(conversion);
            break;
        }
    }
    va_end(ap);
}

} // namespace Oru::PlatformInterface
