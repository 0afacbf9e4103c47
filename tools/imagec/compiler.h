// The compiler's steps from options to generated text.
#pragma once

#include <string>

#include "tools/imagec/assetwriter.h"
#include "tools/imagec/imagerequest.h"

namespace Quiver::ImageCompiler {

// Reads and encodes every image and generates the source and header.
bool compileImages(const Options &options, GeneratedSource &out, std::string &error);

// Writes the file only when its contents change, so builds stay incremental;
// a failed write leaves an existing regular file as it was.
bool writeFile(const std::string &path, const std::string &contents, std::string &error);

} // namespace Quiver::ImageCompiler
