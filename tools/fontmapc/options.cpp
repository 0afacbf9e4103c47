/*
 * Turns the argument list into an Options record and refuses combinations that cannot work,
 * without opening a font itself. parseOptions goes through the arguments once, storing values as
 * it meets them, and then tests the rules that span several options. checkGeneratedNames and
 * checkFilesApart look at the finished record, so they need a successful parse first. Failures
 * come back as false with the message in error. The record may then be half filled and is not to
 * be used.
 */
#include "tools/fontmapc/options.h"

#include <cstdlib>

#include "tools/gensource/generated_text.h"
#include "tools/gensource/input_file.h"
#include "tools/gensource/output_file.h"

namespace Quiver::FontMapCompiler {

// The defaults in brackets are plain text. parseOptions sets none of them, so a change to the
// initial values in Options needs a change here too.
const std::string usageText =
    "Usage: fontmapc (--class NAME=FONT.ttf[,FONT.ttf...]... [--language NAME[=FONT.ttf]]... | --font FONT.ttf)\n"
    "                [-o MAP.ftmp] [--source OUT.cpp [--header OUT.h] [--namespace NAME] [--install]]\n"
    "                [--pixel-size N] [--bits 1|8] [--font-class N] [--cache-size N] [--heap-size N]\n"
    "                [--outline] [--segments N] [--coordinates N]\n"
    "Packs TrueType fonts into a font map (\"FTMP\"): each class names its component fonts in lookup\n"
    "order; a language may name the font it prefers. --font packs one TrueType font instead.\n"
    "-o writes the container; --source writes it as C++ with its kit configuration (oruEmberState,\n"
    "font data used in place) and a default engine (oruDefaultEngine) of --pixel-size pixels\n"
    "(20), --bits per pixel (8) and --font-class (0); --install makes them the program's before main.\n"
    "--cache-size (1: no glyph cache), --heap-size (-1: none), --outline, --segments (44) and\n"
    "--coordinates (288) set the configuration's fields. --namespace is a C++ name (e.g. demo::fonts).\n"
    "Only regular files are read, fonts of up to " +
    Generated::limitText(Generated::kFontFileLimit) + "; the container holds up to " +
    Generated::limitText(kContainerLimit) + ".\n";

namespace {

// The whole text must be a decimal number within low and high. value is written even when the
// answer is false, so callers use it only after true.
bool parseInt(const std::string &text, long low, long high, long &value)
{
    // strtol turns an empty text into 0 and stops at its end, so without this test an empty value
    // would pass wherever 0 is allowed.
    if (text.empty())
        return false;
    char *end = nullptr;
    value = std::strtol(text.c_str(), &end, 10);
    return *end == '\0' && value >= low && value <= high;
}

// Empty parts are kept: "a,,b" gives "a", "" and "b", and an empty text gives one empty part. The
// caller can thus refuse a stray comma instead of losing it.
std::vector<std::string> splitCommas(const std::string &text)
{
    std::vector<std::string> parts;
    std::string::size_type start = 0;
    while (true) {
        const auto comma = text.find(',', start);
        // For the last part comma is npos, and the huge length that results is cut by substr to
        // the end of the text.
        parts.push_back(text.substr(start, comma - start));
        if (comma == std::string::npos)
            return parts;
        start = comma + 1;
    }
}

} // namespace

// Repeated --class and --language options add up in the order given. For the other options with a
// value the last one counts. error must be empty on entry, which the --bits branch relies on.
bool parseOptions(const std::vector<std::string> &args, Options &options, std::string &error)
{
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string &arg = args[i];
        // Takes the next argument whatever it looks like, which is what lets --heap-size be given
        // as -1. arg still refers to the option after i has moved, so messages name the option.
        auto value = [&](std::string &out) {
            if (i + 1 >= args.size()) {
                error = arg + " needs a value";
                return false;
            }
            out = args[++i];
            return true;
        };
        auto number = [&](long low, long high, long &out) {
            std::string text;
            if (!value(text))
                return false;
            if (!parseInt(text, low, high, out)) {
                error = "bad value for " + arg + ": \"" + text + "\"";
                return false;
            }
            return true;
        };
        std::string text;
        long n = 0;
        if (arg == "--class") {
            if (!value(text))
                return false;
            // The first equals sign divides, so a file name may contain further ones. Refused are
            // a text without one, an empty name ("=a.ttf") and an empty list ("sans=").
            const auto eq = text.find('=');
            if (eq == std::string::npos || eq == 0 || eq + 1 == text.size()) {
                error = "--class needs NAME=FONT.ttf[,FONT.ttf...]: \"" + text + "\"";
                return false;
            }
            ClassRequest c{text.substr(0, eq), splitCommas(text.substr(eq + 1))};
            for (const std::string &f : c.files)
                if (f.empty()) {
                    error = "empty font file name in \"" + text + "\"";
                    return false;
                }
            options.classes.push_back(std::move(c));
        } else if (arg == "--language") {
            if (!value(text))
                return false;
            const auto eq = text.find('=');
            // Without an equals sign eq is npos and the first substr takes the whole text. "lv"
            // and "lv=" both give a language without a preferred font.
            LanguageRequest l{text.substr(0, eq), eq == std::string::npos ? "" : text.substr(eq + 1)};
            if (l.name.empty()) {
                error = "--language needs a name: \"" + text + "\"";
                return false;
            }
            options.languages.push_back(std::move(l));
        } else if (arg == "--font") {
            if (!value(options.singleFont))
                return false;
        } else if (arg == "-o" || arg == "--output") {
            if (!value(options.output))
                return false;
        } else if (arg == "--source") {
            if (!value(options.source))
                return false;
        } else if (arg == "--header") {
            if (!value(options.header))
                return false;
        } else if (arg == "--namespace") {
            if (!value(options.nameSpace))
                return false;
        } else if (arg == "--install") {
            options.install = true;
        } else if (arg == "--outline") {
            options.outlineMode = true;
        } else if (arg == "--pixel-size") {
            if (!number(1, 0x7FFF, n))
                return false;
            options.pixelSize = int(n);
        } else if (arg == "--bits") {
            // number() lets 1 to 8 through and the second test drops 2 to 7. For 9 the message is
            // already set by number(), so it is filled in only for values such as 4.
            if (!number(1, 8, n) || (n != 1 && n != 8)) {
                if (error.empty())
                    error = "--bits is 1 or 8";
                return false;
            }
            options.bitsPerPixel = int(n);
        } else if (arg == "--font-class") {
            if (!number(0, 0x7FFF, n))
                return false;
            options.fontClass = int(n);
        } else if (arg == "--cache-size") {
            // The upper bound is the largest std::int32_t, so the cast below keeps the value.
            if (!number(0, 0x7FFFFFFF, n))
                return false;
            options.cacheSize = std::int32_t(n);
        } else if (arg == "--heap-size") {
            if (!number(-1, 0x7FFFFFFF, n))
                return false;
            options.heapSize = std::int32_t(n);
        } else if (arg == "--segments") {
            if (!number(0, 0xFFFF, n))
                return false;
            options.segmentCapacity = int(n);
        } else if (arg == "--coordinates") {
            if (!number(0, 0xFFFF, n))
                return false;
            options.coordinateCapacity = int(n);
        } else {
            error = "unknown argument \"" + arg + "\"";
            return false;
        }
    }
    // The two sides are equal when both kinds of input are missing and when both are given, so one
    // test refuses either mistake.
    if (options.classes.empty() == options.singleFont.empty()) {
        error = "give either --class (one or more) or --font";
        return false;
    }
    if (!options.singleFont.empty() && !options.languages.empty()) {
        error = "--language needs a font map (--class)";
        return false;
    }
    if (options.output.empty() && options.source.empty()) {
        error = "nothing to write: give -o or --source";
        return false;
    }
    // Classes count from 0, so with two classes 2 is refused. This waits until after the loop
    // because --class may follow --font-class. With --font there are no classes to compare with.
    if (!options.classes.empty() && options.fontClass >= int(options.classes.size())) {
        error = "--font-class " + std::to_string(options.fontClass) + " is not one of the " +
                std::to_string(options.classes.size()) + " classes";
        return false;
    }
    return true;
}

