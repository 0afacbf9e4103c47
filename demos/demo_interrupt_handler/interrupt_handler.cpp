/*
 * Builds the root's tree and lets two signals drive rect: a timer tick advances rect.x, and a
 * button event flips timer.running, so the motion halts and later resumes from the same x. The
 * slots keep no state of their own; they read and write the items' properties through scope.
 */
#include "demos/demo_interrupt_handler/interrupt_handler.h"

using Oru::Private::handleInternalCallWithScopeObject;
using Oru::Private::Items::ItemBase;

namespace {

using Self = interrupt_handler;

// Instantiates the shared handler for one binding: T is the type its functor returns, and Member
// must name the very binding being initialised.
template <typename T, auto Member>
constexpr auto call = &handleInternalCallWithScopeObject<T, Self, Member>;

} // namespace

interrupt_handler::interrupt_handler()
    : text__x_binding(call<int, &Self::text__x_binding>), rect_y_binding(call<int, &Self::rect_y_binding>),
      ta_width_binding(call<int, &Self::ta_width_binding>), ta_height_binding(call<int, &Self::ta_height_binding>),
      hwButtonInput_onButtonEvent(this, &Self::hwButtonInput_onButtonEvent_slot),
      timer_onTriggered(this, &Self::timer_onTriggered_slot)
{
    Oru::Singleton<HWButtonInput>::instance().buttonEvent.connect(hwButtonInput_onButtonEvent);
    timer.triggered.connect(timer_onTriggered);

    color.setValue(Rgba32(0xFFFFFFFFu));

    ItemBase::appendChild(this, &text_);
    text_.x.setBindingImpl(&text__x_binding);
    text_.y.setValue(0);
    text_.text.setValue(String("Press the board's user button to\nstop and resume the rectangle"));

    ItemBase::appendChild(this, &rect);
    rect.color.setValue(Rgba32(0xFF000000u));
    rect.width.setValue(50);
    rect.height.setValue(50);
    // On a root 1280 high, half is 640 and 640 - 50 * 0.5 gives y 615.
    rect.y.setBindingImpl(&rect_y_binding);
    rect.x.setValue(0);

    timer.setParentObject(this);
    timer.interval.setValue(10);
    timer.repeat.setValue(true);
    timer.running.setValue(true);

    ItemBase::appendChild(this, &ta);
    ta.x.setValue(0);
    ta.y.setValue(0);
    ta.width.setBindingImpl(&ta_width_binding);
    ta.height.setBindingImpl(&ta_height_binding);
}

interrupt_handler::~interrupt_handler() {}

void interrupt_handler::hwButtonInput_onButtonEvent_slot(interrupt_handler *scope, int)
{
    // The event's value is ignored, so two events delivered in a row cancel out.
    scope->timer.running.setValue(!scope->timer.running.value());
}

void interrupt_handler::timer_onTriggered_slot(interrupt_handler *scope)
{
    const int x = scope->rect.x.value();
    const int w = scope->rect.width.value();
    // Adding w before the remainder and taking it off after lets rect leave fully and re-enter
    // from beyond the left edge. On a root 720 wide, x 715 gives 770 mod 770 = 0, so x becomes
    // -50, then -45.
    scope->rect.x.setValue(remainder(x + w + 5, scope->width.value() + w) - w);
}
