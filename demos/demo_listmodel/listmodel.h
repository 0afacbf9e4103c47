// The root of the list model demo, written out by hand as the UI compiler
// would emit it. Its items, one per line, children indented under their
// parent:
//
//   Rectangle listmodel (the root) — colour #CCCCCC
//     AlarmModel alarmModel
//     Timer — every 1000 ms, repeating, running; each tick counts alarmModel's alarms down
//     ListView — the root's width, from the root's top down to the top of controls;
//                model alarmModel
//       Item (the delegate, per alarm at its index) — height 60, the root's width
//         Text — x 10, centred vertically; "<-seconds> seconds ago" in gray once seconds < 0,
//                else "in <seconds> seconds" in green while running, red while paused
//         Row — against the delegate's right edge
//           Button "Pause" while running, else "Unpause" — visible while seconds > 0;
//                                                         a click toggles the alarm
//           Button "Remove" — a click removes the alarm
//     Rectangle controls — colour #AAAAEE, the root's width, createNewButton's height,
//                          against the root's bottom edge
//       Button createNewButton "Create new" — against the right edge; a click creates an alarm
#pragma once

#include "demos/demo_listmodel/alarmmodel.h"
#include "demos/runtime-additions/listview.h"
#include "demos/runtime-additions/styledefault_buttons.h"
#include "runtime/core/binding.h"
#include "runtime/core/property.h"
#include "runtime/core/signal.h"
#include "runtime/core/stringvalue.h"
#include "runtime/core/timer.h"
#include "runtime/items/item.h"
#include "runtime/items/layoutitem.h"
#include "runtime/items/rectangle.h"
#include "runtime/text/textitem.h"

class listmodel : public Oru::Private::Items::Rectangle
{
public:
    using Rgba32 = Oru::PlatformInterface::Rgba32;
    using String = Oru::Private::String;

    listmodel();
    ~listmodel() override;

    class alarmModel_AlarmModel : public AlarmModel
    {
    public:
        ~alarmModel_AlarmModel() override {}
    };
    class timer_Timer : public Oru::Private::Items::Timer
    {
    public:
        ~timer_Timer() override {}
    };

    // The delegate: one row of the list, built by the ListView with the root
    // as its scope.
    class item__2 : public Oru::Private::Items::Item
    {
    public:
        explicit item__2(listmodel *scope);
        ~item__2() override;

        class text__Text : public Oru::Private::Items::Text
        {
        public:
            ~text__Text() override {}
        };
        class row_Row : public Oru::Private::Items::Row
        {
        public:
            ~row_Row() override {}
        };
        class button_Button : public Lumira::Controls::StyleDefault::Button
        {
        public:
            ~button_Button() override {}
        };
        class button_2_Button : public Lumira::Controls::StyleDefault::Button
        {
        public:
            ~button_2_Button() override {}
        };

        Oru::Property<AlarmData> model;
        Oru::Property<int> index;
        listmodel *component;
        text__Text text__;
        row_Row row;
        button_Button button;
        button_2_Button button_2;

        struct width_bindingFunctor {
            int operator()(item__2 *self) const { return self->component->width.value(); }
        };
        struct text___y_bindingFunctor {
            int operator()(item__2 *self) const
            {
                const int half = (self->height.value() + 1) / 2;
                return static_cast<int>(half - self->text__.height.value() * 0.5);
            }
        };
        struct text___color_bindingFunctor {
            Rgba32 operator()(item__2 *self) const
            {
                const AlarmData &alarm = self->model.value();
                if (alarm.seconds < 0)
                    return Rgba32(0xFF808080u);
                return Rgba32(alarm.running ? 0xFF008000u : 0xFFFF0000u);
            }
        };
        struct text___text_bindingFunctor {
            String operator()(item__2 *self) const
            {
                const int seconds = self->model.value().seconds;
                if (seconds < 0)
                    return String(String(Oru::Private::FormattedNumberString{double(-seconds)}),
                                  String(" seconds ago"));
                return String(String(String("in "), String(Oru::Private::FormattedNumberString{double(seconds)})),
                              String(" seconds"));
            }
        };
        struct row_x_bindingFunctor {
            int operator()(item__2 *self) const { return self->width.value() - self->row.width.value(); }
        };
        struct button_visible_bindingFunctor {
            bool operator()(item__2 *self) const { return self->model.value().seconds > 0; }
        };
        struct button_text_bindingFunctor {
            String operator()(item__2 *self) const { return String(self->model.value().running ? "Pause" : "Unpause"); }
        };

