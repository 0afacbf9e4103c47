/*
 * Opens fonts on demand and keeps them by path and pixel size until the Fonts object dies. get
 * returns a cached font or reads the file, makes a FreeType face at the wanted size, attaches a
 * HarfBuzz font to it and derives the line metrics. Failures are not cached.
 */
#include "fonts.h"

#include <hb-ft.h>

#include <algorithm>

#include "tools/gensource/input_file.h"

namespace Quiver::StaticTexts {

Fonts::Fonts()
{
    FT_Init_FreeType(&m_library);
}

Fonts::~Fonts()
{
    // The shaper holds its own reference to the face, so both are released, and the library goes
    // last because the faces belong to it.
    for (auto &[key, font] : m_fonts) {
        hb_font_destroy(font.shaper);
        FT_Done_Face(font.face);
    }
    FT_Done_FreeType(m_library);
}

Font *Fonts::get(const std::string &path, int pixelSize, std::string &error)
{
    const auto key = std::make_pair(path, pixelSize);
    const auto found = m_fonts.find(key);
    if (found != m_fonts.end())
        return &found->second;
    Font font;
    auto bytes = std::make_shared<std::string>();
    if (!Generated::readInputFile(path, Generated::kFontFileLimit, *bytes, error))
        return nullptr;
    if (!m_library || FT_New_Memory_Face(m_library, reinterpret_cast<const FT_Byte *>(bytes->data()),
                                         FT_Long(bytes->size()), 0, &font.face)) {
        error = path + ": not a font FreeType can read";
        return nullptr;
    }
    // Moving the shared pointer leaves the bytes at the address the face reads from.
    font.file = std::move(bytes);
    if (FT_Set_Pixel_Sizes(font.face, 0, FT_UInt(pixelSize))) {
        FT_Done_Face(font.face);
        error = path + ": cannot be set to " + std::to_string(pixelSize) + " px";
        return nullptr;
    }
    font.shaper = hb_ft_font_create_referenced(font.face);
    // Hinted advances, as the font compiler's tables have them.
    hb_ft_font_set_load_flags(font.shaper, FT_LOAD_DEFAULT);
    const FT_Size_Metrics &m = font.face->size->metrics;
    // Metrics are in 1/64 pixel and round up: an ascender of 650 gives 11. The descender is
    // negative below the baseline, hence the sign change.
    font.ascent = int((m.ascender + 63) >> 6);
    font.descent = int((-m.descender + 63) >> 6);
    font.lineSpacing = std::max(font.ascent + font.descent, int((m.height + 32) >> 6));
    // Map entries do not move, so returned pointers stay valid as more fonts are added.
    return &m_fonts.emplace(key, font).first->second;
}

} // namespace Quiver::StaticTexts
