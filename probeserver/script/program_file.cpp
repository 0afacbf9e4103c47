/*
 * Brings program text from disk into numbered lines and edits or trims the text of such lines.
 * read_whole_file() yields the bytes and parse_program_file() cuts them up; the caller passes the
 * contents from one to the other. File type is tested on the open descriptor, not the path, so the
 * file tested is the one read. The functions share no state, and returned views point into the
 * caller's text, which must outlive them.
 */
#include "probeserver/script/program_file.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "probeserver/script/number_parse.h"

namespace quiver::script {
namespace {

bool is_space(char c)
{
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}
bool is_digit(char c)
{
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

} // namespace

// Each round skips white space, takes an optional number, then the rest up to and including the
// line feed. With max_rest 4, "10 ABCDEF" gives number 10 with text " ABC", then a line without
// number that starts with "DEF". A continuation goes through the same steps, so its leading blanks
// are dropped and leading digits become its number.
std::vector<ProgramFileLine> parse_program_file(std::string_view contents, std::size_t max_rest)
{
    std::vector<ProgramFileLine> lines;
    std::size_t pos = 0;
    const std::size_t end = contents.size();
    for (;;) {
        while (pos < end && is_space(contents[pos]))
            ++pos;
        if (pos >= end)
            break;
        ProgramFileLine line;
        std::size_t digits = pos;
        bool negative = false;
        if (contents[digits] == '+' || contents[digits] == '-') {
            negative = contents[digits] == '-';
            ++digits;
        }
        if (digits < end && is_digit(contents[digits])) {
            std::int64_t value = 0;
            while (digits < end && is_digit(contents[digits])) {
                // Once the value exceeds 31 bits, further digits are consumed but not added. This
                // keeps the sum within 64 bits until it is clamped below.
                if (value <= 0x7FFFFFFF)
                    value = value * 10 + (contents[digits] - '0');
                ++digits;
            }
            if (value > 0x7FFFFFFF)
                value = 0x7FFFFFFF;
            line.has_number = true;
            line.number = static_cast<std::int32_t>(negative ? -value : value);
            // Moves only when digits were found, so a sign without digits stays in the text.
            pos = digits;
        }
        std::size_t rest = pos;
        while (rest < end && rest - pos < max_rest) {
            if (contents[rest++] == '\n')
                break;
        }
        line.text.assign(contents.substr(pos, rest - pos));
        pos = rest;
        lines.push_back(std::move(line));
    }
    return lines;
}

std::optional<std::string> read_whole_file(const std::string &path)
{
    // Non-blocking open: a named pipe without a writer must not hang the open.
    return read_whole_file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
}

std::optional<std::string> read_whole_file(int fd)
{
    if (fd < 0)
        return std::nullopt;
    struct stat status {
    };
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) ||
        static_cast<std::uint64_t>(status.st_size) > kMaxProgramFileBytes) {
        ::close(fd);
        return std::nullopt;
    }
    std::string contents;
    std::size_t line_feeds = 0;
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        // An interrupted read has delivered nothing and is repeated; 0 means the end of the file,
        // any other negative result fails the whole read.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ::close(fd);
            if (n < 0)
                return std::nullopt;
            break;
        }
        const std::string_view piece(chunk, static_cast<std::size_t>(n));
        line_feeds += static_cast<std::size_t>(std::count(piece.begin(), piece.end(), '\n'));
        // The file may grow while it is read.
        if (contents.size() + piece.size() > kMaxProgramFileBytes || line_feeds > kMaxProgramFileLines) {
            ::close(fd);
            return std::nullopt;
        }
        contents.append(piece);
    }
    return contents;
}

std::FILE *open_regular_file(const std::string &path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return nullptr;
    struct stat status {
    };
    std::FILE *file = nullptr;
    // A successful fdopen() hands the descriptor to the FILE, and fclose() will close it. It is
    // closed here only when no FILE was made.
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode))
        file = ::fdopen(fd, "r");
    if (file == nullptr)
        ::close(fd);
    return file;
}

std::string_view without_terminator(std::string_view text)
{
    // The loop removes CR LF pairs and repeated line ends; trailing blanks stay.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

std::string_view last_path_component(std::string_view path)
{
    // C:\dir\a.txt is cut at the last slash and C:a.txt at the colon, both giving a.txt. A path
    // that ends in a slash gives an empty view.
    auto slash = path.find_last_of("\\/");
    if (slash != std::string_view::npos)
        return path.substr(slash + 1);
    auto colon = path.find(':');
    if (colon != std::string_view::npos)
        return path.substr(colon + 1);
    return path;
}

// Scans a copy of the text from left to right and edits it in place. Each quote toggles the quoted
// state, so an unclosed quote protects the rest of the line. Keywords match in any case and
// without a word boundary, so GOTO10 is found too; only the first number after a keyword is
// rewritten.
std::string rewrite_line_references(std::string_view text,
                                    const std::function<std::optional<std::uint16_t>(std::uint32_t)> &renumbered)
{
    static constexpr std::string_view kKeywords[] = {"GOTO", "GOSUB", "BREAKREPEATTO"};
    std::string out(text);
    bool quoted = false;
    std::size_t i = 0;
    while (i < out.size()) {
        if (out[i] == '"') {
            quoted = !quoted;
            ++i;
            continue;
        }
        std::size_t keyword_length = 0;
        if (!quoted) {
            for (std::string_view keyword : kKeywords) {
                if (out.size() - i < keyword.size())
                    continue;
                bool same = true;
                for (std::size_t k = 0; k < keyword.size() && same; ++k) {
                    same = std::toupper(static_cast<unsigned char>(out[i + k])) == keyword[k];
                }
                if (same) {
                    keyword_length = keyword.size();
                    break;
                }
            }
        }
        if (keyword_length == 0) {
            ++i;
            continue;
        }
        std::size_t digits = i + keyword_length;
        while (digits < out.size() && is_space(out[digits]))
            ++digits;
        // Scanning resumes at the first character after the blanks, not beyond it, so that a quote
        // there still toggles the state.
        i = digits;
        if (digits >= out.size() || !is_digit(out[digits]))
            continue;
        std::uint32_t value = 0;
        std::size_t length = parse_unsigned(out.c_str() + digits, value);
        if (auto target = renumbered(value)) {
            std::string replacement = std::to_string(*target);
            out.replace(digits, length, replacement);
            // Keeps the scan position right when the width changes: with 1000 replaced by 5, the
            // old length would skip three characters of the following text.
            length = replacement.size();
        }
        i = digits + length;
    }
    return out;
}

} // namespace quiver::script