        Oru::Private::Binding<width_bindingFunctor, 1> width_binding;
        Oru::Private::Binding<text___y_bindingFunctor, 2> text___y_binding;
        Oru::Private::Binding<text___color_bindingFunctor, 1> text___color_binding;
        Oru::Private::Binding<text___text_bindingFunctor, 1> text___text_binding;
        Oru::Private::Binding<row_x_bindingFunctor, 2> row_x_binding;
        Oru::Private::Binding<button_visible_bindingFunctor, 1> button_visible_binding;
        Oru::Private::Binding<button_text_bindingFunctor, 1> button_text_binding;

        static void button_onClicked_binding_slot(item__2 *self)
        {
            self->component->alarmModel.toggle(self->index.value());
        }
        Oru::Private::Slot<item__2, void()> button_onClicked_slot;
        static void button_2_onClicked_binding_slot(item__2 *self)
        {
            self->component->alarmModel.remove(self->index.value());
        }
        Oru::Private::Slot<item__2, void()> button_2_onClicked_slot;
    };

    class listview_ListView : public Oru::Private::Items::ListView<AlarmModel, item__2, listmodel>
    {
    public:
        using ListView::ListView;
        ~listview_ListView() override {}
    };
    class controls_Rectangle : public Oru::Private::Items::Rectangle
    {
    public:
        ~controls_Rectangle() override {}
    };
    class createNewButton_Button : public Lumira::Controls::StyleDefault::Button
    {
    public:
        ~createNewButton_Button() override {}
    };

    alarmModel_AlarmModel alarmModel;
    timer_Timer timer;
    listview_ListView listview{this};
    controls_Rectangle controls;
    createNewButton_Button createNewButton;

    struct listview_width_bindingFunctor {
        int operator()(listmodel *scope) const { return scope->width.value(); }
    };
    struct listview_height_bindingFunctor {
        int operator()(listmodel *scope) const { return scope->controls.y.value(); }
    };
    struct controls_width_bindingFunctor {
        int operator()(listmodel *scope) const { return scope->width.value(); }
    };
    struct controls_height_bindingFunctor {
        int operator()(listmodel *scope) const { return scope->createNewButton.height.value(); }
    };
    struct controls_y_bindingFunctor {
        int operator()(listmodel *scope) const { return scope->height.value() - scope->controls.height.value(); }
    };
    struct createNewButton_x_bindingFunctor {
        int operator()(listmodel *scope) const
        {
            return scope->controls.width.value() - scope->createNewButton.width.value();
        }
    };

    Oru::Private::Binding<listview_width_bindingFunctor, 1> listview_width_binding;
    Oru::Private::Binding<listview_height_bindingFunctor, 1> listview_height_binding;
    Oru::Private::Binding<controls_width_bindingFunctor, 1> controls_width_binding;
    Oru::Private::Binding<controls_height_bindingFunctor, 1> controls_height_binding;
    Oru::Private::Binding<controls_y_bindingFunctor, 2> controls_y_binding;
    Oru::Private::Binding<createNewButton_x_bindingFunctor, 2> createNewButton_x_binding;

    static void timer_onTriggered_binding_slot(listmodel *scope) { scope->alarmModel.countDown(); }
    Oru::Private::Slot<listmodel, void()> timer_onTriggered_slot;
    static void createNewButton_onClicked_binding_slot(listmodel *scope) { scope->alarmModel.create(); }
    Oru::Private::Slot<listmodel, void()> createNewButton_onClicked_slot;
};
