// fontc: one font at one pixel size, weight and bit depth, pre-rendered for a
// glyph set, written as the static font engine's tables (C++ source and header).
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tools/gensource/command_line.h"
#include "tools/gensource/generated_text.h"
#include "tools/gensource/input_file.h"
#include "tools/gensource/output_file.h"

namespace {

// The limits are printed from the constants that the reads below are given, so the text follows a
// change to them.
const std::string Usage =
    "usage: fontc --font FILE.ttf --family NAME --pixel-size N [--weight W (400)] [--bits 1|8 (8)]\n"
    "             [--chars TEXT] [--text-file FILE]... [--ellipsis] [--no-kerning] --source OUT.cpp --header OUT.h\n"
    "             [--install] [--fallback-font FILE.ttf]...\n"
    "Pre-renders the characters of TEXT and of the text files (UTF-8; U+2026 with --ellipsis) into the\n"
    "static font engine's tables oru_font_<Family>_<px>_<weight>_<bpp>_<hash>_*, where <Family> is NAME\n"
    "(letters, digits and spaces) without its spaces. A character the font lacks is taken from the first\n"
    "fallback font that has it, else warned about and drawn as the placeholder (the font's glyph 0).\n"
    "--no-kerning leaves the kerning pairs out. --install makes the engine the program's default engine\n"
    "before main. Only regular files are read: fonts of up to " +
    Quiver::Generated::limitText(Quiver::Generated::kFontFileLimit) + ", text files of up to " +
    Quiver::Generated::limitText(Quiver::Generated::kTextFileLimit) + ".\n";

// The font files and faces, released on every way out.
struct FreeTypeFonts {
    FT_Library library = nullptr;
    // Raw handles owned here. Callers borrow them from open() and must not release them.
    std::vector<FT_Face> faces;
    // FreeType reads a memory face's bytes for as long as the face lives.
    std::vector<std::unique_ptr<std::string>> files;
    FreeTypeFonts() = default;
    // A copy would release the same faces and library a second time.
    FreeTypeFonts(const FreeTypeFonts &) = delete;
    FreeTypeFonts &operator=(const FreeTypeFonts &) = delete;
    ~FreeTypeFonts()
    {
        // Faces go before the library they belong to. The font bytes go last, since members are
        // destroyed after this body has run.
        for (FT_Face face : faces)
            FT_Done_Face(face);
        if (library)
            FT_Done_FreeType(library);
    }
    // The face of a font file at the pixel size; null with error set.
    FT_Face open(const std::string &path, int pixelSize, std::string &error)
    {
        // The library starts with the first font opened and serves all later ones. FreeType calls
        // return 0 for success, so a nonzero result is the failure.
        if (!library && FT_Init_FreeType(&library)) {
            library = nullptr;
            error = "FreeType cannot start";
            return nullptr;
        }
        // The string sits on the heap behind a pointer, so its bytes stay at the address given to
        // FreeType when the pointer is moved and when the vector of files grows.
        auto bytes = std::make_unique<std::string>();
        if (!Quiver::Generated::readInputFile(path, Quiver::Generated::kFontFileLimit, *bytes, error))
            return nullptr;
        FT_Face face = nullptr;
        if (FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte *>(bytes->data()), FT_Long(bytes->size()), 0,
                               &face)) {
            error = path + ": not a font FreeType can read";
            return nullptr;
        }
        files.push_back(std::move(bytes));
        // Stored before the size is set, so that a face which refuses the size is still released
        // by the destructor.
        faces.push_back(face);
        // A width of 0 tells FreeType to use the height for both.
        if (FT_Set_Pixel_Sizes(face, 0, FT_UInt(pixelSize))) {
            error = path + ": cannot be set to " + std::to_string(pixelSize) + " px";
            return nullptr;
        }
        return face;
    }
};

