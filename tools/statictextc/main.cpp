// statictextc: texts laid out, shaped and rendered at build time into
// StaticTextItem records (C++ source and header) for StaticText items.
#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "fonts.h"
#include "record_writer.h"
#include "text_layout.h"
#include "tools/gensource/command_line.h"
#include "tools/gensource/generated_text.h"
#include "tools/gensource/input_file.h"
#include "tools/gensource/output_file.h"

namespace {

using namespace Quiver::StaticTexts;

// The size limits come from the constants themselves, so the help text follows when they change.
const std::string Usage =
    "usage: statictextc --source OUT.cpp --header OUT.h [--namespace NAME]\n"
    "                   --text NAME=FILE.txt,font=FONT.ttf,size=N[,bits=1|8][,width=W] ...\n"
    "Lays out each text file (UTF-8; a newline starts a paragraph) in the font at N pixels and writes\n"
    "the record NAME (a StaticTextItem) with its glyphs' images in one shared pixel block,\n"
    "staticTextAlphaMaps_array, whose address is the word staticTextAlphaMaps. With width=W lines\n"
    "wrap at W pixels; each paragraph is aligned by its direction when drawn. One trailing newline\n"
    "of a file is ignored. Several outputs in one program need different namespaces.\n"
    "Only regular files are read: text files of up to " +
    Quiver::Generated::limitText(Quiver::Generated::kTextFileLimit) + ", fonts of up to " +
    Quiver::Generated::limitText(Quiver::Generated::kFontFileLimit) + ".\n";

// Status 1 stands for bad values, inputs or outputs; usageError returns 2 and prints the usage as
// well.
int fail(const std::string &message)
{
    std::fprintf(stderr, "statictextc: %s\n", message.c_str());
    return 1;
}

// A command line statictextc cannot take: what was wrong, then the usage.
int usageError(const std::string &message)
{
    std::fprintf(stderr, "statictextc: %s\n%s", message.c_str(), Usage.c_str());
    return 2;
}

// Takes a whole decimal number from lo to hi and leaves out unchanged on failure.
bool number(const std::string &text, int lo, int hi, int &out)
{
    char *end = nullptr;
    const long n = std::strtol(text.c_str(), &end, 10);
    // *end rejects trailing characters, as in "12px". Empty text needs its own test because strtol
    // returns 0 for it. A number too large for long is clamped by strtol and then fails the range
    // test.
    if (text.empty() || !end || *end || n < lo || n > hi)
        return false;
    out = int(n);
    return true;
}

// NAME=FILE,font=F,size=N[,bits=B][,width=W]
bool parseText(const std::string &arg, TextSpec &spec, std::string &error)
{
    // Only the first '=' separates the name; later ones belong to the file name and options.
    const std::size_t eq = arg.find('=');
    if (eq == std::string::npos) {
        error = "--text " + arg + ": not NAME=FILE,font=FONT,size=N";
        return false;
    }
    spec.name = arg.substr(0, eq);
    if (!Quiver::Generated::isIdentifier(spec.name)) {
        error = "--text: \"" + spec.name + "\" is not a C++ identifier";
        return false;
    }
    std::stringstream rest(arg.substr(eq + 1));
    // A comma ends the file name, so neither it nor a font path can contain one.
    std::getline(rest, spec.textFile, ',');
    for (std::string option; std::getline(rest, option, ',');) {
        // An option without '=' becomes a key with an empty value: "size" fails in number, and
        // "font" is caught by the check after the loop. When an option is repeated, the last value
        // counts.
        const std::size_t e = option.find('=');
        const std::string key = option.substr(0, e);
        const std::string value = e == std::string::npos ? "" : option.substr(e + 1);
        bool ok = true;
        if (key == "font")
            spec.font = value;
        else if (key == "size")
            ok = number(value, 1, 1000, spec.pixelSize);
        else if (key == "bits")
            ok = number(value, 1, 8, spec.bits) && (spec.bits == 1 || spec.bits == 8);
        else if (key == "width")
            ok = number(value, 1, 0x7FFF, spec.width);
        else
            ok = false;
        if (!ok) {
            error = spec.name + ": bad option \"" + option + "\"";
            return false;
        }
    }
    // number accepts no size below 1, so a pixelSize of 0 was not set by an option.
    if (spec.textFile.empty() || spec.font.empty() || spec.pixelSize == 0) {
        error = spec.name + ": give FILE, font= and size=";
        return false;
    }
    return true;
}

bool readFile(const std::string &path, std::string &out, std::string &error)
{
    if (!Quiver::Generated::readInputFile(path, Quiver::Generated::kTextFileLimit, out, error))
        return false;
    // Removes one line ending, LF or CRLF: "abc\r\n" becomes "abc", while "abc\n\n" keeps one
    // newline. The order matters, since the '\r' is at the end only after the '\n' has gone.
    if (!out.empty() && out.back() == '\n')
        out.pop_back();
    if (!out.empty() && out.back() == '\r')
        out.pop_back();
    return true;
}

} // namespace

