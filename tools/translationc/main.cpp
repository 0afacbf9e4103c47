// translationc: a translation table compiled into the string tables, the
// translation index over uiLanguage and the prerendered static texts of
// one build (C++ source and header).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "fonts.h"
#include "record_writer.h"
#include "sha1_hex.h"
#include "text_layout.h"
#include "tools/gensource/command_line.h"
#include "tools/gensource/generated_text.h"
#include "tools/gensource/input_file.h"
#include "tools/gensource/output_file.h"
#include "translation_table.h"
#include "translation_writer.h"

namespace {

using namespace Quiver::Translations;
namespace StaticTexts = Quiver::StaticTexts;

// The table and string table limits are formatted from the same constants that readTable and main
// check against, so the help text follows when they change.
const std::string Usage =
    "usage: translationc --table FILE --source OUT.cpp --header OUT.h --namespace NAME [--app NAME (translation)]\n"
    "                    [--languages CODE,...] [--static-text ROW]... [--font FONT.ttf]... [--pixel-size N (20)]\n"
    "The table is UTF-8 with tab-separated fields: a line \"languages\" CODE..., then one line per text:\n"
    "source, disambiguation, one entry per code (empty: the source). Lines starting with # are comments.\n"
    "--languages keeps those codes (default all): one code gives that column alone, several give the source\n"
    "column and the codes ascending. Each --static-text row is prerendered in every column with the first\n"
    "--font that has all its characters; identical renderings share one record.\n"
    "Only regular files are read: the table of up to " +
    Quiver::Generated::limitText(Quiver::Generated::kTableFileLimit) + ", fonts of up to " +
    Quiver::Generated::limitText(Quiver::Generated::kFontFileLimit) +
    "; the compiled string table (every\n"
    "column's entries, the source repeated for empty ones) holds at most " +
    Quiver::Generated::limitText(kMaxStringTableBytes) + ".\n";

// Returns the exit status for main to pass on: 1 here, 2 for usageError, so a caller can tell a
// failed build from a malformed command line.
int fail(const std::string &message)
{
    std::fprintf(stderr, "translationc: %s\n", message.c_str());
    return 1;
}

// A command line translationc cannot take: what was wrong, then the usage.
int usageError(const std::string &message)
{
    std::fprintf(stderr, "translationc: %s\n%s", message.c_str(), Usage.c_str());
    return 2;
}

// Empty parts are dropped: "de,,fr," gives de and fr. A value of only commas gives an empty list,
// which selectColumns takes as all codes.
std::vector<std::string> splitCommas(const std::string &text)
{
    std::vector<std::string> out;
    std::stringstream s(text);
    for (std::string part; std::getline(s, part, ',');)
        if (!part.empty())
            out.push_back(part);
    return out;
}

// Accepts a whole decimal number in [lo, hi] and leaves out untouched otherwise. strtol stops at
// the first character it cannot use, so "12x" is caught by *end; on overflow it returns the
// extreme long value, which the range check rejects.
bool number(const std::string &text, int lo, int hi, int &out)
{
    char *end = nullptr;
    const long n = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || !end || *end || n < lo || n > hi)
        return false;
    out = int(n);
    return true;
}

} // namespace

