/*
 * Pins down the output of the printf-style formatter, conversion by conversion. Each row calls
 * format(), which runs formatLog() with a callback that collects the characters in a string, and
 * expectAll() compares that with the expected text. Several results differ from the standard
 * printf, so the C library can't serve as a reference for new rows.
 */
#include "runtime/platforminterface/logformat.h"

#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

namespace {

// The formatter passes its context through untouched, so the cast is valid only while format()
// hands over a std::string.
void appendTo(void *context, char c)
{
    static_cast<std::string *>(context)->push_back(c);
}

// Turns the variable arguments into the va_list that formatLog() takes. The arguments must match
// the conversions in type, as with printf.
std::string format(const char *fmt, ...)
{
    std::string text;
    va_list args;
    va_start(args, fmt);
    Oru::PlatformInterface::formatLog(&appendTo, &text, fmt, args);
    va_end(args);
    return text;
}

// The expected text is only borrowed. Rows that pass c_str() of a temporary work because the
// temporary lives until the end of the whole expectAll() statement, so a Case must not be kept
// longer than that.
struct Case {
    const char *expected;
    std::string actual;
    // Taken at the row itself, because a failure would otherwise point at the shared loop in
    // expectAll().
    int line;
};

void expectAll(std::initializer_list<Case> cases)
{
    for (const Case &c : cases)
        EXPECT_EQ(c.actual, c.expected) << "case at line " << c.line;
}

// The zeros in front of a four-digit address: with 8-byte pointers, 16 - 4 = 12 of them.
const std::string pointerDigits(sizeof(void *) * 2 - 4, '0');

} // namespace

TEST(LogFormat, OrdinaryTextAndUnknownConversions)
{
    // A width on a percent sign is ignored, an unknown conversion prints just its letter, and a
    // lone percent sign at the end prints nothing.
    expectAll({
        {"plain text", format("plain text"), __LINE__},
        {"100%", format("100%%"), __LINE__},
        {"%", format("%5%"), __LINE__},
        {"k", format("%k"), __LINE__},
        {"abc", format("abc%"), __LINE__},
    });
}

TEST(LogFormat, StringsAndCharacters)
{
    // Precision cuts the string before width pads it: "%5.2s" takes "ab" and adds three spaces.
    // The zero flag doesn't apply to characters, so "%03c" pads with spaces.
    expectAll({
        {"  abc", format("%5s", "abc"), __LINE__},
        {"abc  |", format("%-5s|", "abc"), __LINE__},
        {"ab", format("%.2s", "abc"), __LINE__},
        {"   ab", format("%5.2s", "abc"), __LINE__},
        // A negative "*" precision counts as 0.
        {"", format("%.*s", -3, "abc"), __LINE__},
        {"(null)", format("%s", static_cast<const char *>(nullptr)), __LINE__},
        {"x", format("%c", 'x'), __LINE__},
        {"  x", format("%3c", 'x'), __LINE__},
        {"x  |", format("%-3c|", 'x'), __LINE__},
        {"  x", format("%03c", 'x'), __LINE__},
    });
}

TEST(LogFormat, SignedAndUnsignedDecimals)
{
    // A precision switches off zero padding, so "%08.3d" gives 007 behind five spaces. The minus
    // flag also beats the zero flag, and a negative "*" width means left alignment. Zero with
    // precision 0 prints no digits.
    expectAll({
        {"42", format("%d", 42), __LINE__},
        {"-42", format("%i", -42), __LINE__},
        {"-0042", format("%05d", -42), __LINE__},
        {"+5", format("%+d", 5), __LINE__},
        {" 5", format("% d", 5), __LINE__},
        {"5", format("%#d", 5), __LINE__},
        {"007", format("%.3d", 7), __LINE__},
        {"-007", format("%.3d", -7), __LINE__},
        {"     007", format("%08.3d", 7), __LINE__},
        {"3    |", format("%-05d|", 3), __LINE__},
        {"", format("%.0d", 0), __LINE__},
        {"   7", format("%*d", 4, 7), __LINE__},
        {"7   |", format("%*d|", -4, 7), __LINE__},
        {"-2147483648", format("%d", INT_MIN), __LINE__},
        {"4294967295", format("%u", 4294967295u), __LINE__},
        {"5", format("%+ #u", 5u), __LINE__},
    });
}

