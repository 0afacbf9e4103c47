// The generated module of a translation build: the string tables, the
// translation index over uiLanguage, the row lookup, and the prerendered
// static texts with their (text x column) table.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "statictext_model.h"
#include "translation_table.h"

namespace Quiver::Translations {

struct Module {
    std::string moduleHash;   // 40 hex digits, per module
    std::string languageHash; // 40 hex digits, per language list
    std::string app;          // names the static-text records
    std::string nameSpace;    // holds the static-text records and their pixel block
    Columns columns;
    // Static texts: record index per (text k, column l), element k * L + l.
    std::vector<int> staticTextElements;
    int staticTextCount = 0;
    std::vector<StaticTexts::Record> records;
    const StaticTexts::ImageBlock *block = nullptr;
};

// The language-list hash: SHA-1 of a lone code; of the codes joined by ","
// for several.
std::string languageListHash(const std::vector<std::string> &codes);
std::string staticTextRecordName(const Module &m, int n);

// The compiled string table (every entry of every column, terminated) is
// limited: an entry left empty repeats the source in its column, so a small
// table can stand for a huge one.
constexpr std::uint64_t kMaxStringTableBytes = std::uint64_t{64} << 20;
// Its size in bytes, counted without building it.
std::uint64_t stringTableBytes(const Table &table, const Module &m);

std::string headerText(const Table &table, const Module &m);
std::string sourceText(const Table &table, const Module &m, const std::string &headerName);

} // namespace Quiver::Translations
