/*
 * Turns a UTF-8 text into one Record of placed glyphs, adding their pixels to the caller's
 * ImageBlock. layoutText checks size and font coverage first, then takes the text paragraph by
 * paragraph: ICU finds the directions, HarfBuzz shapes the paragraph once to measure it,
 * breakLines picks the ranges, and layoutLine shapes each range again in visual order and renders
 * through FreeType. Widths and pen positions are 26.6 fixed point (64 units per pixel) until
 * renderGlyph rounds them. Text indices are UTF-16 units of the paragraph throughout, which is
 * what lets ICU runs and HarfBuzz clusters be combined.
 */
#include "text_layout.h"

#include <unicode/brkiter.h>
#include <unicode/ubidi.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "fonts.h"

namespace Quiver::StaticTexts {

namespace {

// These are separate bits of PlacedGlyph::attributes, so one glyph can carry several; setAttribute
// ORs them in.
constexpr int LastGlyphOfLine = 0x2;
constexpr int LeftAndRightAlignedParagraphs = 0x4;
constexpr int DirectionChanges = 0x8;
// A record's glyph count is a 16-bit field.
constexpr std::size_t MaxGlyphs = 0xFFFF;
// Glyph x positions are 16-bit fields: the pen (26.6) stays within them.
constexpr std::int64_t MaxPen = std::int64_t{0x7FFF} * 64;

// Characters other than line breaks: each may become a glyph. Counted on the
// UTF-8 bytes, before any shaping work.
std::size_t charactersOutsideLineBreaks(const std::string &utf8)
{
    // A UTF-8 continuation byte has the form 10xxxxxx, so skipping those counts each character
    // once: the bytes C3 A9 0A count as 1, the lead byte C3.
    std::size_t count = 0;
    for (char c : utf8) {
        const auto u = static_cast<unsigned char>(c);
        if ((u & 0xC0) != 0x80 && c != '\n' && c != '\r')
            ++count;
    }
    return count;
}

struct BidiDeleter {
    void operator()(UBiDi *b) const { ubidi_close(b); }
};
using Bidi = std::unique_ptr<UBiDi, BidiDeleter>;

struct BufferDeleter {
    void operator()(hb_buffer_t *b) const { hb_buffer_destroy(b); }
};
using Buffer = std::unique_ptr<hb_buffer_t, BufferDeleter>;

std::string describe(UChar32 c)
{
    // The longest code point, "U+10FFFF", takes eight characters and a terminator.
    char b[16];
    std::snprintf(b, sizeof b, "U+%04X", unsigned(c));
    return b;
}

// A paragraph's text with its bidirectional analysis.
struct Paragraph {
    // ubidi_setPara keeps a pointer to this buffer instead of copying it, so the text must not
    // change, and the Paragraph must not move, once it is analysed. Declared before bidi, it is
    // also destroyed after it.
    icu::UnicodeString text;
    Bidi bidi{ubidi_open()};
    bool rightToLeft = false;
};

// Shapes [start, start + length) of the paragraph in one direction, with
// the whole paragraph as context (Arabic joins across a line break).
Buffer shape(const Paragraph &p, int start, int length, bool rightToLeft, const Font &font)
{
    Buffer buffer(hb_buffer_create());
    // Passing the whole text with an offset and a length gives HarfBuzz the surrounding characters
    // as context, and makes the cluster values indices into the paragraph, not into the run.
    hb_buffer_add_utf16(buffer.get(), reinterpret_cast<const std::uint16_t *>(p.text.getBuffer()), p.text.length(),
                        unsigned(start), length);
    // The direction comes from the bidirectional analysis and is set before the guess, which fills
    // in only what is still unset, here the script and language.
    hb_buffer_set_direction(buffer.get(), rightToLeft ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
    hb_buffer_guess_segment_properties(buffer.get());
    hb_shape(font.shaper, buffer.get(), nullptr, 0);
    return buffer;
}

// The 26.6 advance of each UTF-16 unit's cluster, for measuring lines.
bool clusterAdvances(const Paragraph &p, const Font &font, std::vector<int> &advances, std::string &error)
{
    // There is one slot per UTF-16 unit. All glyphs of a cluster add to the slot of its first unit
    // and the rest stay 0, so a surrogate pair at 3 and 4 has its advance at 3, and a sum over a
    // range counts nothing twice.
    advances.assign(std::size_t(p.text.length()), 0);
    UErrorCode status = U_ZERO_ERROR;
    const int runs = ubidi_countRuns(p.bidi.get(), &status);
    for (int r = 0; r < runs; ++r) {
        int start = 0;
        int length = 0;
        const bool rtl = ubidi_getVisualRun(p.bidi.get(), r, &start, &length) == UBIDI_RTL;
        Buffer b = shape(p, start, length, rtl, font);
        unsigned count = 0;
        const hb_glyph_info_t *info = hb_buffer_get_glyph_infos(b.get(), &count);
        const hb_glyph_position_t *pos = hb_buffer_get_glyph_positions(b.get(), nullptr);
        for (unsigned i = 0; i < count; ++i) {
            // Glyph 0 is the font's "missing" glyph. Shaping can still produce it although
            // missingCharacter looked up each character, so it is checked again here.
            if (info[i].codepoint == 0) {
                error = describe(p.text.char32At(int(info[i].cluster))) + ": no glyph in the font";
                return false;
            }
            advances[info[i].cluster] += pos[i].x_advance;
        }
    }
    return true;
}

bool isSpace(const icu::UnicodeString &text, int i)
{
    // No-break spaces are not whitespace to u_isWhitespace, so they keep their width at a line
    // end.
    return u_isWhitespace(text.char32At(i));
}

// Line ranges [start, end) of the paragraph: greedy at line-break
// opportunities within width pixels; a word wider than the width stands alone.
std::vector<std::pair<int, int>> breakLines(const Paragraph &p, const std::vector<int> &advances, int width)
{
    const int length = p.text.length();
    // An empty paragraph gives one empty range, not none, so that a blank line still takes up
    // height in layoutText.
    if (width <= 0 || length == 0)
        return {{0, length}};
    UErrorCode status = U_ZERO_ERROR;
    // The root locale keeps the breaks independent of the locale of the machine that runs the
    // tool.
    std::unique_ptr<icu::BreakIterator> breaks(icu::BreakIterator::createLineInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status)) {
        std::fprintf(stderr, "statictextc: warning: no line breaking (%s), lines not wrapped\n", u_errorName(status));
        return {{0, length}};
    }
    breaks->setText(p.text);
    // Trailing whitespace is left out because layoutText trims it from each line too; a space
    // after the last word must not push that word to the next line.
    auto measure = [&](int start, int end) {
        while (end > start && isSpace(p.text, end - 1))
            --end;
        long sum = 0;
        for (int i = start; i < end; ++i)
            sum += advances[std::size_t(i)];
        return sum;
    };
    std::vector<std::pair<int, int>> lines;
    int lineStart = 0;
    int fits = -1;
    // Take a width of 50 and "aaa bb cccccc" at 10 pixels a character, with opportunities at 4, 7
    // and 13. Up to 4 measures 30 and fits, up to 7 measures 60, so [0, 4) is a line. From 4, up
    // to 7 fits and up to 13 does not, giving [4, 7). The last word measures 60 with nothing
    // fitting before it, so [7, 13) stands alone.
    for (int b = breaks->following(0); b != icu::BreakIterator::DONE;) {
        if (measure(lineStart, b) <= 64L * width) {
            fits = b;
            b = breaks->next();
            continue;
        }
        const int end = fits > lineStart ? fits : b;
        lines.emplace_back(lineStart, end);
        lineStart = end;
        fits = -1;
        // The iterator moves on only when the line ended at b itself. Otherwise b is still
        // unplaced and is measured again from the new line start.
        if (end == b)
            b = breaks->next();
    }
    // Text that fitted up to the last opportunity has not been emitted by the loop, which adds a
    // line only on overflow.
    if (lineStart < length || lines.empty())
        lines.emplace_back(lineStart, length);
    return lines;
}

// Holds references only, so it must not outlive the arguments of layoutText it is built from.
struct Renderer {
    const TextSpec &spec;
    Font &font;
    ImageBlock &block;
};

bool renderGlyph(Renderer &r, unsigned glyph, const hb_glyph_position_t &pos, int pen, int baseline, PlacedGlyph &out,
                 std::string &error)
{
    // The mono target makes FreeType render one bit per pixel; otherwise it renders one byte of
    // coverage per pixel.
    const FT_Int32 flags = FT_LOAD_RENDER | (r.spec.bits == 1 ? FT_LOAD_TARGET_MONO : FT_LOAD_DEFAULT);
    if (FT_Load_Glyph(r.font.face, glyph, flags)) {
        error = "cannot render glyph " + std::to_string(glyph);
        return false;
    }
    const FT_GlyphSlot slot = r.font.face->glyph;
    const FT_Bitmap &bm = slot->bitmap;
    const int width = int(bm.width);
    const int height = int(bm.rows);
    // Bytes per row: at one bit per pixel, 10 pixels need (10 + 7) / 8 = 2 bytes.
    const int stride = r.spec.bits == 8 ? width : (width + 7) / 8;
    std::vector<std::uint8_t> pixels;
    pixels.reserve(std::size_t(stride) * std::size_t(height));
    // FreeType's rows may be padded, so pitch can exceed stride. Copying only stride bytes drops
    // the padding, and the copy is needed because the next FT_Load_Glyph reuses the slot.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < stride; ++x)
            pixels.push_back(bm.buffer[y * bm.pitch + x]);
    // Adding half a pixel before the shift rounds to the nearest: 95 gives 1 and 96, exactly 1.5
    // pixels, gives 2. The pen itself stays unrounded, so rounding errors do not add up along the
    // line.
    out.x = (pen + 32) >> 6;
    out.y = baseline;
    out.dx = slot->bitmap_left + ((pos.x_offset + 32) >> 6);
    // FreeType and HarfBuzz measure upwards while the record's y grows downwards, hence both
    // signs.
    out.dy = -slot->bitmap_top - ((pos.y_offset + 32) >> 6);
    out.advance = (pos.x_advance + 32) >> 6;
    // How far the image reaches past the advance: dx 1, width 10 and advance 9 give 2. Glyphs
    // without an image, such as spaces, get 0.
    out.negativeRightBearing = width == 0 ? 0 : std::max(0, out.dx + width - out.advance);
    out.imageWidth = width;
    out.imageHeight = height;
    out.imageOffset = r.block.add(width, height, r.spec.bits, pixels);
    return true;
}

// Lays out one line in visual order; the line's glyphs go to the record.
bool layoutLine(Renderer &r, const Paragraph &p, int start, int end, int baseline, Record &record, std::string &error)
{
    UErrorCode status = U_ZERO_ERROR;
    Bidi line(ubidi_open());
    // ubidi_setLine needs a non-empty range, which the caller ensures. Run positions in the line
    // object count from start, so start is added back before shaping.
    ubidi_setLine(p.bidi.get(), start, end, line.get(), &status);
    if (U_FAILURE(status)) {
        error = std::string("bidirectional analysis failed: ") + u_errorName(status);
        return false;
    }
    int pen = 0;
    const int runs = ubidi_countRuns(line.get(), &status);
    // Visual runs come left to right, and HarfBuzz returns right-to-left runs in visual order as
    // well, so one pen moving forward serves both directions.
    for (int run = 0; run < runs; ++run) {
        int runStart = 0;
        int length = 0;
        const bool rtl = ubidi_getVisualRun(line.get(), run, &runStart, &length) == UBIDI_RTL;
        Buffer b = shape(p, start + runStart, length, rtl, r.font);
        unsigned count = 0;
        const hb_glyph_info_t *info = hb_buffer_get_glyph_infos(b.get(), &count);
        const hb_glyph_position_t *pos = hb_buffer_get_glyph_positions(b.get(), nullptr);
        for (unsigned i = 0; i < count; ++i) {
            PlacedGlyph g;
            if (!renderGlyph(r, info[i].codepoint, pos[i], pen, baseline, g, error))
                return false;
            record.glyphs.push_back(g);
            // The sum is made in 64 bits and checked before it is narrowed, so the pen used for
            // the next glyph is within the limit.
            const std::int64_t next = std::int64_t{pen} + pos[i].x_advance;
            if (next > MaxPen || next < -MaxPen) {
                error = "a line wider than " + std::to_string(MaxPen / 64) + " pixels does not fit the glyph fields";
                return false;
            }
            pen = int(next);
        }
    }
    return true;
}

bool splitParagraphs(const std::string &utf8, std::vector<icu::UnicodeString> &paragraphs, std::string &error)
{
    UErrorCode status = U_ZERO_ERROR;
    std::int32_t length = 0;
    // This first call only measures: with no destination, ICU reports a buffer overflow and sets
    // the length, so that status counts as success.
    u_strFromUTF8(nullptr, 0, &length, utf8.data(), std::int32_t(utf8.size()), &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) {
        error = "not UTF-8";
        return false;
    }
    std::vector<UChar> units(std::size_t(length) + 1);
    // ICU functions do nothing when handed a failed status, so the overflow from measuring must be
    // cleared.
    status = U_ZERO_ERROR;
    u_strFromUTF8(units.data(), length + 1, nullptr, utf8.data(), std::int32_t(utf8.size()), &status);
    if (U_FAILURE(status)) {
        error = "not UTF-8";
        return false;
    }
    icu::UnicodeString current;
    for (std::int32_t i = 0; i < length; ++i) {
        const UChar c = units[std::size_t(i)];
        // Dropping the \r of a \r\n pair leaves the \n to end the paragraph; a lone \r stays in
        // the text.
        if (c == '\r' && i + 1 < length && units[std::size_t(i) + 1] == '\n')
            continue;
        if (c == '\n' || c == 0x2029) {
            paragraphs.push_back(current);
            current.remove();
        } else {
            current.append(c);
        }
    }
    // The rest is added even when empty: "a\n" gives "a" and "", and an empty text gives one empty
    // paragraph.
    paragraphs.push_back(current);
    return true;
}

// The first character the font has no glyph for; -1 when it has them all.
UChar32 missingCharacter(const Font &font, const std::vector<icu::UnicodeString> &texts)
{
    for (const icu::UnicodeString &t : texts)
        for (int i = 0; i < t.length(); i = t.moveIndex32(i, 1)) {
            const UChar32 c = t.char32At(i);
            // Default-ignorable characters, such as joiners and direction marks, normally show
            // nothing, so a font need not have them.
            if (!u_hasBinaryProperty(c, UCHAR_DEFAULT_IGNORABLE_CODE_POINT) && FT_Get_Char_Index(font.face, c) == 0)
                return c;
        }
    return -1;
}

void setAttribute(Record &record, std::size_t glyph, int bits)
{
    record.glyphs[glyph].attributes |= bits;
}

} // namespace

bool fontCovers(const std::string &font, int pixelSize, const std::string &utf8, Fonts &fonts, std::string &error)
{
    Font *f = fonts.get(font, pixelSize, error);
    std::vector<icu::UnicodeString> texts;
    if (!f || !splitParagraphs(utf8, texts, error))
        return false;
    // A false result from here leaves error as it was; callers tell a font that lacks characters
    // from a failed read by error being empty.
    return missingCharacter(*f, texts) < 0;
}

bool layoutText(const TextSpec &spec, const std::string &utf8, Fonts &fonts, ImageBlock &block, Record &record,
                std::string &error)
{
    if (const std::size_t characters = charactersOutsideLineBreaks(utf8); characters > MaxGlyphs) {
        error = std::to_string(characters) + " characters: more than the " + std::to_string(MaxGlyphs) +
                " glyphs a record holds";
        return false;
    }
    Font *font = fonts.get(spec.font, spec.pixelSize, error);
    if (!font)
        return false;
    std::vector<icu::UnicodeString> texts;
    if (!splitParagraphs(utf8, texts, error))
        return false;
    if (const UChar32 c = missingCharacter(*font, texts); c >= 0) {
        error = describe(c) + ": no glyph in " + spec.font;
        return false;
    }

    // Expects a fresh record: glyphs are appended, flags ORed in and textWidth only grows. On
    // failure it may be left partly filled.
    record.name = spec.name;
    record.bits = spec.bits;
    record.ascent = font->ascent;
    Renderer renderer{spec, *font, block};
    int lines = 0;
    int previousDirection = -1;
    bool anyLeft = false;
    bool anyRight = false;
    for (const icu::UnicodeString &text : texts) {
        Paragraph p;
        p.text = text;
        UErrorCode status = U_ZERO_ERROR;
        // The first strongly directional character decides the paragraph's level, left to right if
        // there is none; an odd level means right to left.
        ubidi_setPara(p.bidi.get(), p.text.getBuffer(), p.text.length(), UBIDI_DEFAULT_LTR, nullptr, &status);
        if (U_FAILURE(status)) {
            error = std::string("bidirectional analysis failed: ") + u_errorName(status);
            return false;
        }
        p.rightToLeft = (ubidi_getParaLevel(p.bidi.get()) & 1) != 0;
        std::vector<int> advances;
        if (!clusterAdvances(p, *font, advances, error))
            return false;
        const std::size_t firstGlyph = record.glyphs.size();
        for (auto [start, end] : breakLines(p, advances, spec.width)) {
            while (end > start && isSpace(p.text, end - 1))
                --end;
            // Baselines are ascent plus whole line spacings: ascent 15 and spacing 20 give 15, 35,
            // 55. Blank lines add no glyphs but still advance the count.
            const std::size_t before = record.glyphs.size();
            if (end > start &&
                !layoutLine(renderer, p, start, end, font->ascent + lines * font->lineSpacing, record, error))
                return false;
            // Glyphs are in visual order, so the marked one is the rightmost of the line, also in
            // right-to-left text.
            if (record.glyphs.size() > before)
                setAttribute(record, record.glyphs.size() - 1, LastGlyphOfLine);
            ++lines;
        }
        // A paragraph without glyphs has nothing to mark and does not count as a change of
        // direction.
        if (record.glyphs.size() == firstGlyph)
            continue;
        // The first paragraph with glyphs sets bit 0 of the flags; later ones are marked only when
        // they differ from the one before. Left, right, right marks just the second paragraph's
        // first glyph.
        const int direction = p.rightToLeft ? 1 : 0;
        if (previousDirection < 0)
            record.flags |= direction;
        else if (direction != previousDirection)
            setAttribute(record, firstGlyph, DirectionChanges);
        previousDirection = direction;
        (p.rightToLeft ? anyRight : anyLeft) = true;
    }
    if (anyLeft && anyRight)
        setAttribute(record, 0, LeftAndRightAlignedParagraphs);
    // Lines of their own widths are placed inside the widest at run time.
    if (lines > 1)
        record.flags |= 2;
    for (const PlacedGlyph &g : record.glyphs)
        record.textWidth = std::max(record.textWidth, g.x + g.advance + g.negativeRightBearing);
    // The width is that of the text laid out, not the wrapping width asked for.
    record.width = record.textWidth;
    // With ascent 15, descent 5, spacing 22 and three lines this is 20 + 2 * 22 = 64.
    record.height = lines == 0 ? 0 : font->ascent + font->descent + (lines - 1) * font->lineSpacing;
    return true;
}

} // namespace Quiver::StaticTexts
