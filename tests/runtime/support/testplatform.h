// The platform context of the runtime's unit tests: a manual clock, console
// capture (echoed to stderr so death tests see fatal reports), one
// malloc-backed allocator per allocation type and a log of platform calls.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "runtime/platforminterface/platformcontext.h"
#include "tests/runtime/support/testallocator.h"

namespace Oru::Testing {

class TestPlatform : public Platform::PlatformContext
{
public:
    // The instance getPlatformInstance() returns.
    static TestPlatform &instance();

    // Back to a fresh state: clock 0, empty console and call log, allocators
    // reset and available, default configuration, one 540 x 960 screen.
    void reset();

    void setTimestamp(std::uint64_t ms) { m_now = ms; }
    void advance(std::uint64_t ms) { m_now += ms; }
    // The last time passed to scheduleEngineUpdate; all ones when none.
    std::uint64_t scheduledUpdate() const { return m_scheduled.load(); }
    // How many scheduleEngineUpdate calls asked for an immediate update (0).
    int immediateUpdateRequests() const { return m_immediateRequests.load(); }

    // The board's loop in virtual time: while the scheduled update is due by
    // end, move the clock to it (never back) and update the engine; then the
    // clock reaches end. At most maxUpdates updates; returns how many ran.
    int runUntil(std::uint64_t end, int maxUpdates = 10000);

    // What exec runs; by default it only records the call and returns.
    void setExecHandler(std::function<void()> handler) { m_execHandler = std::move(handler); }

    // While set, the async-read hooks log their address ranges and the
    // allocators log acquire and release ("acquire <block> <offset> <size>");
    // off after reset, so the plain call names stay what other tests expect.
    void setRecordMemoryRanges(bool on) { m_recordRanges = on; }
    bool recordsMemoryRanges() const { return m_recordRanges; }
    void recordCall(std::string call) { record(std::move(call)); }

    const std::string &console() const { return m_console; }
    void clearConsole() { m_console.clear(); }

    // Platform calls in order, e.g. "beginFrame 0 0 9 9 -1". Calls may come
    // from other threads; read the log once they are joined.
    const std::vector<std::string> &calls() const { return m_calls; }
    void clearCalls()
    {
        std::lock_guard lock(m_callsMutex);
        m_calls.clear();
    }

    TestAllocator &allocator(PlatformInterface::MemoryAllocator::AllocationType type) { return m_allocators[type]; }
    // An unavailable type makes memoryAllocator return null.
    void setAllocatorAvailable(PlatformInterface::MemoryAllocator::AllocationType type, bool available);

    std::vector<PlatformInterface::Screen> &screens() { return m_screens; }
    void setFrameDevice(PlatformInterface::DrawingDevice *device) { m_frameDevice = device; }
    // Called at each presentFrame with the screen and its dirty rectangle,
    // while the frame device still holds what was drawn for that screen
    // (screens are drawn and presented one after the other).
    using PresentObserver = std::function<void(const PlatformInterface::Screen *, const PlatformInterface::Rect &)>;
    void setPresentObserver(PresentObserver observer) { m_presentObserver = std::move(observer); }
    void setBufferingType(int type) { m_bufferingType = type; }
    // What partialBufferPixelCount answers (0 after reset).
    void setPartialBufferPixelCount(int pixels) { m_partialBufferPixels = pixels; }
    void setLayerEngine(PlatformInterface::LayerEngine *engine) { m_layerEngine = engine; }
    void setFrameStatistics(Platform::FrameStatistics stats) { m_stats = stats; }
    // Statistics the next presentFrame calls return, one each, before the fixed ones.
    void scriptFrameStatistics(std::vector<Platform::FrameStatistics> stats)
    {
        m_scriptedStats.assign(stats.begin(), stats.end());
    }

    // What oruPlatformConfig() returns in the test build.
    static Platform::PlatformConfig &configuration();

    void exec() override;
    double rand() override;
    std::uint64_t update() override;
    void initializeHardware() override;
    void initializePlatform() override;
    std::uint64_t currentTimestamp() override { return m_now; }
    void scheduleEngineUpdate(std::uint64_t timestamp) override;
    PlatformInterface::DrawingDevice *beginFrame(ItemLayer *layer, const PlatformInterface::Rect &rect,
                                                 int refreshInterval) override;
    void endFrame(ItemLayer *layer) override;
    Platform::FrameStatistics presentFrame(const PlatformInterface::Screen *screen,
                                           const PlatformInterface::Rect &screenRect) override;
    PlatformInterface::Screen *availableScreens(unsigned &count) override;
    void initializeDisplay(const PlatformInterface::Screen *screen) override;
    int frameBufferingType(ItemLayer *layer) override;
    int partialBufferPixelCount(ItemLayer *) override { return m_partialBufferPixels; }
    PlatformInterface::LayerEngine *layerEngine() override;
    void waitUntilAsyncReadFinished(const void *begin, const void *end) override;
    void flushCachesForAsyncRead(const void *address, unsigned byteCount) override;
    PlatformInterface::MemoryAllocator *
    memoryAllocator(PlatformInterface::MemoryAllocator::AllocationType type) override;
    void consoleWrite(char c) override;

private:
    TestPlatform();
    void record(std::string call)
    {
        std::lock_guard lock(m_callsMutex);
        m_calls.push_back(std::move(call));
    }

    std::uint64_t m_now = 0;
    std::atomic<std::uint64_t> m_scheduled{~std::uint64_t(0)};
    std::atomic<int> m_immediateRequests{0};
    std::function<void()> m_execHandler;
    std::deque<Platform::FrameStatistics> m_scriptedStats;
    std::mutex m_callsMutex;
    std::uint32_t m_randState = 1;
    std::string m_console;
    std::vector<std::string> m_calls;
    std::map<int, TestAllocator> m_allocators;
    std::set<int> m_unavailableAllocators;
    std::vector<PlatformInterface::Screen> m_screens;
    PlatformInterface::DrawingDevice *m_frameDevice = nullptr;
    PresentObserver m_presentObserver;
    PlatformInterface::LayerEngine *m_layerEngine = nullptr;
    int m_bufferingType = Platform::SingleBuffering;
    int m_partialBufferPixels = 0;
    bool m_recordRanges = false;
    Platform::FrameStatistics m_stats{0, 2147483647};
};

} // namespace Oru::Testing
