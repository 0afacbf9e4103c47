// One frame: settle layouts and change events, push layer changes to the
// layer engine, draw every dirty item layer of every screen, present, and
// adapt the frame-interval multiplier to what the platform reports.
#include "runtime/render/framepipeline.h"

#include <climits>

#include "runtime/core/changeevent.h"
#include "runtime/core/componentattached.h"
#include "runtime/items/applicationitem.h"
#include "runtime/items/itemlayer.h"
#include "runtime/items/layoutitem.h"
#include "runtime/items/screenitem.h"
#include "runtime/platforminterface/log.h"
#include "runtime/text/textcache.h"

namespace Oru::Private {

namespace Frame {

namespace {

constexpr int MaxSettleRounds = 10;
constexpr int MaxMultiplier = 4;
constexpr int EarlyFramesBeforeLowering = 3;
constexpr Platform::FrameStatistics NoStatistics{0, INT_MAX};

bool isSpriteLayer(Items::ItemBase *item)
{
    return Items::LayerBase::as<Items::ItemBase>(item, Items::LayerBase::SpriteLayerFlag) != nullptr;
}

// The screen's layer items in drawing order: a sprite layer's layer children
// right after it.
template <typename Visit>
void forEachLayer(Items::ItemBase *screen, Visit visit)
{
    for (Items::ItemBase *child : screen->children()) {
        if (!child->testFlag(Items::ItemBase::IsLayer))
            continue;
        // A sprite layer is visited before its layer children, so its platform layer can be
        // allocated before a child asks for it as its enclosing sprite. Only one level of nesting
        // is followed.
        visit(child);
        if (!isSpriteLayer(child))
            continue;
        for (Items::ItemBase *inner : child->children()) {
            if (inner->testFlag(Items::ItemBase::IsLayer))
                visit(inner);
        }
    }
}

// Layouts and change events feed each other; a scene that does not come to
// rest within the bound is a program error.
void settle()
{
    // Ends as soon as either step reports nothing done, layouts being asked first. Ten rounds in
    // which both had work are tolerated; the eleventh raises the error.
    for (int round = 1;; ++round) {
        if (!Items::LayoutItem::processDirtyLayouts())
            return;
        if (!ChangeEventBase::emitChangeEvents())
            return;
        if (round > MaxSettleRounds)
            PlatformInterface::error(856, 13);
    }
}

} // namespace

// The larger of the layer's own interval and the application-wide multiplier decides. With refresh
// 2 and multiplier 3 the interval is 3: frames 0, 3 and 6 are drawn, those between are skipped. An
// interval of zero or less draws frame 0 alone and must not reach the modulo.
bool shouldSkipFrame(const Application &application, Items::ItemLayer *layer, unsigned frame)
{
    const int refresh = layer->refreshInterval.value();
    const int interval = application.frameIntervalMultiplier > refresh ? application.frameIntervalMultiplier : refresh;
    if (interval <= 0)
        return frame != 0;
    return frame % static_cast<unsigned>(interval) != 0;
}

void repaintEachLayer(Application &application, Items::ItemBase *firstChild, bool animating,
                      PlatformInterface::Rect &dirty, bool highInterval)
{
    Items::ItemBase *screen = firstChild ? firstChild->parentItem() : nullptr;
    if (!screen)
        return;
    forEachLayer(screen, [&](Items::ItemBase *item) {
        auto *layer = Items::LayerBase::as<Items::ItemLayer>(item, Items::LayerBase::ItemLayerFlag);
        if (!layer || !layer->enabled.value() || shouldSkipFrame(application, layer, application.skipFrameCounter))
            return;
        const int interval = layer->refreshInterval.value();
        // repaint calls this twice, with highInterval true and then false, so a layer that is due
        // falls into exactly one of the calls. The layer's own interval sorts it, not the
        // multiplier.
        if ((interval > 1) == highInterval)
            repaintDirtyRegionsForItemLayer(application, layer, interval, animating, dirty);
    });
}

void mergeFrameStatistics(Platform::FrameStatistics &merged, bool &haveStatistics,
                          const Platform::FrameStatistics &next)
{
    if (next.lateFrames == NoStatistics.lateFrames && next.slack == NoStatistics.slack)
        return;
    // The worst report over the screens wins: more late frames first, then less slack. Of {1, 5}
    // and {1, 2} the second is kept. haveStatistics lets the first report in whatever its value;
    // an early one such as {-2, 4} would otherwise lose to the initial 0.
    if (!haveStatistics || next.lateFrames > merged.lateFrames ||
        (next.lateFrames == merged.lateFrames && next.slack < merged.slack))
        merged = next;
    haveStatistics = true;
}

void adaptFrameInterval(Application &application, const Platform::FrameStatistics &statistics)
{
    if (application.multiplierJustRaised) {
        // The raised pace gets one frame to show before it is judged.
        application.multiplierJustRaised = 0;
        return;
    }
    if (statistics.lateFrames > 0) {
        // Raises at once by the number of late frames: 1 with 2 late becomes 3, while 3 with 2
        // late is capped at 4. At the cap nothing changes, so no grace frame is granted.
        int raised = application.frameIntervalMultiplier + statistics.lateFrames;
        if (raised > MaxMultiplier)
            raised = MaxMultiplier;
        if (raised > application.frameIntervalMultiplier) {
            application.frameIntervalMultiplier = raised;
            application.multiplierJustRaised = 1;
        }
        return;
    }
    // Lowering is slower than raising: the fourth early frame counted takes the multiplier down by
    // one, but not below 1, and starts a new count. A frame that is neither late nor early enough
    // resets the count below.
    if (statistics.lateFrames < -1 || (statistics.lateFrames == -1 && statistics.slack > 1)) {
        if (++application.earlyFrameCount > EarlyFramesBeforeLowering) {
            if (application.frameIntervalMultiplier > 1)
                --application.frameIntervalMultiplier;
            application.earlyFrameCount = 0;
        }
        return;
    }
    application.earlyFrameCount = 0;
}

void repaint(Application &application, RepaintPolicy policy)
{
    if (!application.rootItem)
        return;
    Platform::PlatformContext *platform = Platform::getPlatformInstance();
    const bool animating = application.isAnimating();
    Items::Component::emitCompleted();
    // settle asks the layouts first and returns when none is dirty, so pending change events are
    // emitted here or they could miss this frame.
    ChangeEventBase::emitChangeEvents();
    settle();
    application.maxRefreshInterval = 1;

    bool presented = false;
    bool haveStatistics = false;
    Platform::FrameStatistics statistics = NoStatistics;
    for (Items::ItemBase *child : application.rootItem->children()) {
        if (child->getRenderNode(Items::ItemBase::NodeAsItIs)->kind() != RenderTree::Node::Screen)
            continue;
        auto *screen = static_cast<Items::Screen *>(child);
        if (!screen->platformScreen)
            continue;

        bool changed = false;
        if (screen->colorChanged) {
            screen->colorChanged = 0;
            const PlatformInterface::Rgba32 color = screen->backgroundColor.value();
            if (!(color == screen->platformScreen->backgroundColor)) {
                screen->platformScreen->backgroundColor = color;
                changed = true;
            }
        }
        forEachLayer(screen,
                     [&](Items::ItemBase *item) { updateLayersAndSprites(application, item, changed, screen); });
        // A pass of its own after the sync: prepareLayer reads the buffering type through the
        // platform layer that the pass above may just have allocated.
        forEachLayer(screen, [&](Items::ItemBase *item) { prepareLayer(application, item, policy); });

        PlatformInterface::Rect dirty;
        repaintEachLayer(application, screen->firstChild(), animating, dirty, true);
        repaintEachLayer(application, screen->firstChild(), animating, dirty, false);
        if (dirty.isEmpty() && !changed)
            continue;
        mergeFrameStatistics(statistics, haveStatistics, platform->presentFrame(screen->platformScreen, dirty));
        presented = true;
    }

    if (Platform::oruPlatformConfig().textCacheEnabled)
        sweepTextCache(application.frameCount);

    ++application.skipFrameCounter;
    ++application.frameCount;
    if (!animating)
        application.frameIntervalMultiplier = 1;
    if (presented) {
        application.lastPresentedFrame = application.frameCount;
        // The pace is adapted only while no item layer asks for an interval above 1. If no screen
        // gave a report, NoStatistics is passed and counts as neither late nor early.
        if (application.maxRefreshInterval <= 1 && animating)
            adaptFrameInterval(application, statistics);
    } else if (!application.isAnimating()) {
        // At rest the counter goes back to 0, a frame that shouldSkipFrame does not skip for any
        // interval, so the next change is drawn without waiting for its layer's turn.
        application.skipFrameCounter = 0;
    }
}

} // namespace Frame
} // namespace Oru::Private
