/*
 * Builds the demo's item tree in the root's constructor and ties its geometry, speed text and
 * animation to bindings on the root's size and FanControl's speed. A press goes through the slot,
 * which steps the speed and notifies the LED task, while the bindings carry the same change to the
 * text and the fan. The first access to the speed constructs FanControl, which notifies at once,
 * so LedTask must exist by then.
 */
#include "demos/demo_freertos_multitask/freertos_multitask.h"

#include <climits>

#include "demos/demo_freertos_multitask/multitask_fonts.h"
#include "runtime/images/findimage.h"

using Oru::Private::handleInternalCallWithScopeObject;
using Oru::Private::Items::ItemBase;

namespace {

using Self = freertos_multitask;

// The evaluation function for one binding member, chosen at compile time. T matches what the
// binding's functor returns: int for sizes and positions, double for the rotation origin, String
// for the speed text, bool for running.
template <typename T, auto Member>
constexpr auto call = &handleInternalCallWithScopeObject<T, Self, Member>;

} // namespace

freertos_multitask::freertos_multitask()
    : background_width_binding(call<int, &Self::background_width_binding>),
      background_height_binding(call<int, &Self::background_height_binding>),
      row_x_binding(call<int, &Self::row_x_binding>), text__2_text_binding(call<String, &Self::text__2_text_binding>),
      text__3_x_binding(call<int, &Self::text__3_x_binding>), text__3_y_binding(call<int, &Self::text__3_y_binding>),
      fan_x_binding(call<int, &Self::fan_x_binding>), fan_y_binding(call<int, &Self::fan_y_binding>),
      rotation__originX_binding(call<double, &Self::rotation__originX_binding>),
      rotation__originY_binding(call<double, &Self::rotation__originY_binding>),
      rotationanimation_running_binding(call<bool, &Self::rotationanimation_running_binding>),
      rotationanimation_duration_binding(call<int, &Self::rotationanimation_duration_binding>),
      ta_width_binding(call<int, &Self::ta_width_binding>), ta_height_binding(call<int, &Self::ta_height_binding>),
      ta_onPressed_slot(this, &Self::ta_onPressed_binding_slot)
{
    ta.pressedSignal.connect(ta_onPressed_slot);

    ItemBase::appendChild(this, &background);
    background.source.setValue(Oru::Private::findImageForString("images/background-dark.png"));
    background.x.setValue(0);
    background.y.setValue(0);
    background.width.setBindingImpl(&background_width_binding);
    background.height.setBindingImpl(&background_height_binding);

    ItemBase::appendChild(this, &row);
    row.x.setBindingImpl(&row_x_binding);
    row.y.setValue(10);

    ItemBase::appendChild(&row, &text_);
    text_.text.setValue(String("Speed: "));
    text_.color.setValue(Rgba32(0xFFFFFFFFu));
    text_.font.setValue(MultitaskFonts::large());

    ItemBase::appendChild(&row, &text__2);
    text__2.text.setBindingImpl(&text__2_text_binding);
    text__2.color.setValue(Rgba32(0xFFFFFFFFu));
    text__2.font.setValue(MultitaskFonts::large());

    ItemBase::appendChild(this, &text__3);
    text__3.text.setValue(String("Tap to change fan and LED speed!"));
    text__3.color.setValue(Rgba32(0xFF808080u));
    text__3.x.setBindingImpl(&text__3_x_binding);
    text__3.y.setBindingImpl(&text__3_y_binding);

    ItemBase::appendChild(this, &fan);
    fan.source.setValue(Oru::Private::findImageForString("images/fan-off.png"));
    fan.x.setBindingImpl(&fan_x_binding);
    fan.y.setBindingImpl(&fan_y_binding);
    // The origin is bound to half the fan's width and height rather than fixed, so the fan keeps
    // turning about its middle if its size changes.
    rotation_.originX.setBindingImpl(&rotation__originX_binding);
    rotation_.originY.setBindingImpl(&rotation__originY_binding);
    fan.transform.append(&rotation_);

    rotationanimation.setParentObject(&fan);
    // Stands for endless looping: even counted out at the shortest turn, 333 ms, this many loops
    // would last over twenty years.
    rotationanimation_extraProperties.loops.setValue(INT_MAX);
    rotationanimation.setExtraProperties(&rotationanimation_extraProperties, false);
    rotationanimation.from.setValue(0.0);
    rotationanimation.to.setValue(360.0);
    rotationanimation.running.setBindingImpl(&rotationanimation_running_binding);
    // Speed 1 gives 5000 / 3 = 1666 ms a turn and speed 5 gives 333 ms; speed 0 yields 0 without
    // dividing, and the running binding is false then.
    rotationanimation.duration.setBindingImpl(&rotationanimation_duration_binding);
    rotationanimation.on(&rotation_.angle);

    ItemBase::appendChild(this, &ta);
    ta.x.setValue(0);
    ta.y.setValue(0);
    // The area covers the whole root, so a press anywhere on it counts, not just one on the fan.
    ta.width.setBindingImpl(&ta_width_binding);
    ta.height.setBindingImpl(&ta_height_binding);
}

freertos_multitask::~freertos_multitask() {}

// Uses neither argument, since the speed lives in the singleton. The remainder keeps it within 0
// to 5: from 5 the next press gives 6 % 6 = 0, which stops the fan.
void freertos_multitask::ta_onPressed_binding_slot(freertos_multitask *, Oru::Private::Builtins::MouseEvent *)
{
    FanControl &control = Oru::Singleton<FanControl>::instance();
    control.speed.setValue((control.speed.value() + 1) % 6);
    // Comes after the new value is set, because it reads the property; the bindings do not reach
    // the LED task.
    control.updateLedSpeed();
}
