/*
 * Prints laid-out records and their pixel block as a C++ header and source. sourceText writes the
 * block through blockDefinitions and then each record through writeRecord, while headerText
 * declares the same names as extern, so a renamed variable has to change in both. Values are
 * printed without range checks here; checkRecordNames and checkRecord have to pass first. Glyph
 * images are referred to by their offset in the block.
 */
#include "record_writer.h"

#include <algorithm>
#include <sstream>

#include "tools/gensource/generated_text.h"

namespace Quiver::StaticTexts {

namespace {

// The names of the pixel block, its word and its runtime allocation.
const char *const kBlockNames[] = {"staticTextAlphaMaps", "staticTextAlphaMaps_array",
                                   "staticTextAlphaMaps_runtime_allocation"};
// What writeRecord adds to a record's name for its arrays.
const char *const kArraySuffixes[] = {"_glyphOffsets", "_glyphAlphaMaps", "_advances", "_attributes", "_bearings"};

bool fits(long v, long lo, long hi)
{
    return v >= lo && v <= hi;
}

// Gives messages such as "glyph dx 130 does not fit its field".
std::string outOfRange(const std::string &what, long v)
{
    return what + " " + std::to_string(v) + " does not fit its field";
}

void openNamespace(std::ostringstream &s, const std::string &nameSpace)
{
    if (!nameSpace.empty())
        s << "namespace " << nameSpace << " {\n\n";
}

void closeNamespace(std::ostringstream &s, const std::string &nameSpace)
{
    if (!nameSpace.empty())
        s << "\n} // namespace " << nameSpace << "\n";
}

// The arrays go into an unnamed namespace, private to the generated source, and come before the
// item that points to them. The record needs at least one glyph, because C++ has no arrays of zero
// length; checkRecord refuses an empty one.
void writeRecord(std::ostringstream &s, const Record &r)
{
    const std::string &n = r.name;
    s << "namespace {\n";
    s << "const Oru::Private::StaticTextGlyphOffset " << n << "_glyphOffsets[] = {";
    for (std::size_t i = 0; i < r.glyphs.size(); ++i) {
        const PlacedGlyph &g = r.glyphs[i];
        s << (i % 6 ? " " : "\n    ") << "{" << g.x << ", " << g.y << ", " << g.dx << ", " << g.dy << "},";
    }
    s << "\n};\nconst Oru::Private::AlphaMap " << n << "_glyphAlphaMaps[] = {";
    // The pointer field carries the image's offset in the block, not an address, so these tables
    // can stay constant when the block moves and only its base word changes.
    for (const PlacedGlyph &g : r.glyphs)
        s << "\n    {reinterpret_cast<const std::uint8_t *>(std::uintptr_t(" << g.imageOffset << "u)), " << g.imageWidth
          << ", " << g.imageHeight << ", " << r.bits << ", 0u},";
    s << "\n};\nconst std::int8_t " << n << "_advances[] = {";
    for (std::size_t i = 0; i < r.glyphs.size(); ++i)
        s << (i % 16 ? " " : "\n    ") << r.glyphs[i].advance << ",";
    s << "\n};\n";
    // Counts the glyphs with a nonzero value. The counts go into the item, so the loops below must
    // select glyphs by the same tests.
    int attributes = 0;
    int bearings = 0;
    for (const PlacedGlyph &g : r.glyphs) {
        attributes += g.attributes != 0;
        bearings += g.negativeRightBearing != 0;
    }
    // Sparse list of glyph index and value: if only glyph 4 has attributes 2, it holds {4, 2}.
    // With no such glyph the array is left out and the item gets nullptr and a count of 0.
    if (attributes) {
        s << "const Oru::Private::StaticTextAttribute " << n << "_attributes[] = {";
        for (std::size_t i = 0; i < r.glyphs.size(); ++i)
            if (r.glyphs[i].attributes)
                s << "{" << i << ", " << r.glyphs[i].attributes << "}, ";
        s << "};\n";
    }
    if (bearings) {
        s << "const Oru::Private::StaticTextBearing " << n << "_bearings[] = {";
        for (std::size_t i = 0; i < r.glyphs.size(); ++i)
            if (r.glyphs[i].negativeRightBearing)
                s << "{" << i << ", " << r.glyphs[i].negativeRightBearing << "}, ";
        s << "};\n";
    }
    s << "} // namespace\n";
    // The initializer is positional, so the values must keep the order of StaticTextItem's fields.
    s << "const Oru::Private::StaticTextItem " << n << " = {" << r.x << ", " << r.y << ", " << r.width << ", "
      << r.height << ", " << r.ascent << ", " << n << "_glyphOffsets, " << r.flags << ", " << n
      << "_glyphAlphaMaps, &staticTextAlphaMaps, " << r.textWidth << ", "
      << (attributes ? n + "_attributes" : "nullptr") << ", " << (bearings ? n + "_bearings" : "nullptr") << ", "
      << r.glyphs.size() << ", " << attributes << ", " << bearings << ", " << n << "_advances};\n\n";
}

} // namespace

bool checkRecordNames(const std::vector<TextSpec> &texts, std::string &error)
{
    for (const TextSpec &text : texts) {
        for (const char *name : kBlockNames) {
            if (text.name == name) {
                error = "--text: \"" + text.name + "\" is a name the output gives its pixel block";
                return false;
            }
        }
        // Compares each text with every text, so the order on the command line does not matter:
        // "title" and "title_advances" clash either way round. A text never clashes with itself,
        // as the suffixes are not empty.
        for (const TextSpec &other : texts) {
            for (const char *suffix : kArraySuffixes) {
                if (text.name == other.name + suffix) {
                    error = "--text: \"" + text.name + "\" is a name the output gives an array of text \"" +
                            other.name + "\"";
                    return false;
                }
            }
        }
    }
    return true;
}

// Stops at the first value out of range and names it in error.
bool checkRecord(const Record &r, const ImageBlock &block, std::string &error)
{
    if (r.glyphs.empty()) {
        error = "no glyphs to show";
        return false;
    }
    if (r.glyphs.size() > 0xFFFF) {
        error = outOfRange("glyph count", long(r.glyphs.size()));
        return false;
    }
    // Values are held as long, so they are compared at full width before the generated code
    // narrows them.
    const struct {
        const char *what;
        long value, lo, hi;
    } box[] = {
        {"box width", r.width, 0, 0x7FFF}, {"box height", r.height, 0, 0x7FFF}, {"text width", r.textWidth, 0, 0x7FFF}};
    for (const auto &b : box)
        if (!fits(b.value, b.lo, b.hi)) {
            error = outOfRange(b.what, b.value);
            return false;
        }
    const long blockSize = long(block.bytes().size());
    // The bounds are inclusive. An advance, for example, ends up in a std::int8_t array, where a
    // constant such as 200 in braces would not compile.
    for (const PlacedGlyph &g : r.glyphs) {
        const struct {
            const char *what;
            long value, lo, hi;
        } fields[] = {{"glyph x", g.x, -0x8000, 0x7FFF},
                      {"glyph y", g.y, -0x8000, 0x7FFF},
                      {"glyph dx", g.dx, -128, 127},
                      {"glyph dy", g.dy, -128, 127},
                      {"glyph advance", g.advance, -128, 127},
                      {"negative right bearing", g.negativeRightBearing, -128, 127},
                      {"glyph image width", g.imageWidth, 0, 0x7FFF},
                      {"glyph image height", g.imageHeight, 0, 0x7FFF}};
        for (const auto &f : fields)
            if (!fits(f.value, f.lo, f.hi)) {
                error = outOfRange(f.what, f.value);
                return false;
            }
        // At 8 bits a pixel takes a byte; otherwise rows are padded to whole bytes. A 1-bit image
        // 10 wide and 5 high has a stride of 2 and takes 10 bytes.
        const long stride = r.bits == 8 ? g.imageWidth : (g.imageWidth + 7) / 8;
        // An image may end exactly at the block's end. One without pixels passes at offset 0 even
        // when the block is empty.
        if (long(g.imageOffset) + stride * g.imageHeight > blockSize) {
            error = "glyph image at " + std::to_string(g.imageOffset) + " runs past the pixel block";
            return false;
        }
    }
    return true;
}

std::string headerText(const std::vector<Record> &records, const std::string &nameSpace)
{
    std::ostringstream s;
    s << "// Generated by statictextc: pre-rendered static texts.\n#pragma once\n\n#include <cstdint>\n\n"
      << "#include \"runtime/platforminterface/runtimeallocation.h\"\n"
      << "#include \"runtime/text/statictextitem.h\"\n\n";
    openNamespace(s, nameSpace);
    s << "// The pixel block's address; moving the block updates it.\nextern std::uintptr_t staticTextAlphaMaps;\n"
      << "extern const std::uint8_t staticTextAlphaMaps_array[];\n"
      << "// Moves the pixel block into preloaded-image memory at start-up.\n"
      << "extern const Oru::PlatformInterface::RuntimeAllocation staticTextAlphaMaps_runtime_allocation;\n\n";
    for (const Record &r : records)
        s << "extern const Oru::Private::StaticTextItem " << r.name << ";\n";
    closeNamespace(s, nameSpace);
    return s.str();
}

std::string blockDefinitions(const ImageBlock &block)
{
    const std::vector<std::uint8_t> &bytes = block.bytes();
    // An empty block still gets one byte, since an array needs at least one element; the empty
    // initializer then sets it to zero. The same size goes into the runtime allocation.
    const std::size_t size = std::max<std::size_t>(bytes.size(), 1);
    std::ostringstream s;
    s << "alignas(4) const std::uint8_t staticTextAlphaMaps_array[" << size << "] = {";
    // Converted to int because a stream would print a std::uint8_t as a character. A new line
    // starts after every 24 bytes.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        s << (i % 24 ? "" : "\n    ") << int(bytes[i]) << ",";
    // The allocation reaches the word through a void **, so the generated code asserts that the
    // word is as wide as a pointer.
    s << "\n};\nstd::uintptr_t staticTextAlphaMaps = reinterpret_cast<std::uintptr_t>(staticTextAlphaMaps_array);\n"
      << "static_assert(sizeof(std::uintptr_t) == sizeof(void *));\n"
      << "const Oru::PlatformInterface::RuntimeAllocation staticTextAlphaMaps_runtime_allocation{\n"
      << "    reinterpret_cast<void **>(&staticTextAlphaMaps), " << size
      << "u, 3}; // type 3: preloaded image data\n\n";
    return s.str();
}

// Gives one record's definition on its own, without include or namespace.
std::string recordDefinition(const Record &record)
{
    std::ostringstream s;
    writeRecord(s, record);
    return s.str();
}

std::string sourceText(const std::vector<Record> &records, const ImageBlock &block, const std::string &nameSpace,
                       const std::string &headerName)
{
    std::ostringstream s;
    // The include has to come before the definitions: a const object at namespace scope is local
    // to its source file unless an extern declaration has been seen first.
    s << "// Generated by statictextc.\n#include " << Generated::stringLiteral(headerName) << "\n\n";
    openNamespace(s, nameSpace);
    // The block comes before the records, whose items take the address of its word.
    s << blockDefinitions(block);
    for (const Record &r : records)
        writeRecord(s, r);
    closeNamespace(s, nameSpace);
    return s.str();
}

} // namespace Quiver::StaticTexts
