/*
 * Turns the command line into an Options value, or into one error message. parseOptions walks the
 * arguments and passes each --image value to parseImage, which splits off path and file and gives
 * the remaining comma-separated pieces to parseImageOption one at a time. Numbers at every level
 * go through parseNumber. The first error ends the parse and leaves options partly filled, so
 * callers use it only after success. Rules that tie several options together are checked after the
 * loops, which keeps them independent of argument order.
 */
#include "tools/imagec/imagerequest.h"

#include <cerrno>
#include <cstdlib>

#include "tools/gensource/generated_text.h"

namespace Quiver::ImageCompiler {

const char *const usageText = "usage: imagec -o OUT.cpp [--header OUT.h] [--namespace NAME] [--install]\n"
                              "              [--max-image-bytes N] --image PATH=FILE.png[,OPTION...] ...\n"
                              "\n"
                              "Compiles PNG files into texture records, raster buffers, asset segments and\n"
                              "image lookup tables for the Oru runtime.\n"
                              "\n"
                              "  -o OUT.cpp           write the C++ source: the images' records and pixels,\n"
                              "                       the asset segment and the lookup tables\n"
                              "  --header OUT.h       also write a header declaring each image's raster\n"
                              "                       buffer, the asset segments and the lookup tables\n"
                              "  --install            make these tables the program's image lookup before\n"
                              "                       main runs\n"
                              "  --image PATH=FILE.png[,OPTION...]\n"
                              "                       one image: FILE.png is read, PATH is the name the\n"
                              "                       program's image sources use for it (e.g.\n"
                              "                       images/logo.png=art/logo.png); once per image\n"
                              "  --namespace NAME     C++ namespace of the generated symbols (a::b allowed)\n"
                              "  --max-image-bytes N  refuse pictures that decode to more than N bytes at\n"
                              "                       4 bytes a pixel (default 67108864: 4096 x 4096)\n"
                              "\n"
                              "Only regular files are read: PNG files of up to 2 N bytes + 16 MB (144 MB\n"
                              "by default).\n"
                              "\n"
                              "Image options:\n"
                              "  format=F    argb32, argb32pm (default), rgb32, rgb565, alpha8, alpha1,\n"
                              "              argb4444, argb4444pm, rgb332, rle (ARGB32 premultiplied, or\n"
                              "              RGB888 for opaque images), rle-argb32pm, rle-rgb888\n"
                              "  segment     place the image in the asset segment\n"
                              "  stay        segment image drawn from flash, never copied to RAM\n"
                              "  cache       load through the resource cache on first draw (a static image\n"
                              "              uses the image's first cache; a segment image the cache of\n"
                              "              its allocation type)\n"
                              "  trim        store only the part that is not fully transparent\n"
                              "  type=N      allocation type of copies and of the cache (default 3)\n"
                              "  align=N     alignment of a start-up copy in bytes (default 8)\n"
                              "  color=#AARRGGBB or color=0xAARRGGBB  colour of an alpha-map image\n";

namespace {

// The number is an int rather than the byte ImageSpec holds, so that -1 stays distinct from real
// formats.
struct FormatName {
    const char *name;
    int format;
};

// -1 stands for "rle": chosen per image from whether it has transparency.
constexpr FormatName formatNames[] = {
    {"argb32", 0},   {"argb32pm", 1},   {"rgb32", 2},  {"rgb565", 4}, {"alpha8", 5},        {"alpha1", 6},
    {"argb4444", 7}, {"argb4444pm", 8}, {"rgb332", 9}, {"rle", -1},   {"rle-argb32pm", 11}, {"rle-rgb888", 13},
};

// Accepts text only if the whole of it is a number no greater than max; value is left untouched on
// failure.
bool parseNumber(const std::string &text, unsigned long long max, unsigned long &value, int base = 10)
{
    // strtoull would accept a sign and wrap "-1" round to its largest value, and would skip a
    // leading space.
    if (text.empty() || text[0] == '-' || text[0] == '+' || text[0] == ' ')
        return false;
    char *end = nullptr;
    // strtoull sets errno on overflow but never clears it, so an older error would otherwise look
    // like a failure here.
    errno = 0;
    const unsigned long long v = std::strtoull(text.c_str(), &end, base);
    // end stops at the first character that is not a digit of the base: "12x" leaves it on "x" and
    // is refused.
    if (errno != 0 || *end != '\0' || v > max)
        return false;
    value = static_cast<unsigned long>(v);
    return true;
}

// Applies one option to spec, so a repeated option overrides the earlier one. Flags must come
// without "=": "cache=1" matches no branch and is reported as unknown. An option that needs a
// value but has none gets an empty string, which its own check refuses.
bool parseImageOption(const std::string &option, ImageSpec &spec, std::string &error)
{
    const std::size_t eq = option.find('=');
    const std::string key = option.substr(0, eq);
    const std::string value = eq == std::string::npos ? std::string() : option.substr(eq + 1);
    unsigned long number = 0;
    if (key == "segment" && eq == std::string::npos) {
        spec.segment = true;
    } else if (key == "stay" && eq == std::string::npos) {
        spec.stayInPlace = true;
    } else if (key == "cache" && eq == std::string::npos) {
        spec.cache = true;
    } else if (key == "trim" && eq == std::string::npos) {
        spec.trim = true;
    } else if (key == "format") {
        for (const FormatName &f : formatNames) {
            if (value == f.name) {
                // "rle" is stored as 255 because the choice needs the pixels; compileImages
                // replaces it before encoding.
                spec.format = static_cast<std::uint8_t>(f.format < 0 ? 255 : f.format);
                return true;
            }
        }
        error = "unknown format \"" + value + "\"";
        return false;
    } else if (key == "type") {
        if (!parseNumber(value, 255, number)) {
            error = "allocation type must be a number from 0 to 255: \"" + value + "\"";
            return false;
        }
        spec.allocationType = static_cast<std::uint8_t>(number);
    } else if (key == "align") {
        // A power of two shares no bit with the number below it: 8 & 7 is 0, while 12 & 11 is 8
        // and is refused. Zero would pass that test, hence its own check. The limit of 128 also
        // fits the byte it is stored in.
        if (!parseNumber(value, 128, number) || number == 0 || (number & (number - 1)) != 0) {
            error = "alignment must be a power of two up to 128: \"" + value + "\"";
            return false;
        }
        spec.alignment = static_cast<std::uint8_t>(number);
    } else if (key == "color") {
        // Stays empty when the value has neither accepted shape, and parseNumber then refuses it.
        std::string digits;
        if (value.size() == 9 && value[0] == '#')
            digits = value.substr(1);
        else if (value.size() == 10 && value.compare(0, 2, "0x") == 0)
            digits = value.substr(2);
        // The digit check is needed because strtoull in base 16 takes a "0x" prefix of its own, so
        // "#0x123456" would otherwise pass as a colour.
        if (digits.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos ||
            !parseNumber(digits, 0xFFFFFFFFul, number, 16)) {
            error = "colour must be written #AARRGGBB or 0xAARRGGBB: \"" + value + "\"";
            return false;
        }
        spec.color = static_cast<std::uint32_t>(number);
    } else {
        error = "unknown image option \"" + option + "\"";
        return false;
    }
    return true;
}

// Splits at the first "=", so a path cannot contain one, while the file name can. The file ends at
// the first comma and therefore cannot contain a comma.
bool parseImage(const std::string &text, ImageSpec &spec, std::string &error)
{
    const std::size_t eq = text.find('=');
    if (eq == std::string::npos || eq == 0) {
        error = "an image is given as PATH=FILE.png[,OPTION...]: \"" + text + "\"";
        return false;
    }
    spec.name = text.substr(0, eq);
    std::string rest = text.substr(eq + 1);
    std::size_t comma = rest.find(',');
    spec.file = rest.substr(0, comma);
    if (spec.file.empty()) {
        error = "no file given for image \"" + spec.name + "\"";
        return false;
    }
    // comma is the separator before the current option and next the one after it. In
    // "a.png,trim,type=2" they are 5 and 10, giving the 4 characters "trim"; then next is npos and
    // the rest, "type=2", is taken. A trailing comma yields an empty option, which is refused as
    // unknown.
    while (comma != std::string::npos) {
        const std::size_t next = rest.find(',', comma + 1);
        const std::string option = rest.substr(comma + 1, next == std::string::npos ? next : next - comma - 1);
        if (!parseImageOption(option, spec, error)) {
            error.insert(0, spec.name + ": ");
            return false;
        }
        comma = next;
    }
    // Checked once all options are read, so "stay,segment" works as well as "segment,stay".
    if (spec.stayInPlace && !spec.segment) {
        error = spec.name + ": \"stay\" applies to segment images only";
        return false;
    }
    return true;
}

} // namespace

bool parseOptions(const std::vector<std::string> &args, Options &options, std::string &error)
{
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string &arg = args[i];
        // Takes the following argument and moves the loop's i past it, so it is not read again as
        // an option. Whatever follows is taken, even text that starts with "-". arg still refers
        // to the option itself, which keeps the message right.
        auto value = [&](std::string &out) {
            if (i + 1 >= args.size()) {
                error = "option " + arg + " needs a value";
                return false;
            }
            out = args[++i];
            return true;
        };
        if (arg == "-o" || arg == "--output") {
            if (!value(options.output))
                return false;
        } else if (arg == "--header") {
            if (!value(options.header))
                return false;
        } else if (arg == "--namespace") {
            if (!value(options.nameSpace))
                return false;
            if (!Generated::isQualifiedName(options.nameSpace)) {
                error = "a namespace is C++ identifiers joined by \"::\": " +
                        Generated::stringLiteral(options.nameSpace);
                return false;
            }
        } else if (arg == "--max-image-bytes") {
            std::string text;
            unsigned long number = 0;
            if (!value(text))
                return false;
            if (!parseNumber(text, 0xFFFFFFFFFFFFull, number) || number == 0) {
                error = "--max-image-bytes takes a number of bytes from 1 to 2^48 - 1: " +
                        Generated::stringLiteral(text);
                return false;
            }
            options.maxImageBytes = number;
        } else if (arg == "--install") {
            options.install = true;
        } else if (arg == "--image") {
            std::string text;
            if (!value(text))
                return false;
            // A fresh spec for each --image, so options of one image do not carry over to the
            // next.
            ImageSpec spec;
            if (!parseImage(text, spec, error))
                return false;
            options.images.push_back(spec);
        } else {
            error = "unknown option \"" + arg + "\"";
            return false;
        }
    }
    // Only the output is required: with no --image the generator writes placeholder rows into the
    // tables.
    if (options.output.empty()) {
        error = "no output file given (-o OUT.cpp)";
        return false;
    }
    // Inside --install's struct this name would be the struct's own.
    if (options.install && options.nameSpace.substr(0, options.nameSpace.find("::")) == "InstallImageLookup") {
        // Only the first component matters: "a::InstallImageLookup" passes, since its lookup
        // starts at "a".
        error = "a namespace that starts with InstallImageLookup clashes with --install's struct of that name";
        return false;
    }
    return true;
}

} // namespace Quiver::ImageCompiler
