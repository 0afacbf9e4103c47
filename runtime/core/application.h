// The one application object and its engine update: animations, timers,
// event queues, repaint, then the next wake-up time for the platform.
#pragma once

#include <atomic>
#include <cstdint>

#include "runtime/core/linkedlist.h"
#include "runtime/core/property.h"
#include "runtime/core/stringvalue.h"

namespace Oru::Private {

class Animation;
class Application;

namespace Items {
class ItemBase;
class Application;
} // namespace Items

// What the engine needs of the frame pipeline. The pipeline installs its
// functions at start-up; an entry left null does nothing, so the engine
// loop runs (and is tested) without items or a renderer.
struct FramePipeline {
    // Settles layouts and change events, draws the dirty layers, presents.
    void (*repaint)(Application &application) = nullptr;
    // Wraps a plain root item into a layer, a screen and an application item.
    void (*setRootItem)(Application &application, Items::ItemBase *root) = nullptr;
    // Binds the application item's screens to the platform screens.
    void (*installApplicationItem)(Application &application, Items::Application *root) = nullptr;
    // Runs the pending layouts; true when any ran.
    bool (*runLayouts)() = nullptr;
};

extern FramePipeline framePipeline;

// The text cache's set-up and release, supplied by the text cache; the
// application calls them when the platform configuration enables the cache.
struct TextCacheLifetime {
    void (*setUp)(std::int32_t configuredSize) = nullptr;
    void (*release)() = nullptr;
};

extern TextCacheLifetime textCacheLifetime;

// Milliseconds the loop waits between updates while frames are being
// presented: 200 with ORU_DEBUG_SLOW_ANIMATIONS set, else 0; -1 until the
// first application is constructed.
extern int animationSlowDown;

class Application
{
public:
    static constexpr std::uint64_t NoDeadline = ~std::uint64_t(0);
    // Wake-up step while animations run without frames being presented.
    static constexpr std::uint64_t FrameStepMs = 17;

    Application();
    ~Application();
    Application(const Application &) = delete;
    Application &operator=(const Application &) = delete;

    // The application, null before construction.
    static Application *self;

    // One engine update at the time now.
    void update(std::uint64_t now);
    // Asks for an update as soon as possible. Safe from any task: only the
    // first request after the GUI task took the last one wakes the platform.
    void requestEventProcessing();
    std::uint64_t currentTimeStamp() const;
    // A frame was presented within the last max(refresh floor, multiplier) repaints.
    bool isAnimating() const;
    void setRootItem(Items::Application *root);
    void repaint();

    // The touch grab of the item's screen (runtime/items/touchgrab.cpp).
    // Grabbing succeeds only when the screen has no grabber yet.
    static void grabTouch(Items::ItemBase *item);
    static void ungrabTouch(Items::ItemBase *item);
    static bool isTouchGrabber(Items::ItemBase *item);

    LinkedList<Animation> runningAnimations;
    Items::Application *rootItem = nullptr;
    std::uint8_t started = 0;
    int frameIntervalMultiplier = 1;
    int earlyFrameCount = 0;
    std::uint8_t multiplierJustRaised = 0;
    // Written by posting tasks and cleared by the GUI task.
    std::atomic<bool> eventProcessingRequested{false};
    int maxRefreshInterval = 1;
    // frameCount when a frame was last presented; 0: none since last cleared.
    unsigned lastPresentedFrame = 0;
    unsigned frameCount = 0;
    std::uint64_t lastUpdate = 0;
    // Low 32 bits of the time since the previous update.
    int delta = 0;
    unsigned skipFrameCounter = 0;
    // Replaces the platform clock for this application when set.
    std::uint64_t (*timestampOverride)() = nullptr;
    std::int16_t renderBandHeight = 0;
    Oru::Property<String> *settingsField = nullptr;

private:
    bool textCacheEnabled() const;

    std::uint64_t nextWakeUp();
};

} // namespace Oru::Private

namespace Oru {

class ImageProvider;

class Application : public Private::Application
{
public:
    Application() = default;

    // Installs the demo's root object; a root that is not an application
    // item is wrapped by the frame pipeline.
    void setRootItem(Private::Items::ItemBase *root);
    // Brings the tree up to date, paints the first frame and hands the task
    // to the platform's main loop, which does not return on the board.
    void exec();
    Oru::Property<Private::String> **settings() { return &settingsField; }
    // Answers "image://name/..." sources with the provider; the provider
    // registered last under a name wins. The name is copied.
    static void addImageProvider(const char *name, ImageProvider *provider);
};

namespace PlatformInterface {

// The platform's entry into the runtime: one update of the application, if any.
void updateEngine(std::uint64_t timestamp);

} // namespace PlatformInterface

} // namespace Oru
