// The host runner of board images: options from the environment (run
// length, frames to save, output directory, touch script, event trace),
// frames written as PNG files at chosen vertical blanks. An object library
// linked into every board image; it sets itself up before main, so main
// stays the board's.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "standins/mcu/mcu_touch.h"

namespace McuSim::Runner {

struct FrameRange {
    std::uint64_t first, last, step;
};

struct FrameSelection {
    enum Kind { Default, All, None, List } kind = Default;
    std::vector<FrameRange> ranges;
    // A list with "default" in it: the default frames and the list's.
    bool withDefault = false;
};

// Decimal digits only, at most 12 of them.
bool parseNumber(const std::string &text, std::uint64_t &value);
// "all", "none" or a comma-separated list of numbers, ranges a-b/step and
// "default" (the default frames).
bool parseFrames(const std::string &text, FrameSelection &selection, std::string &message);
// Lines "<ms> press|move <x> <y>", "<ms> release", "<ms> drag <x0> <y0> <x1> <y1> <ms>"
// (a press, a move every 20 ms, a release); "#" starts a comment. Coordinates
// may be negative (off the screen). On failure no events, and the message
// names every bad line ("line 4: ...", one a message line).
bool parseTouchScript(const std::string &text, std::vector<TouchEvent> &events, std::string &message);
// "line 4" for one line, "line 4 (and 2 more lines)" for three.
std::string namedLines(int first, std::size_t lines);
// Script events that can never act, one message a kind naming its first
// line in play order ("line 4: ..." or "line 4 (and 2 more lines): ..."):
// events after the run's end, a release with no finger down, a move with no
// finger down (it acts as a press), a press while the finger is down.
std::vector<std::string> touchScriptWarnings(const std::vector<TouchEvent> &events, std::uint64_t runMs);
// By default the first blank that presents a frame (firstPresented; none
// yet: UINT64_MAX), every 30th blank after it and the last.
bool frameSelected(const FrameSelection &selection, std::uint64_t blank, std::uint64_t lastBlank,
                   std::uint64_t firstPresented);
// The items of a frame list that lie wholly after the last blank, as given.
std::vector<std::string> framesPastEnd(const std::string &text, const FrameSelection &selection,
                                       std::uint64_t lastBlank);
// A boot word: decimal or 0x-prefixed hexadecimal, at most 32 bits.
bool parseBootWord(const std::string &text, std::uint32_t &value);
// The first vertical blank at or after us microseconds.
std::uint64_t firstBlankFrom(std::uint64_t us);
// The last vertical blank within a run of ms milliseconds.
std::uint64_t lastBlankOf(std::uint64_t ms);

// Writes 24-bit RGB rows as a PNG file; false with a message on stderr.
bool writeRgbPng(const std::string &path, const std::uint8_t *rgb, int width, int height);

} // namespace McuSim::Runner
