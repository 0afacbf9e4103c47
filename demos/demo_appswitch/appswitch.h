// The root of application #1 of the app switch demo, written out by hand as
// the UI compiler would emit it. Its items, one per line, children indented
// under their parent (sizes rounded to whole pixels):
//
//   Rectangle appswitch (the root)
//     Column
//       Rectangle — the root's width, 0.77 × its height, colour #41CD52
//         Column — centred in the rectangle
//           Text "Application #1 (Orvia)" — DejaVu Sans 30 px, lines centred, centred horizontally
//           Text "Choose the application (#1 or #2)\nto run at next boot then press the Reset button"
//                — DejaVu Sans 16 px, lines centred, centred horizontally
//       Row
//         Rectangle — 0.6 × the root's width, 0.23 × its height, colour #8C8C8C
//           Row — centred in the rectangle
//             RadioButton app1Button "App #1" — checked; when it becomes checked it unchecks
//                                               app2Button and sets DevControl's nextApp to 1
//             RadioButton app2Button "App #2" — unchecked; when it becomes checked it unchecks
//                                               app1Button and sets DevControl's nextApp to 2
//         Rectangle — 0.4 × the root's width, 0.23 × its height, colour #FF0000
//           Button resetButton "Reset!" — centred in the rectangle; a click logs
//                                         "Chosen application #", nextApp, "...Resetting system!"
//                                         and resets the board into DevControl's nextApp
#pragma once

#include "demos/demo_appswitch/devcontrol.h"
#include "demos/runtime-additions/styledefault_buttons.h"
#include "runtime/core/binding.h"
#include "runtime/core/builtinmath.h"
#include "runtime/core/changeevent.h"
#include "runtime/core/property.h"
#include "runtime/core/signal.h"
#include "runtime/core/singleton.h"
#include "runtime/core/stringvalue.h"
#include "runtime/items/layoutitem.h"
#include "runtime/items/rectangle.h"
#include "runtime/text/textitem.h"

class appswitch : public Oru::Private::Items::Rectangle
{
public:
    using Rgba32 = Oru::PlatformInterface::Rgba32;
    using String = Oru::Private::String;
    using Math = Oru::Private::Builtins::Math;

    appswitch();
    ~appswitch() override;

    class column_Column : public Oru::Private::Items::Column
    {
    public:
        ~column_Column() override {}
    };
    class rectangle_Rectangle : public Oru::Private::Items::Rectangle
    {
    public:
        ~rectangle_Rectangle() override {}
    };
    class column_2_Column : public Oru::Private::Items::Column
    {
    public:
        ~column_2_Column() override {}
    };
    class text__Text : public Oru::Private::Items::Text
    {
    public:
        ~text__Text() override {}
    };
    class text__2_Text : public Oru::Private::Items::Text
    {
    public:
        ~text__2_Text() override {}
    };
    class row_Row : public Oru::Private::Items::Row
    {
    public:
        ~row_Row() override {}
    };
    class rectangle_2_Rectangle : public Oru::Private::Items::Rectangle
    {
    public:
        ~rectangle_2_Rectangle() override {}
    };
    class row_2_Row : public Oru::Private::Items::Row
    {
    public:
        ~row_2_Row() override {}
    };
    class app1Button_RadioButton : public Lumira::Controls::StyleDefault::RadioButton
    {
    public:
        ~app1Button_RadioButton() override {}
    };
    class app2Button_RadioButton : public Lumira::Controls::StyleDefault::RadioButton
    {
    public:
        ~app2Button_RadioButton() override {}
    };
    class rectangle_3_Rectangle : public Oru::Private::Items::Rectangle
    {
    public:
        ~rectangle_3_Rectangle() override {}
    };
    class resetButton_Button : public Lumira::Controls::StyleDefault::Button
    {
    public:
        ~resetButton_Button() override {}
    };

    column_Column column;
    rectangle_Rectangle rectangle;
    column_2_Column column_2;
    text__Text text_;
    text__2_Text text__2;
    row_Row row;
    rectangle_2_Rectangle rectangle_2;
    row_2_Row row_2;
    app1Button_RadioButton app1Button;
    app2Button_RadioButton app2Button;
    rectangle_3_Rectangle rectangle_3;
    resetButton_Button resetButton;

    // Centred on a parent's axis: half the parent (rounded up), less half
    // the item, truncated.
    static int centred(int parentSize, int size)
    {
        const int half = (parentSize + 1) / 2;
        return static_cast<int>(half - size * 0.5);
    }