// Works in stages: parse the options, check names and paths, lay out the texts, check the records,
// write. Nothing is written until every record has passed, so a bad text stops the run before the
// outputs are touched.
int main(int argc, char **argv)
{
    std::string source, header, nameSpace;
    std::vector<TextSpec> specs;
    std::set<std::string> names;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--help") {
            std::fputs(Usage.c_str(), stdout);
            return 0;
        }
        // Tested before the value is looked for, so an unknown option at the end of the line is
        // reported as unknown and not as lacking a value.
        if (a != "--source" && a != "--header" && a != "--namespace" && a != "--text")
            return usageError("unknown option \"" + a + "\"");
        if (i + 1 >= argc)
            return usageError("option " + a + " needs a value");
        const std::string v = argv[++i];
        if (a == "--source") {
            source = v;
        } else if (a == "--header") {
            header = v;
        } else if (a == "--namespace") {
            if (!Quiver::Generated::isQualifiedName(v))
                return fail("--namespace: \"" + v + "\" is not a C++ namespace name");
            nameSpace = v;
        } else {
            TextSpec spec;
            std::string error;
            if (!parseText(v, spec, error))
                return fail(error);
            // insert reports false for a name already present; two records of one name would
            // define the same variable twice.
            if (!names.insert(spec.name).second)
                return fail(spec.name + ": given twice");
            specs.push_back(spec);
        }
    }
    const std::string missing = Quiver::Generated::missingOptions(
        {{source.empty(), "--source OUT.cpp"}, {header.empty(), "--header OUT.h"}, {specs.empty(), "--text"}});
    if (!missing.empty())
        return usageError("missing " + missing);
    {
        // These checks need only the command line, so they run before any text or font is opened.
        // Each text contributes two inputs, its text file and its font, to compare with the
        // outputs.
        std::string error;
        if (!checkRecordNames(specs, error))
            return fail(error);
        std::vector<Quiver::Generated::NamedFile> inputs;
        for (const TextSpec &spec : specs) {
            inputs.push_back({"--text", spec.textFile});
            inputs.push_back({"--text", spec.font});
        }
        if (!Quiver::Generated::checkOutputsApart(inputs, {{"--source", source}, {"--header", header}}, error))
            return fail(error);
    }

    // Shared by all texts, so a font used twice at one size is opened once and a glyph image that
    // recurs is stored once.
    Fonts fonts;
    ImageBlock block;
    std::vector<Record> records;
    for (const TextSpec &spec : specs) {
        std::string text, error;
        if (!readFile(spec.textFile, text, error))
            return fail(error);
        Record record;
        if (!layoutText(spec, text, fonts, block, record, error))
            return fail(spec.name + " (" + spec.textFile + "): " + error);
        records.push_back(std::move(record));
    }
    // Checked against the finished block, because the image offsets in the records must lie within
    // it.
    for (const Record &r : records) {
        std::string error;
        if (!checkRecord(r, block, error))
            return fail(r.name + ": " + error);
    }
    // The source includes the header by its bare name: "gen/texts.h" gives "texts.h". Without a
    // slash, npos + 1 wraps to 0 and the whole name is kept. A header in another directory than
    // the source must therefore be on the include path.
    const std::string headerName = header.substr(header.find_last_of('/') + 1);
    std::string error;
    if (!Quiver::Generated::writeOutputs(
            {{header, headerText(records, nameSpace)}, {source, sourceText(records, block, nameSpace, headerName)}},
            error))
        return fail(error);
    return 0;
}
