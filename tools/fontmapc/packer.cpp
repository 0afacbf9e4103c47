/*
 * Lays out a font map in memory: a header, fixed-size records for fonts, classes and languages,
 * then names and per-class index lists, then the font files. The records are reserved as zeros and
 * filled in by absolute position once the offsets they hold are known. The total is estimated from
 * the file sizes before any font is read, and tested again as each one is appended. When a single
 * font is requested, no layout is built and the container is that font file, checked.
 */
#include "tools/fontmapc/packer.h"

#include <cstring>
#include <filesystem>
#include <map>

#include "standins/fontkit/fontmapformat.h"
#include "tools/gensource/input_file.h"

namespace Quiver::FontMapCompiler {

namespace {

// Little-endian whatever the host: 0x01020304 is stored as 04 03 02 01. The four bytes must
// already exist, since nothing here grows the vector.
void put32(std::vector<std::uint8_t> &out, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out[at + std::size_t(i)] = std::uint8_t(v >> (8 * i));
}

std::uint32_t big32(const std::uint8_t *p)
{
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

// A TrueType font file: the sfnt version of TrueType outlines and a 'glyf'
// table inside the file.
bool checkTrueType(const std::string &path, const std::vector<std::uint8_t> &font, std::string &error)
{
    const auto bad = [&](const char *why) {
        error = path + ": " + why;
        return false;
    };
    // The version and table count are read from these 12 bytes, so this test comes first.
    if (font.size() < 12)
        return bad("not a TrueType font (too short)");
    const std::uint32_t version = big32(font.data());
    if (version == 0x4F54544F)
        return bad("not a TrueType font (cubic outlines are not supported)");
    if (version != 0x00010000 && version != 0x74727565)
        return bad("not a TrueType font");
    const std::size_t tables = std::size_t(font[4]) << 8 | font[5];
    // With 10 tables the file needs at least 12 + 160 = 172 bytes, which keeps the entry reads in
    // the loop inside the buffer.
    if (12 + 16 * tables > font.size())
        return bad("not a TrueType font (table directory cut off)");
    for (std::size_t i = 0; i < tables; ++i) {
        const std::uint8_t *entry = font.data() + 12 + 16 * i;
        if (std::memcmp(entry, "glyf", 4) == 0) {
            // 64-bit, so the sum cannot wrap: offset 0xFFFFFFF0 with length 0x20 gives 0x100000010
            // and is refused, where 32 bits would give 0x10 and pass.
            const std::uint64_t offset = big32(entry + 8), length = big32(entry + 12);
            if (offset + length > font.size())
                return bad("not a TrueType font (glyf table cut off)");
            return true;
        }
    }
    return bad("not a TrueType font (no glyf table)");
}

// Pads with zeros to the next multiple of four: 13 bytes become 16, and 16 stay 16.
void align4(std::vector<std::uint8_t> &out)
{
    while (out.size() % 4)
        out.push_back(0);
}

bool readFont(const std::string &path, std::vector<std::uint8_t> &font, std::string &error)
{
    std::string bytes;
    if (!Generated::readInputFile(path, Generated::kFontFileLimit, bytes, error))
        return false;
    font.assign(bytes.begin(), bytes.end());
    return checkTrueType(path, font, error);
}

std::string containerTooLarge(std::uint64_t size)
{
    return "the font container would take " + std::to_string(size) + " bytes, more than the limit of " +
           Generated::limitText(kContainerLimit);
}

// The container's size from the sizes the files have now, before any is read:
// fonts that together pass the container's 32-bit fields are refused at once.
// A file that cannot be sized, or is larger than a font may be, is left to
// the reader, which names it.
bool checkContainerSize(std::uint64_t directorySize, const std::vector<std::string> &files, std::string &error)
{
    std::uint64_t size = directorySize;
    for (const std::string &file : files) {
        std::error_code failed;
        const std::uint64_t fileSize = std::filesystem::file_size(file, failed);
        if (!failed && fileSize <= Generated::kFontFileLimit)
            size += fileSize + 3; // and its alignment
    }
    if (size > kContainerLimit) {
        error = containerTooLarge(size);
        return false;
    }
    return true;
}

} // namespace

bool packFonts(const Options &options, std::vector<std::uint8_t> &container, std::string &error)
{
    if (!options.singleFont.empty()) {
        return readFont(options.singleFont, container, error);
    }

    // Each file once, in first-named order.
    std::vector<std::string> files;
    // The index a path gets here is the font number that classes and languages store. Paths are
    // compared as text, so two spellings of one file are packed as two fonts.
    std::map<std::string, std::uint32_t> indexOf;
    auto add = [&](const std::string &file) {
        // A repeated path keeps its first index, as emplace leaves an existing entry alone: A, B,
        // A gives A = 0, B = 1.
        if (indexOf.emplace(file, std::uint32_t(files.size())).second)
            files.push_back(file);
    };
    for (const ClassRequest &c : options.classes)
        for (const std::string &f : c.files)
            add(f);
    for (const LanguageRequest &l : options.languages)
        if (!l.preferredFile.empty())
            add(l.preferredFile);

    using namespace FontKit;
    // A font record is offset and size, a class record is name offset, font count and list offset,
    // a language record is name offset and preferred font.
    const std::size_t recordsSize = FontMapHeaderSize + 8 * files.size() + 12 * options.classes.size() +
                                    8 * options.languages.size();
    std::uint64_t directorySize = recordsSize;
    // An upper bound, counting the name's terminating zero and the most padding its list can need:
    // "Sans" with two files counts 4 + 1 + 3 + 8 = 16.
    for (const ClassRequest &c : options.classes)
        directorySize += c.name.size() + 1 + 3 + 4 * c.files.size();
    for (const LanguageRequest &l : options.languages)
        directorySize += l.name.size() + 1;
    // Once this passes, the counts and directory offsets cast to 32 bits below lose nothing.
    if (!checkContainerSize(directorySize, files, error))
        return false;
    container.assign(recordsSize, 0);
    std::memcpy(container.data(), FontMapMagic, 4);
    put32(container, 4, FontMapVersion);
    put32(container, 12, std::uint32_t(files.size()));
    put32(container, 16, std::uint32_t(options.classes.size()));
    put32(container, 20, std::uint32_t(options.languages.size()));

    // Returns an offset, not a pointer, because later growth may move the vector's storage.
    auto appendName = [&](const std::string &name) {
        const std::uint32_t at = std::uint32_t(container.size());
        container.insert(container.end(), name.begin(), name.end());
        container.push_back(0);
        return at;
    };
    std::size_t entry = FontMapHeaderSize + 8 * files.size();
    for (const ClassRequest &c : options.classes) {
        put32(container, entry, appendName(c.name));
        // The padding must come before the list offset is taken, or the offset would point at the
        // padding.
        align4(container);
        put32(container, entry + 4, std::uint32_t(c.files.size()));
        put32(container, entry + 8, std::uint32_t(container.size()));
        for (const std::string &f : c.files) {
            const std::size_t at = container.size();
            container.resize(at + 4);
            put32(container, at, indexOf[f]);
        }
        entry += 12;
    }
    for (const LanguageRequest &l : options.languages) {
        put32(container, entry, appendName(l.name));
        put32(container, entry + 4, l.preferredFile.empty() ? NoPreferredFont : indexOf[l.preferredFile]);
        entry += 8;
    }
    std::vector<std::uint8_t> font;
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (!readFont(files[i], font, error))
            return false;
        // Aligned before the offset is recorded; the size stored beside it leaves the padding out.
        align4(container);
        if (container.size() + font.size() > kContainerLimit) { // a file grew since it was sized
            error = containerTooLarge(container.size() + font.size());
            return false;
        }
        put32(container, FontMapHeaderSize + 8 * i, std::uint32_t(container.size()));
        put32(container, FontMapHeaderSize + 8 * i + 4, std::uint32_t(font.size()));
        container.insert(container.end(), font.begin(), font.end());
    }
    // The total goes into the header last, when nothing more will be appended.
    put32(container, 8, std::uint32_t(container.size()));
    return true;
}

} // namespace Quiver::FontMapCompiler