TEST(LogFormat, LengthModifiersReadTheRealArgumentTypes)
{
    // The narrow modifiers cut the promoted int back to size: 257 is 0x101 and leaves 1, 456 - 256
    // leaves 200. The "7 8" row checks that a long long is consumed whole, as the next argument
    // would otherwise be read from the wrong place.
    expectAll({
        {"1", format("%hhd", 257), __LINE__},
        {"-1", format("%hhd", 255), __LINE__},
        {"200", format("%hhu", 456), __LINE__},
        {"1", format("%hd", 65537), __LINE__},
        {"65535", format("%hu", 65535), __LINE__},
        {"-1", format("%ld", -1L), __LINE__},
        {std::to_string(ULONG_MAX).c_str(), format("%lu", ULONG_MAX), __LINE__},
        {"123456", format("%zu", static_cast<std::size_t>(123456)), __LINE__},
        {"-5", format("%td", static_cast<std::ptrdiff_t>(-5)), __LINE__},
        {"-9223372036854775808", format("%lld", LLONG_MIN), __LINE__},
        {"ffffffffffffffff", format("%llx", ULLONG_MAX), __LINE__},
        {"18446744073709551615", format("%ju", UINTMAX_MAX), __LINE__},
        {"7 8", format("%lld %d", 7LL, 8), __LINE__},
    });
}

TEST(LogFormat, HexOctalAndBinaryWithPrefixes)
{
    // Zero gets no prefix. The prefix counts towards the width: "%#010x" has 2 characters of
    // prefix and 2 digits, which leaves six zeros.
    expectAll({
        {"ff", format("%x", 255), __LINE__},
        {"FF", format("%X", 255), __LINE__},
        {"0xff", format("%#x", 255), __LINE__},
        {"0XFF", format("%#X", 255), __LINE__},
        {"0", format("%#x", 0), __LINE__},
        {"101", format("%b", 5), __LINE__},
        {"0b101", format("%#b", 5), __LINE__},
        {"10", format("%o", 8), __LINE__},
        {"010", format("%#o", 8), __LINE__},
        {"0", format("%#o", 0), __LINE__},
        {"0x000000ff", format("%#010x", 255), __LINE__},
        {"  0xff", format("%#6x", 255), __LINE__},
        {"ff", format("%+x", 255), __LINE__},
    });
}

TEST(LogFormat, PointersUseTheFullPointerWidth)
{
    // A given width is replaced by the full pointer width, two prefix characters plus two digits
    // per byte. Left-aligned "(nil)" is padded to that: with 8-byte pointers, 18 - 5 = 13 spaces.
    // Without the minus flag it gets no padding.
    expectAll({
        {"(nil)", format("%p", nullptr), __LINE__},
        {"(nil)", format("%20p", nullptr), __LINE__},
        {(std::string("(nil)") + std::string(sizeof(void *) * 2 - 3, ' ') + "|").c_str(), format("%-p|", nullptr),
         __LINE__},
        {("0x" + pointerDigits + "1234").c_str(), format("%p", reinterpret_cast<void *>(0x1234)), __LINE__},
        {("0x" + pointerDigits + "abcd").c_str(), format("%30p", reinterpret_cast<void *>(0xabcd)), __LINE__},
    });
}

