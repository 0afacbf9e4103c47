/*
 * Turns parsed options into generated files in three steps linked only by their arguments.
 * checkFilesApart comes first, while no file has been read or written. compileImages then decodes,
 * crops and encodes the pictures one by one and hands the whole list to generateSource, stopping
 * at the first failure. writeOutputs stores the finished text last, so a failed compile touches no
 * output.
 */
#include "tools/imagec/compiler.h"

#include "tools/gensource/output_file.h"
#include "tools/imagec/pngreader.h"

namespace Quiver::ImageCompiler {

namespace {

// Records hold 16-bit sizes; the lookup refuses paths of 264 bytes or more.
constexpr int kMaxDimension = 32767;
constexpr std::size_t kMaxPathLength = 263;

} // namespace

bool checkFilesApart(const Options &options, std::string &error)
{
    std::vector<Generated::NamedFile> inputs;
    for (const ImageSpec &spec : options.images)
        inputs.push_back({"--image", spec.file});
    std::vector<Generated::NamedFile> outputs{{"-o", options.output}};
    if (!options.header.empty())
        outputs.push_back({"--header", options.header});
    return Generated::checkOutputsApart(inputs, outputs, error);
}

bool compileImages(const Options &options, GeneratedSource &out, std::string &error)
{
    std::vector<CompiledImage> images;
    for (const ImageSpec &spec : options.images) {
        if (spec.name.size() > kMaxPathLength) {
            error = "image path longer than 263 bytes: \"" + spec.name + "\"";
            return false;
        }
        Picture picture;
        if (!readPng(spec.file, picture, error, options.maxImageBytes))
            return false;
        const PictureRect kept = spec.trim ? opaqueBounds(picture) : PictureRect{0, 0, picture.width, picture.height};
        const Picture texture = cropped(picture, kept);
        CompiledImage image{spec, picture.width, picture.height, kept.x, kept.y, kept.width, kept.height, {}};
        // 255 is the parser's mark for "format=rle", settled per image here, before encoding. The
        // cropped texture is what gets examined, so borders that trim removed no longer count.
        const std::uint8_t format = spec.format == 255 ? resolveRleFormat(texture) : spec.format;
        image.pixels = encodePixels(texture, format);
        // The line length goes into a 16-bit field of the segment record, which would silently
        // drop higher bits.
        if (image.pixels.bytesPerLine > kMaxDimension) {
            error = spec.file + ": a line takes more than 32767 bytes in this format";
            return false;
        }
        images.push_back(std::move(image));
    }
    return generateSource(options, images, out, error);
}

// Both files go into one call because the all-or-none promise holds per call.
bool writeOutputs(const Options &options, const GeneratedSource &generated, std::string &error)
{
    std::vector<Generated::OutputFile> outputs{{options.output, generated.source}};
    if (!options.header.empty())
        outputs.push_back({options.header, generated.header});
    return Generated::writeOutputs(outputs, error);
}

} // namespace Quiver::ImageCompiler
