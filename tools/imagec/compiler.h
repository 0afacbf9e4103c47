// The compiler's steps from options to generated text.
#pragma once

#include <string>

#include "tools/imagec/assetwriter.h"
#include "tools/imagec/imagerequest.h"

namespace Quiver::ImageCompiler {

// Refuses an output that is a PNG file or the other output, before any
// work; false with the message in error.
bool checkFilesApart(const Options &options, std::string &error);

// Reads and encodes every image and generates the source and header.
bool compileImages(const Options &options, GeneratedSource &out, std::string &error);

// Writes the source and the header (when asked for) where their contents
// change, both or neither: a failed write leaves no new file and every old
// one as it was.
bool writeOutputs(const Options &options, const GeneratedSource &generated, std::string &error);

} // namespace Quiver::ImageCompiler
