#include "tools/imagec/assetwriter.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <sstream>
#include <tuple>

#include "tools/gensource/generated_text.h"

namespace Quiver::ImageCompiler {

namespace {

constexpr std::uint32_t kMagic = 0x0055524F;
constexpr std::uint32_t kEndMark = 0x00444E45;
constexpr std::uint8_t kLoadThroughCache = 0x04;
constexpr std::uint8_t kStayInPlace = 0x01;
constexpr std::uint8_t kNoCache = 255;

void put(std::vector<std::uint8_t> &out, std::uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void patch(std::vector<std::uint8_t> &out, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

void align(std::vector<std::uint8_t> &out, std::size_t to)
{
    while (out.size() % to)
        out.push_back(0);
}

// Path characters other than ASCII letters and digits become "_".
std::string identifier(const std::string &path)
{
    std::string id;
    for (char c : path)
        id += (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ? c : '_';
    return id;
}

std::string hex4(std::uint16_t v)
{
    char text[8];
    std::snprintf(text, sizeof text, "%04x", v);
    return text;
}

std::string symbolSuffix(const CompiledImage &image)
{
    return identifier(image.spec.name) + "_" + hex4(pathHash(image.spec.name));
}

void writeBytes(std::ostringstream &s, const std::vector<std::uint8_t> &bytes)
{
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i % 16 == 0)
            s << "\n   ";
        s << ' ' << unsigned(bytes[i]) << ',';
    }
    s << "\n";
}

} // namespace

std::uint16_t pathHash(const std::string &path)
{
    std::uint16_t h = 5381;
    for (unsigned char c : path)
        h = static_cast<std::uint16_t>((h * 33u) ^ c);
    return h;
}

std::vector<std::uint8_t> buildSegment(const std::vector<const CompiledImage *> &images)
{
    std::vector<std::uint8_t> out;
    if (images.empty())
        return out;
    const std::uint32_t tableOffset = 12;
    const std::uint32_t imageOffset = tableOffset + 16;
    const std::uint32_t textureOffset = imageOffset + 16 * std::uint32_t(images.size());
    put(out, kMagic, 4);
    put(out, 0, 4); // total size, patched below
    put(out, tableOffset, 4);
    put(out, std::uint32_t(images.size()), 4);
    put(out, std::uint32_t(images.size()), 4); // one texture per image
    put(out, imageOffset, 4);
    put(out, textureOffset, 4);
    for (const CompiledImage *image : images) {
        put(out, image->spec.color, 4);
        put(out, pathHash(image->spec.name), 2);
        put(out, std::uint32_t(image->spec.name.size()), 2);
        put(out, image->spec.stayInPlace ? kStayInPlace : 0, 1);
        put(out, image->spec.allocationType, 1);
        put(out, 1, 2);
        put(out, std::uint32_t(image->width), 2);
        put(out, std::uint32_t(image->height), 2);
    }
    std::vector<std::size_t> dataOffsetAt;
    for (const CompiledImage *image : images) {
        dataOffsetAt.push_back(out.size());
        put(out, 0, 4); // data offset, patched below
        put(out, 0, 4); // margins
        put(out, 0, 4); // further data word
        put(out, std::uint32_t(image->pixels.data.size()), 4);
        put(out, image->spec.cache ? kLoadThroughCache : 0, 1);
        put(out, 0, 1);
        put(out, std::uint32_t(image->textureX), 2);
        put(out, std::uint32_t(image->textureY), 2);
        put(out, std::uint32_t(image->textureWidth), 2);
        put(out, std::uint32_t(image->textureHeight), 2);
        put(out, std::uint32_t(image->pixels.bytesPerLine), 2);
        put(out, image->spec.alignment, 1);
        put(out, image->pixels.format, 1);
        put(out, 0, 2);
    }
    for (std::size_t i = 0; i < images.size(); ++i) {
        align(out, 8);
        patch(out, dataOffsetAt[i], std::uint32_t(out.size()));
        out.insert(out.end(), images[i]->pixels.data.begin(), images[i]->pixels.data.end());
    }
    align(out, 4);
    put(out, kEndMark, 4);
    patch(out, 4, std::uint32_t(out.size()));
    return out;
}

bool generateSource(const Options &options, const std::vector<CompiledImage> &images, GeneratedSource &out,
                    std::string &error)
{
    // The namespace is written into the source as it is: only a C++ name.
    if (!options.nameSpace.empty() && !Generated::isQualifiedName(options.nameSpace)) {
        error = "a namespace is C++ identifiers joined by \"::\": " + Generated::stringLiteral(options.nameSpace);
        return false;
    }
    // Lookup order: by length, then hash, then path.
    std::vector<const CompiledImage *> sorted;
    sorted.reserve(images.size());
    for (const CompiledImage &image : images)
        sorted.push_back(&image);
    std::sort(sorted.begin(), sorted.end(), [](const CompiledImage *a, const CompiledImage *b) {
        const auto ka = std::make_tuple(a->spec.name.size(), pathHash(a->spec.name), a->spec.name);
        const auto kb = std::make_tuple(b->spec.name.size(), pathHash(b->spec.name), b->spec.name);
        return ka < kb;
    });
    std::map<std::pair<std::size_t, std::uint16_t>, std::vector<const CompiledImage *>> byKey;
    std::set<std::string> identifiers;
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        if (i > 0 && sorted[i]->spec.name == sorted[i - 1]->spec.name) {
            error = "image path \"" + sorted[i]->spec.name + "\" is given twice";
            return false;
        }
        if (!identifiers.insert(symbolSuffix(*sorted[i])).second) {
            error = "image path \"" + sorted[i]->spec.name + "\" gives the same symbol name as another path";
            return false;
        }
        byKey[{sorted[i]->spec.name.size(), pathHash(sorted[i]->spec.name)}].push_back(sorted[i]);
    }
    // Segment records carry only the length and hash of their image's path.
    for (const auto &[key, group] : byKey) {
        if (group.size() < 2)
            continue;
        for (const CompiledImage *image : group) {
            if (image->spec.segment) {
                error = "segment image \"" + image->spec.name + "\" shares its length and hash with \"" +
                        (group[0] == image ? group[1] : group[0])->spec.name +
                        "\"; compile one of them without \"segment\"";
                return false;
            }
        }
    }
    if (sorted.size() > 0xFFFF) {
        error = "too many images for 16-bit lookup tables";
        return false;
    }