// A family name as fonts give it ("DejaVu Sans"): letters, digits and
// spaces. It goes into comments, and without its spaces into C++ names.
bool isFamilyName(const std::string &name)
{
    // Collects the name without its spaces, so that a name made only of spaces is refused at the
    // end.
    std::string letters;
    for (char c : name) {
        if (c == ' ')
            continue;
        // isalnum is undefined for negative values, which a plain char above 0x7F can have, hence
        // the cast.
        if (!std::isalnum(static_cast<unsigned char>(c)))
            return false;
        letters += c;
    }
    // Letters are tested first: front() and back() need a name that is not empty. "DejaVu Sans"
    // passes, " Sans" and "" do not.
    return !letters.empty() && name.front() != ' ' && name.back() != ' ';
}

struct Options {
    std::string font, family, source, header;
    // Faces for the characters the font lacks, tried in order.
    std::vector<std::string> fallbacks;
    // Kept only to compare their paths with the outputs. Their characters are already in the set
    // by then.
    std::vector<std::string> textFiles;
    // A pixelSize of 0 means the option was not given, as the parser takes 1 to 1000.
    int pixelSize = 0, weight = 400, bits = 8;
    // The set drops duplicates and keeps the code points ascending. The glyph order, the cmap and
    // the hash all follow that order, so the order in which texts are given does not change the
    // result.
    std::set<std::uint32_t> characters;
    bool install = false;
    bool kerning = true;
};

// Adds the characters of the text to those already in the set. On false, the characters before the
// bad byte have been added, so the caller has to give up the run.
bool decodeUtf8(const std::string &text, std::set<std::uint32_t> &out)
{
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // n is the number of continuation bytes that the lead byte announces, -1 for a byte that
        // cannot start a character. 0xE2 >> 4 is 14, so two follow.
        int n = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        if (n < 0)
            return false;
        // The mask strips the length bits from the lead byte. For E2 80 A6 it is 0x0F and leaves
        // 2. The two continuation bytes then give 0x80 and 0x2026.
        std::uint32_t cp = n == 0 ? c : c & (0x3F >> n);
        for (int k = 1; k <= n; ++k) {
            // The text ends within a character.
            if (i + std::size_t(k) >= text.size())
                return false;
            const unsigned char cc = static_cast<unsigned char>(text[i + std::size_t(k)]);
            if ((cc >> 6) != 2)
                return false;
            cp = cp << 6 | (cc & 0x3F);
        }
        // Line breaks, tabs and other control characters are never drawn.
        if (cp >= 0x20 && cp != 0x7F)
            out.insert(cp);
        i += std::size_t(n) + 1;
    }
    return true;
}

// One rendered glyph, filled by render(). Its position in the glyph list plus one is the glyph
// number used in the cmap and the kerning keys.
struct GlyphData {
    std::uint32_t character; // 0xFFFFFFFF: the placeholder
    // In whole pixels, checked by render() against the byte columns. bearingY grows downwards, so
    // it is negative for a glyph whose top is above the baseline.
    int width, height, bearingX, bearingY, advance;
    // Rows from top to bottom without padding: one byte per pixel at 8 bits, eight pixels per byte
    // at 1 bit.
    std::vector<std::uint8_t> pixels;
    // Counts within the face the glyph came from, so it means nothing to another face.
    unsigned ftIndex;
    // Of the main font: only its glyphs kern with each other.
    bool mainFace;
};

std::string hex8(std::uint32_t v)
{
    char b[16];
    std::snprintf(b, sizeof b, "%08x", v);
    return b;
}

std::string describe(std::uint32_t c)
{
    char b[32];
    std::snprintf(b, sizeof b, "U+%04X", unsigned(c));
    return b;
}

// The glyph index mask holds 255 glyphs, the placeholder among them.
constexpr std::size_t kMaxCharacters = 253;
const char *const kTooManyCharacters =
    "more than 253 characters: the glyph index mask holds 255 glyphs with the placeholder";

// Returns the exit status so that callers can report and leave in one statement. Status 1 is for
// input that cannot be used, 2 for a wrong command line.
int fail(const std::string &message)
{
    std::fprintf(stderr, "fontc: %s\n", message.c_str());
    return 1;
}

// A command line fontc cannot take: what was wrong, then the usage.
int usageError(const std::string &message)
{
    std::fprintf(stderr, "fontc: %s\n%s", message.c_str(), Usage.c_str());
    return 2;
}

