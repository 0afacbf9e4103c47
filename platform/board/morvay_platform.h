// The board's platform context (RM68191 panel build, 540 x 960): bring-up,
// the GUI task's main loop polling the touch controller (touch_controller.h),
// the frame protocol on the display controller's vertical blank, allocators
// and the console.
#pragma once

#include <atomic>
#include <cstdint>

#include "runtime/core/eventqueue.h"
#include "runtime/platforminterface/platformcontext.h"

namespace Oru::Platform {

struct SinglePointTouchEvent {
    std::uint64_t timestamp;
    int x;
    int y;
    bool pressed;
};

class SinglePointTouchEventQueue final : public EventQueue<SinglePointTouchEvent, DiscardNewEvent, 5>
{
public:
    void onEvent(const SinglePointTouchEvent &event) override;

    PlatformInterface::Screen *screen = nullptr;
    int lastX = -1;
    int lastY = -1;
    std::uint8_t lastPressed = 0;
};

// Built by the image's static construction; null until then.
extern SinglePointTouchEventQueue *touchEventQueue;

class MorvayPlatform : public PlatformContext
{
public:
    void exec() override;
    double rand() override;
    // Runs the engine when due; returns the time the next update is due.
    std::uint64_t update() override;
    void initializeHardware() override;
    void initializePlatform() override;
    std::uint64_t currentTimestamp() override;
    void scheduleEngineUpdate(std::uint64_t timestamp) override;
    PlatformInterface::DrawingDevice *beginFrame(ItemLayer *layer, const PlatformInterface::Rect &rect,
                                                 int refreshInterval) override;
    void endFrame(ItemLayer *layer) override;
    FrameStatistics presentFrame(const PlatformInterface::Screen *screen,
                                 const PlatformInterface::Rect &screenRect) override;
    PlatformInterface::Screen *availableScreens(unsigned &count) override;
    void initializeDisplay(const PlatformInterface::Screen *screen) override;
    int frameBufferingType(ItemLayer *layer) override;
    PlatformInterface::LayerEngine *layerEngine() override;
    void waitUntilAsyncReadFinished(const void *begin, const void *end) override;
    void flushCachesForAsyncRead(const void *address, unsigned byteCount) override;
    PlatformInterface::MemoryAllocator *
    memoryAllocator(PlatformInterface::MemoryAllocator::AllocationType type) override;
    void consoleWrite(char c) override;

    // One turn of exec's loop (the touch poll, the update, the wait).
    void runLoopOnce();
};

// Gives lcdBlitSemaphore (1) or mainloopSemaphore (other values), from
// tasks or interrupts.
void resume(int which);

// The port's interrupt handlers.
extern "C" void DisplayController_IRQHandler();
extern "C" void GPIO3_Combined_16_31_IRQHandler();

// Port state visible to tests and to the image start-up.
namespace Port {
extern std::atomic<int> currentFrame;
extern std::atomic<bool> waitingForVsync;
extern std::atomic<bool> touchDataAvailable;
// Back to power-on (tests, before each run on a fresh simulation).
void reset();
void seedRand(std::uint32_t seed);
// Whether the touch controller came up.
bool touchAvailable();
} // namespace Port

} // namespace Oru::Platform