    std::vector<const CompiledImage *> segmentImages;
    for (const CompiledImage &image : images) {
        if (image.spec.segment)
            segmentImages.push_back(&image);
    }
    const std::vector<std::uint8_t> segment = buildSegment(segmentImages);

    const std::string open = options.nameSpace.empty() ? "" : "namespace " + options.nameSpace + " {\n\n";
    const std::string close = options.nameSpace.empty() ? "" : "} // namespace " + options.nameSpace + "\n";

    std::ostringstream s;
    s << "// Generated by imagec; do not edit.\n"
         "#include <cstdint>\n\n"
         "// Constant tables are extern so that other files can name them.\n"
         "#include \"runtime/images/imagelookup.h\"\n"
         "#include \"runtime/images/texture.h\"\n\n"
      << open;
    for (const CompiledImage &image : images) {
        const std::string suffix = symbolSuffix(image);
        if (image.spec.segment) {
            s << "// Filled from the asset segment at start-up.\n"
                 "Oru::Private::RasterBuffer oru_rasterBuffer_"
              << suffix << " = {};\n\n";
            continue;
        }
        s << "alignas(8) static const std::uint8_t oru_imageData_" << suffix << "[] = {";
        writeBytes(s, image.pixels.data);
        s << "};\n";
        s << "Oru::Private::Texture oru_imageTexture_" << suffix << "[] = {{oru_imageData_" << suffix << ", "
          << unsigned(image.spec.cache ? kLoadThroughCache : 0) << ", " << unsigned(image.spec.cache ? 0 : kNoCache)
          << ", " << image.textureX << ", " << image.textureY << ", " << image.textureWidth << ", "
          << image.textureHeight << ", " << image.pixels.bytesPerLine << ", " << unsigned(image.pixels.format)
          << ", 0, 0, " << image.pixels.data.size() << "u, nullptr}};\n";
        char color[16];
        std::snprintf(color, sizeof color, "0x%08Xu", image.spec.color);
        s << "Oru::Private::RasterBuffer oru_rasterBuffer_" << suffix << " = {" << color << ", " << image.width << ", "
          << image.height << ", 1, oru_imageTexture_" << suffix << "};\n\n";
    }

