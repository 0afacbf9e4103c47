// An invisible touch target: turns the touch gesture delivered to it into
// pressed, positionChanged, released, clicked and canceled signals, and
// fires pressAndHold from a timer when the press lasts.
#pragma once

#include "demos/runtime-additions/mouseevent.h"
#include "runtime/core/property.h"
#include "runtime/core/signal.h"
#include "runtime/core/timer.h"
#include "runtime/items/item.h"

namespace Oru::Private::Items {

class MouseArea : public Item
{
public:
    static constexpr int DefaultPressAndHoldInterval = 800;

    MouseArea();
    ~MouseArea() override;

    void touchEvent(TouchEvent &event) override;
    static void onLongPressTimerTriggeredSlot(MouseArea *area);

    // Release inside, unless a press-and-hold was handled.
    Signal<void(Builtins::MouseEvent *)> clicked;
    Signal<void(Builtins::MouseEvent *)> positionChanged;
    // Begin of a touch (the property of the same name is `pressed`).
    Signal<void(Builtins::MouseEvent *)> pressedSignal;
    // End of a touch this item grabbed.
    Signal<void(Builtins::MouseEvent *)> released;
    Signal<void(Builtins::MouseEvent *)> pressAndHold;
    // The grab was taken away.
    Signal<void()> canceled;

    Oru::Property<bool> pressed{false};
    // The last touch position in item coordinates.
    Oru::Property<double> mouseX;
    Oru::Property<double> mouseY;
    // Milliseconds.
    Oru::Property<int> pressAndHoldInterval;
    // The press-and-hold signal fired during this press.
    bool held = false;
    Timer longPressTimer;

private:
    bool containsRounded(double px, double py) const;

    Slot<MouseArea, void()> m_longPressSlot{this, &MouseArea::onLongPressTimerTriggeredSlot};
};

} // namespace Oru::Private::Items
