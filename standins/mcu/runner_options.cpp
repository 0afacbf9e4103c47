// The runner's option formats (frame lists, touch scripts) and its PNG
// writer, apart from its start-up so that in-process tests can use them.
#include "standins/mcu/runner.h"

#include "standins/mcu/sim.h"

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>

namespace McuSim::Runner {

// Turns the runner's text options into values: frame lists become a FrameSelection, touch scripts
// a list of TouchEvents and boot words a 32-bit number. The parsers return false on bad text and
// share few rules beyond parseNumber, which takes one to twelve decimal digits so that strtoull
// cannot overflow. frameSelected tests one blank against a parsed selection, while firstBlankFrom
// and lastBlankOf turn times into blank numbers. touchScriptWarnings and framesPastEnd work on
// input that has already parsed and describe what will not take effect as written. writeRgbPng
// stands apart and shares no state with the rest.
bool parseNumber(const std::string &text, std::uint64_t &value)
{
    if (text.empty() || text.size() > 12)
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    value = std::strtoull(text.c_str(), nullptr, 10);
    return true;
}

namespace {

// A screen coordinate: points off the screen, negative ones too, are only
// warned about when played.
bool parseCoordinate(const std::string &text, int &value)
{
    // The sign is taken off first because parseNumber accepts digits only: "-5" gives -5, while
    // "-" and "--5" fail.
    const bool negative = !text.empty() && text[0] == '-';
    std::uint64_t v = 0;
    if (!parseNumber(negative ? text.substr(1) : text, v) || v > 32767)
        return false;
    value = negative ? -static_cast<int>(v) : static_cast<int>(v);
    return true;
}

} // namespace

// Items are split at commas, and each one other than "default" adds one range in text order, which
// framesPastEnd relies on. For example "default,10-20/5" sets withDefault and adds the range 10 to
// 20 with step 5, that is blanks 10, 15 and 20. An empty item, as in "5,,6", is a bad frame.
bool parseFrames(const std::string &text, FrameSelection &selection, std::string &message)
{
    selection = FrameSelection{};
    if (text == "all") {
        selection.kind = FrameSelection::All;
        return true;
    }
    if (text == "none") {
        selection.kind = FrameSelection::None;
        return true;
    }
    if (text == "default")
        return true;
    selection.kind = FrameSelection::List;
    std::stringstream items(text);
    std::string item;
    while (std::getline(items, item, ',')) {
        if (item == "default") {
            selection.withDefault = true;
            continue;
        }
        // Without a slash the step stays 1, so a plain range selects every blank in it.
        FrameRange r{0, 0, 1};
        std::string range = item;
        const auto slash = item.find('/');
        if (slash != std::string::npos) {
            range = item.substr(0, slash);
            // A zero step is refused here because frameSelected takes a remainder by it.
            if (!parseNumber(item.substr(slash + 1), r.step) || r.step == 0) {
                message = "bad step in \"" + item + "\"";
                return false;
            }
        }
        const auto dash = range.find('-');
        // A single number is a range of one: the comma expression copies first to last and yields
        // true, so "7" becomes 7 to 7.
        const bool ok = dash == std::string::npos ? parseNumber(range, r.first) && (r.last = r.first, true)
                                                  : parseNumber(range.substr(0, dash), r.first) &&
                                                        parseNumber(range.substr(dash + 1), r.last);
        if (!ok || r.last < r.first) {
            message = "bad frame \"" + item + "\" (numbers, ranges a-b/step, default, all or none)";
            return false;
        }
        selection.ranges.push_back(r);
    }
    if (selection.ranges.empty() && !selection.withDefault) {
        message = "no frames given (numbers, ranges a-b/step, default, all or none)";
        return false;
    }
    // A list holding nothing but "default" is the same as the default selection, so it gets that
    // kind and framesPastEnd has no ranges to check.
    if (selection.ranges.empty())
        selection.kind = FrameSelection::Default;
    return true;
}

// Lines are numbered from 1, counting blank and comment lines, so that messages match the script.
// Each event keeps the number of its line, which touchScriptWarnings uses later. Events come out
// in script order, not sorted by time.
bool parseTouchScript(const std::string &text, std::vector<TouchEvent> &events, std::string &message)
{
    events.clear();
    message.clear();
    std::stringstream lines(text);
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        ++number;
        // The comment is cut before the words are counted, since the checks below need an exact
        // number of words.
        const auto hash = line.find('#');
        if (hash != std::string::npos)
            line.erase(hash);
        std::stringstream words(line);
        std::vector<std::string> w;
        for (std::string word; words >> word;)
            w.push_back(word);
        if (w.empty())
            continue;
        std::uint64_t at = 0;
        int x = 0, y = 0, x1 = 0, y1 = 0;
        std::uint64_t duration = 0;
        // Every bad line is reported, one a message line.
        const auto fail = [&](const char *why) {
            message += (message.empty() ? "line " : "\nline ") + std::to_string(number) + ": " + why;
        };
        if (!parseNumber(w[0], at)) {
            fail("a time in milliseconds comes first");
        } else if (w.size() == 1) {
            fail("press, move, release or drag expected after the time");
        } else if ((w[1] == "press" || w[1] == "move") && w.size() == 4 && parseCoordinate(w[2], x) &&
                   parseCoordinate(w[3], y)) {
            // A press and a move both report a finger down; only the last field tells them apart.
            events.push_back({at, true, x, y, number, w[1] == "press"});
        } else if (w[1] == "release" && w.size() == 2) {
            events.push_back({at, false, 0, 0, number, false});
        } else if (w[1] == "drag" && w.size() == 7 && parseCoordinate(w[2], x) && parseCoordinate(w[3], y) &&
                   parseCoordinate(w[4], x1) && parseCoordinate(w[5], y1) && parseNumber(w[6], duration) &&
                   duration > 0) {
            // A drag becomes a press, a move every 20 ms, a move to the exact end point and a
            // release 20 ms later. "100 drag 0 0 100 50 60" gives a press at 100, moves to (33,16)
            // at 120, (66,33) at 140 and (100,50) at 160, and a release at 180. A duration of 20
            // ms or less has no points between.
            events.push_back({at, true, x, y, number, true});
            for (std::uint64_t t = 20; t < duration; t += 20) {
                const double f = double(t) / double(duration);
                events.push_back({at + t, true, int(x + (x1 - x) * f), int(y + (y1 - y) * f), number, false});
            }
            events.push_back({at + duration, true, x1, y1, number, false});
            events.push_back({at + duration + 20, false, 0, 0, number, false});
        } else {
            fail("expected \"<ms> press|move <x> <y>\", \"<ms> release\" or "
                 "\"<ms> drag <x0> <y0> <x1> <y1> <ms>\"");
        }
    }
    // One bad line discards the whole script, so a caller never gets a part of it.
    if (!message.empty())
        events.clear();
    return message.empty();
}