    s << "alignas(8) static const std::uint8_t oxrAssetSegment0[] = {";
    if (segment.empty())
        s << "0";
    writeBytes(s, segment);
    s << "};\n";
    s << "extern const std::uint8_t *const oxrAssetDataSegments[] = {"
      << (segment.empty() ? "nullptr" : "oxrAssetSegment0, nullptr") << "};\n\n";

    // Size table: one entry per path length with its range of hash entries.
    s << "extern const Oru::Private::ImageAssetLookupEntry oxrImageLookupSize[] = {\n";
    std::size_t sizeCount = 0;
    for (std::size_t i = 0; i < sorted.size();) {
        std::size_t j = i;
        while (j + 1 < sorted.size() && sorted[j + 1]->spec.name.size() == sorted[i]->spec.name.size())
            ++j;
        s << "    {" << sorted[i]->spec.name.size() << ", " << i << ", " << j << "},\n";
        ++sizeCount;
        i = j + 1;
    }
    if (sorted.empty())
        s << "    {0, 0, 0},\n";
    s << "};\n";
    s << "extern const Oru::Private::ImageAssetLookupEntry oxrImageLookupHash[] = {\n";
    for (std::size_t i = 0; i < sorted.size(); ++i)
        s << "    {0x" << hex4(pathHash(sorted[i]->spec.name)) << ", " << i << ", 0xFFFF}, // "
          << Generated::commentText(sorted[i]->spec.name) << "\n";
    if (sorted.empty())
        s << "    {0, 0, 0xFFFF},\n";
    s << "};\n";
    s << "extern const Oru::Private::RasterBuffer *const oxrImageLookupDirect[] = {\n";
    for (const CompiledImage *image : sorted)
        s << "    &oru_rasterBuffer_" << symbolSuffix(*image) << ",\n";
    if (sorted.empty())
        s << "    nullptr,\n";
    s << "};\n";
    s << "extern const char *const oxrImageLookupNames[] = {\n";
    for (const CompiledImage *image : sorted)
        s << "    " << Generated::stringLiteral(image->spec.name) << ",\n";
    if (sorted.empty())
        s << "    nullptr,\n";
    s << "};\n";
    s << "extern const Oru::Private::ImageLookupTables oxrImageLookupTables = {oxrImageLookupSize, " << sizeCount
      << ", oxrImageLookupHash, " << sorted.size() << ", oxrImageLookupDirect, oxrImageLookupNames, " << sorted.size()
      << "};\n\n"
      << close;
    if (options.install) {
        const std::string qualified = options.nameSpace.empty() ? "" : options.nameSpace + "::";
        s << "\nnamespace {\n"
             "// Makes these the program's images before main runs.\n"
             "struct InstallImageLookup {\n"
             "    InstallImageLookup() { Oru::Private::oxrImageLookup = &"
          << qualified
          << "oxrImageLookupTables; }\n"
             "} installImageLookup;\n"
             "} // namespace\n";
    }
    out.source = s.str();

    std::ostringstream h;
    h << "// Generated by imagec; do not edit.\n"
         "#pragma once\n\n"
         "#include <cstdint>\n\n"
         "#include \"runtime/images/imagelookup.h\"\n"
         "#include \"runtime/images/texture.h\"\n\n"
      << open;
    for (const CompiledImage &image : images) {
        h << "// " << Generated::commentText(image.spec.name) << "\n";
        h << "extern Oru::Private::RasterBuffer oru_rasterBuffer_" << symbolSuffix(image) << ";\n";
    }
    h << "\n// Null-terminated list of the asset segments.\n"
         "extern const std::uint8_t *const oxrAssetDataSegments[];\n"
         "extern const Oru::Private::ImageLookupTables oxrImageLookupTables;\n\n"
      << close;
    out.header = h.str();
    return true;
}

} // namespace Quiver::ImageCompiler
