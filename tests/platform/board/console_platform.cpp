// The least platform the board's allocator and queue tests need: a console
// on stderr, so fatal error reports reach death tests. Nothing else is called.
#include <cstdio>
#include <cstdlib>

#include "runtime/platforminterface/platformcontext.h"

namespace Oru::Platform {

namespace {

// Overrides what PlatformContext asks for with inert answers, so that an object can be created.
// Only consoleWrite has a visible effect.
class ConsolePlatform final : public PlatformContext
{
public:
    // No test is meant to enter the main loop, and aborting makes such a call show at once.
    void exec() override { std::abort(); }
    double rand() override { return 0; }
    std::uint64_t update() override { return ~std::uint64_t(0); }
    void initializeHardware() override {}
    void initializePlatform() override {}
    std::uint64_t currentTimestamp() override { return 0; }
    void scheduleEngineUpdate(std::uint64_t) override {}
    PlatformInterface::DrawingDevice *beginFrame(ItemLayer *, const PlatformInterface::Rect &, int) override
    {
        return nullptr;
    }
    void endFrame(ItemLayer *) override {}
    FrameStatistics presentFrame(const PlatformInterface::Screen *, const PlatformInterface::Rect &) override
    {
        return {0, 0x7FFFFFFF};
    }
    PlatformInterface::Screen *availableScreens(unsigned &count) override
    {
        // The count is cleared together with the null result, so a caller that loops over the
        // count touches nothing.
        count = 0;
        return nullptr;
    }
    void initializeDisplay(const PlatformInterface::Screen *) override {}
    int frameBufferingType(ItemLayer *) override { return DoubleBuffering; }
    PlatformInterface::LayerEngine *layerEngine() override { return nullptr; }
    void waitUntilAsyncReadFinished(const void *, const void *) override {}
    void flushCachesForAsyncRead(const void *, unsigned) override {}
    PlatformInterface::MemoryAllocator *memoryAllocator(PlatformInterface::MemoryAllocator::AllocationType) override
    {
        return nullptr;
    }
    // Death tests match their pattern against the stderr of the child process. Text sent to stdout
    // would not be seen.
    void consoleWrite(char c) override { std::fputc(c, stderr); }
};

} // namespace

PlatformConfig oruPlatformConfig()
{
    return {8, 16, 0x40000, 1, 1, 0};
}

PlatformContext *getPlatformInstance()
{
    // Built on the first call, so the platform is ready even if a static initialiser of another
    // source reports an error.
    static ConsolePlatform platform;
    return &platform;
}

} // namespace Oru::Platform
