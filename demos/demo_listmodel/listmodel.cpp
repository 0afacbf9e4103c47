/*
 * Builds the root and the delegate that shows one alarm. Clicks and timer ticks end in calls on
 * alarmModel, and the slots touch no item themselves: texts, colours and visibility follow from
 * bindings that read the delegate's model property. Layout is bound as well, so sizes pass from
 * item to item without a handler here.
 */
#include "demos/demo_listmodel/listmodel.h"

using Oru::Private::handleInternalCallWithScopeObject;
using Oru::Private::Items::ItemBase;

// The scope is kept in component, through which the width binding reads the root and both click
// slots reach alarmModel, so the root must outlive each delegate.
listmodel::item__2::item__2(listmodel *scope)
    : component(scope), width_binding(&handleInternalCallWithScopeObject<int, item__2, &item__2::width_binding>),
      text___y_binding(&handleInternalCallWithScopeObject<int, item__2, &item__2::text___y_binding>),
      text___color_binding(&handleInternalCallWithScopeObject<Rgba32, item__2, &item__2::text___color_binding>),
      text___text_binding(&handleInternalCallWithScopeObject<String, item__2, &item__2::text___text_binding>),
      row_x_binding(&handleInternalCallWithScopeObject<int, item__2, &item__2::row_x_binding>),
      button_visible_binding(&handleInternalCallWithScopeObject<bool, item__2, &item__2::button_visible_binding>),
      button_text_binding(&handleInternalCallWithScopeObject<String, item__2, &item__2::button_text_binding>),
      button_onClicked_slot(this, &item__2::button_onClicked_binding_slot),
      button_2_onClicked_slot(this, &item__2::button_2_onClicked_binding_slot)
{
    // The slots read index when the click arrives, not here, so they act on the row the delegate
    // holds at that moment.
    button.clicked.connect(button_onClicked_slot);
    button_2.clicked.connect(button_2_onClicked_slot);

    height.setValue(60);
    width.setBindingImpl(&width_binding);

    ItemBase::appendChild(this, &text__);
    text__.x.setValue(10);
    // With height 60, half is 30; a text 23 high gives 30 - 11.5 = 18.5, cut to y 18.
    text__.y.setBindingImpl(&text___y_binding);
    text__.color.setBindingImpl(&text___color_binding);
    text__.text.setBindingImpl(&text___text_binding);

    ItemBase::appendChild(this, &row);
    // Depends on both widths: a delegate 720 wide with a row of 200 puts the row at 520, and a
    // narrower row moves right.
    row.x.setBindingImpl(&row_x_binding);

    ItemBase::appendChild(&row, &button);
    // Hidden from 0 seconds down, where countDown no longer heeds running and a toggle would not
    // stop the count.
    button.visible.setBindingImpl(&button_visible_binding);
    button.text.setBindingImpl(&button_text_binding);

    ItemBase::appendChild(&row, &button_2);
    button_2.text.setValue(String("Remove"));
}

// Members go in reverse order: slots, bindings, button_2, button, row, text__, index, model.
listmodel::item__2::~item__2() {}

listmodel::listmodel()
    : listview_width_binding(&handleInternalCallWithScopeObject<int, listmodel, &listmodel::listview_width_binding>),
      listview_height_binding(&handleInternalCallWithScopeObject<int, listmodel, &listmodel::listview_height_binding>),
      controls_width_binding(&handleInternalCallWithScopeObject<int, listmodel, &listmodel::controls_width_binding>),
      controls_height_binding(&handleInternalCallWithScopeObject<int, listmodel, &listmodel::controls_height_binding>),
      controls_y_binding(&handleInternalCallWithScopeObject<int, listmodel, &listmodel::controls_y_binding>),
      createNewButton_x_binding(
          &handleInternalCallWithScopeObject<int, listmodel, &listmodel::createNewButton_x_binding>),
      timer_onTriggered_slot(this, &listmodel::timer_onTriggered_binding_slot),
      createNewButton_onClicked_slot(this, &listmodel::createNewButton_onClicked_binding_slot)
{
    timer.triggered.connect(timer_onTriggered_slot);
    createNewButton.clicked.connect(createNewButton_onClicked_slot);

    color.setValue(Rgba32(0xFFCCCCCCu));
    alarmModel.setParentObject(this);

    timer.setParentObject(this);
    timer.interval.setValue(1000);
    // One timer serves all alarms, so an alarm created between two ticks can lose its first second
    // in less than 1000 ms.
    timer.running.setValue(true);
    timer.repeat.setValue(true);

    ItemBase::appendChild(this, &listview);
    // The view gets a pointer to a member declared before it, so alarmModel is still alive while
    // listview is destroyed.
    listview.model.setValue(&alarmModel);
    listview.y.setValue(0);
    listview.width.setBindingImpl(&listview_width_binding);
    // The height is controls.y, the end of a chain: createNewButton's height sets controls.height,
    // which sets controls.y. With a root 1280 high and a button of 40, controls starts at 1240 and
    // the list is 1240 high.
    listview.height.setBindingImpl(&listview_height_binding);

    ItemBase::appendChild(this, &controls);
    controls.color.setValue(Rgba32(0xFFAAAAEEu));
    controls.width.setBindingImpl(&controls_width_binding);
    controls.height.setBindingImpl(&controls_height_binding);
    controls.y.setBindingImpl(&controls_y_binding);

    ItemBase::appendChild(&controls, &createNewButton);
    createNewButton.text.setValue(String("Create new"));
    // Relative to controls, its parent: 720 wide with a button of 100 gives x 620.
    createNewButton.x.setBindingImpl(&createNewButton_x_binding);
}

// Members go in reverse order: slots, bindings, createNewButton, controls, listview, timer, alarmModel.
listmodel::~listmodel() {}
