// Text items redrawn from the text cache against the same frames drawn glyph
// by glyph through the layout, in one run: the ratio is cached / direct.
// TextFrame redraws six unchanged lines; TextFrameOneLineChanging gives the
// first line a new text every frame (a clock), so its cache entry is rebuilt
// every frame while the other five are reused.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench/ratio_reporter.h"
#include "platform/board/text_cache_pool.h"
#include "runtime/core/application.h"
#include "runtime/core/changeevent.h"
#include "runtime/raster/graphicsdevice.h"
#include "runtime/render/runtimewiring.h"
#include "runtime/text/fontresolver.h"
#include "runtime/text/textcachepool.h"
#include "runtime/text/textitem.h"
#include "runtime/text/textrender.h"
#include "runtime/text/textstatics.h"
#include "tests/runtime/raster/cpuenginetestsupport.h"
#include "tests/runtime/support/testplatform.h"

namespace {

using namespace Oru;
using PlatformInterface::Point;
using PlatformInterface::Rect;

const char *const Lines[] = {"The quick brown fox", "jumps over the lazy dog", "Text cache benchmark",
                             "0123456789 +-*/ ()",  "Redrawn every frame",     "DejaVu Sans, 20 px"};

// The texts the changing line takes in turn, one per frame.
const char *const Clock[] = {"12:00:00", "12:00:01", "12:00:02", "12:00:03", "12:00:04",
                             "12:00:05", "12:00:06", "12:00:07", "12:00:08", "12:00:09"};

enum class Change { None, OneLine };

// One frame: every line drawn once into a 320 x 240 ARGB32 device.
void drawFrames(benchmark::State &state, bool cached, Change change = Change::None)
{
    Testing::TestPlatform::instance().reset();
    Testing::TestPlatform::configuration().textCacheEnabled = cached;
    Private::installRuntime(Private::constructEmberTextBuild());
    Private::textCachePoolType = &Platform::boardTextCachePool;
    auto app = std::make_unique<Private::Application>();
    std::vector<std::unique_ptr<Private::Items::Text>> items;
    for (const char *line : Lines) {
        items.push_back(std::make_unique<Private::Items::Text>());
        items.back()->text.setValue(Private::String(line));
    }
    Private::ChangeEventBase::emitChangeEvents();
    Testing::CpuDevice device(PixelFormat_ARGB32, 320, 240);
    Private::GraphicsDevice graphics(&device.device());
    graphics.clipRect = Rect(0, 0, 319, 239);
    for (auto _ : state) {
        if (change == Change::OneLine) {
            items.front()->text.setValue(Private::String(Clock[app->frameCount % 10]));
            Private::ChangeEventBase::emitChangeEvents();
        }
        int y = 4;
        for (auto &item : items) {
            Rect dirty;
            item->renderNode(Private::Items::ItemBase::RefreshNode, &dirty);
            Private::renderTextNode(&graphics, &item->node, Point(4, std::int16_t(y)));
            y += 36;
        }
        ++app->frameCount;
        benchmark::DoNotOptimize(device.pixel32(10, 10));
    }
    items.clear();
    app.reset();
}

void BM_TextFrame_ours(benchmark::State &state)
{
    drawFrames(state, true);
}

void BM_TextFrame_direct(benchmark::State &state)
{
    drawFrames(state, false);
}

void BM_TextFrameOneLineChanging_ours(benchmark::State &state)
{
    drawFrames(state, true, Change::OneLine);
}

void BM_TextFrameOneLineChanging_direct(benchmark::State &state)
{
    drawFrames(state, false, Change::OneLine);
}

BENCHMARK(BM_TextFrame_ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TextFrame_direct)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TextFrameOneLineChanging_ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TextFrameOneLineChanging_direct)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    Private::constructTextStatics();
    return OruBench::runWithRatios(argc, argv, "text frame (cached)", "direct");
}