bool inRange(int v, int lo, int hi)
{
    return v >= lo && v <= hi;
}

} // namespace

// Options and characters come first, then the checks on paths and names, the rendering, and the
// tables as text in memory. Writing is the last step, so the earlier failures leave existing
// output files as they were.
int main(int argc, char **argv)
{
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Takes the next argument and moves i past it. The branches with empty bodies below rely
        // on this: the call in their condition has already stored the value.
        auto value = [&](std::string &out) {
            if (i + 1 >= argc)
                return false;
            out = argv[++i];
            return true;
        };
        std::string v;
        static const char *const withValue[] = {"--fallback-font", "--font",   "--family", "--source", "--header",
                                                "--pixel-size",    "--weight", "--bits",   "--chars",  "--text-file"};
        // Without this test a last argument such as --font would fail value() in its branch, fall
        // through the chain and be reported as an unknown option.
        for (const char *option : withValue)
            if (a == option && i + 1 >= argc)
                return usageError("option " + a + " needs a value");
        if (a == "--help") {
            std::fputs(Usage.c_str(), stdout);
            return 0;
        } else if (a == "--install") {
            o.install = true;
        } else if (a == "--no-kerning") {
            o.kerning = false;
        } else if (a == "--ellipsis") {
            o.characters.insert(0x2026);
        } else if (a == "--fallback-font" && value(v)) {
            o.fallbacks.push_back(v);
        } else if (a == "--font" && value(o.font)) {
        } else if (a == "--family" && value(o.family)) {
        } else if (a == "--source" && value(o.source)) {
        } else if (a == "--header" && value(o.header)) {
        } else if ((a == "--pixel-size" || a == "--weight" || a == "--bits") && value(v)) {
            // The test of *end refuses trailing text such as "12px". An empty value converts to 0
            // and fails the lower bound. The three options share this range, and --bits is
            // narrowed to 1 or 8 after the loop.
            char *end = nullptr;
            const long n = std::strtol(v.c_str(), &end, 10);
            if (!end || *end || n < 1 || n > 1000)
                return fail(a + ": not a number in 1-1000: " + v);
            (a == "--pixel-size" ? o.pixelSize : a == "--weight" ? o.weight : o.bits) = int(n);
        } else if (a == "--chars" && value(v)) {
            // Repeated --chars and --text-file options add up in the one set.
            if (!decodeUtf8(v, o.characters))
                return fail("--chars: not UTF-8");
        } else if (a == "--text-file" && value(v)) {
            std::string text, error;
            if (!Quiver::Generated::readInputFile(v, Quiver::Generated::kTextFileLimit, text, error))
                return fail(error);
            if (!decodeUtf8(text, o.characters))
                return fail(v + ": not UTF-8");
            o.textFiles.push_back(v);
            // Tested after each file, so that the message can name the file that passed the limit
            // and no further files are read.
            if (o.characters.size() > kMaxCharacters)
                return fail(v + ": " + kTooManyCharacters);
        } else {
            return usageError("unknown option \"" + a + "\"");
        }
    }
    // Each flag is true when its option is missing, so that one message can list them all.
    const std::string missing = Quiver::Generated::missingOptions({{o.font.empty(), "--font FILE.ttf"},
                                                                   {o.family.empty(), "--family NAME"},
                                                                   {o.pixelSize == 0, "--pixel-size N"},
                                                                   {o.source.empty(), "--source OUT.cpp"},
                                                                   {o.header.empty(), "--header OUT.h"}});
    if (!missing.empty())
        return usageError("missing " + missing);
    if (o.bits != 1 && o.bits != 8)
        return usageError("--bits is 1 or 8");
    {
        // This has to run before anything is written: an output path that is also an input would
        // replace a font or a text file.
        std::vector<Quiver::Generated::NamedFile> inputs{{"--font", o.font}};
        for (const std::string &file : o.fallbacks)
            inputs.push_back({"--fallback-font", file});
        for (const std::string &file : o.textFiles)
            inputs.push_back({"--text-file", file});
        std::string error;
        if (!Quiver::Generated::checkOutputsApart(inputs, {{"--source", o.source}, {"--header", o.header}}, error))
            return fail(error);
    }
    if (!isFamilyName(o.family))
        return fail("--family: \"" + Quiver::Generated::commentText(o.family) +
                    "\" is not a family name (letters, digits and single spaces between words)");
    // Characters from --chars and --ellipsis have not been counted until here unless a text file
    // followed them.
    if (o.characters.size() > kMaxCharacters)
        return fail(kTooManyCharacters);

    // Must outlive all use of the faces below, which are plain handles into it.
    FreeTypeFonts fonts;
    std::string fontError;
    const FT_Face face = fonts.open(o.font, o.pixelSize, fontError);
    if (!face)
        return fail(fontError);
    std::vector<FT_Face> fallbackFaces;
    for (const std::string &file : o.fallbacks) {
        // Each fallback is opened even if no character will need it, so an unreadable one ends the
        // run.
        const FT_Face fallback = fonts.open(file, o.pixelSize, fontError);
        if (!fallback)
            return fail(fontError);
        fallbackFaces.push_back(fallback);
    }

    std::vector<GlyphData> glyphs;
    // Fills g from one glyph of the given face and returns 0, or reports the failure and returns
    // the exit status. The character is used for messages and the cmap only. The index chooses the
    // glyph, so the placeholder can be rendered without a code point.
    auto render = [&](std::uint32_t character, FT_Face from, unsigned index, GlyphData &g) -> int {
        // The mono target gives bitmaps of one bit per pixel, the default one byte of coverage per
        // pixel. The stride below depends on this.
        const FT_Int32 flags = FT_LOAD_RENDER | (o.bits == 1 ? FT_LOAD_TARGET_MONO : FT_LOAD_DEFAULT);
        if (FT_Load_Glyph(from, index, flags))
            return fail("cannot render " + describe(character));
        // The face has one slot, which the next load overwrites, so the pixels are copied out
        // before returning.
        const FT_GlyphSlot slot = from->glyph;
        const FT_Bitmap &bm = slot->bitmap;
        // FreeType counts bitmap_top upwards from the baseline, hence the minus sign. The advance
        // is in 1/64 pixels and is rounded to the nearest: 540 (8.44 pixels) gives 572 >> 6 = 8,
        // and 550 (8.59) gives 9.
        g = GlyphData{character,
                      int(bm.width),
                      int(bm.rows),
                      slot->bitmap_left,
                      -slot->bitmap_top,
                      int((slot->advance.x + 32) >> 6),
                      {},
                      index,
                      from == face};
        // The byte columns hold these; refuse what they cannot.
        if (!inRange(g.width, 0, 255) || !inRange(g.height, 0, 255))
            return fail(describe(character) + ": glyph of " + std::to_string(g.width) + " x " +
                        std::to_string(g.height) + " pixels does not fit the byte columns");
        // Bearings go into signed byte columns, the advance into an unsigned one, as in the Table
        // type written below.
        if (!inRange(g.bearingX, -128, 127) || !inRange(g.bearingY, -128, 127) || !inRange(g.advance, 0, 255))
            return fail(describe(character) + ": bearing or advance out of the byte columns' range");
        // Bytes per row. At 1 bit a row is filled up to a whole byte: 10 pixels take 17 / 8 = 2.
        const int stride = o.bits == 8 ? g.width : (g.width + 7) / 8;
        // FreeType's rows may be longer than the stride, so each row starts at its pitch and only
        // the stride is copied.
        for (int y = 0; y < g.height; ++y)
            for (int x = 0; x < stride; ++x)
                g.pixels.push_back(bm.buffer[y * bm.pitch + x]);
        return 0;
    };
    for (std::uint32_t c : o.characters) {
        FT_Face from = face;
        unsigned index = FT_Get_Char_Index(face, c);
        // Index 0 is FreeType's answer for a missing character. The loop ends at the first
        // fallback that has it, so the order on the command line is the preference.
        for (std::size_t f = 0; index == 0 && f < fallbackFaces.size(); ++f) {
            from = fallbackFaces[f];
            index = FT_Get_Char_Index(from, c);
        }
        // The character gets no glyph and no cmap entry, and the run goes on. It still counts in
        // the hash.
        if (index == 0) {
            std::fprintf(stderr, "fontc: warning: %s: no glyph in %s, drawn as the placeholder\n", describe(c).c_str(),
                         Quiver::Generated::commentText(o.font).c_str());
            continue;
        }
        GlyphData g;
        if (render(c, from, index, g))
            return 1;
        glyphs.push_back(std::move(g));
    }
    // The placeholder is glyph 0 of the main font and must be added last: its number is then n,
    // and the loops below leave it out by stopping at i + 1 < n. It also keeps the list from being
    // empty.
    GlyphData placeholder;
    if (render(0xFFFFFFFFu, face, 0, placeholder))
        return 1;
    glyphs.push_back(std::move(placeholder));
    const unsigned n = unsigned(glyphs.size());

    std::vector<std::uint8_t> block;
    std::vector<std::uint32_t> offsets;
    for (const GlyphData &g : glyphs) {
        // A glyph starts where the pixels so far end. Sizes of 20, 0 and 12 bytes give the offsets
        // 0, 20 and 20, so a blank glyph shares its offset with the next one.
        offsets.push_back(std::uint32_t(block.size()));
        block.insert(block.end(), g.pixels.begin(), g.pixels.end());
    }
    // An offset is at most the block's size, so it fits the chosen type. A block of 200 bytes gets
    // 16-bit offsets, as the 8-bit type is taken only below 128.
    const char *offsetType = block.size() < 0x80     ? "std::uint8_t"
                             : block.size() < 0x8000 ? "std::uint16_t"
                                                     : "std::uint32_t";
    // The key holds the left glyph's number in its upper 16 bits and the right one's in the lower:
    // glyphs 1 and 3 give 65539. The map writes the pairs out in ascending key order.
    std::map<std::uint32_t, int> kerning;
    if (o.kerning && FT_HAS_KERNING(face)) {
        for (unsigned l = 0; l + 1 < n; ++l)
            for (unsigned r = 0; r + 1 < n; ++r) {
                // The kerning call takes glyph indices of the main face, and a fallback glyph's
                // index would name some other glyph there.
                if (!glyphs[l].mainFace || !glyphs[r].mainFace)
                    continue;
                FT_Vector k;
                if (FT_Get_Kerning(face, glyphs[l].ftIndex, glyphs[r].ftIndex, FT_KERNING_DEFAULT, &k) == 0) {
                    // Rounds 1/64 pixels to the nearest whole pixel in both directions, as the
                    // division cuts towards zero: -40 gives -72 / 64 = -1, while -20 gives 0 and
                    // the pair is dropped. The clamp fits the signed byte column.
                    const int px = int((k.x + (k.x >= 0 ? 32 : -32)) / 64);
                    if (px != 0)
                        kerning[((l + 1) << 16) + (r + 1)] = std::clamp(px, -128, 127);
                }
            }
    }
    // Rounded up so that no part of a pixel is lost: 800 (12.5 pixels) gives 863 >> 6 = 13.
    // FreeType's descender is negative below the baseline, so it is negated first.
    const int ascent = int((face->size->metrics.ascender + 63) >> 6);
    const int descent = int((-face->size->metrics.descender + 63) >> 6);
    // What the line height leaves beyond ascent and descent. Both were rounded up and can together
    // exceed the height, hence the floor of 0.
    const int leading = std::max(0, int((face->size->metrics.height + 32) >> 6) - ascent - descent);

    // FNV-1a over the four bytes of each code point, lowest first. The shifts make the result
    // independent of the machine's byte order.
    std::uint32_t hash = 2166136261u;
    auto mix = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            hash = (hash ^ ((v >> (8 * i)) & 0xFF)) * 16777619u;
    };
    // The requested characters are hashed, not the rendered ones, so the name does not depend on
    // which fonts had them.
    for (std::uint32_t c : o.characters)
        mix(c);
    std::string family;
    for (char c : o.family)
        if (c != ' ')
            family += c;
    const std::string prefix = "oru_font_" + family + "_" + std::to_string(o.pixelSize) + "_" +
                               std::to_string(o.weight) + "_" + std::to_string(o.bits) + "_" + hex8(hash) + "_";

    // Leaves the hash out, so code using this name stays the same when the character set changes.
    const std::string stableName = "oru_font_" + family + "_" + std::to_string(o.pixelSize) + "_" +
                                   std::to_string(o.weight) + "_" + std::to_string(o.bits) + "_ENGINE";
    const std::string stableRecordName = "oru_font_" + family + "_" + std::to_string(o.pixelSize) + "_" +
                                         std::to_string(o.weight) + "_" + std::to_string(o.bits) +
                                         "_RUNTIME_ALLOCATION";
    if (!Quiver::Generated::isIdentifier(prefix) || !Quiver::Generated::isIdentifier(stableName))
        return fail("--family: \"" + Quiver::Generated::commentText(o.family) + "\" gives no C++ name");
    const std::string familyComment = Quiver::Generated::commentText(o.family);
    std::ostringstream h;
    h << "// Generated by fontc: " << familyComment << " " << o.pixelSize << " px, weight " << o.weight << ", "
      << o.bits << " bpp.\n#pragma once\n\n#include \"demos/runtime-additions/fontenginestatic.h\"\n\n"
      << "#include \"runtime/platforminterface/runtimeallocation.h\"\n\n"
      << "extern const Oru::Private::FontEngineStatic " << prefix << "engine;\n"
      << "// The same engine under a name without the glyph set's hash.\n"
      << "inline const Oru::Private::FontEngineStatic &" << stableName << " = " << prefix << "engine;\n"
      << "// The record that moves the alpha maps into preloaded-image memory at start-up.\n"
      << "extern const Oru::PlatformInterface::RuntimeAllocation " << prefix << "runtime_allocation;\n"
      << "inline const Oru::PlatformInterface::RuntimeAllocation &" << stableRecordName << " = " << prefix
      << "runtime_allocation;\n";
    std::ostringstream s;
    // Without a slash find_last_of gives npos, and npos + 1 is 0, which keeps the whole name.
    // "gen/font.h" gives "font.h", so the compiler must find the header by that name alone.
    const std::string headerName = o.header.substr(o.header.find_last_of('/') + 1);
    // Including the header is more than a convenience: a const object at namespace scope is
    // private to its file unless declared extern before, and the engine and its record are
    // declared so there.
    s << "// Generated by fontc: the pre-rendered glyphs of " << familyComment << ".\n#include "
      << Quiver::Generated::stringLiteral(headerName)
      << "\n\n#include \"runtime/platforminterface/runtimeallocation.h\"\n#include \"runtime/text/emberstate.h\"\n\n"
      << "namespace {\nusing Table = Oru::Private::TypedGlyphs<std::uint8_t, std::uint8_t, std::int8_t, std::int8_t, "
         "std::uint8_t, "
      << offsetType << ", " << n << ">;\n} // namespace\n\n";
    // Writes one column as a braced list with an entry per glyph, in glyph order. The index is
    // passed along for values kept outside the glyph, such as the offsets.
    auto list = [&](auto get) {
        std::string out = "{";
        for (unsigned i = 0; i < n; ++i)
            out += (i ? ", " : "") + std::to_string(get(glyphs[i], i));
        return out + "}";
    };
    // C++ has no arrays of length 0, so a set of blank glyphs still gets one byte, which the empty
    // braces set to zero.
    s << "alignas(4) const std::uint8_t " << prefix << "alphaMaps_source[" << std::max<std::size_t>(block.size(), 1)
      << "] = {";
    // As an int the byte is printed as a number; a std::uint8_t would go out as a character.
    for (std::size_t i = 0; i < block.size(); ++i)
        s << (i % 24 ? "" : "\n    ") << int(block[i]) << ",";
    // This word is not const: the runtime record points at it so that the address can be changed
    // at start-up, and the glyph table reads it through a pointer.
    s << "\n};\nstd::uintptr_t " << prefix << "alphaMaps = reinterpret_cast<std::uintptr_t>(" << prefix
      << "alphaMaps_source);\n\n";
    // The columns are matched by position alone, so their order here must stay that of the table
    // type's members.
    s << "const Table " << prefix << "glyphs = {\n    " << list([](const GlyphData &g, unsigned) { return g.width; })
      << ",\n    " << list([](const GlyphData &g, unsigned) { return g.height; }) << ",\n    "
      << list([](const GlyphData &g, unsigned) { return g.bearingX; }) << ",\n    "
      << list([](const GlyphData &g, unsigned) { return g.bearingY; }) << ",\n    "
      << list([](const GlyphData &g, unsigned) { return g.advance; }) << ",\n    "
      << list([](const GlyphData &, unsigned) { return 0; }) << ",\n    "
      << list([&](const GlyphData &, unsigned i) { return offsets[i]; }) << ",\n    {&" << prefix
      << "alphaMaps, &Oru::Private::staticTextAlphaMaps},\n};\n\n";
    // Entries ascend by character because the glyphs do, and glyph numbers start at 1.
    s << "const Oru::Private::CmapEntry " << prefix << "cmap[] = {";
    for (unsigned i = 0; i + 1 < n; ++i)
        s << "{" << glyphs[i].character << "u, " << i + 1 << "}, ";
    // The closing entry carries the placeholder's number with bit 8 set: 96 glyphs give 0x100 | 96
    // = 352. The character limit keeps n below 256, so the two never overlap.
    s << "{0xFFFFFFFFu, 0x100 | " << n << "}};\n";
    s << "const Oru::Private::FontMetrics " << prefix << "font_metrics[] = {{" << ascent << ", " << descent << ", "
      << leading << "}, {" << ascent << ", " << descent << ", " << leading << "}};\n";
    // Both arrays are written from the same map in the same order, so entry i of one belongs to
    // entry i of the other. Without pairs each gets a single 0, as an empty array is not allowed.
    s << "const std::uint32_t " << prefix << "kerningPairs[] = {";
    for (const auto &[key, px] : kerning)
        s << key << "u, ";
    s << (kerning.empty() ? "0" : "") << "};\nconst std::int8_t " << prefix << "kerningPairAdjusts[] = {";
    for (const auto &[key, px] : kerning)
        s << px << ", ";
    s << (kerning.empty() ? "0" : "") << "};\n";
    // The first count includes the placeholder. The pair count comes from the map, so the filler 0
    // of an empty kerning table is not counted.
    s << "const Oru::Private::FontEngineStaticData " << prefix << "data{" << n << ", &Oru::Private::findGlyph<Table>, &"
      << prefix << "glyphs, " << kerning.size() << ", " << prefix << "kerningPairs, " << prefix
      << "kerningPairAdjusts, " << prefix << "cmap, " << prefix << "font_metrics, 0xFF, " << o.bits << "};\n";
    s << "const Oru::Private::FontEngineStatic " << prefix << "engine(&" << prefix << "data);\n";
    // The alpha-map word is a pointer-sized integer: the record moves it as a pointer.
    s << "static_assert(sizeof(std::uintptr_t) == sizeof(void *));\n"
      << "const Oru::PlatformInterface::RuntimeAllocation " << prefix
      << "runtime_allocation{reinterpret_cast<void **>(&" << prefix << "alphaMaps), "
      << std::max<std::size_t>(block.size(), 1) << "u, 3}; // type 3: preloaded image data\n";
    // The object's constructor sets the default engine during static initialisation. If several
    // generated sources in a program do this, the one initialised last stays.
    if (o.install)
        s << "\nnamespace {\nstruct InstallFont {\n    InstallFont() { Oru::Private::oruDefaultFontEngine = &" << prefix
          << "engine; }\n} installFont;\n} // namespace\n";

    // Both files or neither.
    std::string error;
    if (!Quiver::Generated::writeOutputs({{o.header, h.str()}, {o.source, s.str()}}, error))
        return fail(error);
    return 0;
}
