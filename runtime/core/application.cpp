/*
 * Runs the engine loop: exec settles the tree once, paints, and enters the platform's main loop,
 * while updateEngine is the way in for further updates. An update moves animations first, then
 * fires timers and drains event queues, so that the repaint shows their changes, and it ends by
 * telling the platform when to wake next. The frame pipeline and the text cache are reached
 * through function tables whose null entries are skipped.
 */
#include "runtime/core/application.h"

#include <cstdlib>

#include "runtime/core/animation.h"
#include "runtime/core/behaviorlight.h"
#include "runtime/core/changeevent.h"
#include "runtime/core/componentattached.h"
#include "runtime/core/eventqueue.h"
#include "runtime/core/globalkeobject.h"
#include "runtime/core/rawtimer.h"
#include "runtime/platforminterface/log.h"
#include "runtime/platforminterface/platformcontext.h"

namespace Oru::Private {

FramePipeline framePipeline;
TextCacheLifetime textCacheLifetime;
int animationSlowDown = -1;
Application *Application::self = nullptr;

Application::Application()
    : renderBandHeight(Platform::getPlatformInstance()->config().renderBandHeight),
      settingsField(&Builtins::GlobalKeObject::uiLanguage)
{
    if (self)
        PlatformInterface::error(321, 9);
    self = this;
    Builtins::GlobalKeObject::uiLanguage.setValue(String());
    if (animationSlowDown == -1) {
        static const bool _oru_is_env_set = std::getenv("ORU_DEBUG_SLOW_ANIMATIONS") != nullptr;
        animationSlowDown = _oru_is_env_set ? 200 : 0;
    }
    const Platform::PlatformConfig config = Platform::oruPlatformConfig();
    if (config.textCacheEnabled && textCacheLifetime.setUp)
        textCacheLifetime.setUp(config.textCacheSize);
}

bool Application::textCacheEnabled() const
{
    return Platform::oruPlatformConfig().textCacheEnabled != 0;
}

Application::~Application()
{
    if (self != this)
        PlatformInterface::error(339, 10);
    self = nullptr;
    if (textCacheEnabled() && textCacheLifetime.release)
        textCacheLifetime.release();
    // runningAnimations detaches itself, checking its first link.
}

void Application::requestEventProcessing()
{
    // The exchange tests and sets in one step, so of several tasks posting together only the one
    // that saw false schedules an update.
    if (!eventProcessingRequested.exchange(true))
        Platform::getPlatformInstance()->scheduleEngineUpdate(0);
}

std::uint64_t Application::currentTimeStamp() const
{
    return timestampOverride ? timestampOverride() : Platform::getPlatformInstance()->currentTimestamp();
}

bool Application::isAnimating() const
{
    if (lastPresentedFrame == 0)
        return false;
    const unsigned window = static_cast<unsigned>(
        maxRefreshInterval > frameIntervalMultiplier ? maxRefreshInterval : frameIntervalMultiplier);
    // With frameCount 10 and a window of 3, frames 8, 9 and 10 count as recent.
    return lastPresentedFrame > frameCount - window;
}

void Application::setRootItem(Items::Application *root)
{
    rootItem = root;
    if (framePipeline.installApplicationItem)
        framePipeline.installApplicationItem(*this, root);
}

void Application::repaint()
{
    if (framePipeline.repaint)
        framePipeline.repaint(*this);
}

void Application::update(std::uint64_t now)
{
    delta = static_cast<int>(static_cast<std::uint32_t>(now - lastUpdate));
    lastUpdate = now;

    for (Animation *animation = runningAnimations.first(); animation;) {
        // Read before the tick, because an animation that stops during its tick can unlink itself
        // from the list.
        Animation *following = animation->next();
        animation->doTick();
        animation = following;
    }

    RawTimer::fireExpired(now);

    // Cleared before the drain: a post arriving while the queues run sets it again and is seen
    // below, whereas clearing afterwards would lose it.
    eventProcessingRequested.store(false);
    for (EventQueueInterface *queue = eventQueues.first(); queue; queue = queue->next())
        queue->process();

    repaint();

    // A post during the drain or the repaint has asked for an update at once.
    if (eventProcessingRequested.load())
        return;
    Platform::getPlatformInstance()->scheduleEngineUpdate(nextWakeUp());
}

std::uint64_t Application::nextWakeUp()
{
    const std::uint64_t t = currentTimeStamp();
    std::uint64_t next = NoDeadline;
    // Deadlines with the top bit set, NoDeadline among them, are negative when read as signed and
    // set no wake-up.
    if (RawTimer::activeTimerList && static_cast<std::int64_t>(RawTimer::activeTimerList->deadline) >= 0)
        next = RawTimer::activeTimerList->deadline;
    if (isAnimating())
        return t + static_cast<std::uint64_t>(animationSlowDown);
    if (!runningAnimations.isEmpty()) {
        // Missed frames stretch the step.
        std::uint64_t missed = 0;
        if (lastPresentedFrame) {
            // With frameCount 12 and the last frame at 10, missed is 2 and the step 51 ms; zeroing
            // lastPresentedFrame brings the following step back to 17.
            missed = frameCount - lastPresentedFrame;
            lastPresentedFrame = 0;
        }
        const std::uint64_t candidate = t + FrameStepMs * (missed + 1);
        if (candidate < next)
            next = candidate;
    }
    return next;
}

} // namespace Oru::Private

namespace Oru {

void Application::setRootItem(Private::Items::ItemBase *root)
{
    if (Private::framePipeline.setRootItem)
        Private::framePipeline.setRootItem(*this, root);
}

void Application::exec()
{
    using Private::ChangeEventBase;
    if (!started) {
        // Emitted while Behaviors are still disabled, so that initial values are written directly
        // instead of being animated.
        ChangeEventBase::emitChangeEvents();
        Private::allBehaviorDisabled = false;
        bool completed = false;
        bool laidOut = false;
        // Completion and layouts can change properties, which can call for more of both; the loop
        // ends when neither did anything or no change events were emitted.
        do {
            completed = Private::Items::Component::emitCompleted();
            laidOut = Private::framePipeline.runLayouts ? Private::framePipeline.runLayouts() : false;
        } while ((completed || laidOut) && ChangeEventBase::emitChangeEvents());
        repaint();
        const std::uint64_t t = Platform::getPlatformInstance()->currentTimestamp();
        // Makes delta 0 in the first update instead of the low bits of the whole clock reading.
        lastUpdate = t;
        update(t);
        started = 1;
    }
    Platform::getPlatformInstance()->exec();
}

namespace PlatformInterface {

void updateEngine(std::uint64_t timestamp)
{
    if (Private::Application *application = Private::Application::self)
        application->update(timestamp);
}

} // namespace PlatformInterface

} // namespace Oru