// Collects the paths that will be read and those that will be written, each with its option. It
// must run before any output is written, as an output over an input would destroy a font.
bool checkFilesApart(const Options &options, std::string &error)
{
    std::vector<Generated::NamedFile> inputs;
    for (const ClassRequest &c : options.classes)
        for (const std::string &file : c.files)
            inputs.push_back({"--class", file});
    for (const LanguageRequest &l : options.languages)
        if (!l.preferredFile.empty())
            inputs.push_back({"--language", l.preferredFile});
    if (!options.singleFont.empty())
        inputs.push_back({"--font", options.singleFont});
    std::vector<Generated::NamedFile> outputs;
    if (!options.output.empty())
        outputs.push_back({"-o", options.output});
    if (!options.source.empty())
        outputs.push_back({"--source", options.source});
    // A header is written only together with a source, so its path counts only then.
    if (!options.source.empty() && !options.header.empty())
        outputs.push_back({"--header", options.header});
    return Generated::checkOutputsApart(inputs, outputs, error);
}

bool checkGeneratedNames(const Options &options, std::string &error)
{
    // An empty name means no namespace was asked for and passes.
    if (!options.nameSpace.empty() && !Generated::isQualifiedName(options.nameSpace)) {
        error = "--namespace needs a C++ name such as demo::fonts, not " + Generated::stringLiteral(options.nameSpace);
        return false;
    }
    return true;
}

} // namespace Quiver::FontMapCompiler
