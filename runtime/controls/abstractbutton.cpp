/*
 * Turns touch events into press, click, cancel and toggle signals, with repeated clicks while the
 * button is held. A Begin grabs the touch, and later events count only while that grab lasts. Two
 * timers share the repeat: one waits out the delay, then starts the other. Changes of the checked,
 * indicator and enabled properties arrive through dirty events and adjust the related state.
 */
#include "runtime/controls/abstractbutton.h"

#include "runtime/core/application.h"
#include "runtime/items/screenitem.h"
#include "runtime/items/touchevent.h"

namespace Oru::Private::Controls::Templates {

AbstractButton::AbstractButton()
{
    setFlag(AcceptsTouch);
    intervalTimer.repeat.setValue(true);
    delayTimer.triggered.connect(delaySlot);
    intervalTimer.triggered.connect(intervalSlot);
    checkedChangedEvent.setHandler<&AbstractButton::checkedChangedEvent, &AbstractButton::onCheckedChanged>();
    checkedChangedEvent.registerOn(checked);
    indicatorChangedEvent.setHandler<&AbstractButton::indicatorChangedEvent, &AbstractButton::onIndicatorChanged>();
    indicatorChangedEvent.registerOn(indicator);
}

AbstractButton::~AbstractButton()
{
    // Neither the grab nor a running repeat timer outlives the button.
    stopTimers();
    Items::releaseTouchGrabOf(this);
}

void AbstractButton::stopTimers()
{
    delayTimer.stop();
    intervalTimer.stop();
}

void AbstractButton::touchEvent(TouchEvent &event)
{
    // A disabled button leaves event.accepted as it was.
    if (!enabled.value())
        return;
    event.accepted = true;
    if (event.type == TouchEvent::Begin) {
        Application::grabTouch(this);
        setPressedState(true);
        pressedSignal();
        autoRepeatControl(true);
        return;
    }
    if (!Application::isTouchGrabber(this))
        return;
    const PlatformInterface::PointF p = getFirstLocalTouchPoint(event);
    switch (event.type) {
    case TouchEvent::End:
        Application::ungrabTouch(this);
        setPressedState(false);
        if (contains(p)) {
            // The check state changes first, so handlers of released and clicked see the new
            // value.
            nextCheckState();
            released();
            clicked();
        } else {
            canceled();
        }
        stopTimers();
        break;
    case TouchEvent::Cancel:
        canceled();
        setPressedState(false);
        stopTimers();
        break;
    case TouchEvent::Update: {
        const bool inside = contains(p);
        // Acts only when the touch crosses the edge. Leaving stops the repeat, and coming back
        // starts the full delay again.
        if (pressed.value() == inside)
            break;
        setPressedState(inside);
        autoRepeatControl(inside);
        break;
    }
    default:
        break;
    }
}

void AbstractButton::autoRepeatControl(bool start)
{
    if (start) {
        if (autoRepeat.value()) {
            // With the default values a held button clicks after 300 ms and then every 100 ms.
            delayTimer.interval.setValue(autoRepeatDelay.value());
            delayTimer.running.setValue(true);
        }
        return;
    }
    stopTimers();
}

// The delay ends with the first repeated click; the interval timer gives the
// later ones.
void AbstractButton::onAutoRepeatDelayTriggered(AbstractButton *button)
{
    button->delayTimer.stop();
    button->clicked();
    button->intervalTimer.interval.setValue(button->autoRepeatInterval.value());
    button->intervalTimer.running.setValue(true);
}

// Repeated clicks don't go through nextCheckState, so holding the button toggles it once at most,
// on release.
void AbstractButton::onAutoRepeatIntervalTriggered(AbstractButton *button)
{
    button->clicked();
}

void AbstractButton::nextCheckState()
{
    if (!checkable.value())
        return;
    // An already checked button stays checked here, and toggled isn't emitted.
    if (autoExclusive && checked.value())
        return;
    checked.setValueAndBypassBinding(!checked.value());
    toggled();
}

void AbstractButton::buttonChange(ButtonChange) {}

void AbstractButton::onCheckedChanged()
{
    // Checking a button from code also makes it checkable; unchecking leaves checkable as it is.
    if (checked.value())
        checkable.setValue(true);
    buttonChange(CheckedChange);
}

void AbstractButton::onIndicatorChanged()
{
    Items::ItemBase *item = indicator.value();
    if (item && item->parentItem() != this)
        appendChildImpl(item, lastChild());
}

void AbstractButton::EnabledChangedEvent::operator()(AbstractButton *button) const
{
    // touchEvent ignores a disabled button, so the End of a running press would never reset it;
    // the press is cancelled here instead.
    if (button->enabled.value() || !button->down.value())
        return;
    Application::ungrabTouch(button);
    button->setPressedState(false);
    button->canceled();
    button->stopTimers();
}

} // namespace Oru::Private::Controls::Templates
