// A line laid out with fontc's DejaVu Sans tables lands its glyphs where the
// kit's font engine over the same file puts them.
#include <gtest/gtest.h>

#include <vector>

#include "runtime/text/textlayout.h"
#include "runtime/text/textlayoutitem.h"
#include "runtime/text/textmetrics.h"
#include "runtime/text/textshapingengine.h"
#include "runtime/text/textstatics.h"
#include "runtime_additions_tests_DejaVu_Sans_20_8_font.h"
#include "tests/runtime/text/embertestsupport.h"

namespace Oru::Testing {
namespace {

struct Pen {
    std::vector<int> x;
    static void record(void *userData, PlatformInterface::Point position, const Private::AlphaMap *,
                       const PlatformInterface::PathData *, PlatformInterface::Rgba32)
    {
        static_cast<Pen *>(userData)->x.push_back(position.x);
    }
};

// The x of every glyph's map, for one line without wrapping or eliding.
std::vector<int> glyphPositions(const Private::FontEngine &engine, const Private::String &text)
{
    Private::MetricsParams params;
    params.text = &text;
    params.engine = &engine;
    const Private::TextMetrics m = Private::measureText(params);
    Private::TextLayoutItem item;
    item.engine = &engine;
    item.text = &text;
    item.contentWidth = (m.width + 32) >> 6;
    Pen pen;
    Private::doTextLayout(item, PlatformInterface::Point(0, 0), PlatformInterface::Rgba32(0xFF000000), &Pen::record,
                          nullptr, nullptr, nullptr, &pen);
    return pen.x;
}

TEST(FontcAgainstKit, ALineHasTheKitEnginesGlyphPositions)
{
    TestPlatform::instance().reset();
    Private::installTextShaper(Private::constructTextStatics().shaper);
    EmberFixture kit(readFontFile(kDejaVu + "DejaVuSans.ttf"));
    const Private::FontEngineEmber kitEngine = kit.engine(20, 8);
    const Private::String text("Hello, world");
    const std::vector<int> compiled = glyphPositions(oru_font_DejaVuSans_20_400_8_ENGINE, text);
    EXPECT_EQ(compiled.size(), 12u) << "one map per character";
    EXPECT_EQ(compiled, glyphPositions(kitEngine, text));
}

} // namespace
} // namespace Oru::Testing