TEST(LogFormat, FixedNotationRounding)
{
    // The exact halves 0.25, 0.75, 1.5 and 2.5 go to the even neighbour. Asking for 40 decimals
    // yields fewer, so the precision is capped.
    expectAll({
        {"1.500000", format("%f", 1.5), __LINE__},
        {"0.2", format("%.1f", 0.25), __LINE__},
        {"0.8", format("%.1f", 0.75), __LINE__},
        {"0.1", format("%.1f", 0.05), __LINE__},
        {"3", format("%.0f", 2.7), __LINE__},
        {"2", format("%.0f", 2.5), __LINE__},
        {"2", format("%.0f", 1.5), __LINE__},
        // A rounding carry out of the fraction reaches the whole part.
        {"1.0", format("%.1f", 0.95), __LINE__},
        {"10.00", format("%.2f", 9.999), __LINE__},
        {"-1.25", format("%.2f", -1.25), __LINE__},
        {"1000000000.000000", format("%f", 1e9), __LINE__},
        {"0.500000000000", format("%.12f", 0.5), __LINE__},
        {"1.000000000000000000000000000000", format("%.40f", 1.0), __LINE__},
    });
}

TEST(LogFormat, FixedNotationSignsPaddingAndSpecialValues)
{
    // The sign counts towards the width, as in "-003.142" with 8 characters. 1e10 switches to
    // exponential form, while 1e9 in the test above still prints in full.
    expectAll({
        {"   3.142", format("%8.3f", 3.14159), __LINE__},
        {"-003.142", format("%08.3f", -3.14159), __LINE__},
        {"1.00    |", format("%-8.2f|", 1.0), __LINE__},
        {"+1.00", format("%+.2f", 1.0), __LINE__},
        {" 1.00", format("% .2f", 1.0), __LINE__},
        {"nan", format("%f", std::nan("")), __LINE__},
        {"-inf", format("%f", -HUGE_VAL), __LINE__},
        {"inf", format("%f", INFINITY), __LINE__},
        {"+inf", format("%+f", INFINITY), __LINE__},
        {"  inf", format("%5f", INFINITY), __LINE__},
        {"1.000000e+10", format("%f", 1e10), __LINE__},
        {"-1.000000e+10", format("%f", -1e10), __LINE__},
        {"1.000000E+10", format("%F", 1e10), __LINE__},
    });
}

TEST(LogFormat, ExponentialNotation)
{
    // The exponent has at least two digits and grows to three for 1e100. With two decimals 9.999
    // rounds up to 10.00, so the mantissa has to be scaled back to 1.00 and the exponent raised by
    // one.
    expectAll({
        {"1.234568e+04", format("%e", 12345.678), __LINE__},
        {"1.200000E-04", format("%E", 0.00012), __LINE__},
        {"1.000000e+100", format("%e", 1e100), __LINE__},
        {"1.000000e-100", format("%e", 1e-100), __LINE__},
        {"1.00e+01", format("%.2e", 9.999), __LINE__},
        {"0.000000e+00", format("%e", 0.0), __LINE__},
        {"-2.5e+00", format("%.1e", -2.5), __LINE__},
        {"  1.0e+03", format("%9.1e", 1000.0), __LINE__},
        {"nan", format("%e", std::nan("")), __LINE__},
    });
}

TEST(LogFormat, GeneralNotationCountsSignificantDigits)
{
    // The default is six significant digits, so 123.456 gets three decimals. Leading zeros don't
    // count and trailing zeros stay, hence 0.00123400. Digits of the whole part are not dropped:
    // "%.2g" still prints 1234.
    expectAll({
        {"123.456", format("%g", 123.456), __LINE__},
        {"0.00123400", format("%g", 0.001234), __LINE__},
        {"100000", format("%g", 100000.0), __LINE__},
        {"3.14", format("%.3g", 3.14159), __LINE__},
        {"1234", format("%.2g", 1234.5), __LINE__},
        {"1.000000e+07", format("%g", 1e7), __LINE__},
        {"1.00e+07", format("%.3g", 1e7), __LINE__},
        {"1.000000E-05", format("%G", 1e-5), __LINE__},
    });
}
