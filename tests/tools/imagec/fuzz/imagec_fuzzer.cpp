// libFuzzer entry for imagec. The first byte chooses what the rest is:
// even - a PNG file, read, encoded in a format chosen by the byte and turned
// into generated source; odd - a command line, words separated by NUL bytes,
// parsed and, when accepted, turned into generated source for pictures of
// one pixel. Generated text must never hold a control byte but the line
// feed: every path and name reaches it escaped or checked.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/imagec/assetwriter.h"
#include "tools/imagec/imagerequest.h"
#include "tools/imagec/pixelencoder.h"
#include "tools/imagec/pngreader.h"

using namespace Quiver::ImageCompiler;

namespace {

constexpr std::uint8_t kFormats[] = {0, 1, 2, 4, 5, 6, 7, 8, 9, 11, 13, 255};

void checkGenerated(const std::string &text)
{
    for (char c : text) {
        if (static_cast<unsigned char>(c) < 0x20 && c != '\n') {
            std::fprintf(stderr, "control byte 0x%02x in generated text\n", static_cast<unsigned char>(c));
            std::abort();
        }
    }
}

void generate(const Options &options, std::vector<CompiledImage> &images)
{
    GeneratedSource out;
    std::string error;
    if (generateSource(options, images, out, error)) {
        checkGenerated(out.source);
        checkGenerated(out.header);
    }
}

void fuzzPng(std::uint8_t selector, const std::uint8_t *data, std::size_t size)
{
    Picture picture;
    std::string error;
    // A smaller limit than the program's keeps each run fast.
    if (!readPngData(data, size, "fuzz.png", picture, error, 1u << 22))
        return;
    CompiledImage image{};
    image.spec.name = "fuzz.png";
    image.spec.trim = selector & 0x80;
    const PictureRect kept = image.spec.trim ? opaqueBounds(picture) : PictureRect{0, 0, picture.width, picture.height};
    const Picture texture = cropped(picture, kept);
    const std::uint8_t format = kFormats[(selector >> 1) % sizeof kFormats];
    image.spec.format = format;
    image.width = picture.width;
    image.height = picture.height;
    image.textureX = kept.x;
    image.textureY = kept.y;
    image.textureWidth = kept.width;
    image.textureHeight = kept.height;
    image.pixels = encodePixels(texture, format == 255 ? resolveRleFormat(texture) : format);
    image.spec.segment = selector & 0x40;
    std::vector<CompiledImage> images{image};
    generate(Options{}, images);
}

void fuzzCommandLine(const std::uint8_t *data, std::size_t size)
{
    std::vector<std::string> args(1);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0)
            args.emplace_back();
        else
            args.back() += static_cast<char>(data[i]);
    }
    Options options;
    std::string error;
    if (!parseOptions(args, options, error))
        return;
    std::vector<CompiledImage> images;
    for (const ImageSpec &spec : options.images) {
        Picture one{1, 1, {0xFF336699u}};
        CompiledImage image{spec, 1, 1, 0, 0, 1, 1, {}};
        image.pixels = encodePixels(one, spec.format == 255 ? resolveRleFormat(one) : spec.format);
        images.push_back(image);
    }
    generate(options, images);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    if (data[0] & 1)
        fuzzCommandLine(data + 1, size - 1);
    else
        fuzzPng(data[0], data + 1, size - 1);
    return 0;
}
