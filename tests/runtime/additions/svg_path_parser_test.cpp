// The SVG path-data reader: the command and character tables, the token
// rules, every command's segment, and that the counting pass sizes exactly
// what the writing pass writes, for the case table and for random strings.
#include "demos/runtime-additions/svg_path_parser.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "runtime/core/stringvalue.h"
#include "runtime/platforminterface/pathdata.h"
#include "tests/runtime/additions/additionstestsupport.h"

namespace {

using Oru::PlatformInterface::PathData;
using Oru::Private::String;
using Oru::Private::Items::countSvgPath;
using Oru::Private::Items::getSvgControlElemCount;
using Oru::Private::Items::isFloatChar;
using Oru::Private::Items::isSvgCommand;
using Oru::Private::Items::SvgPathCount;
using Oru::Private::Items::writeSvgPath;

// The results of both passes over one text, kept apart so that tests can compare them, with the
// written output copied into vectors that outlive the raw arrays.
struct Parsed {
    SvgPathCount counted;
    SvgPathCount written;
    std::vector<int> segments;
    std::vector<float> coordinates;
};

// Counts, then writes into heap arrays of exactly the counted size, so that
// any write past them is caught by the address sanitizer.
Parsed parse(const std::string &text)
{
    // The length is passed along, so the bytes need no terminator and may be malformed UTF-8, as
    // in the random test.
    const String path = String::fromUtf8(text.data(), static_cast<unsigned>(text.size()));
    Parsed p;
    p.counted = countSvgPath(path);
    // An empty path counts 0 segments, and an array of length 0 is valid here. The elements start
    // at 0.
    auto segments = std::make_unique<std::uint8_t[]>(p.counted.segmentCount);
    auto coordinates = std::make_unique<float[]>(p.counted.coordinateCount);
    p.written = writeSvgPath(path, segments.get(), coordinates.get(), p.counted);
    // Segment bytes are widened to int, so that they compare directly with the constants below and
    // print as numbers in a failure.
    for (std::uint32_t i = 0; i < p.written.segmentCount; ++i)
        p.segments.push_back(segments[i]);
    for (std::uint32_t i = 0; i < p.written.coordinateCount; ++i)
        p.coordinates.push_back(coordinates[i]);
    return p;
}

constexpr int Close = PathData::Close;
constexpr int Move = PathData::Move;
constexpr int Line = PathData::Line;
constexpr int Quadratic = PathData::Quadratic;
constexpr int Cubic = PathData::Cubic;

TEST(SvgPathParser, CaseTable)
{
    // The expected coordinates are absolute, also for relative commands. An arc reads seven
    // numbers but stores five: its two flags select the segment type instead.
    struct Case {
        const char *name;
        std::string data;
        std::vector<int> segments;
        std::vector<float> coordinates;
    };
    // Exactly 50 characters with the value 1. In the table, the "e2" after it is cut off, so the
    // result is 1 and not 100; likewise "99" is dropped, but the minus behind it still starts a
    // new number.
    const std::string longOne = std::string(49, '0') + "1";
    // A reflected control is twice the current point minus the last control. For S, (10, 0) about
    // (10, 10) gives (10, 20); for T after Q, (10, 10) about (20, 0) gives (30, -10). In the
    // relative curves, t reflects (25, 25) about (30, 20) to (35, 15). Horizontal and vertical
    // lines are stored as full points, so H 5 from (1, 2) becomes (5, 2). A token that can't be
    // read leaves its slot as it was: after L 3 4, "L - 6" gives (3, 6).
    const Case cases[] = {
        {"move, line, close", "M 10 20 L 30 40 Z", {Move, Line, Close}, {10, 20, 30, 40}},
        {"further move pairs are lines", "M0 0 10 10 20 0", {Move, Line, Line}, {0, 0, 10, 10, 20, 0}},
        {"first relative move from the origin", "m 5 5 l 10 0", {Move, Line}, {5, 5, 15, 5}},
        {"a minus after a digit starts a number", "L10-5", {Line}, {10, -5}},
        {"an exponent sign stays in its number", "L1e-5 3", {Line}, {1e-5f, 3}},
        {"a second point does not split a number", "L0.5.5 1", {Line}, {0.5f, 1}},
        {"a leading plus is dropped", "L+5 +6", {Line}, {5, 6}},
        {"a plus after a digit starts a number", "L5+6", {Line}, {5, 6}},
        {"S reflects the last cubic control",
         "C 0 0 10 0 10 10 S 20 20 20 10",
         {Cubic, Cubic},
         {0, 0, 10, 0, 10, 10, 10, 20, 20, 20, 20, 10}},
        {"S after a line starts at the current point",
         "M 0 0 L 5 5 S 20 20 20 10",
         {Move, Line, Cubic},
         {0, 0, 5, 5, 5, 5, 20, 20, 20, 10}},
        {"T after a line uses the current point",
         "M 0 0 L 10 0 T 20 10",
         {Move, Line, Quadratic},
         {0, 0, 10, 0, 10, 0, 20, 10}},
        {"T after Q reflects its control",
         "M 0 0 Q 10 10 20 0 T 40 0",
         {Move, Quadratic, Quadratic},
         {0, 0, 10, 10, 20, 0, 30, -10, 40, 0}},
        {"large arc without sweep", "A 5 5 0 1 0 10 10", {PathData::LargeCounterClockwiseArc}, {5, 5, 0, 10, 10}},
        {"large arc with sweep", "A 5 5 0 1 1 10 10", {PathData::LargeClockwiseArc}, {5, 5, 0, 10, 10}},
        {"small arc with sweep", "A 5 5 0 0 1 10 10", {PathData::SmallClockwiseArc}, {5, 5, 0, 10, 10}},
        {"a flag that is not 1 is off", "A 5 5 0 2 0.5 10 10", {PathData::SmallCounterClockwiseArc}, {5, 5, 0, 10, 10}},
        {"relative arc moves only its end",
         "M 10 10 a 5 6 30 0 1 10 10",
         {Move, PathData::SmallClockwiseArc},
         {10, 10, 5, 6, 30, 20, 20}},
        {"an incomplete group gives nothing", "M 0 0 L 10", {Move}, {0, 0}},
        {"horizontal and vertical lines",
         "M 1 2 H 5 V 7 h 2 v -3",
         {Move, Line, Line, Line, Line},
         {1, 2, 5, 2, 5, 7, 7, 7, 7, 4}},
        {"relative curves",
         "M 10 10 c 0 0 10 0 10 10 q 5 5 10 0 t 10 0",
         {Move, Cubic, Quadratic, Quadratic},
         {10, 10, 10, 10, 20, 10, 20, 20, 25, 25, 30, 20, 35, 15, 40, 20}},
        {"anything before the first command is skipped", "12 34, M 1 2", {Move}, {1, 2}},
        {"a relative command after Z starts from the sub-path",
         "M 10 10 l 10 0 z l 0 5",
         {Move, Line, Close, Line},
         {10, 10, 20, 10, 10, 15}},
        {"numbers under Z are ignored", "M 1 1 Z 5 5 5 5 5 5 5 5 L 2 2", {Move, Close, Line}, {1, 1, 2, 2}},
        {"other characters separate numbers",
         "M1\xC2\xA0"
         "2;3\x80"
         "4",
         {Move, Line},
         {1, 2, 3, 4}},
        {"a token keeps its first 50 characters", "L " + longOne + "e2 7", {Line}, {1, 7}},
        {"a sign after a full token still splits", "L " + longOne + "99-7", {Line}, {1, -7}},
        {"an unreadable token keeps the slot's last value", "L 3 4 L - 6", {Line, Line}, {3, 4, 3, 6}},
        {"slots start at 0 in every string", "L x 5", {Line}, {0, 5}},
        {"empty", "", {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Parsed p = parse(c.data);
        EXPECT_EQ(p.written.segmentCount, p.counted.segmentCount);
        EXPECT_EQ(p.written.coordinateCount, p.counted.coordinateCount);
        EXPECT_EQ(p.segments, c.segments);
        // Must be an ASSERT, because the loop below indexes the parsed coordinates by the expected
        // size.
        ASSERT_EQ(p.coordinates.size(), c.coordinates.size());
        for (std::size_t i = 0; i < c.coordinates.size(); ++i)
            EXPECT_FLOAT_EQ(p.coordinates[i], c.coordinates[i]) << "coordinate " << i;
    }
}

TEST(SvgPathParser, StartsWithMoveDescribesTheFirstCommand)
{
    EXPECT_TRUE(parse("M 1 1 L 2 2").counted.startsWithMove);
    // Leading spaces don't count, and a relative move qualifies as well.
    EXPECT_TRUE(parse("  m 1 1").counted.startsWithMove);
    // A move further on makes no difference; only the first command decides.
    EXPECT_FALSE(parse("L 1 1 M 2 2").counted.startsWithMove);
    EXPECT_FALSE(parse("").counted.startsWithMove);
    EXPECT_EQ(parse("L 1 1 M 2 2").written.startsWithMove, false);
}

TEST(SvgPathParser, CharacterTables)
{
    const std::string commands = "MLHVCSQTAZ";
    // Runs parallel to the letters above, index by index: M takes 2 numbers, H and V take 1, C
    // takes 6, A takes 7 and Z none. A new command needs an entry in both lists.
    const int numbers[] = {2, 2, 1, 1, 6, 4, 4, 2, 7, 0};
    for (std::size_t i = 0; i < commands.size(); ++i) {
        const char upper = commands[i];
        // Works through the fixed distance between the cases in ASCII, so 'M' becomes 'm'.
        const char lower = static_cast<char>(upper - 'A' + 'a');
        EXPECT_TRUE(isSvgCommand(upper)) << upper;
        EXPECT_TRUE(isSvgCommand(lower)) << lower;
        EXPECT_EQ(getSvgControlElemCount(upper), numbers[i]) << upper;
        EXPECT_EQ(getSvgControlElemCount(lower), numbers[i]) << lower;
    }
    // The letters E and X may occur in numbers, as the next loop shows, but are not commands. The
    // byte 0x80 is a negative char on platforms where char is signed, so the lookup must cope with
    // values below 0.
    for (char c : std::string("BEXbex0 ,.+-\x80"))
        EXPECT_FALSE(isSvgCommand(c)) << c;
    for (char c : std::string("0123456789+-.eExX"))
        EXPECT_TRUE(isFloatChar(c)) << c;
    // F is refused although X is accepted, so the hexadecimal digits as a whole are not number
    // characters.
    for (char c : std::string(" ,;MmzZaAfF\t\x80"))
        EXPECT_FALSE(isFloatChar(c)) << c;
}

TEST(SvgPathParserDeathTest, TheNumberCountOfANonCommandIsFatal)
{
    // The call runs in a child process, so its fatal error ends only that process and the report
    // can be matched.
    EXPECT_DEATH(getSvgControlElemCount('B'), AdditionsTest::fatalReport(115, 122));
}

// Whatever the text, the writing pass fills exactly what the counting pass
// sized: the arrays are exact heap blocks, so a write past them fails the
// run under the address sanitizer.
TEST(SvgPathParser, RandomTextCountsWhatItWrites)
{
    // The last three bytes are picked one at a time, so the text often holds broken UTF-8
    // sequences next to valid commands and numbers.
    const std::string alphabet = "MmLlHhVvCcSsQqTtAaZz0123456789+-.eExX ,\t;#\xC3\xA9\xFF";
    // A fixed seed repeats the same texts on every run with the same standard library, so a
    // failure can be reproduced.
    std::mt19937 random(20261217);
    // Both ends of the range are included, hence the minus 1.
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    std::uniform_int_distribution<int> length(0, 120);
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        // The length is drawn once, before the loop; a draw of 0 leaves the text empty, which must
        // work too.
        for (int n = length(random); n > 0; --n)
            text += alphabet[pick(random)];
        const Parsed p = parse(text);
        // ASSERT stops at the first text that fails and prints it, rather than repeating the
        // report over the remaining rounds.
        ASSERT_EQ(p.written.segmentCount, p.counted.segmentCount) << text;
        ASSERT_EQ(p.written.coordinateCount, p.counted.coordinateCount) << text;
        ASSERT_EQ(p.written.startsWithMove, p.counted.startsWithMove) << text;
    }
}

} // namespace
