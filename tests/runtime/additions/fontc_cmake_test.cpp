// The build's font compilation passes CHARS to fontc whole: the characters
// after a ';' or a quote are in the table too.
#include <gtest/gtest.h>

#include "runtime_additions_tests_DejaVu_Sans_12_8_font.h"

namespace {

TEST(FontcFromTheBuild, EveryCharacterOfCharsIsCompiled)
{
    const Oru::Private::FontEngine &engine = oru_font_DejaVuSans_12_400_8_ENGINE;
    const std::int32_t placeholder = engine.placeholderGlyphIndex();
    for (char32_t c : {U'a', U';', U'b', U'"', U'c'})
        EXPECT_NE(engine.glyphIndex(c), placeholder) << char(c);
    EXPECT_EQ(engine.glyphIndex(U'd'), placeholder);
}

} // namespace