namespace {

// The first line of a kind and every line of it.
struct LinesOfAKind {
    int first = 0;
    std::set<int> lines;

    void add(int line)
    {
        if (lines.empty())
            first = line;
        lines.insert(line);
    }
    std::string named() const { return namedLines(first, lines.size()); }
};

} // namespace

std::string namedLines(int first, std::size_t lines)
{
    std::string text = "line " + std::to_string(first);
    if (lines > 1)
        text += " (and " + std::to_string(lines - 1) + (lines == 2 ? " more line)" : " more lines)");
    return text;
}

// Replays the events in time order while tracking whether the finger is down, and gives at most
// one warning for each kind of oddity.
std::vector<std::string> touchScriptWarnings(const std::vector<TouchEvent> &events, std::uint64_t runMs)
{
    std::vector<TouchEvent> played = events;
    // The stable sort keeps events with equal times in script order, so a release and a press at
    // the same millisecond are judged in the order they were written.
    std::stable_sort(played.begin(), played.end(),
                     [](const TouchEvent &a, const TouchEvent &b) { return a.atMs < b.atMs; });
    LinesOfAKind pastEnd, releaseUp, pressDown, moveUp;
    // The line that put the finger down (0: it is up), and that line for the
    // first press while down.
    int downSince = 0, firstPressDownSince = 0;
    for (const TouchEvent &e : played) {
        // An event exactly at the end still counts as played. Later ones are left out of the
        // finger tracking, so they cause no other warning.
        if (e.atMs > runMs) {
            pastEnd.add(e.line);
        } else if (!e.pressed) {
            if (downSince == 0)
                releaseUp.add(e.line);
            downSince = 0;
        } else if (downSince == 0) {
            // A move with no finger down reports a point, as a press does.
            if (!e.press)
                moveUp.add(e.line);
            // The finger is down from here on even after a stray move, so the moves that follow it
            // are not reported.
            downSince = e.line;
        } else if (e.press) {
            // Must be tested before the line is added below, as the empty set marks the first such
            // press.
            if (pressDown.lines.empty())
                firstPressDownSince = downSince;
            pressDown.add(e.line);
        }
    }
    std::vector<std::string> warnings;
    if (!pastEnd.lines.empty())
        warnings.push_back(pastEnd.named() + ": after the run's end (" + std::to_string(runMs) + " ms), never played");
    if (!releaseUp.lines.empty())
        warnings.push_back(releaseUp.named() +
                           ": a release with no finger down (before any press, or after another release): it "
                           "releases nothing");
    if (!moveUp.lines.empty())
        warnings.push_back(moveUp.named() +
                           ": a move with no finger down (before any press, or after a release): it puts the "
                           "finger down there, as a press would");
    if (!pressDown.lines.empty())
        warnings.push_back(pressDown.named() + ": a press while the finger is down since line " +
                           std::to_string(firstPressDownSince) + " with no release between: it presses nothing new");
    return warnings;
}

