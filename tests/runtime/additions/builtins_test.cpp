// The console and Math builtins: UTF-8 bytes on the console, the compiled
// console.log line, and Math.round.
#include "demos/runtime-additions/consolelog.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "runtime/core/builtinmath.h"
#include "tests/runtime/support/testplatform.h"

namespace {

using Oru::Private::Char;
using Oru::Private::String;
using Oru::Testing::TestPlatform;

class BuiltinsTest : public ::testing::Test
{
protected:
    void SetUp() override { TestPlatform::instance().reset(); }
    // Returns a reference to the platform's own string, so each call sees what has been written
    // since the last clear.
    const std::string &console() { return TestPlatform::instance().console(); }
};

TEST_F(BuiltinsTest, CodePointsAreWrittenAsUtf8)
{
    // The rows sit on the edges of the encoding: 0x7FF is the last two-byte code point and
    // 0x10FFFF the last valid one. Values above it and the surrogates 0xD800 to 0xDFFF become
    // U+FFFD, the bytes EF BF BD. For 0xE9, binary 11 101001, the lead byte is C0 + 3 = C3 and the
    // second 80 + 29 = A9.
    const struct {
        Char c;
        std::string bytes;
    } cases[] = {
        {U'A', "A"},
        {0xE9, "\xC3\xA9"},
        {0x7FF, "\xDF\xBF"},
        {0x20AC, "\xE2\x82\xAC"},
        {0x1F600, "\xF0\x9F\x98\x80"},
        {0x10FFFF, "\xF4\x8F\xBF\xBF"},
        {0x110000, "\xEF\xBF\xBD"},
        {0xD800, "\xEF\xBF\xBD"},
        {0xDFFF, "\xEF\xBF\xBD"},
        {0xFFFFFFFF, "\xEF\xBF\xBD"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(static_cast<unsigned>(c.c));
        // Output accumulates, so each row starts from an empty console.
        TestPlatform::instance().clearConsole();
        Oru::Private::log(c.c);
        EXPECT_EQ(console(), c.bytes);
    }
}

TEST_F(BuiltinsTest, AStringIsFollowedByOneSpace)
{
    // Even an empty string writes its separator.
    Oru::Private::log(String(""));
    EXPECT_EQ(console(), " ");
    TestPlatform::instance().clearConsole();
    Oru::Private::log(String("h\xC3\xA9"));
    EXPECT_EQ(console(), "h\xC3\xA9 ");
    // Latin-1 text has no UTF-8 bytes: written code point by code point.
    TestPlatform::instance().clearConsole();
    Oru::Private::log(String::fromLatin1("caf\xE9", 4));
    EXPECT_EQ(console(), "caf\xC3\xA9 ");
}

TEST_F(BuiltinsTest, ConsoleLogSeparatesItsArgumentsAndEndsTheLine)
{
    EXPECT_EQ(Oru::Private::Builtins::GlobalObject::console.type(), Oru::Object::PlainObject);
    const String first("Chosen application #");
    // Every argument brings its own trailing space, the last one included, hence the space before
    // the line end.
    Oru::Private::consoleLog(first, 2, String("...Resetting system!"));
    EXPECT_EQ(console(), "Chosen application # 2 ...Resetting system! \r\n");
}

TEST(MathRound, HalvesGoAwayFromZeroAndTheEndsSaturate)
{
    using Oru::Private::Builtins::Math;
    // Halves go away from zero on both sides, so -2.5 gives -3, where JavaScript's own Math.round
    // gives -2. Converting NaN or an out-of-range double to int is undefined in C++, so those rows
    // pin the results: 0 for NaN and the nearest int limit for the rest. The last row reaches the
    // upper limit by plain rounding. The lower limit is written as a subtraction because
    // 2147483648 does not fit an int.
    const struct {
        double x;
        int rounded;
    } cases[] = {
        {-0.5, -1},
        {0.49, 0},
        {-1.5, -2},
        {1.5, 2},
        {2.5, 3},
        {-2.5, -3},
        {1e10, 2147483647},
        {-1e10, -2147483647 - 1},
        {std::numeric_limits<double>::infinity(), 2147483647},
        {std::nan(""), 0},
        {2147483646.6, 2147483647},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Math::round(c.x), c.rounded) << c.x;
}

} // namespace
