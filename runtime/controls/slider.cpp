/*
 * Turns a touch point into a position from 0 to 1 and a value between from and to. A touch goes
 * through positionAt, through snapPosition when the snap mode asks for it, and through valueAt.
 * Writing value leads to clampValue, which derives position; a change of position leads to
 * clampPosition, which derives visualPosition. Code that sets value therefore need not set the
 * other two.
 */
#include "runtime/controls/slider.h"

#include <algorithm>
#include <cmath>

#include "runtime/core/application.h"
#include "runtime/items/screenitem.h"
#include "runtime/items/touchevent.h"
#include "runtime/platforminterface/numeric.h"

namespace Oru::Private::Controls::Templates {

namespace {

bool nearZero(double v)
{
    return std::fabs(v) <= 1e-12;
}

} // namespace

Slider::Slider()
{
    setFlag(AcceptsTouch);
    // The defaults are set before the handlers are registered, so no clamp runs on a half-built
    // range.
    to.setImplicitly(1.0);
    stepSize.setImplicitly(0.0);
    orientation.setImplicitly(Builtins::GlobalKeObject::Horizontal);
    handleChangedEvent.setHandler<&Slider::handleChangedEvent, &Slider::onHandleChanged>();
    handleChangedEvent.registerOn(handle);
    valueSetEvent.setHandler<&Slider::valueSetEvent, &Slider::clampValue>();
    valueSetEvent.registerOn(value);
    positionSetEvent.setHandler<&Slider::positionSetEvent, &Slider::clampPosition>();
    positionSetEvent.registerOn(position);
    rangeChangedEvent.setHandler<&Slider::rangeChangedEvent, &Slider::clampValue>();
    rangeChangedEvent.registerOn(from);
    rangeChangedEvent.registerOn(to);
    orientationChangedEvent.setHandler<&Slider::orientationChangedEvent, &Slider::clampPosition>();
    orientationChangedEvent.registerOn(orientation);
}

Slider::~Slider()
{
    Items::releaseTouchGrabOf(this);
}

// Measures where the handle's centre would be along its travel. With 200 available, a handle 20
// wide and a left padding of 4, x = 104 gives (104 - 4 - 10) / 180 = 0.5. Vertically it counts up
// from the bottom edge. A null handle has size 0, and zero travel gives 0 instead of a division by
// zero.
double Slider::positionAt(const PlatformInterface::PointF &p) const
{
    const Items::ItemBase *h = handle.value();
    double result;
    if (orientation.value() == Builtins::GlobalKeObject::Horizontal) {
        const double hw = h ? h->width.value() : 0;
        const double range = availableWidth.value() - hw;
        result = nearZero(range) ? 0 : (p.x - leftPadding.value() - hw / 2) / range;
    } else {
        const double hh = h ? h->height.value() : 0;
        const double range = availableHeight.value() - hh;
        result = nearZero(range) ? 0 : (height.value() - p.y - bottomPadding.value() - hh / 2) / range;
    }
    return std::clamp(result, 0.0, 1.0);
}

// Rounds to whole steps counted from from: 0 to 10 in steps of 3 at 0.5 gives round(1.67) * 3 = 6.
// With to at 11, position 1 gives 12, which clampValue brings back to 11 once it is written.
double Slider::valueAt(double pos) const
{
    const double f = from.value();
    const double t = to.value();
    const double step = stepSize.value();
    if (fuzzyIsNull(static_cast<float>(step)) || nearZero(step))
        return f + (t - f) * pos;
    return f + std::round((t - f) * pos / step) * step;
}

// Does the rounding in position units: a step of 3 over a range of 10 is 0.3, so 0.5 becomes 0.6.
// A reversed range makes s negative, but the sign cancels out.
double Slider::snapPosition(double pos) const
{
    const double range = to.value() - from.value();
    const double step = stepSize.value();
    if (std::fabs(range) <= 1e-12 || fuzzyIsNull(static_cast<float>(step)))
        return pos;
    const double s = step / range;
    if (nearZero(s))
        return pos;
    return std::round(pos / s) * s;
}

void Slider::handleMove(const PlatformInterface::PointF &p)
{
    // Read before the writes below, because setting value also moves position through clampValue.
    const double old = position.value();
    double pos = positionAt(p);
    if (snapMode == SnapAlways)
        pos = snapPosition(pos);
    if (live)
        value.setValue(valueAt(pos));
    else
        position.setValue(pos);
    if (!fuzzyCompare(pos, old))
        moved();
}

void Slider::touchEvent(TouchEvent &event)
{
    if (!enabled.value())
        return;
    const PlatformInterface::PointF p = getFirstLocalTouchPoint(event);
    switch (event.type) {
    case TouchEvent::Begin:
        pressed.setValue(true);
        pressPoint = p;
        handleMove(p);
        Application::grabTouch(this);
        setFlag(TouchGrabbed);
        event.accepted = true;
        break;
    case TouchEvent::Update:
        // A drag whose press was dropped by EnabledChangedEvent is ignored here, even if the
        // slider is enabled again.
        if (!pressed.value())
            return;
        handleMove(p);
        event.accepted = true;
        break;
    case TouchEvent::End: {
        if (!pressed.value())
            return;
        pressPoint = PlatformInterface::PointF();
        const double old = position.value();
        double pos = positionAt(p);
        if (snapMode != NoSnap)
            pos = snapPosition(pos);
        const double v = valueAt(pos);
        // If the value stays the same, clampValue may not run, so the snapped position is written
        // directly to bring the handle back onto its step.
        if (!fuzzyCompare(v, value.value()))
            value.setValue(v);
        else if (snapMode != NoSnap)
            position.setValue(pos);
        if (!fuzzyCompare(pos, old))
            moved();
        // Cleared after moved, so a listener still sees pressed as true during the last move.
        pressed.setValue(false);
        Application::ungrabTouch(this);
        clearFlag(TouchGrabbed);
        event.accepted = true;
        break;
    }
    default:
        break;
    }
}

void Slider::clampValue()
{
    const double f = from.value();
    const double t = to.value();
    // The bounds are ordered first because from may exceed to, and std::clamp is undefined when
    // low is above high.
    const double v = std::clamp(value.value(), std::min(f, t), std::max(f, t));
    value.setValue(v);
    position.setValue(fuzzyCompare(f, t) ? 0.0 : (v - f) / (t - f));
}

void Slider::clampPosition()
{
    // An empty range has one position: a drag or a release must not move it.
    const double p = fuzzyCompare(from.value(), to.value()) ? 0.0 : std::clamp(position.value(), 0.0, 1.0);
    position.setValue(p);
    visualPosition.setValue(orientation.value() == Builtins::GlobalKeObject::Horizontal ? p : 1 - p);
}

void Slider::onHandleChanged()
{
    Items::ItemBase *h = handle.value();
    if (h && h->parentItem() != this)
        appendChildImpl(h, lastChild());
}

// Ends the press when the slider is disabled during a drag, since touchEvent returns early while
// disabled and would never handle the release.
void Slider::EnabledChangedEvent::operator()(Slider *slider) const
{
    if (slider->enabled.value() || !slider->pressed.value())
        return;
    Application::ungrabTouch(slider);
    slider->clearFlag(TouchGrabbed);
    slider->pressed.setValue(false);
}

} // namespace Oru::Private::Controls::Templates