    struct app1Button_checkedChanged {
        void operator()(appswitch *scope) const
        {
            if (scope->app1Button.checked.value()) {
                scope->app2Button.checked.setValue(false);
                Oru::Singleton<DevControl>::instance().nextApp.setValue(1);
            }
        }
    };
    Oru::Private::ChangedEvent<app1Button_checkedChanged, bool> app1Button_checkedChangedEvent{this,
                                                                                               &app1Button.checked};
    struct app2Button_checkedChanged {
        void operator()(appswitch *scope) const
        {
            if (scope->app2Button.checked.value()) {
                scope->app1Button.checked.setValue(false);
                Oru::Singleton<DevControl>::instance().nextApp.setValue(2);
            }
        }
    };
    Oru::Private::ChangedEvent<app2Button_checkedChanged, bool> app2Button_checkedChangedEvent{this,
                                                                                               &app2Button.checked};

    struct rectangle_width_bindingFunctor {
        int operator()(appswitch *scope) const { return scope->width.value(); }
    };
    struct rectangle_height_bindingFunctor {
        int operator()(appswitch *scope) const { return Math::round(scope->height.value() * 0.77); }
    };
    struct column_2_x_bindingFunctor {
        int operator()(appswitch *scope) const
        {
            return centred(scope->rectangle.width.value(), scope->column_2.width.value());
        }
    };
    struct column_2_y_bindingFunctor {
        int operator()(appswitch *scope) const
        {
            return centred(scope->rectangle.height.value(), scope->column_2.height.value());
        }
    };
    struct text__x_bindingFunctor {
        int operator()(appswitch *scope) const
        {
            return centred(scope->column_2.width.value(), scope->text_.width.value());
        }
    };
    struct text__2_x_bindingFunctor {
        int operator()(appswitch *scope) const
        {
            return centred(scope->column_2.width.value(), scope->text__2.width.value());
        }
    };
    struct rectangle_2_width_bindingFunctor {
        int operator()(appswitch *scope) const { return Math::round(scope->width.value() * 0.6); }
    };
    struct rectangle_2_height_bindingFunctor {
        int operator()(appswitch *scope) const { return Math::round(scope->height.value() * 0.23); }
    };
    struct row_2_x_bindingFunctor {
        int operator()(appswitch *scope) const
        {
            return centred(scope->rectangle_2.width.value(), scope->row_2.width.value());
        }
    };
    struct row_2_y_bindingFunctor {
        int operator()(appswitch *scope) const
        {
            return centred(scope->rectangle_2.height.value(), scope->row_2.height.value());
        }
    };
    struct rectangle_3_width_bindingFunctor {
        int operator()(appswitch *scope) const { return Math::round(scope->width.value() * 0.4); }
    };
    struct rectangle_3_height_bindingFunctor {
        int operator()(appswitch *scope) const { return Math::round(scope->height.value() * 0.23); }
    };
    struct resetButton_x_bindingFunctor {
        int operator()(appswitch *scope) const
        {
            return centred(scope->rectangle_3.width.value(), scope->resetButton.width.value());
        }
    };
    struct resetButton_y_bindingFunctor {
        int operator()(appswitch *scope) const
        {
            return centred(scope->rectangle_3.height.value(), scope->resetButton.height.value());
        }
    };

    Oru::Private::Binding<rectangle_width_bindingFunctor, 1> rectangle_width_binding;
    Oru::Private::Binding<rectangle_height_bindingFunctor, 1> rectangle_height_binding;
    Oru::Private::Binding<column_2_x_bindingFunctor, 2> column_2_x_binding;
    Oru::Private::Binding<column_2_y_bindingFunctor, 2> column_2_y_binding;
    Oru::Private::Binding<text__x_bindingFunctor, 2> text__x_binding;
    Oru::Private::Binding<text__2_x_bindingFunctor, 2> text__2_x_binding;
    Oru::Private::Binding<rectangle_2_width_bindingFunctor, 1> rectangle_2_width_binding;
    Oru::Private::Binding<rectangle_2_height_bindingFunctor, 1> rectangle_2_height_binding;
    Oru::Private::Binding<row_2_x_bindingFunctor, 2> row_2_x_binding;
    Oru::Private::Binding<row_2_y_bindingFunctor, 2> row_2_y_binding;
    Oru::Private::Binding<rectangle_3_width_bindingFunctor, 1> rectangle_3_width_binding;
    Oru::Private::Binding<rectangle_3_height_bindingFunctor, 1> rectangle_3_height_binding;
    Oru::Private::Binding<resetButton_x_bindingFunctor, 2> resetButton_x_binding;
    Oru::Private::Binding<resetButton_y_bindingFunctor, 2> resetButton_y_binding;

    static void resetButton_onClicked_binding_slot(appswitch *scope);
    Oru::Private::Slot<appswitch, void()> resetButton_onClicked_slot;
};
