/*
 * Reads the table into memory, picks the columns of a build and looks up single texts. readTable
 * checks each line and replaces empty entries with the source, so later code sees complete rows.
 * selectColumns sorts the codes, while rows keep the order of the file; entry translates between
 * the two orders, and depends on selectColumns having accepted the codes.
 */
#include "translation_table.h"

#include <algorithm>
#include <set>
#include <sstream>
#include <utility>

#include "tools/gensource/input_file.h"

namespace Quiver::Translations {

namespace {

bool validUtf8(const std::string &text)
{
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        // The number of continuation bytes, read from the lead byte's top bits; -1 for a stray
        // continuation byte or a lead byte of no valid length.
        const int n = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        if (n < 0)
            return false;
        // The mask keeps the lead byte's payload, 0x1F, 0x0F or 0x07 for one, two or three
        // continuation bytes. C3 A9 gives 3, then 3 << 6 | 0x29 = U+00E9.
        std::uint32_t cp = n == 0 ? c : c & (0x3Fu >> n);
        for (int k = 1; k <= n; ++k) {
            if (i + std::size_t(k) >= text.size())
                return false;
            const auto cc = static_cast<unsigned char>(text[i + std::size_t(k)]);
            if ((cc >> 6) != 2)
                return false;
            cp = cp << 6 | (cc & 0x3Fu);
        }
        // Overlong forms, surrogates and values past U+10FFFF.
        static const std::uint32_t least[] = {0, 0x80, 0x800, 0x10000};
        // The bytes C0 80 decode to 0, below the least value 0x80 of a two-byte form, and are
        // refused.
        if (cp < least[n] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
            return false;
        i += std::size_t(n) + 1;
    }
    return true;
}

std::vector<std::string> splitTabs(const std::string &line)
{
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t tab = line.find('\t', start);
        // Empty fields are kept, so the number of fields is the number of tabs plus one. For the
        // last field tab is npos, and substr stops at the end of the line.
        fields.push_back(line.substr(start, tab - start));
        if (tab == std::string::npos)
            return fields;
        start = tab + 1;
    }
}

bool validCode(const std::string &code)
{
    return !code.empty() && std::all_of(code.begin(), code.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    });
}

} // namespace

bool readTable(const std::string &path, Table &table, std::string &error)
{
    // On failure the table may hold the rows read so far, so it is usable only after a true
    // result.
    std::string contents;
    if (!Generated::readInputFile(path, Generated::kTableFileLimit, contents, error))
        return false;
    std::istringstream in(contents);
    std::set<std::pair<std::string, std::string>> seen;
    bool haveLanguages = false;
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        // Counts skipped lines too, so that messages give the line as an editor shows it.
        ++number;
        const std::string where = path + ":" + std::to_string(number) + ": ";
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Tested before the fields are split, so a source text cannot begin with #.
        if (line.empty() || line[0] == '#')
            continue;
        if (!validUtf8(line)) {
            error = where + "not UTF-8";
            return false;
        }
        std::vector<std::string> fields = splitTabs(line);
        if (!haveLanguages) {
            if (fields[0] != "languages" || fields.size() < 2) {
                error = where + "expected \"languages\" and the codes, separated by tabs";
                return false;
            }
            std::set<std::string> codes;
            for (std::size_t i = 1; i < fields.size(); ++i) {
                if (!validCode(fields[i]) || !codes.insert(fields[i]).second) {
                    error = where + "bad or repeated language code \"" + fields[i] + "\"";
                    return false;
                }
                table.codes.push_back(fields[i]);
            }
            haveLanguages = true;
            continue;
        }
        // Empty entries still need their tabs: with two codes a line has four fields, and "Open"
        // alone is refused.
        if (fields.size() != table.codes.size() + 2) {
            error = where + std::to_string(fields.size()) + " entries, expected " +
                    std::to_string(table.codes.size() + 2) + " (source, disambiguation and one per language)";
            return false;
        }
        Row row{fields[0], fields[1], {fields.begin() + 2, fields.end()}};
        if (row.source.empty()) {
            error = where + "empty source text";
            return false;
        }
        // The same source may appear again with another disambiguation; only the pair has to be
        // unique.
        if (!seen.emplace(row.source, row.disambiguation).second) {
            error = where + "\"" + row.source + "\" with disambiguation \"" + row.disambiguation + "\" given twice";
            return false;
        }
        // Filled in here once, so entry can return a stored text without knowing about the
        // fallback.
        for (std::string &e : row.entries)
            if (e.empty())
                e = row.source;
        table.rows.push_back(std::move(row));
    }
    if (!haveLanguages) {
        error = path + ": no \"languages\" line";
        return false;
    }
    return true;
}

bool selectColumns(const Table &table, const std::vector<std::string> &requested, Columns &columns, std::string &error)
{
    std::vector<std::string> codes = requested.empty() ? table.codes : requested;
    for (const std::string &code : codes)
        if (std::find(table.codes.begin(), table.codes.end(), code) == table.codes.end()) {
            error = "unknown language code \"" + code + "\"";
            return false;
        }
    // Sorting puts equal codes side by side for unique to drop: "fr,de,fr" becomes de, fr.
    std::sort(codes.begin(), codes.end());
    codes.erase(std::unique(codes.begin(), codes.end()), codes.end());
    // Counted after duplicates are gone, so "de,de" is a single code and has no source column.
    columns.sourceColumn = codes.size() != 1;
    columns.codes = codes;
    return true;
}

const std::string &entry(const Table &table, const Columns &columns, std::size_t r, std::size_t c)
{
    const Row &row = table.rows[r];
    // With a source column, column 0 is the source and the codes start at 1, so c is shifted down
    // before it indexes them.
    if (columns.sourceColumn) {
        if (c == 0)
            return row.source;
        --c;
    }
    // Finds the code's place in the file's order: with fr, de in the file and de, fr in the build,
    // the column for de reads entry 1. The reference returned points into the table and holds
    // while its rows are unchanged.
    const auto at = std::find(table.codes.begin(), table.codes.end(), columns.codes[c]) - table.codes.begin();
    return row.entries[std::size_t(at)];
}

} // namespace Quiver::Translations
