/*
 * Arms, fires and re-arms a timer that links itself into the runtime's timer list and keeps its
 * callable in its own storage. Starting and stopping both unlink it first; trigger runs the
 * callable and then links a repeating timer again, unless the callable took over.
 */
#include "demos/runtime-additions/backend_timer.h"

#include "runtime/core/application.h"
#include "runtime/platforminterface/log.h"
#include "runtime/platforminterface/platformcontext.h"

namespace Oru {

namespace {

// A repeating timer found in the list when it re-arms itself.
constexpr OruError TimerStillLinkedError = 200;

std::uint64_t now()
{
    if (Private::Application *application = Private::Application::self)
        return application->currentTimeStamp();
    return Platform::getPlatformInstance()->currentTimestamp();
}

std::uint64_t signExtended(std::int32_t ms)
{
    // Going through a signed 64-bit value keeps a negative interval negative in the modular sum:
    // 1000 plus -5 gives 995.
    return static_cast<std::uint64_t>(static_cast<std::int64_t>(ms));
}

} // namespace

Timer::Timer() = default;

Timer::~Timer()
{
    destroyCallable();
    removeTimer(this);
}

void Timer::destroyCallable()
{
    if (m_operations)
        m_operations->destroy(m_storage);
    // Without this, trigger would call a destroyed callable and a second destroy would run on it.
    m_operations = nullptr;
}

void Timer::start()
{
    removeTimer(this);
    deadline = now() + signExtended(m_interval);
    addTimer(this);
}

void Timer::stop()
{
    removeTimer(this);
}

void Timer::trigger()
{
    if (m_operations)
        m_operations->call(m_storage);
    // stop() and start() clear the expired mark: the callable took over.
    if (!expired || !repeat)
        return;
    if (inList || next)
        PlatformInterface::error(299, TimerStillLinkedError);
    // Counting from the old deadline avoids drift: 1000 with interval 16 gives 1016 even when the
    // callable ran at 1010.
    deadline += signExtended(m_interval);
    if (Private::Application *application = Private::Application::self) {
        // Missed periods are not replayed.
        const std::uint64_t current = application->currentTimeStamp();
        if (static_cast<std::int64_t>(deadline) < static_cast<std::int64_t>(current))
            deadline = current;
    }
    addTimer(this);
}

} // namespace Oru
