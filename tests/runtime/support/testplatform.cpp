/*
 * Answers the runtime's platform calls from fields that tests set, and logs many of them as text.
 * Time stands still unless a test moves the clock directly or through runUntil.
 * scheduleEngineUpdate stores a single due time, which runUntil consumes before it calls the
 * engine. All of this lives in one instance for the whole process, so a test that needs a known
 * state calls reset first.
 */
#include "tests/runtime/support/testplatform.h"

#include "runtime/core/application.h"
#include "runtime/platforminterface/drawingdevice.h"
#include "tests/runtime/support/testmessagequeue.h"

#include <cstdio>
#include <string>

namespace Oru::Testing {

namespace {

std::string rectText(const PlatformInterface::Rect &r)
{
    return std::to_string(r.x1) + " " + std::to_string(r.y1) + " " + std::to_string(r.x2) + " " + std::to_string(r.y2);
}

// The board's values.
constexpr Platform::PlatformConfig kDefaultConfig{8, 16, 0x40000, 1, 1, 0};

} // namespace

TestPlatform::TestPlatform()
{
    reset();
}

TestPlatform &TestPlatform::instance()
{
    static TestPlatform platform;
    return platform;
}

// Gives a reference, so a test can edit the values in place; reset puts the defaults back.
Platform::PlatformConfig &TestPlatform::configuration()
{
    static Platform::PlatformConfig config = kDefaultConfig;
    return config;
}

void TestPlatform::reset()
{
    m_now = 0;
    // All ones means that nothing is scheduled; runUntil tests for the same value.
    m_scheduled = ~std::uint64_t(0);
    m_immediateRequests = 0;
    m_execHandler = nullptr;
    m_scriptedStats.clear();
    m_randState = 1;
    m_console.clear();
    clearCalls();
    QueueFactory::reset();
    PlatformInterface::setCpuFallbackEngines(nullptr, nullptr);
    // Resets entries in place rather than erasing them, so references obtained from allocator()
    // stay valid.
    for (auto &entry : m_allocators)
        entry.second.reset();
    m_unavailableAllocators.clear();
    PlatformInterface::Screen screen;
    screen.size = PlatformInterface::Size(540, 960);
    screen.pixelFormat = 2;
    m_screens.assign(1, screen);
    m_frameDevice = nullptr;
    m_presentObserver = nullptr;
    m_layerEngine = nullptr;
    m_bufferingType = Platform::SingleBuffering;
    m_partialBufferPixels = 0;
    m_recordRanges = false;
    m_stats = {0, 2147483647};
    configuration() = kDefaultConfig;
}

void TestPlatform::setAllocatorAvailable(PlatformInterface::MemoryAllocator::AllocationType type, bool available)
{
    if (available)
        m_unavailableAllocators.erase(type);
    else
        m_unavailableAllocators.insert(type);
}

void TestPlatform::exec()
{
    record("exec");
    if (m_execHandler)
        m_execHandler();
}

// If every update schedules the next one 16 ms later, starting at 16 with end 40, updates run at
// 16 and 32; 48 lies past end, so the clock moves to 40 and the result is 2.
int TestPlatform::runUntil(std::uint64_t end, int maxUpdates)
{
    int updates = 0;
    // The limit ends the loop when updates keep asking for a time that is already due, such as 0.
    while (updates < maxUpdates) {
        const std::uint64_t due = m_scheduled.load();
        if (due == ~std::uint64_t(0) || due > end)
            break;
        if (due > m_now)
            m_now = due;
        // Cleared before the update, so a request the engine makes during it is kept; clearing
        // afterwards would lose it.
        m_scheduled = ~std::uint64_t(0);
        PlatformInterface::updateEngine(m_now);
        ++updates;
    }
    if (end > m_now)
        m_now = end;
    return updates;
}

double TestPlatform::rand()
{
    // Deterministic: a 32-bit linear congruential sequence.
    m_randState = m_randState * 1664525u + 1013904223u;
    // The state wraps at 32 bits, so the result is at least 0 and below 1. From state 1 the first
    // value is 1015568748 / 4294967296, about 0.236.
    return m_randState / 4294967296.0;
}

std::uint64_t TestPlatform::update()
{
    record("update");
    // Reports the pending time without running the engine; runUntil does that.
    return m_scheduled.load();
}

void TestPlatform::initializeHardware()
{
    record("initializeHardware");
}

void TestPlatform::initializePlatform()
{
    record("initializePlatform");
}

void TestPlatform::scheduleEngineUpdate(std::uint64_t timestamp)
{
    // The latest request replaces the earlier one, even if it is due later.
    m_scheduled = timestamp;
    if (timestamp == 0)
        ++m_immediateRequests;
    record("scheduleEngineUpdate " + std::to_string(timestamp));
}

PlatformInterface::DrawingDevice *TestPlatform::beginFrame(ItemLayer *, const PlatformInterface::Rect &rect,
                                                           int refreshInterval)
{
    record("beginFrame " + rectText(rect) + " " + std::to_string(refreshInterval));
    // The same device whatever the layer or rectangle, and null until a test sets one.
    return m_frameDevice;
}

void TestPlatform::endFrame(ItemLayer *)
{
    record("endFrame");
}

Platform::FrameStatistics TestPlatform::presentFrame(const PlatformInterface::Screen *screen,
                                                     const PlatformInterface::Rect &screenRect)
{
    record("presentFrame " + rectText(screenRect));
    // Runs after the call is logged, so an observer reading calls() finds this presentFrame there.
    if (m_presentObserver)
        m_presentObserver(screen, screenRect);
    if (!m_scriptedStats.empty()) {
        const Platform::FrameStatistics stats = m_scriptedStats.front();
        m_scriptedStats.pop_front();
        return stats;
    }
    return m_stats;
}

PlatformInterface::Screen *TestPlatform::availableScreens(unsigned &count)
{
    record("availableScreens");
    count = static_cast<unsigned>(m_screens.size());
    // Points into m_screens, so resizing that vector through screens() can leave the caller's
    // pointer dangling.
    return m_screens.empty() ? nullptr : m_screens.data();
}

void TestPlatform::initializeDisplay(const PlatformInterface::Screen *)
{
    record("initializeDisplay");
}

int TestPlatform::frameBufferingType(ItemLayer *)
{
    return m_bufferingType;
}

PlatformInterface::LayerEngine *TestPlatform::layerEngine()
{
    return m_layerEngine;
}

void TestPlatform::waitUntilAsyncReadFinished(const void *begin, const void *end)
{
    // Addresses can differ from run to run, so they enter the log only on request.
    if (m_recordRanges)
        record("waitUntilAsyncReadFinished " + std::to_string(reinterpret_cast<std::uintptr_t>(begin)) + " " +
               std::to_string(reinterpret_cast<std::uintptr_t>(end)));
    else
        record("waitUntilAsyncReadFinished");
}

void TestPlatform::flushCachesForAsyncRead(const void *address, unsigned byteCount)
{
    if (m_recordRanges)
        record("flushCachesForAsyncRead " + std::to_string(reinterpret_cast<std::uintptr_t>(address)) + " " +
               std::to_string(byteCount));
    else
        record("flushCachesForAsyncRead " + std::to_string(byteCount));
}

PlatformInterface::MemoryAllocator *
TestPlatform::memoryAllocator(PlatformInterface::MemoryAllocator::AllocationType type)
{
    if (m_unavailableAllocators.count(type))
        return nullptr;
    // The map creates the allocator on first use and returns the same one afterwards, so its
    // counts add up until reset.
    return &m_allocators[type];
}

void TestPlatform::consoleWrite(char c)
{
    m_console.push_back(c);
    std::fputc(c, stderr);
    // Flushing at the line end gets a finished line out before a process that aborts next.
    if (c == '\n')
        std::fflush(stderr);
}

} // namespace Oru::Testing

namespace Oru::Platform {

PlatformContext *getPlatformInstance()
{
    return &Testing::TestPlatform::instance();
}

PlatformConfig oruPlatformConfig()
{
    // Returned by value: later edits to configuration() show up only in later calls.
    return Testing::TestPlatform::configuration();
}

} // namespace Oru::Platform
