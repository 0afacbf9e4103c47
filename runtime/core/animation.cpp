/*
 * Takes an animation through starting, looping, stopping and leaving the application's running
 * list. The state bits in flags record what the animation is doing, while the running property can
 * also be written from outside; such a write comes back through onRunningChanged, which calls
 * start or stop to bring the two into line. Subclasses supply the actual work in doStart, doStop
 * and doTick.
 */
#include "runtime/core/animation.h"

#include <new>

#include "runtime/core/application.h"
#include "runtime/platforminterface/orumalloc.h"

namespace Oru::Private {

Animation::Animation(bool isGroup) : Object(AnimationObject), flags(isGroup ? IsGroupFlag : 0)
{
    runningChanged.setHandler<&Animation::runningChanged, &Animation::onRunningChanged>();
    runningChanged.registerOn(running);
}

Animation::~Animation()
{
    if (extra.testFlag(OwnsExtraProperties)) {
        AnimationExtraProperties *block = extra.pointer();
        block->~AnimationExtraProperties();
        oru_free(block);
    }
    extra.setWord(0);
    // An animation destroyed while running must leave the application's list, since update walks
    // it through these links.
    remove();
}

void Animation::setExtraProperties(AnimationExtraProperties *block, bool owned)
{
    extra.setPointer(block);
    if (owned)
        extra.setFlag(OwnsExtraProperties);
    else
        extra.clearFlag(OwnsExtraProperties);
}

void Animation::linkIntoApplication()
{
    if (isLinked())
        return;
    if (Application *application = Application::self)
        insertInto(application->runningAnimations);
}

void Animation::start()
{
    AnimationExtraProperties *block = extra.pointer();
    if (block) {
        const int loops = block->loops.value();
        loopsToRun = loops < 0 ? InfiniteLoops : loops;
    } else {
        loopsToRun = 1;
    }
    if (loopsToRun != 0) {
        // Set before running is written, so that onRunningChanged finds state and property in
        // agreement and does not start a second time.
        setState(Running);
        if (!running.value())
            running.setValue(true);
        linkIntoApplication();
        doStart();
    }
    if (block && isStandAloneAnimation())
        block->started();
}

void Animation::stop(StopReason reason)
{
    // With loops at 3, two finished loops count loopsToRun down to 1 and restart, and the third
    // falls through to the stop; InfiniteLoops is never decremented.
    if (running.value() && reason == LoopFinished && loopsToRun > 1) {
        if (loopsToRun != InfiniteLoops)
            --loopsToRun;
        doStart();
        return;
    }
    if (running.value())
        running.setValue(false);
    if (state() == Stopped)
        return;
    AnimationExtraProperties *block = extra.pointer();
    // The animation stays linked with running already false, so the end of its loop skips the
    // restart above and goes on to Stopped.
    if (reason == StopRequested && block && block->runToEnd.value()) {
        setState(Finishing);
        return;
    }
    setState(Stopped);
    Object *parent = parentObject();
    const bool inGroup = parent && parent->type() == AnimationObject &&
                         (static_cast<Animation *>(parent)->flags & IsGroupFlag);
    // A stand-alone animation's overshoot belongs to the next loop of this
    // run, not to a later run. A group's child keeps it: the group reaches
    // the child again on its next loop, which goes on where this one ended.
    if (!inGroup) {
        carriedOverTime = 0.f;
        remove();
    }
    doStop(reason);
    if (block && isStandAloneAnimation()) {
        block->stopped();
        if (reason == LoopFinished || reason == FinishedAtOnce)
            block->completed();
    }
}

bool Animation::isStandAloneAnimation() const
{
    const Object *parent = parentObject();
    if (parent && parent->type() == AnimationObject && (static_cast<const Animation *>(parent)->flags & IsGroupFlag))
        return false;
    return (flags & NotStandAloneFlag) == 0;
}

void Animation::onRunningChanged()
{
    const bool value = running.value();
    if (state() == Running && !value)
        stop(StopRequested);
    else if (state() != Running && value)
        start();
}

} // namespace Oru::Private
