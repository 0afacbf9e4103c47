/*
 * Turns an SVG path string into segment types and float coordinates in two passes. countSvgPath
 * gives the array sizes, and writeSvgPath then fills arrays the caller provides. One tokenizer
 * drives both passes and reports commands, numbers and complete groups to a sink. The counting
 * sink only adds up sizes, while the writing sink tracks the pen, the last control point and the
 * start of the sub-path, and stores absolute coordinates.
 */
#include "demos/runtime-additions/svg_path_parser.h"

#include <fast_float/fast_float.h>

#include <system_error>

#include "runtime/core/stringiterator.h"
#include "runtime/core/stringvalue.h"
#include "runtime/platforminterface/log.h"
#include "runtime/platforminterface/numeric.h"
#include "runtime/platforminterface/pathdata.h"
#include "runtime/platforminterface/point.h"

namespace Oru::Private::Items {

using PlatformInterface::PathData;
using PlatformInterface::PointF;

namespace {

constexpr OruError SvgCommandError = 115;
// Characters beyond this length are dropped, so a longer number is read from its first 50
// characters.
constexpr int MaxTokenLength = 50;
// The arc takes the most numbers per segment.
constexpr int MaxGroupNumbers = 7;

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Changes only the letters a to z. Every other byte comes back as it is.
char upperCase(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Feeds sink with what the string holds: command(letter) for every command
// letter, number(index in group, token, length) for every number after the
// first command, group(letter, repetition) whenever a command's numbers are
// complete, and close() for Z. Both passes go through here, so the counting
// pass always agrees with the writing pass.
template <typename Sink>
class Tokenizer
{
public:
    explicit Tokenizer(Sink &sink) : m_sink(sink) {}

    // Meant for one string per tokenizer, since nothing here resets the state left by an earlier
    // run.
    void run(const String &path)
    {
        // UTF-8 text is read as the bytes it is (a stray byte is just a
        // separator); other kinds of string produce their characters.
        if (const char *bytes = path.maybeUtf8()) {
            const unsigned length = path.lengthField();
            for (unsigned i = 0; i < length; ++i)
                feed(bytes[i]);
        } else {
            StringIteratorUtf8 it(path);
            while (it.hasNext())
                feed(static_cast<char>(it.next()));
        }
        // A number at the very end has no separator after it, so it is still pending: the 20 in
        // "M10 20".
        endToken();
    }

private:
    void feed(char c)
    {
        if (isFloatChar(c)) {
            // Numbers before the first command belong to nothing and are skipped.
            if (m_command == 0)
                return;
            if (c == '+' || c == '-') {
                // Only a sign right after a digit splits. In "1e-5" the sign follows the e and
                // stays part of the number.
                if (m_length > 0 && isDigit(m_token[m_length - 1])) {
                    // A sign after a digit starts the next number: "10-5".
                    endToken();
                    if (c == '-')
                        m_token[m_length++] = c;
                    return;
                }
                // A leading plus is dropped because fast_float does not accept one by default.
                if (c == '+' && m_length == 0)
                    return;
            }
            if (m_length < MaxTokenLength)
                m_token[m_length++] = c;
            return;
        }
        // Any other character ends the pending number, which must be delivered before a new
        // command replaces the group state.
        endToken();
        if (!isSvgCommand(c))
            return;
        m_command = c;
        // Starting over discards an incomplete group: in "L1 2 3 M0 0" the 3 produces nothing.
        m_perGroup = getSvgControlElemCount(c);
        m_numbersRead = 0;
        m_repetition = 0;
        m_sink.command(c);
        // Z takes no numbers, so no group would ever complete for it. It is reported here instead.
        if (m_perGroup == 0)
            m_sink.close();
    }

    void endToken()
    {
        if (m_length == 0)
            return;
        const int length = m_length;
        // Cleared before the return below, so that numbers after Z are thrown away and do not pile
        // up in the buffer.
        m_length = 0;
        // Numbers under Z can never complete a group.
        if (m_perGroup == 0)
            return;
        m_sink.number(m_numbersRead, m_token, length);
        // A command letter stays in force for further groups: "L1 2 3 4" reports L with repetition
        // 0 and then 1.
        if (++m_numbersRead == m_perGroup) {
            m_sink.group(m_command, m_repetition);
            ++m_repetition;
            m_numbersRead = 0;
        }
    }

    Sink &m_sink;
    char m_command = 0;
    int m_perGroup = 0;
    int m_numbersRead = 0;
    std::uint32_t m_repetition = 0;
    // Not null-terminated; the sinks get the length along with it.
    char m_token[MaxTokenLength];
    int m_length = 0;
};

// Sizes depend only on the command letters and the number of complete groups, so the values of the
// numbers are ignored.
class CountingSink
{
public:
    void command(char c)
    {
        // Only the first command decides startsWithMove, even if its numbers never complete a
        // group.
        if (m_sawCommand)
            return;
        m_sawCommand = true;
        count.startsWithMove = c == 'M' || c == 'm';
    }
    void number(int, const char *, int) {}
    // Counts the coordinates written, not the numbers read. H and V become full points, S and T
    // gain a computed control point, and the arc's two flags move into the segment type. "M0 0 H10
    // Z" gives 3 segments and 4 coordinates.
    void group(char command, std::uint32_t)
    {
        ++count.segmentCount;
        switch (upperCase(command)) {
        case 'M':
        case 'L':
        case 'H':
        case 'V':
            count.coordinateCount += 2;
            return;
        case 'C':
        case 'S':
            count.coordinateCount += 6;
            return;
        case 'Q':
        case 'T':
            count.coordinateCount += 4;
            return;
        case 'A':
            count.coordinateCount += 5;
            return;
        default:
            PlatformInterface::error(156, SvgCommandError, command);
        }
    }
    void close() { ++count.segmentCount; }

    SvgPathCount count;

private:
    bool m_sawCommand = false;
};

// Writes into buffers it does not own, with m_written serving as both the result and the write
// position. The pen state is kept in absolute coordinates whatever the command's case.
class WritingSink
{
public:
    WritingSink(std::uint8_t *segments, float *coordinates, const SvgPathCount &capacity)
        : m_segments(segments), m_coordinates(coordinates), m_capacity(capacity)
    {
    }

    void command(char c)
    {
        if (m_sawCommand)
            return;
        m_sawCommand = true;
        m_written.startsWithMove = c == 'M' || c == 'm';
    }

    // A token fast_float cannot read keeps what the slot held; the slots
    // start at 0 for every string, so nothing is ever read uninitialised.
    void number(int index, const char *token, int length)
    {
        if (index >= MaxGroupNumbers)
            return;
        float value = 0.f;
        const fast_float::parse_options options(fast_float::chars_format::general, '.');
        const fast_float::from_chars_result result = fast_float::from_chars_advanced(token, token + length, value,
                                                                                     options);
        // Only the readable start of a token counts: "1.5x" gives 1.5, and "0x10" gives 0.
        if (result.ec == std::errc())
            m_slots[index] = value;
    }

    void group(char command, std::uint32_t repetition)
    {
        // For an arc this reads the flags from the slots, so the group's numbers must already be
        // there.
        const PathData::SegmentType type = segmentType(command, repetition);
        PointF points[3];
        int pointCount = 0;
        const bool relative = command >= 'a';
        // All points of a group are relative to the pen as it was when the group began, not to one
        // another.
        const PointF origin = relative ? m_current : PointF();
        const float *a = m_slots;
        Previous previous = Other;
        switch (upperCase(command)) {
        case 'M':
            points[pointCount++] = origin + PointF(a[0], a[1]);
            // Later pairs of the same M are lines and leave the start alone. After "M0 0 5 5" a
            // close still returns to (0, 0).
            if (repetition == 0)
                m_subpathStart = points[0];
            break;
        case 'L':
            points[pointCount++] = origin + PointF(a[0], a[1]);
            break;
        case 'H':
            // The y comes from the pen and not from origin, which is zero for absolute commands.
            // From (3, 4), "h5" goes to (8, 4) and "H5" to (5, 4).
            points[pointCount++] = PointF(origin.x + a[0], m_current.y);
            break;
        case 'V':
            points[pointCount++] = PointF(m_current.x, origin.y + a[0]);
            break;
        case 'C':
            points[pointCount++] = origin + PointF(a[0], a[1]);
            points[pointCount++] = origin + PointF(a[2], a[3]);
            points[pointCount++] = origin + PointF(a[4], a[5]);
            // The second control point is what a following S reflects.
            m_lastControl = points[1];
            previous = Cubic;
            break;
        case 'S':
            // Reflects only after another cubic. Otherwise the control point coincides with the
            // pen.
            points[pointCount++] = m_previous == Cubic ? reflectedControl() : m_current;
            points[pointCount++] = origin + PointF(a[0], a[1]);
            points[pointCount++] = origin + PointF(a[2], a[3]);
            m_lastControl = points[1];
            previous = Cubic;
            break;
        case 'Q':
            points[pointCount++] = origin + PointF(a[0], a[1]);
            points[pointCount++] = origin + PointF(a[2], a[3]);
            m_lastControl = points[0];
            previous = Quadratic;
            break;
        case 'T':
            points[pointCount++] = m_previous == Quadratic ? reflectedControl() : m_current;
            points[pointCount++] = origin + PointF(a[0], a[1]);
            // The computed control point is stored too, so a run of T commands keeps reflecting
            // from one to the next.
            m_lastControl = points[0];
            previous = Quadratic;
            break;
        case 'A': {
            // Radii, rotation and flags are never relative.
            const PointF end = origin + PointF(a[5], a[6]);
            const float values[] = {a[0], a[1], a[2], end.x, end.y};
            if (reserve(5)) {
                for (float v : values)
                    m_coordinates[m_written.coordinateCount++] = v;
                m_segments[m_written.segmentCount++] = type;
            }
            m_current = end;
            m_previous = Other;
            // Returns here because an arc fills no points, and the shared ending would index
            // points[-1].
            return;
        }
        default:
            PlatformInterface::error(665, SvgCommandError, command);
        }
        // Coordinates and type are stored together or not at all, so the two arrays stay in step.
        if (reserve(2 * pointCount)) {
            for (int i = 0; i < pointCount; ++i) {
                m_coordinates[m_written.coordinateCount++] = points[i].x;
                m_coordinates[m_written.coordinateCount++] = points[i].y;
            }
            m_segments[m_written.segmentCount++] = type;
        }
        // The pen moves even when the segment did not fit, so later relative commands still start
        // from the right place.
        m_current = points[pointCount - 1];
        m_previous = previous;
    }

    // As in SVG, a closed sub-path leaves the pen at its start.
    void close()
    {
        if (reserve(0))
            m_segments[m_written.segmentCount++] = PathData::Close;
        // A relative command after Z is therefore measured from the start of the sub-path.
        m_current = m_subpathStart;
        m_previous = Other;
    }

    SvgPathCount written() const { return m_written; }

private:
    enum Previous : std::uint8_t { Other, Cubic, Quadratic };

    PathData::SegmentType segmentType(char command, std::uint32_t repetition) const
    {
        switch (upperCase(command)) {
        case 'M':
            return repetition == 0 ? PathData::Move : PathData::Line;
        case 'L':
        case 'H':
        case 'V':
            return PathData::Line;
        case 'C':
        case 'S':
            return PathData::Cubic;
        case 'Q':
        case 'T':
            return PathData::Quadratic;
        case 'A':
            // Slots 3 and 4 hold the arc's flags. A flag is on only if its number is about 1, so 2
            // counts as off.
            return PathData::arcType(fuzzyCompare(m_slots[3], 1.f), fuzzyCompare(m_slots[4], 1.f));
        default:
            PlatformInterface::error(440, SvgCommandError, command);
        }
    }

    // Mirrors the last control point through the pen: pen (10, 10) and control (7, 4) give (13,
    // 16).
    PointF reflectedControl() const
    {
        return PointF(2.f * m_current.x - m_lastControl.x, 2.f * m_current.y - m_lastControl.y);
    }

    // Room for one more segment with that many coordinates.
    bool reserve(int coordinates) const
    {
        // Subtracting cannot wrap, as the written count never passes the capacity. With 6 allowed
        // and 4 written, 2 more fit and 4 do not.
        return m_written.segmentCount < m_capacity.segmentCount &&
               std::uint32_t(coordinates) <= m_capacity.coordinateCount - m_written.coordinateCount;
    }

    std::uint8_t *m_segments;
    float *m_coordinates;
    SvgPathCount m_capacity;
    SvgPathCount m_written;
    float m_slots[MaxGroupNumbers] = {};
    PointF m_current;
    PointF m_lastControl;
    PointF m_subpathStart;
    Previous m_previous = Other;
    bool m_sawCommand = false;
};

} // namespace

bool isSvgCommand(char c)
{
    switch (upperCase(c)) {
    case 'M':
    case 'L':
    case 'H':
    case 'V':
    case 'C':
    case 'S':
    case 'Q':
    case 'T':
    case 'A':
    case 'Z':
        return true;
    default:
        return false;
    }
}

// The tokenizer calls this only for letters isSvgCommand accepts. A letter added there needs an
// entry here and in both sinks.
int getSvgControlElemCount(char command)
{
    switch (upperCase(command)) {
    case 'M':
    case 'L':
    case 'T':
        return 2;
    case 'H':
    case 'V':
        return 1;
    case 'C':
        return 6;
    case 'S':
    case 'Q':
        return 4;
    case 'A':
        return 7;
    case 'Z':
        return 0;
    default:
        PlatformInterface::error(122, SvgCommandError, command);
    }
}

// None of these characters is a command letter, so the tokenizer can test for them first.
bool isFloatChar(char c)
{
    return isDigit(c) || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E' || c == 'x' || c == 'X';
}

// Its result is what the arrays for writeSvgPath are sized by and what is passed there as
// capacity.
SvgPathCount countSvgPath(const String &path)
{
    CountingSink sink;
    Tokenizer<CountingSink>(sink).run(path);
    return sink.count;
}

// The arrays must hold at least as many entries as capacity states. Segments that do not fit are
// left out, so the returned counts can be lower than capacity.
SvgPathCount writeSvgPath(const String &path, std::uint8_t *segments, float *coordinates, const SvgPathCount &capacity)
{
    WritingSink sink(segments, coordinates, capacity);
    Tokenizer<WritingSink>(sink).run(path);
    return sink.written();
}

} // namespace Oru::Private::Items
