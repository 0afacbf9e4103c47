/*
 * Builds the demo's item tree in the constructor, giving constants directly and tying the column's
 * position to bindings over the root's and the column's sizes.
 */
#include "demos/demo_styling/styling.h"

using Oru::Private::handleInternalCallWithScopeObject;
using Oru::Private::Items::ItemBase;

styling::styling()
    : column_x_binding(&handleInternalCallWithScopeObject<int, styling, &styling::column_x_binding>),
      column_y_binding(&handleInternalCallWithScopeObject<int, styling, &styling::column_y_binding>)
{
    color.setValue(Oru::PlatformInterface::Rgba32(0xFF000000u));

    ItemBase::appendChild(this, &column);
    // A root 720 wide and a column 101 wide give 360 - 50.5, cut to 309.
    column.x.setBindingImpl(&column_x_binding);
    column.y.setBindingImpl(&column_y_binding);

    ItemBase::appendChild(&column, &button);
    button.text.setValue(Oru::Private::String("Button"));

    ItemBase::appendChild(&column, &checkbox);
    checkbox.text.setValue(Oru::Private::String("CheckBox"));
}

// Members go in reverse order: checkbox, button, column.
styling::~styling() {}
