/*
 * Parses the comma-separated probe table into rows, one line at a time. Each line is split into
 * views on the line buffer, which are trimmed, then read as numbers except for the text field, and
 * only a line that passes completely becomes a row. Errors are collected as text and never stop
 * the load, so one bad line costs only itself.
 */
#include "probeserver/common/probe_table.h"

#include <array>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string_view>

namespace quiver::probes {

namespace {

constexpr std::size_t kFieldCount = 12;
constexpr std::size_t kTypeField = 8;           // zero-based: the only text field
constexpr std::size_t kFirstReportedField = 10; // interface and release number

// The order must match the column indexes used in loadProbeTable, as these names tell the user
// which column failed.
constexpr std::array<std::string_view, kFieldCount> kFieldNames = {
    "VID",     "PID",          "Packet Size", "Has SWD",    "Has JTAG",         "Has SWV",
    "Has ETM", "Has BOOTCTRL", "Type",        "Usage Page", "Interface Number", "Release Number",
};

std::string_view trimmedField(std::string_view field)
{
    while (!field.empty() && (field.front() == ' ' || field.front() == '\t'))
        field.remove_prefix(1);
    while (!field.empty() && (field.back() == ' ' || field.back() == '\t' || field.back() == '\r'))
        field.remove_suffix(1);
    // Quotes come off only as a pair, and the inside is trimmed again. The split at commas comes
    // first, so a quoted field cannot hold a comma.
    if (field.size() >= 2 && field.front() == '"' && field.back() == '"') {
        field = field.substr(1, field.size() - 2);
        while (!field.empty() && (field.front() == ' ' || field.front() == '\t'))
            field.remove_prefix(1);
        while (!field.empty() && (field.back() == ' ' || field.back() == '\t'))
            field.remove_suffix(1);
    }
    return field;
}

// 0x.. hexadecimal, 0.. octal, else decimal; a sign is allowed (-1 = any).
std::optional<long long> numberOf(std::string_view field)
{
    // Without this check an empty field would pass the end test below and count as 0.
    if (field.empty())
        return std::nullopt;
    const std::string text(field);
    errno = 0;
    char *end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 0);
    // An overflow sets errno, and leftover characters leave `end` short of the text's end. So
    // "12x" is refused, and so is "08", where octal parsing stops at the 8.
    if (errno != 0 || end != text.c_str() + text.size())
        return std::nullopt;
    return value;
}

bool isComment(std::string_view line)
{
    const std::size_t first = line.find_first_not_of(" \t");
    return first != std::string_view::npos && line.substr(first).starts_with("//");
}

bool isBlank(std::string_view line)
{
    return line.find_first_not_of(" \t\r") == std::string_view::npos;
}

std::vector<std::string_view> splitFields(std::string_view line)
{
    std::vector<std::string_view> fields;
    for (;;) {
        const std::size_t comma = line.find(',');
        fields.push_back(trimmedField(line.substr(0, comma)));
        if (comma == std::string_view::npos)
            return fields;
        line.remove_prefix(comma + 1);
    }
}

std::u16string wideOf(std::string_view text)
{
    std::u16string wide;
    // Going through unsigned char keeps bytes above 0x7F from being sign-extended: 0xE9 becomes
    // 0x00E9, not 0xFFE9.
    for (char c : text)
        wide.push_back(static_cast<unsigned char>(c));
    return wide;
}

} // namespace

ProbeTable loadProbeTable(const std::filesystem::path &file, std::string &errors)
{
    ProbeTable table;
    std::ifstream in(file);
    if (!in)
        return table;

    std::string line;
    for (int lineNumber = 1; std::getline(in, line); ++lineNumber) {
        if (isComment(line) || isBlank(line))
            continue;

        // Each line stands alone: a short line never borrows the next one's fields.
        const std::vector<std::string_view> fields = splitFields(line);
        std::array<long long, kFieldCount> values{};
        // kFieldCount, one past the last index, stands for "no bad field".
        std::size_t firstBad = kFieldCount;
        for (std::size_t i = 0; i < kFieldCount; ++i) {
            if (i == kTypeField)
                continue;
            // A missing field counts as a bad one. A line with 11 good fields fails at index 11
            // and is reported; one with 9 fails at index 9 and is dropped silently, as is a
            // heading line, which fails at index 0.
            const std::optional<long long> value = i < fields.size() ? numberOf(fields[i]) : std::nullopt;
            if (!value) {
                firstBad = i;
                break;
            }
            values[i] = *value;
        }
        if (firstBad != kFieldCount) {
            if (firstBad >= kFirstReportedField)
                errors += "Ws: quiver API - Syntax error reading line " + std::to_string(lineNumber) +
                          " of probe table " + file.string() + " - first bad field was for " +
                          std::string(kFieldNames[firstBad]) + "\n";
            continue;
        }

        ProbeTableRow row;
        row.vendorId = static_cast<std::uint16_t>(values[0]);
        row.productId = static_cast<std::uint16_t>(values[1]);
        row.packetSize = static_cast<std::uint16_t>(values[2]);
        row.hasSwd = static_cast<std::uint8_t>(values[3]);
        row.hasJtag = static_cast<std::uint8_t>(values[4]);
        row.hasSwv = static_cast<std::uint8_t>(values[5]);
        row.hasEtm = static_cast<std::uint8_t>(values[6]);
        row.hasBootCtrl = static_cast<std::uint8_t>(values[7]);
        // The index is in range because the numeric fields after this one were found. The text is
        // copied, as the views die with the next getline.
        row.type = wideOf(fields[kTypeField]);
        row.usagePage = static_cast<std::uint16_t>(values[9]);
        // The cast turns -1 into 0xFFFFFFFF, which is kAnyInterface; the 16-bit cast below
        // likewise gives kAnyRelease.
        row.interfaceNumber = static_cast<std::uint32_t>(values[10]);
        row.releaseNumber = static_cast<std::uint16_t>(values[11]);
        table.rows.push_back(std::move(row));
    }
    return table;
}

} // namespace quiver::probes
