// Writes a font container as the C++ source of an image's font data: the
// bytes (in the OruFontResourceData section), the kit configuration record
// oruEmberState, its state object and the default engine oruDefaultEngine.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/fontmapc/options.h"

namespace Quiver::FontMapCompiler {

struct GeneratedFontSource {
    std::string source;
    std::string header;
};

GeneratedFontSource writeFontSource(const Options &options, const std::vector<std::uint8_t> &container,
                                    const std::string &headerName);

} // namespace Quiver::FontMapCompiler
