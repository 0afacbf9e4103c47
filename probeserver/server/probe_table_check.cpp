/*
 * Reads a probe table line by line, splits each line at commas and checks the fields that must be
 * numbers. A row counts only if no field is bad; the position of the first bad one decides whether
 * the row is dropped silently or reported.
 */
#include "probeserver/server/probe_table_check.h"

#include <array>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <string_view>
#include <vector>

namespace quiver::server {

namespace {

constexpr std::size_t kFieldCount = 12;
constexpr std::size_t kTypeField = 8; // zero-based: the only text field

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
    // One pair of quotes is removed after the outer blanks, so "0x1234" in quotes becomes a plain
    // number. Blanks inside the quotes stay.
    if (field.size() >= 2 && field.front() == '"' && field.back() == '"')
        field = field.substr(1, field.size() - 2);
    return field;
}

// Base 0 takes decimal, 0x hexadecimal and leading-zero octal: 0x10 is 16 and 010 is 8. The whole
// field must be used up, so 12x fails, as does a value out of range.
bool isNumber(std::string_view field)
{
    // strtoll would stop at the start of an empty field, which is also its end, and so let it
    // pass.
    if (field.empty())
        return false;
    const std::string text(field);
    // strtoll sets errno only on failure, so an old value would look like an overflow.
    errno = 0;
    char* end = nullptr;
    std::strtoll(text.c_str(), &end, 0);
    return errno == 0 && end == text.c_str() + text.size();
}

bool isComment(std::string_view line)
{
    const std::size_t first = line.find_first_not_of(" \t");
    return first != std::string_view::npos && line.substr(first).starts_with("//");
}

} // namespace

std::size_t countUsableProbeTableRows(const std::filesystem::path& file, std::string& errors)
{
    std::ifstream in(file);
    if (!in)
        return 0;

    std::size_t rows = 0;
    std::string line;
    for (int lineNumber = 1; std::getline(in, line); ++lineNumber) {
        if (isComment(line) || line.find_first_not_of(" \t\r") == std::string::npos)
            continue;

        std::vector<std::string_view> fields;
        std::string_view rest = line;
        // Each comma separates, even inside quotes. "1,,3" gives three fields, the middle one
        // empty, and a comma at the end adds an empty field.
        for (;;) {
            const std::size_t comma = rest.find(',');
            fields.push_back(trimmedField(rest.substr(0, comma)));
            if (comma == std::string_view::npos)
                break;
            rest.remove_prefix(comma + 1);
        }

        // kFieldCount means that no bad field was found. Fields after the twelfth are not looked
        // at.
        std::size_t firstBad = kFieldCount;
        for (std::size_t i = 0; i < kFieldCount; ++i) {
            if (i == kTypeField)
                continue;
            // A missing field counts as bad: a row with eleven good fields fails at index 11,
            // Release Number.
            if (i >= fields.size() || !isNumber(fields[i])) {
                firstBad = i;
                break;
            }
        }
        if (firstBad == kFieldCount) {
            // Indexes 10 and 11 are the interface and release number; a row that fails earlier is
            // left out without a message.
            ++rows;
        } else if (firstBad >= 10) {
            errors += "Ws: quiver API - Syntax error reading line " + std::to_string(lineNumber) +
                      " of probe table " + file.string() + " - first bad field was for " +
                      std::string(kFieldNames[firstBad]) + "\n";
        }
    }
    return rows;
}

} // namespace quiver::server
