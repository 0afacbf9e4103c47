/*
 * Builds the chooser screen by linking member items into a tree and attaching bindings that derive
 * sizes and positions from the root's size. The radio buttons' changed events keep the choice in
 * the DevControl singleton, and the reset button's slot reads it from there. The constructor does
 * all the wiring; after that, control arrives through bindings, events and the slot.
 */
#include "demos/demo_appswitch/appswitch.h"

#include "demos/demo_appswitch/appswitch_fonts.h"
#include "demos/demo_appswitch/system_reset.h"
#include "demos/runtime-additions/consolelog.h"

using Oru::Private::handleInternalCallWithScopeObject;
using Oru::Private::Items::ItemBase;

// The member pointer in each template argument has to name the same binding that the entry
// initialises, because it ties the evaluation function to that binding. A new binding needs its
// entry here and a setBindingImpl call in the body.
appswitch::appswitch()
    : rectangle_width_binding(&handleInternalCallWithScopeObject<int, appswitch, &appswitch::rectangle_width_binding>),
      rectangle_height_binding(
          &handleInternalCallWithScopeObject<int, appswitch, &appswitch::rectangle_height_binding>),
      column_2_x_binding(&handleInternalCallWithScopeObject<int, appswitch, &appswitch::column_2_x_binding>),
      column_2_y_binding(&handleInternalCallWithScopeObject<int, appswitch, &appswitch::column_2_y_binding>),
      text__x_binding(&handleInternalCallWithScopeObject<int, appswitch, &appswitch::text__x_binding>),
      text__2_x_binding(&handleInternalCallWithScopeObject<int, appswitch, &appswitch::text__2_x_binding>),
      rectangle_2_width_binding(
          &handleInternalCallWithScopeObject<int, appswitch, &appswitch::rectangle_2_width_binding>),
      rectangle_2_height_binding(
          &handleInternalCallWithScopeObject<int, appswitch, &appswitch::rectangle_2_height_binding>),
      row_2_x_binding(&handleInternalCallWithScopeObject<int, appswitch, &appswitch::row_2_x_binding>),
      row_2_y_binding(&handleInternalCallWithScopeObject<int, appswitch, &appswitch::row_2_y_binding>),
      rectangle_3_width_binding(
          &handleInternalCallWithScopeObject<int, appswitch, &appswitch::rectangle_3_width_binding>),
      rectangle_3_height_binding(
          &handleInternalCallWithScopeObject<int, appswitch, &appswitch::rectangle_3_height_binding>),
      resetButton_x_binding(&handleInternalCallWithScopeObject<int, appswitch, &appswitch::resetButton_x_binding>),
      resetButton_y_binding(&handleInternalCallWithScopeObject<int, appswitch, &appswitch::resetButton_y_binding>),
      resetButton_onClicked_slot(this, &appswitch::resetButton_onClicked_binding_slot)
{
    resetButton.clicked.connect(resetButton_onClicked_slot);

    ItemBase::appendChild(this, &column);

    ItemBase::appendChild(&column, &rectangle);
    // The heights 0.77 and 0.23 share out the root's height, each rounded on its own: a root 272
    // high gives 209.44, so 209, and 62.56, so 63, together 272 again.
    rectangle.width.setBindingImpl(&rectangle_width_binding);
    rectangle.height.setBindingImpl(&rectangle_height_binding);
    rectangle.color.setValue(Rgba32(0xFF41CD52u));

    ItemBase::appendChild(&rectangle, &column_2);
    // The position depends on the item's own size as well as its parent's. With a parent 480 wide
    // and a column 301 wide, centred() takes 240 - 150.5 = 89.5 and truncates it to 89.
    column_2.x.setBindingImpl(&column_2_x_binding);
    column_2.y.setBindingImpl(&column_2_y_binding);

    ItemBase::appendChild(&column_2, &text_);
    text_.text.setValue(String("Application #1 (Orvia)"));
    text_.horizontalAlignment.setValue(Oru::Private::Items::Text::AlignHCenter);
    text_.font.setValue(AppSwitchFonts::large());
    text_.x.setBindingImpl(&text__x_binding);

    ItemBase::appendChild(&column_2, &text__2);
    text__2.text.setValue(String("Choose the application (#1 or #2)\nto run at next boot then press the Reset button"));
    // Alignment centres the two lines against each other inside the item; the x binding below
    // centres the item itself in column_2. Both are needed.
    text__2.horizontalAlignment.setValue(Oru::Private::Items::Text::AlignHCenter);
    text__2.font.setValue(AppSwitchFonts::small());
    text__2.x.setBindingImpl(&text__2_x_binding);

    ItemBase::appendChild(&column, &row);

    ItemBase::appendChild(&row, &rectangle_2);
    rectangle_2.width.setBindingImpl(&rectangle_2_width_binding);
    rectangle_2.height.setBindingImpl(&rectangle_2_height_binding);
    rectangle_2.color.setValue(Rgba32(0xFF8C8C8Cu));

    ItemBase::appendChild(&rectangle_2, &row_2);
    row_2.x.setBindingImpl(&row_2_x_binding);
    row_2.y.setBindingImpl(&row_2_y_binding);

    ItemBase::appendChild(&row_2, &app1Button);
    app1Button.text.setValue(String("App #1"));
    // The changed events are members, built before this body runs, so they already watch the
    // property. For a checked button the handler unchecks the other one and stores its number in
    // nextApp.
    app1Button.checked.setValue(true);

    ItemBase::appendChild(&row_2, &app2Button);
    app2Button.text.setValue(String("App #2"));
    // The handlers ignore an unchecked button, so one button unchecking the other does not bounce
    // back.
    app2Button.checked.setValue(false);

    ItemBase::appendChild(&row, &rectangle_3);
    rectangle_3.width.setBindingImpl(&rectangle_3_width_binding);
    rectangle_3.height.setBindingImpl(&rectangle_3_height_binding);
    rectangle_3.color.setValue(Rgba32(0xFFFF0000u));

    ItemBase::appendChild(&rectangle_3, &resetButton);
    resetButton.text.setValue(String("Reset!"));
    resetButton.x.setBindingImpl(&resetButton_x_binding);
    resetButton.y.setBindingImpl(&resetButton_y_binding);
}

appswitch::~appswitch() {}

// Static, with the scope argument unused: the choice lives in the DevControl singleton, not in
// this object. The message is logged before the reset is requested.
void appswitch::resetButton_onClicked_binding_slot(appswitch *)
{
    const int nextApp = Oru::Singleton<DevControl>::instance().nextApp.value();
    Oru::Private::consoleLog(String("Chosen application #"), nextApp, String("...Resetting system!"));
    AppSwitch::reset(Oru::Singleton<DevControl>::instance().nextApp.value());
}
