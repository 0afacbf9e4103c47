// The operations the runtime calls on the board: main loop, time, frames,
// screens, layers, allocators, console and configuration.
#pragma once

#include <cstdint>

#include "runtime/platforminterface/layerengine.h"
#include "runtime/platforminterface/memoryallocator.h"
#include "runtime/platforminterface/platformconfig.h"
#include "runtime/platforminterface/rect.h"
#include "runtime/platforminterface/screen.h"

namespace Oru::PlatformInterface {
class DrawingDevice;
}

namespace Oru::Platform {

struct FrameStatistics {
    // Display frames the frame was late (positive) or early (negative).
    std::int32_t lateFrames;
    // Further headroom, used when lateFrames is -1. INT32_MAX with
    // lateFrames 0 means no statistics.
    std::int32_t slack;
};

// Result of frameBufferingType; any other value is single buffering.
enum FrameBufferingType : int {
    SingleBuffering = 0,
    // The previous frame's dirty area of a layer is repainted with the new one.
    DoubleBuffering = 1,
    // Dirty rectangles are drawn in strips of at most partialBufferPixelCount pixels.
    PartialBuffering = 3,
    // Every frame repaints the whole layer.
    FullRepaint = 4,
};

class PlatformContext
{
public:
    using ItemLayer = PlatformInterface::LayerEngine::ItemLayer;

    // Hands control to the platform main loop; never returns on the board.
    virtual void exec() = 0;
    // A number in [0, 1).
    virtual double rand() = 0;
    // One step of the platform's own loop: runs the engine when an update is
    // due; returns the time the next one is due (all ones: none).
    virtual std::uint64_t update() = 0;
    virtual void initializeHardware() = 0;
    virtual void initializePlatform() = 0;
    // Milliseconds.
    virtual std::uint64_t currentTimestamp() = 0;
    // The platform calls updateEngine when that time is reached, or earlier
    // when woken. Callable from any task.
    virtual void scheduleEngineUpdate(std::uint64_t timestamp) = 0;
    // refreshInterval: -1 without animation, else display frames the result should last.
    virtual PlatformInterface::DrawingDevice *beginFrame(ItemLayer *layer, const PlatformInterface::Rect &rect,
                                                         int refreshInterval) = 0;
    virtual void endFrame(ItemLayer *layer) = 0;
    // screenRect is the union of all repainted areas in screen coordinates.
    virtual FrameStatistics presentFrame(const PlatformInterface::Screen *screen,
                                         const PlatformInterface::Rect &screenRect) = 0;
    virtual PlatformInterface::Screen *availableScreens(unsigned &count) = 0;
    virtual void initializeDisplay(const PlatformInterface::Screen *screen) = 0;
    // A FrameBufferingType value; layer may be null.
    virtual int frameBufferingType(ItemLayer *layer) = 0;
    // Null when the platform has no hardware layers.
    virtual PlatformInterface::LayerEngine *layerEngine() = 0;
    virtual void waitUntilAsyncReadFinished(const void *begin, const void *end) = 0;
    virtual void flushCachesForAsyncRead(const void *address, unsigned byteCount) = 0;
    virtual PlatformInterface::MemoryAllocator *
    memoryAllocator(PlatformInterface::MemoryAllocator::AllocationType type) = 0;
    virtual void consoleWrite(char c);
    virtual int partialBufferPixelCount(ItemLayer *layer);
    virtual PlatformInterface::Rect adjustedPartialUpdateRect(ItemLayer *layer, const PlatformInterface::Rect &rect);
    virtual PlatformConfig config();

protected:
    ~PlatformContext() = default;
};

// The one platform context of the program, supplied by the port.
PlatformContext *getPlatformInstance();

} // namespace Oru::Platform
