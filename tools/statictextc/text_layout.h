// Lays out one text the way the device would show it: paragraphs ordered by
// the bidirectional algorithm, shaped, wrapped at line-break opportunities
// when a width is given, and every glyph rendered into the image block.
#pragma once

#include <map>
#include <string>
#include <utility>

#include "statictext_model.h"

namespace Quiver::StaticTexts {

class Fonts;

// Whether the font has a glyph for every character of the text; false with
// error set when the font or the text cannot be read.
bool fontCovers(const std::string &font, int pixelSize, const std::string &utf8, Fonts &fonts, std::string &error);

// False with the reason in error (the caller names the text).
bool layoutText(const TextSpec &spec, const std::string &utf8, Fonts &fonts, ImageBlock &block, Record &record,
                std::string &error);

} // namespace Quiver::StaticTexts
