// The root of the interrupt handler demo, written out by hand as the UI
// compiler would emit it. Its items, one per line, children indented under
// their parent:
//
//   Rectangle interrupt_handler (the root) — colour #FFFFFF
//     (each button event of the HWButtonInput singleton starts or stops timer)
//     Text "Press the board's user button to\nstop and resume the rectangle" — centred horizontally, y 0
//     Rectangle rect — colour #000000, 50 × 50, centred vertically, x 0
//     Timer timer — every 10 ms, repeating, running; each tick moves rect 5 px right:
//                   x = ((x + rect width + 5) mod (root width + rect width)) − rect width
//     MouseArea ta — at 0, 0, the root's width and height; while pressed the root turns
//                    yellow, on release white
#pragma once

#include "demos/demo_interrupt_handler/hwbuttoninput.h"
#include "demos/runtime-additions/mousearea.h"
#include "runtime/core/binding.h"
#include "runtime/core/changeevent.h"
#include "runtime/core/property.h"
#include "runtime/core/signal.h"
#include "runtime/core/singleton.h"
#include "runtime/core/stringvalue.h"
#include "runtime/core/timer.h"
#include "runtime/items/rectangle.h"
#include "runtime/text/textitem.h"

class interrupt_handler : public Oru::Private::Items::Rectangle
{
public:
    using Rgba32 = Oru::PlatformInterface::Rgba32;
    using String = Oru::Private::String;

    interrupt_handler();
    ~interrupt_handler() override;

    class text__Text : public Oru::Private::Items::Text
    {
    public:
        ~text__Text() override {}
    };
    class rect_Rectangle : public Oru::Private::Items::Rectangle
    {
    public:
        ~rect_Rectangle() override {}
    };
    class timer_Timer : public Oru::Private::Items::Timer
    {
    public:
        ~timer_Timer() override {}
    };
    class ta_MouseArea : public Oru::Private::Items::MouseArea
    {
    public:
        ~ta_MouseArea() override {}
    };

    text__Text text_;
    rect_Rectangle rect;
    timer_Timer timer;
    ta_MouseArea ta;

    // The script's integer remainder: the sign of the dividend; a divisor of
    // 0 gives the dividend and one of -1 gives 0 (no overflow).
    static int remainder(int dividend, int divisor)
    {
        if (divisor == 0)
            return dividend;
        if (divisor == -1)
            return 0;
        return dividend % divisor;
    }

    struct text__x_bindingFunctor {
        int operator()(interrupt_handler *scope) const
        {
            const int half = (scope->width.value() + 1) / 2;
            return static_cast<int>(half - scope->text_.width.value() * 0.5);
        }
    };
    struct rect_y_bindingFunctor {
        int operator()(interrupt_handler *scope) const
        {
            const int half = (scope->height.value() + 1) / 2;
            return static_cast<int>(half - scope->rect.height.value() * 0.5);
        }
    };
    struct fillWidth_bindingFunctor {
        int operator()(interrupt_handler *scope) const { return scope->width.value(); }
    };
    struct fillHeight_bindingFunctor {
        int operator()(interrupt_handler *scope) const { return scope->height.value(); }
    };
    struct ta_pressedChanged {
        void operator()(interrupt_handler *scope) const
        {
            scope->color.setValue(
                Oru::Private::parseColorString(String(scope->ta.pressed.value() ? "yellow" : "white")));
        }
    };

    Oru::Private::Binding<text__x_bindingFunctor, 2> text__x_binding;
    Oru::Private::Binding<rect_y_bindingFunctor, 2> rect_y_binding;
    Oru::Private::Binding<fillWidth_bindingFunctor, 1> ta_width_binding;
    Oru::Private::Binding<fillHeight_bindingFunctor, 1> ta_height_binding;
    Oru::Private::ChangedEvent<ta_pressedChanged, bool> ta_pressedChangedEvent{this, &ta.pressed};

    static void hwButtonInput_onButtonEvent_slot(interrupt_handler *scope, int value);
    Oru::Private::Slot<interrupt_handler, void(int)> hwButtonInput_onButtonEvent;
    static void timer_onTriggered_slot(interrupt_handler *scope);
    Oru::Private::Slot<interrupt_handler, void()> timer_onTriggered;
};