// Works in stages that each stop at the first failure: options, table, column choice, static
// texts, record checks, output. Nothing is written until the last stage, so an earlier failure
// leaves existing output files as they were.
int main(int argc, char **argv)
{
    std::string tablePath, source, header;
    Module m;
    m.app = "translation";
    std::vector<std::string> languages;
    std::vector<int> staticRows;
    std::vector<std::string> fonts;
    int pixelSize = 20;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--help") {
            std::fputs(Usage.c_str(), stdout);
            return 0;
        }
        // Checked before the value is fetched, so an unknown last option is reported as unknown,
        // not as lacking a value. A new option has to be added both here and to the chain below.
        static const char *const known[] = {"--table",     "--source", "--header",     "--namespace",  "--app",
                                            "--languages", "--font",   "--pixel-size", "--static-text"};
        if (std::find(std::begin(known), std::end(known), a) == std::end(known))
            return usageError("unknown option \"" + a + "\"");
        if (i + 1 >= argc)
            return usageError("option " + a + " needs a value");
        const std::string v = argv[++i];
        // Options with a condition on their value fall through to the final else when it fails,
        // which reports the bad value. The empty --pixel-size branch is there because number has
        // already stored the result.
        int n = 0;
        if (a == "--table")
            tablePath = v;
        else if (a == "--source")
            source = v;
        else if (a == "--header")
            header = v;
        else if (a == "--namespace" && Quiver::Generated::isQualifiedName(v))
            m.nameSpace = v;
        else if (a == "--app" && Quiver::Generated::isIdentifier(v))
            m.app = v;
        else if (a == "--languages")
            languages = splitCommas(v);
        else if (a == "--static-text" && number(v, 0, 0xFFFF, n))
            staticRows.push_back(n);
        else if (a == "--font")
            fonts.push_back(v);
        else if (a == "--pixel-size" && number(v, 1, 1000, pixelSize)) {
        } else
            return fail(a + ": bad value \"" + v + "\"");
    }
    // An option given with an empty value counts as missing too.
    const std::string missing = Quiver::Generated::missingOptions({{tablePath.empty(), "--table FILE"},
                                                                   {source.empty(), "--source OUT.cpp"},
                                                                   {header.empty(), "--header OUT.h"},
                                                                   {m.nameSpace.empty(), "--namespace NAME"}});
    if (!missing.empty())
        return usageError("missing " + missing);
    if (!staticRows.empty() && fonts.empty())
        return fail("--static-text needs at least one --font");
    {
        // The paths are compared before any input is read, so a refusal comes before any work is
        // done.
        std::vector<Quiver::Generated::NamedFile> inputs{{"--table", tablePath}};
        for (const std::string &font : fonts)
            inputs.push_back({"--font", font});
        std::string error;
        if (!Quiver::Generated::checkOutputsApart(inputs, {{"--source", source}, {"--header", header}}, error))
            return fail(error);
    }

    Table table;
    std::string error;
    if (!readTable(tablePath, table, error))
        return fail(error);
    // Has to come before stringTableBytes, entry and languageListHash, which work from the chosen
    // columns.
    if (!selectColumns(table, languages, m.columns, error))
        return fail(tablePath + ": " + error);
    if (const std::uint64_t bytes = stringTableBytes(table, m); bytes > kMaxStringTableBytes)
        return fail(tablePath + ": the compiled string table would hold " + std::to_string(bytes) +
                    " bytes, more than the limit of " + Quiver::Generated::limitText(kMaxStringTableBytes));
    // Hashed only after the options are parsed, because --app may have replaced the default name.
    m.moduleHash = sha1Hex("module " + m.app);
    m.languageHash = languageListHash(m.columns.codes);

    // Codes de and fr give three columns with the source first; a single code gives one column and
    // no source.
    const std::size_t columns = m.columns.codes.size() + (m.columns.sourceColumn ? 1 : 0);
    StaticTexts::Fonts fontCache;
    // One block serves all records, since their glyphs hold offsets into it and equal images are
    // stored once.
    StaticTexts::ImageBlock block;
    // Maps a text and its font to an index in m.records. An entry that was empty in the table
    // equals its source, so both columns find the same record. The pixel size is the same for the
    // whole run and needs no place in the key.
    std::map<std::pair<std::string, std::string>, int> rendered;
    for (int row : staticRows) {
        if (std::size_t(row) >= table.rows.size())
            return fail("--static-text " + std::to_string(row) + ": the table has " +
                        std::to_string(table.rows.size()) + " rows");
        for (std::size_t c = 0; c < columns; ++c) {
            const std::string &text = entry(table, m.columns, std::size_t(row), c);
            const std::string *font = nullptr;
            // The order of the --font options is the order of preference, decided per text:
            // columns of one row may use different fonts.
            for (const std::string &f : fonts) {
                if (StaticTexts::fontCovers(f, pixelSize, text, fontCache, error)) {
                    font = &f;
                    break;
                }
                // An empty error means that this font only lacks characters and the next may do; a
                // message means that the font or text could not be read, which ends the run. This
                // relies on error being empty when the loop starts.
                if (!error.empty())
                    return fail(error);
            }
            if (!font)
                return fail("row " + std::to_string(row) + " \"" + text + "\": no --font has all its characters");
            const auto key = std::make_pair(text, *font);
            auto found = rendered.find(key);
            if (found == rendered.end()) {
                StaticTexts::TextSpec spec;
                // The name is built from the index the record is about to get, so it must be taken
                // before the push_back. Bits and width keep their defaults: 8 bits per pixel and
                // no wrapping.
                spec.name = staticTextRecordName(m, int(m.records.size()));
                spec.font = *font;
                spec.pixelSize = pixelSize;
                StaticTexts::Record record;
                if (!StaticTexts::layoutText(spec, text, fontCache, block, record, error))
                    return fail("row " + std::to_string(row) + " \"" + text + "\": " + error);
                // The index is the size before the push, so the record has to be added right
                // after.
                found = rendered.emplace(key, int(m.records.size())).first;
                m.records.push_back(std::move(record));
            }
            // One entry per static row and column, rows first: with three columns, the second
            // --static-text row in its third column is element 1 * 3 + 2 = 5. Repeated entries
            // point to the same record.
            m.staticTextElements.push_back(found->second);
        }
    }
    m.staticTextCount = int(staticRows.size());
    // Only a pointer to the local block, which must stay alive until headerText and sourceText
    // have run.
    m.block = &block;
    // Runs after all texts are laid out, when the block has its final contents.
    for (const StaticTexts::Record &r : m.records)
        if (!StaticTexts::checkRecord(r, block, error))
            return fail(r.name + ": " + error);

    // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole name is kept;
    // "out/gen/t.h" gives "t.h".
    const std::string headerName = header.substr(header.find_last_of('/') + 1);
    if (!Quiver::Generated::writeOutputs({{header, headerText(table, m)}, {source, sourceText(table, m, headerName)}},
                                         error))
        return fail(error);
    return 0;
}
