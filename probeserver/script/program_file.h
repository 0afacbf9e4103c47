#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quiver::script {

// One line as read from a script file: an optional leading number (blank
// lines and white space before it are skipped, a sign is allowed) and the
// rest of that line, terminator included.
struct ProgramFileLine {
    bool has_number = false;
    std::int32_t number = 0;
    std::string text;
};

// Splits script file contents into lines; `max_rest` caps the characters
// taken as the rest of one line (a longer line continues as the next one).
std::vector<ProgramFileLine> parse_program_file(std::string_view contents, std::size_t max_rest);

// The most a program file can hold: one line for each line number, each of
// at most 1,023 characters with its number and line end.
constexpr std::size_t kMaxProgramFileLines = 65'536;
constexpr std::size_t kMaxProgramFileBytes = kMaxProgramFileLines * 1'040;

// Reads a whole program file; nullopt when it cannot be opened, is not a
// regular file (a device or pipe could give bytes without end or never
// answer) or holds more than any program can.
std::optional<std::string> read_whole_file(const std::string &path);
// The same for a descriptor opened for reading (-1: nullopt); closes it.
std::optional<std::string> read_whole_file(int fd);

// Opens a regular file for reading (non-blocking, so a pipe without writer
// cannot hang the open); null for anything else, whose bytes may never end.
std::FILE *open_regular_file(const std::string &path);

// The line text without its terminator, for LIST and SAVE.
std::string_view without_terminator(std::string_view text);

// The text after the last '\' or '/', else after a drive colon.
std::string_view last_path_component(std::string_view path);

// Rewrites the line numbers that follow GOTO, GOSUB and BREAKREPEATTO
// outside quoted text, using `renumbered` (nullopt: leave unchanged).
std::string rewrite_line_references(std::string_view text,
                                    const std::function<std::optional<std::uint16_t>(std::uint32_t)> &renumbered);

} // namespace quiver::script