// Accepts decimal, or hexadecimal after 0x: "0x1F" gives 1 x 16 + 15 = 31, while "1F" and a bare
// "0x" fail. The value is left alone on failure.
bool parseBootWord(const std::string &text, std::uint32_t &value)
{
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const std::string digits = hex ? text.substr(2) : text;
    // These limits keep the sum far inside 64 bits; ten decimal digits can still exceed 32 bits,
    // which the check after the loop catches.
    if (digits.empty() || digits.size() > (hex ? 8u : 10u))
        return false;
    std::uint64_t v = 0;
    for (const char c : digits) {
        int d = -1;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (hex && c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        if (d < 0)
            return false;
        v = v * (hex ? 16 : 10) + std::uint64_t(d);
    }
    if (v > 0xFFFFFFFFu)
        return false;
    value = static_cast<std::uint32_t>(v);
    return true;
}

// The first blank at or after a time in microseconds. The division rounds down, so the loop steps
// up to it: 20000 us gives 1, whose time is about 16667 us, and then 2.
std::uint64_t firstBlankFrom(std::uint64_t us)
{
    // Blank n is at n x 1000/60 ms.
    std::uint64_t blank = us * 3 / 50000;
    while (McuSim::verticalBlankTime(blank) < us)
        ++blank;
    return blank;
}

// The last blank at or before a time in milliseconds: 1000 ms gives 60, and 40 ms gives 2.
std::uint64_t lastBlankOf(std::uint64_t ms)
{
    return ms * 3 / 50;
}

bool frameSelected(const FrameSelection &selection, std::uint64_t blank, std::uint64_t lastBlank,
                   std::uint64_t firstPresented)
{
    switch (selection.kind) {
    case FrameSelection::All:
        return true;
    case FrameSelection::None:
        return false;
    case FrameSelection::Default:
        // With the first presented blank at 7 and the last at 100, this picks 7, 30, 60, 90 and
        // 100. The last blank is picked even if nothing was presented before it.
        return blank == lastBlank || (blank >= firstPresented && (blank == firstPresented || blank % 30 == 0));
    case FrameSelection::List:
        // A fresh FrameSelection is what the text "default" parses to, so the call applies the
        // default rule.
        if (selection.withDefault && frameSelected(FrameSelection{}, blank, lastBlank, firstPresented))
            return true;
        for (const FrameRange &r : selection.ranges)
            if (blank >= r.first && blank <= r.last && (blank - r.first) % r.step == 0)
                return true;
        return false;
    }
    return false;
}

// The text must be the one that gave this selection, since items and ranges are walked side by
// side. Only the start of a range counts: with the last blank at 120, "100-200" is not reported
// but "130-200" is.
std::vector<std::string> framesPastEnd(const std::string &text, const FrameSelection &selection,
                                       std::uint64_t lastBlank)
{
    std::vector<std::string> past;
    if (selection.kind != FrameSelection::List)
        return past;
    std::stringstream items(text);
    std::string item;
    auto range = selection.ranges.begin();
    // The test for "default" comes first so that such an item does not use up a range.
    while (std::getline(items, item, ',') && range != selection.ranges.end())
        if (item != "default" && (range++)->first > lastBlank)
            past.push_back(item);
    return past;
}

// Expects rows packed without padding, top row first, three bytes a pixel. On failure it prints
// libpng's reason and returns false.
bool writeRgbPng(const std::string &path, const std::uint8_t *rgb, int width, int height)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGB;
    if (!png_image_write_to_file(&image, path.c_str(), 0, rgb, width * 3, nullptr)) {
        std::fprintf(stderr, "cannot write %s: %s\n", path.c_str(), image.message);
        return false;
    }
    return true;
}

} // namespace McuSim::Runner
