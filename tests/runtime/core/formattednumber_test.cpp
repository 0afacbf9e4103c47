/*
 * Compares the text made from doubles with expected strings, in the default form and for requested
 * decimals or exponents, and checks the integer helpers for powers of ten. Values are rounded to
 * 15 significant digits and lose trailing zeros unless a number of decimals is asked for. In the
 * default form the large values from 1e15 upwards take an exponent, while small ones stay plain.
 */
#include "runtime/core/intmath.h"
#include "runtime/core/number.h"
#include "runtime/core/stringiterator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <string>

namespace {

using namespace Oru::Private;

// Reads the string byte by byte through the UTF-8 iterator, so the comparison does not depend on
// how String stores its text.
std::string text(const String &s)
{
    std::string out;
    for (StringIteratorUtf8 it(s); it.hasNext();)
        out.push_back(static_cast<char>(it.next()));
    return out;
}

std::string format(double v)
{
    const String s = Builtins::Number{v}.toString();
    // The expected texts are plain ASCII, so the length and the UTF-8 byte count have to agree.
    EXPECT_EQ(s.length(), text(s).size());
    return text(s);
}

struct NumberCase {
    double value;
    const char *text;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// NumberCase. A failing case is then shown by its text instead of its raw bytes.
void PrintTo(const NumberCase &c, std::ostream *os)
{
    *os << c.text;
}

class NumberFormatTest : public ::testing::TestWithParam<NumberCase>
{
};

// 0.1 + 0.2 is stored as 0.30000000000000004 and prints as 0.3, since the 4 is the 17th
// significant digit. Rounding can carry all the way up, as from 0.9999999999999999 to 1, and
// negative zero loses its sign.
TEST_P(NumberFormatTest, Table)
{
    EXPECT_EQ(format(GetParam().value), GetParam().text);
}

// At most 15 significant digits; below 1 they count from the first non-zero
// digit, so no digit is invented and none the value has is dropped.
INSTANTIATE_TEST_SUITE_P(
    Numbers, NumberFormatTest,
    ::testing::Values(
        NumberCase{1e15, "1e+15"}, NumberCase{123.456, "123.456"}, NumberCase{0.1 + 0.2, "0.3"}, NumberCase{0, "0"},
        NumberCase{-0.0, "0"}, NumberCase{1, "1"}, NumberCase{-2.5, "-2.5"}, NumberCase{100, "100"},
        NumberCase{1e-5, "0.00001"}, NumberCase{0.5, "0.5"}, NumberCase{-0.25, "-0.25"},
        NumberCase{123456789012345.0, "123456789012345"}, NumberCase{99999999999999.9, "99999999999999.9"},
        NumberCase{1.5e20, "1.5e+20"}, NumberCase{-1.5e300, "-1.5e+300"}, NumberCase{1e308, "1e+308"},
        NumberCase{3.14159265358979, "3.14159265358979"}, NumberCase{1.0 / 3, "0.333333333333333"},
        NumberCase{-1.0 / 3, "-0.333333333333333"}, NumberCase{2.0 / 3, "0.666666666666667"},
        NumberCase{0.123456789012345, "0.123456789012345"}, NumberCase{0.000123456789012345, "0.000123456789012345"},
        NumberCase{-0.000123456789012345, "-0.000123456789012345"},
        NumberCase{0.1234567890123456789, "0.123456789012346"}, NumberCase{1e-20, "0.00000000000000000001"},
        NumberCase{0.9999999999999999, "1"}, NumberCase{0.09999999999999999, "0.1"},
        NumberCase{10.0 / 3, "3.33333333333333"}, NumberCase{1000.0 / 3, "333.333333333333"},
        NumberCase{std::numeric_limits<double>::quiet_NaN(), "NaN"},
        NumberCase{std::numeric_limits<double>::infinity(), "Infinity"},
        NumberCase{-std::numeric_limits<double>::infinity(), "-Infinity"}));

// Tiny numbers keep to the plain form with their significant digits.
TEST(NumberFormatTest, TinyNumbersDoNotOverflowTheScaling)
{
    EXPECT_EQ(format(1e-300), "0." + std::string(299, '0') + "1");
    EXPECT_EQ(format(-1.5e-300), "-0." + std::string(299, '0') + "15");
    // To 15 digits this is 2.22507385850720; the final zero is dropped, so 14 digits follow the
    // 307 zeros.
    EXPECT_EQ(format(2.2250738585072014e-308), "0." + std::string(307, '0') + "22250738585072");
    EXPECT_EQ(format(std::numeric_limits<double>::denorm_min()), "0." + std::string(323, '0') + "494065645841247");
}

TEST(NumberFormatTest, PrecisionAndExponentialRequests)
{
    // Places beyond the 15th significant digit are filled with zeros: 1/3 to 20 places is fifteen
    // 3s and five 0s. Leading zeros do not count as significant, so 0.000123456789012345 fills 18
    // places and gets two zeros. The half in 0.5 rounds up to 1, and -0.004 to two places loses
    // its sign along with its digits.
    const struct {
        double value;
        int precision;
        const char *text;
    } withPrecision[] = {
        {1.0 / 3, 20, "0.33333333333333300000"},
        {1.0 / 3, 15, "0.333333333333333"},
        {1.0 / 3, 3, "0.333"},
        {-1.0 / 3, 18, "-0.333333333333333000"},
        {0.000123456789012345, 20, "0.00012345678901234500"},
        {0.000123456789012345, 6, "0.000123"},
        {0.5, 0, "1"},
        {10.0 / 3, 20, "3.33333333333333000000"},
        {1234.5678, 2, "1234.57"},
        {-0.004, 2, "0.00"},
    };
    for (const auto &row : withPrecision)
        EXPECT_EQ(text(String(FormattedNumberString{row.value, row.precision, true, false})), row.text)
            << row.value << " / " << row.precision;
    // In exponent form the precision of 0 does not limit the digits: 1/3 keeps 15 of them, one
    // before the point.
    EXPECT_EQ(text(String(FormattedNumberString{1.0 / 3, 0, false, true})), "3.33333333333333e-1");
    EXPECT_EQ(text(String(FormattedNumberString{-0.000123456789012345, 0, false, true})), "-1.23456789012345e-4");
    EXPECT_EQ(text(String(FormattedNumberString{3.14159, 2, true, false})), "3.14");
    EXPECT_EQ(text(String(FormattedNumberString{2, 3, true, false})), "2.000");
    EXPECT_EQ(text(String(FormattedNumberString{0.5, 20, true, false})), "0.50000000000000000000");
    EXPECT_EQ(text(String(FormattedNumberString{1234.5, 0, false, true})), "1.2345e+3");
    EXPECT_EQ(text(String(FormattedNumberString{0.00012, 0, false, true})), "1.2e-4");
    EXPECT_EQ(text(String(FormattedNumberString{5e-300, 0, false, true})), "5e-300");
    EXPECT_EQ(text(String(FormattedNumberString{1.25e-310, 0, false, true})),
              "1.25000000000001e-310"); // subnormal: the stored value
}

TEST(IntMathTest, Log10AndPowers)
{
    // The values sit on both sides of powers of ten, where a floating-point logarithm could round
    // up. Nineteen nines would become 1e19 as a double, yet must give 18.
    const struct {
        unsigned long long value;
        unsigned log;
    } table[] = {{1, 0},
                 {9, 0},
                 {10, 1},
                 {99, 1},
                 {100, 2},
                 {999999, 5},
                 {1000000, 6},
                 {4294967295ull, 9},
                 {9999999999999999999ull, 18},
                 {10000000000000000000ull, 19},
                 {18446744073709551615ull, 19}};
    for (const auto &row : table)
        EXPECT_EQ(uintLog10(row.value), row.log) << row.value;
    EXPECT_EQ(uintLog10(1000u), 3u);
    // 10^19 is the largest power of ten that fits 64 bits, so i ends at 19. The last p *= 10
    // wraps, which is defined for unsigned types, and its result is not compared.
    unsigned long long p = 1;
    for (unsigned i = 0; i < 20; ++i, p *= 10)
        EXPECT_EQ(IntmathImpl::uintPowOf10Impl<unsigned long long>(i), p);
    // The shift is the exponent of the leading digit, whatever the sign: 999.9 gives 2 and -0.01
    // gives -2. Zero has no such digit and gives 0.
    EXPECT_EQ(decimalPointShift(0), 0);
    EXPECT_EQ(decimalPointShift(999.9), 2);
    EXPECT_EQ(decimalPointShift(-0.01), -2);
}

} // namespace
