/*
 * Turns touch events into mouse-style signals, with the touch grab separating a new press from a
 * running gesture. A Begin without the grab emits pressedSignal, and the handler's verdict decides
 * whether the item takes the grab and starts the long-press timer. Later events update the stored
 * position, and End or Cancel gives the grab back and stops the timer. The timer slot and
 * touchEvent share `held`, which lets a handled hold suppress the click.
 */
#include "demos/runtime-additions/mousearea.h"

#include "runtime/core/application.h"
#include "runtime/platforminterface/numeric.h"
#include "runtime/items/touchevent.h"

namespace Oru::Private::Items {

MouseArea::MouseArea()
{
    setFlag(AcceptsTouch);
    pressAndHoldInterval.setValue(DefaultPressAndHoldInterval);
    longPressTimer.triggered.connect(m_longPressSlot);
}

MouseArea::~MouseArea() = default;

// The item's pixels run from (0, 0) to (width - 1, height - 1).
bool MouseArea::containsRounded(double px, double py) const
{
    // Far-off points are outside anyway; clamp before rounding to stay in int range.
    const int rx = roundNearest(clampBetween(-1e6, px, 1e6));
    const int ry = roundNearest(clampBetween(-1e6, py, 1e6));
    // With a width of 100, a px of 99.4 rounds to 99 and is inside, while 99.6 rounds to 100 and
    // is outside.
    return rx >= 0 && ry >= 0 && rx <= width.value() - 1 && ry <= height.value() - 1;
}

void MouseArea::touchEvent(TouchEvent &event)
{
    const PlatformInterface::PointF p = getFirstLocalTouchPoint(event);
    const double px = p.x;
    const double py = p.y;

    if (!Private::Application::isTouchGrabber(this)) {
        // Without the grab only a new touch starts a gesture.
        if (event.type != TouchEvent::Begin)
            return;
        // Reset before the event is built: a new press was never held.
        held = false;
        Builtins::MouseEvent mouse(true, held, px, py);
        mouseX.setValue(px);
        mouseY.setValue(py);
        pressedSignal(&mouse);
        const bool accepted = mouse.accepted.value();
        pressed.setValue(accepted);
        // A refused press takes no grab, so the rest of that touch ends at the Begin check above.
        if (accepted) {
            Private::Application::grabTouch(this);
            longPressTimer.interval.setValue(pressAndHoldInterval.value());
            longPressTimer.running.setValue(true);
        }
        event.accepted = accepted;
        return;
    }

    Builtins::MouseEvent mouse(true, held, px, py);
    // Must compare before the two writes below, which overwrite the previous position.
    const bool moved = !fuzzyCompare(mouseX.value(), px) || !fuzzyCompare(mouseY.value(), py);
    mouseX.setValue(px);
    mouseY.setValue(py);
    if (moved && event.type != TouchEvent::Cancel)
        positionChanged(&mouse);

    if (event.type == TouchEvent::End) {
        Private::Application::ungrabTouch(this);
        released(&mouse);
        pressed.setValue(false);
        // A handled press-and-hold replaces the click.
        if ((!held || pressAndHold.isEmpty()) && containsRounded(px, py))
            clicked(&mouse);
    } else if (event.type == TouchEvent::Cancel) {
        Private::Application::ungrabTouch(this);
        canceled();
        pressed.setValue(false);
    } else {
        event.accepted = true;
        return;
    }

    if (longPressTimer.running.value())
        longPressTimer.stop();
    event.accepted = true;
}

void MouseArea::onLongPressTimerTriggeredSlot(MouseArea *area)
{
    // Without a pressAndHold handler `held` stays false, so a long press still ends in a click.
    if (!area->pressed.value() || area->pressAndHold.isEmpty())
        return;
    const double mx = area->mouseX.value();
    const double my = area->mouseY.value();
    if (!area->containsRounded(mx, my))
        return;
    // Set before the emission; later events of this press then carry wasHeld as true.
    area->held = true;
    Builtins::MouseEvent mouse(true, false, static_cast<float>(mx), static_cast<float>(my));
    area->pressAndHold(&mouse);
}

} // namespace Oru::Private::Items
