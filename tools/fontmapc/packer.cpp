#include "tools/fontmapc/packer.h"

#include <cstdio>
#include <cstring>
#include <map>

#include "standins/fontkit/fontmapformat.h"

namespace Quiver::FontMapCompiler {

namespace {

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
    if (font.size() < 12)
        return bad("not a TrueType font (too short)");
    const std::uint32_t version = big32(font.data());
    if (version == 0x4F54544F)
        return bad("not a TrueType font (cubic outlines are not supported)");
    if (version != 0x00010000 && version != 0x74727565)
        return bad("not a TrueType font");
    const std::size_t tables = std::size_t(font[4]) << 8 | font[5];
    if (12 + 16 * tables > font.size())
        return bad("not a TrueType font (table directory cut off)");
    for (std::size_t i = 0; i < tables; ++i) {
        const std::uint8_t *entry = font.data() + 12 + 16 * i;
        if (std::memcmp(entry, "glyf", 4) == 0) {
            const std::uint64_t offset = big32(entry + 8), length = big32(entry + 12);
            if (offset + length > font.size())
                return bad("not a TrueType font (glyf table cut off)");
            return true;
        }
    }
    return bad("not a TrueType font (no glyf table)");
}

void align4(std::vector<std::uint8_t> &out)
{
    while (out.size() % 4)
        out.push_back(0);
}

} // namespace

bool readFile(const std::string &path, std::vector<std::uint8_t> &bytes, std::string &error)
{
    std::FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) {
        error = "cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    bytes.clear();
    std::uint8_t buffer[65536];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + n);
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) {
        error = "cannot read " + path;
        return false;
    }
    return true;
}

bool writeFile(const std::string &path, const std::string &bytes, std::string &error)
{
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (std::fclose(f) != 0 || !ok) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

bool packFonts(const Options &options, std::vector<std::uint8_t> &container, std::string &error)
{
    if (!options.singleFont.empty()) {
        if (!readFile(options.singleFont, container, error))
            return false;
        return checkTrueType(options.singleFont, container, error);
    }

    // Each file once, in first-named order.
    std::vector<std::string> files;
    std::map<std::string, std::uint32_t> indexOf;
    auto add = [&](const std::string &file) {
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
    container.assign(FontMapHeaderSize + 8 * files.size() + 12 * options.classes.size() + 8 * options.languages.size(),
                     0);
    std::memcpy(container.data(), FontMapMagic, 4);
    put32(container, 4, FontMapVersion);
    put32(container, 12, std::uint32_t(files.size()));
    put32(container, 16, std::uint32_t(options.classes.size()));
    put32(container, 20, std::uint32_t(options.languages.size()));

    auto appendName = [&](const std::string &name) {
        const std::uint32_t at = std::uint32_t(container.size());
        container.insert(container.end(), name.begin(), name.end());
        container.push_back(0);
        return at;
    };
    std::size_t entry = FontMapHeaderSize + 8 * files.size();
    for (const ClassRequest &c : options.classes) {
        put32(container, entry, appendName(c.name));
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
        if (!readFile(files[i], font, error) || !checkTrueType(files[i], font, error))
            return false;
        align4(container);
        put32(container, FontMapHeaderSize + 8 * i, std::uint32_t(container.size()));
        put32(container, FontMapHeaderSize + 8 * i + 4, std::uint32_t(font.size()));
        container.insert(container.end(), font.begin(), font.end());
    }
    put32(container, 8, std::uint32_t(container.size()));
    return true;
}

} // namespace Quiver::FontMapCompiler
