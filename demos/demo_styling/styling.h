// The root of the styling demo, written out by hand as the UI compiler would
// emit it. Its items, one per line, children indented under their parent:
//
//   Rectangle (the root) — colour black
//     Column — centred in the root
//       Button "Button"
//       CheckBox "CheckBox"
#pragma once

#include "demos/runtime-additions/styledefault_buttons.h"
#include "runtime/core/binding.h"
#include "runtime/items/layoutitem.h"
#include "runtime/items/rectangle.h"

class styling : public Oru::Private::Items::Rectangle
{
public:
    styling();
    ~styling() override;

    class column_Column : public Oru::Private::Items::Column
    {
    public:
        ~column_Column() override {}
    };
    class button_Button : public Lumira::Controls::StyleDefault::Button
    {
    public:
        ~button_Button() override {}
    };
    class checkbox_CheckBox : public Lumira::Controls::StyleDefault::CheckBox
    {
    public:
        ~checkbox_CheckBox() override {}
    };

    column_Column column;
    button_Button button;
    checkbox_CheckBox checkbox;

    struct column_x_bindingFunctor {
        int operator()(styling *scope) const
        {
            const int half = (scope->width.value() + 1) / 2;
            return static_cast<int>(half - scope->column.width.value() * 0.5);
        }
    };
    struct column_y_bindingFunctor {
        int operator()(styling *scope) const
        {
            const int half = (scope->height.value() + 1) / 2;
            return static_cast<int>(half - scope->column.height.value() * 0.5);
        }
    };

    Oru::Private::Binding<column_x_bindingFunctor, 2> column_x_binding;
    Oru::Private::Binding<column_y_bindingFunctor, 2> column_y_binding;
};
