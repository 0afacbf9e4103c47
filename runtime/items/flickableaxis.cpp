/*
 * Turns finger movement and animation ticks into positions of one scrolling axis. A drag is
 * measured from the press position, shaped at the bounds and written through
 * setActualContentItemPos, while its velocities go into a small ring that updateVelocity averages.
 * Ticks then run either a flick or a glide, chosen by the axis flags, and a flick that ends out of
 * bounds hands over to fixup, which sets the glide's target. Extents are in content item
 * coordinates, so they have the opposite sign to the scroll position.
 */
#include "runtime/items/flickableaxis.h"

#include <cmath>

#include "runtime/core/application.h"
#include "runtime/core/easing.h"
#include "runtime/platforminterface/numeric.h"
#include "runtime/items/flickable.h"
#include "runtime/platforminterface/log.h"

namespace Oru::Private::Items {

namespace {

constexpr OruError VelocitySampleOverflow = 19;
// The flick step assumes this many ticks per second whatever the frame time.
constexpr double TicksPerSecond = 60.0;

} // namespace

FlickableAxisData::FlickableAxisData(Flickable *flickable, Oru::Property<int> &pos, bool isVertical)
    : Animation(false), owner(flickable), position(pos), vertical(isVertical)
{
}

// The cast drops the fraction towards zero before the sign flips: -109.375 is stored as scroll
// position 109. Reading the position back therefore gives whole pixels, and motion below one pixel
// is not carried over to the next tick.
void FlickableAxisData::setActualContentItemPos(double p)
{
    position.setValue(-static_cast<int>(p));
}

// Resetting the counters is enough: updateVelocity reads just the first sampleCount entries, so
// old values in the array are not used.
void FlickableAxisData::clearSamples()
{
    sampleCount = 0;
    nextSample = 0;
}

bool FlickableAxisData::drag(std::uint64_t sincePress, double delta, double sampleVelocity, bool overThreshold)
{
    if (overThreshold || sincePress > 200) {
        // Until the first real move the offset follows the finger, so the content starts from
        // pressPos without a jump. If dragging starts at delta -12, a later delta of -20 moves the
        // content by -8.
        if (!testAxisFlag(Dragged))
            dragStartOffset = delta;
        double newPos = pressPos + delta;
        if (!(owner->state & Flickable::DragWithoutStartOffset))
            newPos -= dragStartOffset;
        const double upper = maxExtent + upperDragMargin;
        const double lower = minExtent - lowerDragMargin;
        // Beyond a bound the content follows at half speed: with upper at 0, a position of 40
        // becomes 20. The lower bound is skipped when it lies above the upper one.
        if (owner->boundsBehavior.value() & Flickable::DragOverBounds) {
            if (newPos > upper)
                newPos = upper + (newPos - upper) * 0.5;
            else if (newPos < lower && lower <= upper)
                newPos = lower + (newPos - lower) * 0.5;
        } else {
            const double p = actualContentItemPos();
            // Pushing outward at the bound the press found: leave the gesture to others.
            if ((delta < 0 && pressPos == lower && p == lower) || (delta > 0 && pressPos == upper && p == upper)) {
                lastDelta = delta;
                clearSamples();
                return false;
            }
            if (newPos > upper)
                newPos = upper;
            if (newPos < lower)
                newPos = lower;
        }
        // Content moves only while the Flickable holds the grab. Before that, drag still collects
        // samples and reports through its result whether the axis wants the gesture.
        if (owner->isGrabbing() && delta != 0 && delta != lastDelta) {
            setActualContentItemPos(newPos);
            setAxisFlag(Dragged, true);
        }
    }
    lastDelta = delta;
    if (nextSample > MaxSamples - 1)
        PlatformInterface::error(282, VelocitySampleOverflow, nextSample);
    samples[nextSample] = sampleVelocity;
    // The index wraps from 3 to 0, so a fifth sample replaces the oldest one.
    nextSample = (nextSample + 1) % MaxSamples;
    if (sampleCount < MaxSamples)
        ++sampleCount;
    return overThreshold;
}

void FlickableAxisData::updateVelocity()
{
    if (sampleCount > MaxSamples)
        PlatformInterface::error(282, VelocitySampleOverflow, sampleCount);
    double sum = 0;
    for (int i = 0; i < sampleCount; ++i)
        sum += samples[i];
    // A plain mean, so the ring's order does not matter: 100, 200, 300 and 400 give 250. Without
    // samples the result is 0, which also avoids dividing by zero.
    velocity = sampleCount ? sum / sampleCount : 0.0;
}

void FlickableAxisData::fixup(double maxBound, double minBound, bool animate)
{
    const double p = actualContentItemPos();
    double target;
    bool move = true;
    // Content that fits inside the view has maxBound below minBound and is sent to maxBound. With
    // bounds 0 and -300, position 20 goes to 0, -340 goes to -300 and -100 stays.
    if (p >= maxBound || maxBound < minBound) {
        target = maxBound;
        if (testEqual(p, maxBound))
            move = false;
    } else if (p <= minBound) {
        target = minBound;
    } else {
        move = false;
    }
    if (move) {
        fixupTarget = target;
        if (animate) {
            setAxisFlag(FixupRunning, true);
            start();
        } else {
            setActualContentItemPos(target);
        }
    }
    setAxisFlag(OvershootFixupPending, false);
}

void FlickableAxisData::doTick()
{
    if (testAxisFlag(FlickRunning))
        tickFlick();
    else if (testAxisFlag(FixupRunning))
        tickFixup();
}

void FlickableAxisData::tickFlick()
{
    if (minExtent >= maxExtent) {
        stop(StopRequested);
    } else {
        // With velocity -600 and deceleration 1500 the velocity becomes -575 and the step about
        // -9.4 pixels.
        velocity += deceleration / TicksPerSecond;
        // Same sign as the deceleration: the motion has ended.
        bool ended = (velocity < 0) == (deceleration < 0);
        if (!ended) {
            const double step = velocity / TicksPerSecond + (deceleration / TicksPerSecond) / TicksPerSecond * 0.5;
            const double p = actualContentItemPos();
            // Steps under half a pixel end the flick, since whole-pixel positions could hardly
            // show them.
            if (std::fabs(step) < 0.5) {
                ended = true;
            } else if (p + step > maxExtent + overshoot) {
                setActualContentItemPos(maxExtent + overshoot);
                ended = true;
            } else if (p + step < minExtent - overshoot) {
                setActualContentItemPos(minExtent - overshoot);
                ended = true;
            } else {
                setActualContentItemPos(p + step);
            }
        }
        if (!ended)
            return;
        stop(LoopFinished);
    }
    // A flick without overshoot only leaves the bounds when the content
    // shrank under it; it glides back then too.
    const double p = actualContentItemPos();
    if (testAxisFlag(OvershootFixupPending) || p < minExtent || p > maxExtent)
        fixup(maxExtent, minExtent, true);
}

void FlickableAxisData::tickFixup()
{
    const Private::Application *app = Private::Application::self;
    easingProgress += app ? app->delta / 4000.0 : 1.0 / 240.0;
    const double e = easeOutInExpo(static_cast<float>(easingProgress));
    const double p = actualContentItemPos();
    double written = p;
    if (p != fixupTarget) {
        // Blends from the current position, not from where the glide began, so the steps compound.
        // From -100 towards 0, an e of 0.25 gives -75.
        written = static_cast<int>(p * (1 - e) + fixupTarget * e);
        setActualContentItemPos(written);
    }
    if (fixupTarget == written) {
        stop(LoopFinished);
        setAxisFlag(FixupRunning, false);
        easingProgress = 0;
    }
}

void FlickableAxisData::followNewMinExtent(double newMinExtent)
{
    if (!testAxisFlag(FlickRunning | FixupRunning))
        return;
    // A flick stops at the new bound and its glide back goes there; a glide
    // towards the old end goes on to the new one (when it already sits there,
    // it stops on its next tick).
    minExtent = newMinExtent;
    if (testAxisFlag(FixupRunning) && fixupTarget < newMinExtent)
        fixupTarget = newMinExtent;
}

// FixupRunning is left set here; tickFixup clears it once the target is reached.
void FlickableAxisData::doStop(StopReason)
{
    overshoot = 0;
    dragStartOffset = 0;
    setAxisFlag(FlickRunning, false);
    setAxisFlag(Dragged, false);
}

} // namespace Oru::Private::Items
