/*
 * Builds the oscillator's item tree and wires it so that the timers and the button drive it
 * afterwards. The constructor gives each binding its evaluating function, connects three slots,
 * then appends the items from the screen inwards, setting constants directly and binding what
 * depends on other items. From then on the 100 ms tick turns amplitude, angular velocity and time
 * into the delegate's angle, which the text shows and whose change requests a repaint. The button
 * and the 8000 ms timer feed in only a new amplitude.
 */
#include "demos/demo_oscillator/oscillator.h"

#include "demos/demo_oscillator/oscillator_fonts.h"

using Oru::Private::handleInternalCallWithScopeObject;
using Oru::Private::Items::ItemBase;

// Each handler is instantiated with its property's value type and its own binding member, so a
// changed property type must be changed here as well as in the header. The slots take this as the
// scope passed to their functions.
oscillator::oscillator()
    : itemlayer_width_binding(
          &handleInternalCallWithScopeObject<int, oscillator, &oscillator::itemlayer_width_binding>),
      itemlayer_height_binding(
          &handleInternalCallWithScopeObject<int, oscillator, &oscillator::itemlayer_height_binding>),
      itemlayer_renderingHints_binding(
          &handleInternalCallWithScopeObject<Oru::Private::Items::LayerBase::RenderingHints, oscillator,
                                             &oscillator::itemlayer_renderingHints_binding>),
      rectangle_width_binding(
          &handleInternalCallWithScopeObject<int, oscillator, &oscillator::rectangle_width_binding>),
      rectangle_height_binding(
          &handleInternalCallWithScopeObject<int, oscillator, &oscillator::rectangle_height_binding>),
      app_x_binding(&handleInternalCallWithScopeObject<int, oscillator, &oscillator::app_x_binding>),
      app_y_binding(&handleInternalCallWithScopeObject<int, oscillator, &oscillator::app_y_binding>),
      app_angularVelocity_binding(
          &handleInternalCallWithScopeObject<double, oscillator, &oscillator::app_angularVelocity_binding>),
      painteditem_oscillator_width_binding(
          &handleInternalCallWithScopeObject<int, oscillator, &oscillator::painteditem_oscillator_width_binding>),
      painteditem_oscillator_height_binding(
          &handleInternalCallWithScopeObject<int, oscillator, &oscillator::painteditem_oscillator_height_binding>),
      text__text_binding(&handleInternalCallWithScopeObject<String, oscillator, &oscillator::text__text_binding>),
      replay_visible_binding(&handleInternalCallWithScopeObject<bool, oscillator, &oscillator::replay_visible_binding>),
      replay_x_binding(&handleInternalCallWithScopeObject<int, oscillator, &oscillator::replay_x_binding>),
      replay_y_binding(&handleInternalCallWithScopeObject<int, oscillator, &oscillator::replay_y_binding>),
      rectangle_2_color_binding(
          &handleInternalCallWithScopeObject<Rgba32, oscillator, &oscillator::rectangle_2_color_binding>),
      timer_running_binding(&handleInternalCallWithScopeObject<bool, oscillator, &oscillator::timer_running_binding>),
      replay_onClicked_slot(this, &oscillator::replay_onClicked_binding_slot),
      timer_onTriggered_slot(this, &oscillator::timer_onTriggered_binding_slot),
      timer_2_onTriggered_slot(this, &oscillator::timer_2_onTriggered_binding_slot)
{
    replay.clicked.connect(replay_onClicked_slot);
    timer.triggered.connect(timer_onTriggered_slot);
    timer_2.triggered.connect(timer_2_onTriggered_slot);

    // replay.visible and timer.running are bound to this below: false shows the button and keeps
    // the 8000 ms timer stopped.
    autoReplay.setValue(false);
    delegate.setParentObject(this);

    ItemBase::appendChild(this, &screen);

    ItemBase::appendChild(&screen, &itemlayer);
    itemlayer.width.setBindingImpl(&itemlayer_width_binding);
    itemlayer.height.setBindingImpl(&itemlayer_height_binding);
    itemlayer.renderingHints.setBindingImpl(&itemlayer_renderingHints_binding);

    ItemBase::appendChild(&itemlayer, &rectangle);
    rectangle.color.setValue(Rgba32(0xFF808080u));
    rectangle.width.setBindingImpl(&rectangle_width_binding);
    rectangle.height.setBindingImpl(&rectangle_height_binding);

    ItemBase::appendChild(&rectangle, &app);
    app.width.setValue(200);
    app.height.setValue(200);
    app.color.setValue(Rgba32(0xFFFFFFFFu));
    // Half the parent, rounded up, less half the square: a 720 x 1280 parent gives x = 360 - 100 =
    // 260 and y = 640 - 100 = 540.
    app.x.setBindingImpl(&app_x_binding);
    app.y.setBindingImpl(&app_y_binding);
    app.gravity.setValue(9.80665);
    // Taken off the amplitude on each tick, so a swing of 50 is at rest after 50 ticks, about 5
    // seconds, before the 8000 ms timer renews it.
    app.damping.setValue(1);
    // Counts ticks, not seconds, and a replay doesn't reset it, so a new swing starts at whatever
    // phase the cosine has reached.
    app.time.setValue(0);
    app.angularVelocity.setBindingImpl(&app_angularVelocity_binding);

    ItemBase::appendChild(&app, &painteditem_oscillator);
    painteditem_oscillator.delegate.setValue(&delegate);
    painteditem_oscillator.width.setBindingImpl(&painteditem_oscillator_width_binding);
    painteditem_oscillator.height.setBindingImpl(&painteditem_oscillator_height_binding);

    ItemBase::appendChild(&app, &text_);
    text_.x.setValue(8);
    text_.y.setValue(8);
    text_.font.setValue(OscillatorFonts::small());
    text_.text.setBindingImpl(&text__text_binding);

    ItemBase::appendChild(&app, &replay);
    replay.width.setValue(70);
    replay.height.setValue(40);
    replay.text.setValue(String("Replay"));
    replay.font.setValue(OscillatorFonts::small());
    // Attached as the button's background instead of through appendChild, unlike the other visual
    // items.
    replay.background.setValue(&rectangle_2);
    rectangle_2.radius.setValue(8);
    rectangle_2.color.setBindingImpl(&rectangle_2_color_binding);
    replay.visible.setBindingImpl(&replay_visible_binding);
    // With app at 200 x 200 the button lands at x = 100 - 35 = 65 and y = 100 - 40 = 60, its
    // bottom edge at 100.
    replay.x.setBindingImpl(&replay_x_binding);
    replay.y.setBindingImpl(&replay_y_binding);

    timer.setParentObject(this);
    timer.interval.setValue(8000);
    timer.repeat.setValue(true);
    timer.running.setBindingImpl(&timer_running_binding);

    timer_2.setParentObject(this);
    timer_2.interval.setValue(100);
    timer_2.repeat.setValue(true);
    // A constant, not a binding, so ticks go on whatever autoReplay is. It comes last, once the
    // slot is connected and the values the tick reads are set.
    timer_2.running.setValue(true);
}

// Members go in reverse order of declaration, so the slots and bindings are destroyed before the
// items they refer to.
oscillator::~oscillator() {}
