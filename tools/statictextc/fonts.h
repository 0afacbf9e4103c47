// The fonts the texts use, each file opened once per pixel size for both
// FreeType (rendering) and HarfBuzz (shaping, with the same hinted advances).
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb.h>

#include <map>
#include <memory>
#include <string>
#include <utility>

namespace Quiver::StaticTexts {

struct Font {
    FT_Face face = nullptr;
    hb_font_t *shaper = nullptr;
    int ascent = 0;
    int descent = 0;
    int lineSpacing = 0;
    // The file's bytes, which FreeType reads for as long as the face lives.
    std::shared_ptr<const std::string> file;
};

class Fonts
{
public:
    Fonts();
    ~Fonts();
    Fonts(const Fonts &) = delete;
    Fonts &operator=(const Fonts &) = delete;

    // Null with the reason in error when the file is no font, not a regular
    // file or larger than the font file limit.
    Font *get(const std::string &path, int pixelSize, std::string &error);

private:
    FT_Library m_library = nullptr;
    std::map<std::pair<std::string, int>, Font> m_fonts;
};

} // namespace Quiver::StaticTexts
