// The frame pipeline: installing the root item, binding Screen items to the
// platform's screens, and one repaint of every screen. The application
// object reaches these through its framePipeline entries (runtimewiring.h).
#pragma once

#include "runtime/core/application.h"
#include "runtime/platforminterface/platformcontext.h"
#include "runtime/platforminterface/rect.h"

namespace Oru::Private {

namespace Items {
class ItemBase;
class ItemLayer;
class Screen;
class Application;
} // namespace Items

namespace Frame {

enum RepaintPolicy : int {
    NormalRepaint = 0,
    FullRepaint = 1,
};

// Root set-up.
void setRootItem(Application &application, Items::ItemBase *root);
void installApplicationItem(Application &application, Items::Application *root);
// Binds Screen items to platform screens: by output name, or the first free one.
void allocateEachScreen(Items::Application *root, PlatformInterface::Screen *screens, unsigned count, bool byName);

// One frame.
void repaint(Application &application, RepaintPolicy policy = NormalRepaint);
bool shouldSkipFrame(const Application &application, Items::ItemLayer *layer, unsigned frame);
void updateLayersAndSprites(Application &application, Items::ItemBase *item, bool &changed, Items::Screen *screen);
void prepareLayer(Application &application, Items::ItemBase *item, RepaintPolicy policy);
void repaintEachLayer(Application &application, Items::ItemBase *firstChild, bool animating,
                      PlatformInterface::Rect &dirty, bool highInterval);
void repaintDirtyRegionsForItemLayer(Application &application, Items::ItemLayer *layer, int refreshInterval,
                                     bool animating, PlatformInterface::Rect &dirty);
// Calls strip(rect) for each strip of a that fits a partial buffer of
// capacity pixels, top to bottom. An empty a has no strips; one wider than
// the buffer is fatal.
void forEachStrip(const PlatformInterface::Rect &a, int capacity,
                  void (*strip)(void *, const PlatformInterface::Rect &), void *context);
template <typename F>
void forEachStrip(const PlatformInterface::Rect &a, int capacity, F &f)
{
    forEachStrip(
        a, capacity, [](void *c, const PlatformInterface::Rect &r) { (*static_cast<F *>(c))(r); }, &f);
}

// Merges one presentFrame result into the frame's statistics.
void mergeFrameStatistics(Platform::FrameStatistics &merged, bool &haveStatistics,
                          const Platform::FrameStatistics &next);
// Adapts the frame-interval multiplier to a presented frame's statistics.
void adaptFrameInterval(Application &application, const Platform::FrameStatistics &statistics);

} // namespace Frame
} // namespace Oru::Private
