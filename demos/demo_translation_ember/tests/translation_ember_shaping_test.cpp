// The kit build's Text items shaped by the kit's shaper: the Arabic texts
// join and run right to left, the first letter drawn rightmost; the Thai
// marks sit on their consonants. The texts are laid out as the items
// measured them, with the drawn glyphs recorded.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/core/globalkeobject.h"
#include "runtime/text/embertextshaper.h"
#include "runtime/text/fontengine.h"
#include "runtime/text/fontresolver.h"
#include "runtime/text/glyphiterator.h"
#include "runtime/text/paragraphinfo.h"
#include "runtime/text/textlayout.h"
#include "runtime/text/textstatics.h"
#include "standins/fontkit/msshaper.h"
#include "translation_tree.h"

namespace {

using namespace TranslationTest;
using Oru::Private::String;
using Oru::Private::Items::Text;

struct Drawn {
    int x;
    int y;
};

void record(void *userData, Oru::PlatformInterface::Point position, const Oru::Private::AlphaMap *,
            const Oru::PlatformInterface::PathData *, Oru::PlatformInterface::Rgba32)
{
    static_cast<std::vector<Drawn> *>(userData)->push_back({position.x, position.y});
}

// The item's text laid out as the item draws it; the shaper's slots are
// then in visual order.
std::vector<Drawn> layOut(const Text &text)
{
    const Oru::Private::FontEngine *engine = text.fontEngine();
    std::vector<Drawn> drawn;
    Oru::Private::doTextLayout(text.layoutItem(engine), Oru::PlatformInterface::Point(0, 0),
                               Oru::PlatformInterface::Rgba32(0xFF000000u), &record, nullptr, nullptr, nullptr, &drawn);
    return drawn;
}

std::vector<MsShaperSlot> slots()
{
    const Oru::Private::EmberTextShaper *shaper = Oru::Private::textShaper();
    return std::vector<MsShaperSlot>(shaper->slots(), shaper->slots() + shaper->slotsUsed());
}

// The first code point of UTF-8 text.
std::uint32_t firstCodePoint(const std::string &utf8)
{
    const unsigned char c = static_cast<unsigned char>(utf8[0]);
    const int n = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
    std::uint32_t cp = n == 0 ? c : c & (0x3Fu >> n);
    for (int k = 1; k <= n; ++k)
        cp = cp << 6 | (static_cast<unsigned char>(utf8[std::size_t(k)]) & 0x3Fu);
    return cp;
}

class TranslationEmberShaping : public ::testing::Test
{
protected:
    void TearDown() override { Oru::Private::constructTextStatics(); }
};

TEST_F(TranslationEmberShaping, ArabicTextsJoinAndTheirFirstLetterIsDrawnRightmost)
{
    TranslationTree tree(1024, 768, nullptr, &Oru::Private::constructEmberShapingTextBuild);
    Oru::Private::Builtins::GlobalKeObject::uiLanguage.setValue(String("ar_SA"));
    TranslationTree::settle();
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        const Text &text = *tree.root->texts[k];
        const Oru::Private::FontEngine *engine = text.fontEngine();
        ASSERT_NE(engine, nullptr);
        const String &value = text.text.value();
        const std::string utf8(value.maybeUtf8(), value.lengthField());
        EXPECT_NE(text.extraFlags & Text::FirstParagraphRightToLeft, 0);

        const std::vector<Drawn> drawn = layOut(text);
        const std::vector<MsShaperSlot> visual = slots();
        ASSERT_GE(drawn.size(), 3u);
        // Joined forms: some glyphs are not the letters' own.
        int joined = 0;
        for (const MsShaperSlot &s : visual)
            joined += s.glyph != MS_SHAPER_NO_GLYPH &&
                      s.glyph != std::uint16_t(engine->glyphIndex(s.character) & 0xFFFF);
        EXPECT_GT(joined, 0);
        // Drawn left to right in visual order, which ends with the first letter.
        for (std::size_t i = 1; i < drawn.size(); ++i)
            EXPECT_GE(drawn[i].x, drawn[i - 1].x) << i;
        auto last = std::find_if(visual.rbegin(), visual.rend(),
                                 [](const MsShaperSlot &s) { return s.glyph != MS_SHAPER_NO_GLYPH; });
        ASSERT_NE(last, visual.rend());
        EXPECT_EQ(last->character, firstCodePoint(utf8));
    }
}

TEST_F(TranslationEmberShaping, ThaiMarksSitOnTheirConsonants)
{
    TranslationTree tree(1024, 768, nullptr, &Oru::Private::constructEmberShapingTextBuild);
    Oru::Private::Builtins::GlobalKeObject::uiLanguage.setValue(String("th_TH"));
    TranslationTree::settle();
    int marks = 0;
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        const Text &text = *tree.root->texts[k];
        const std::vector<Drawn> drawn = layOut(text);
        const std::vector<MsShaperSlot> visual = slots();
        std::vector<std::size_t> drawnIndex(visual.size(), SIZE_MAX);
        for (std::size_t i = 0, next = 0; i < visual.size(); ++i)
            if (visual[i].glyph != MS_SHAPER_NO_GLYPH && next < drawn.size())
                drawnIndex[i] = next++;
        for (std::size_t i = 0; i < visual.size(); ++i) {
            if (!(visual[i].flags & MS_SLOT_ATTACHED_MARK))
                continue;
            ++marks;
            const std::size_t base = i + std::size_t(std::ptrdiff_t(visual[i].attachment));
            ASSERT_LT(base, visual.size());
            ASSERT_NE(drawnIndex[i], SIZE_MAX);
            ASSERT_NE(drawnIndex[base], SIZE_MAX);
            const Oru::Private::FontEngine *engine = text.fontEngine();
            const Oru::Private::glyph_metrics_t box = engine->boundingBox(
                std::int32_t(visual[base].componentFont) << 16 | visual[base].glyph);
            // Over the consonant's box, not beside it.
            EXPECT_GE(drawn[drawnIndex[i]].x, drawn[drawnIndex[base]].x - 4) << i;
            EXPECT_LE(drawn[drawnIndex[i]].x, drawn[drawnIndex[base]].x + box.width / 64 + 4) << i;
        }
    }
    EXPECT_GT(marks, 3);
}

} // namespace
