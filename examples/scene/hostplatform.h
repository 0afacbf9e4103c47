// The example's platform: one screen drawn into a frame buffer in memory,
// virtual time stepped one display frame at a time, and a hook that sees
// every display frame after the engine updated.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "runtime/platforminterface/drawingdevice.h"
#include "runtime/raster/drawingengine.h"
#include "runtime/platforminterface/platformconfig.h"
#include "runtime/platforminterface/platformcontext.h"

namespace SceneExample {

// Every operation of the base engine runs on the device's CPU fallback.
class PlainDrawingEngine : public Oru::PlatformInterface::DrawingEngine
{
};

class HostPlatform : public Oru::Platform::PlatformContext
{
public:
    static constexpr int Width = 320;
    static constexpr int Height = 240;
    // Display frames of 1000 / 60 ms, rounded to whole milliseconds.
    static std::uint64_t displayFrameTime(int frame) { return static_cast<std::uint64_t>(frame) * 1000 / 60; }

    static HostPlatform &instance();
    // What oruPlatformConfig() returns; the scene runs without a text cache.
    static Oru::Platform::PlatformConfig &configuration();

    // exec runs this many display frames and calls the hook after each.
    void setRun(int frames, std::function<bool(int frame)> onFrame)
    {
        m_frames = frames;
        m_onFrame = std::move(onFrame);
    }
    // Rows of 0xAARRGGBB pixels.
    const std::vector<std::uint32_t> &frameBuffer() const { return m_pixels; }
    int presentedFrames() const { return m_presented; }

    void exec() override;
    double rand() override;
    std::uint64_t update() override { return m_scheduled; }
    void initializeHardware() override {}
    void initializePlatform() override {}
    std::uint64_t currentTimestamp() override { return m_now; }
    void scheduleEngineUpdate(std::uint64_t timestamp) override { m_scheduled = timestamp; }
    Oru::PlatformInterface::DrawingDevice *beginFrame(ItemLayer *layer, const Oru::PlatformInterface::Rect &rect,
                                                      int refreshInterval) override;
    void endFrame(ItemLayer *) override {}
    Oru::Platform::FrameStatistics presentFrame(const Oru::PlatformInterface::Screen *screen,
                                                const Oru::PlatformInterface::Rect &screenRect) override;
    Oru::PlatformInterface::Screen *availableScreens(unsigned &count) override;
    void initializeDisplay(const Oru::PlatformInterface::Screen *screen) override;
    int frameBufferingType(ItemLayer *) override { return Oru::Platform::SingleBuffering; }
    Oru::PlatformInterface::LayerEngine *layerEngine() override { return nullptr; }
    void waitUntilAsyncReadFinished(const void *, const void *) override {}
    void flushCachesForAsyncRead(const void *, unsigned) override {}
    Oru::PlatformInterface::MemoryAllocator *
    memoryAllocator(Oru::PlatformInterface::MemoryAllocator::AllocationType type) override;
    void consoleWrite(char c) override;

private:
    HostPlatform();

    std::vector<std::uint32_t> m_pixels;
    PlainDrawingEngine m_engine;
    Oru::PlatformInterface::DrawingDevice m_device;
    Oru::PlatformInterface::Screen m_screen;
    std::uint64_t m_now = 0;
    std::uint64_t m_scheduled = ~std::uint64_t(0);
    int m_frames = 0;
    int m_presented = 0;
    std::uint32_t m_randState = 1;
    std::function<bool(int frame)> m_onFrame;
};

} // namespace SceneExample
