// The SVG path-data reader behind path elements that carry a `d` string:
// command letters followed by numbers. One tokenizer serves a counting pass,
// which sizes the path arrays exactly, and a writing pass, which fills them.
#pragma once

#include <cstdint>

namespace Oru::Private {
class String;
} // namespace Oru::Private

namespace Oru::Private::Items {

// M L H V C S Q T A Z in either case.
bool isSvgCommand(char c);
// The numbers one segment of the command consumes; fatal for a non-command.
int getSvgControlElemCount(char command);
// Digits, signs, the decimal point and the exponent and hexadecimal marks.
bool isFloatChar(char c);

// What one path string contributes: its segments, their coordinates, and
// whether its first command is a move.
struct SvgPathCount {
    std::uint32_t segmentCount = 0;
    std::uint32_t coordinateCount = 0;
    bool startsWithMove = false;
};

SvgPathCount countSvgPath(const String &path);

// Writes the segments of path in string order. The arrays have room for
// capacity's counts (what countSvgPath gave); nothing is written beyond
// them. Returns what was written.
SvgPathCount writeSvgPath(const String &path, std::uint8_t *segments, float *coordinates, const SvgPathCount &capacity);

} // namespace Oru::Private::Items
