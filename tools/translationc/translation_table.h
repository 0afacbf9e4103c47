// The translation table as written by hand: a UTF-8 file, one row per
// translatable text (source, disambiguation, then one entry per language
// code; an empty entry repeats the source), after a "languages" line.
#pragma once

#include <string>
#include <vector>

namespace Quiver::Translations {

struct Row {
    std::string source;
    std::string disambiguation;
    std::vector<std::string> entries; // one per code of the file, in its order
};

struct Table {
    std::vector<std::string> codes; // as the file lists them
    std::vector<Row> rows;
};

// False with "FILE:LINE: reason" in error; only a regular file of up to the
// table file limit is read.
bool readTable(const std::string &path, Table &table, std::string &error);

// The columns of a build: with one code, that code alone; otherwise the
// source, then the codes ascending. False when a code is not in the table.
struct Columns {
    bool sourceColumn = true;
    std::vector<std::string> codes;
};
bool selectColumns(const Table &table, const std::vector<std::string> &requested, Columns &columns, std::string &error);

// The text of row r in column c of the build.
const std::string &entry(const Table &table, const Columns &columns, std::size_t r, std::size_t c);

} // namespace Quiver::Translations
