// The root of the oscillator demo, written out by hand as the UI compiler
// would emit it. Its items, one per line, children indented under their
// parent:
//
//   Application root — own bool autoReplay, first false
//     OscillatorPaintedItem delegate — repaints (update) whenever its angle changes
//     Screen
//       ItemLayer — the screen's width and height, rendering hints 0
//         Rectangle — colour #808080, the layer's width and height
//           Rectangle app — 200 × 200, colour white, centred; own values gravity 9.80665,
//                           damping 1, time 0, angularVelocity = sqrt(gravity / delegate's length)
//             PaintedItem oscillator — painted by delegate, app's width and height
//             Text — at 8, 8, DejaVu Sans 13 px; "Angle: <delegate's angle>\ndamping: <damping>"
//             Button replay "Replay" — 70 × 40, DejaVu Sans 13 px, hidden while autoReplay,
//                                      centred horizontally, its bottom at app's vertical centre;
//                                      background a Rectangle of radius 8, colour #A39D9C while
//                                      pressed, else #B8B3B2; a click sets delegate's amplitude to 50
//     Timer — every 8000 ms, repeating, running while autoReplay; sets delegate's amplitude to 50
//     Timer — every 100 ms, repeating, running; each tick sets delegate's angle to
//             90 − amplitude × cos(angularVelocity × time), lowers a non-zero amplitude by
//             damping and counts time up by one
#pragma once

#include <algorithm>
#include <cmath>

#include "demos/demo_oscillator/oscillatorpainteditem.h"
#include "demos/runtime-additions/painteditem.h"
#include "demos/runtime-additions/styledefault_buttons.h"
#include "runtime/core/binding.h"
#include "runtime/core/changeevent.h"
#include "runtime/core/property.h"
#include "runtime/core/signal.h"
#include "runtime/core/stringvalue.h"
#include "runtime/core/timer.h"
#include "runtime/items/applicationitem.h"
#include "runtime/items/itemlayer.h"
#include "runtime/items/rectangle.h"
#include "runtime/items/screenitem.h"
#include "runtime/text/textitem.h"

class oscillator : public Oru::Private::Items::Application
{
public:
    using Rgba32 = Oru::PlatformInterface::Rgba32;
    using String = Oru::Private::String;

    oscillator();
    ~oscillator() override;

    Oru::Property<bool> autoReplay;

    class screen_Screen : public Oru::Private::Items::Screen
    {
    public:
        ~screen_Screen() override {}
    };
    class itemlayer_ItemLayer : public Oru::Private::Items::ItemLayer
    {
    public:
        ~itemlayer_ItemLayer() override {}
    };
    class rectangle_Rectangle : public Oru::Private::Items::Rectangle
    {
    public:
        ~rectangle_Rectangle() override {}
    };
    class app_Rectangle : public Oru::Private::Items::Rectangle
    {
    public:
        ~app_Rectangle() override {}

        Oru::Property<double> gravity;
        Oru::Property<int> damping;
        Oru::Property<double> time;
        Oru::Property<double> angularVelocity;
    };
    class painteditem_oscillator_PaintedItem : public Oru::Private::Items::PaintedItem
    {
    public:
        ~painteditem_oscillator_PaintedItem() override {}
    };
    class text__Text : public Oru::Private::Items::Text
    {
    public:
        ~text__Text() override {}
    };
    class replay_Button : public Lumira::Controls::StyleDefault::Button
    {
    public:
        ~replay_Button() override {}
    };
    class rectangle_2_Rectangle : public Oru::Private::Items::Rectangle
    {
    public:
        ~rectangle_2_Rectangle() override {}
    };
    class timer_Timer : public Oru::Private::Items::Timer
    {
    public:
        ~timer_Timer() override {}
    };
    class timer_2_Timer : public Oru::Private::Items::Timer
    {
    public:
        ~timer_2_Timer() override {}
    };

    OscillatorPaintedItem delegate;
    screen_Screen screen;
    itemlayer_ItemLayer itemlayer;
    rectangle_Rectangle rectangle;
    app_Rectangle app;
    painteditem_oscillator_PaintedItem painteditem_oscillator;
    text__Text text_;
    replay_Button replay;
    rectangle_2_Rectangle rectangle_2;
    timer_Timer timer;
    timer_2_Timer timer_2;

    // delegate.onAngleChanged: the painted items redraw.
    struct delegate_angleChanged {
        void operator()(oscillator *scope) const { scope->delegate.requestRepaint(); }
    };
    Oru::Private::ChangedEvent<delegate_angleChanged, int> delegate_angleChangedEvent{this, &delegate.angle};

    struct itemlayer_width_bindingFunctor {
        int operator()(oscillator *scope) const { return scope->screen.width.value(); }
    };
    struct itemlayer_height_bindingFunctor {
        int operator()(oscillator *scope) const { return scope->screen.height.value(); }
    };
    struct itemlayer_renderingHints_bindingFunctor {
        Oru::Private::Items::LayerBase::RenderingHints operator()(oscillator *) const { return 0; }
    };
    struct rectangle_width_bindingFunctor {
        int operator()(oscillator *scope) const { return scope->itemlayer.width.value(); }
    };
    struct rectangle_height_bindingFunctor {
        int operator()(oscillator *scope) const { return scope->itemlayer.height.value(); }
    };
    struct app_x_bindingFunctor {
        int operator()(oscillator *scope) const
        {
            const int half = (scope->rectangle.width.value() + 1) / 2;
            return static_cast<int>(half - scope->app.width.value() * 0.5);
        }
    };
    struct app_y_bindingFunctor {
        int operator()(oscillator *scope) const
        {
            const int half = (scope->rectangle.height.value() + 1) / 2;
            return static_cast<int>(half - scope->app.height.value() * 0.5);
        }
    };
    struct app_angularVelocity_bindingFunctor {
        double operator()(oscillator *scope) const
        {
            return std::sqrt(scope->app.gravity.value() / scope->delegate.length.value());
        }
    };
    struct painteditem_oscillator_width_bindingFunctor {
        int operator()(oscillator *scope) const { return scope->app.width.value(); }
    };
    struct painteditem_oscillator_height_bindingFunctor {
        int operator()(oscillator *scope) const { return scope->app.height.value(); }
    };
    struct text__text_bindingFunctor {
        String operator()(oscillator *scope) const
        {
            const String angle(Oru::Private::FormattedNumberString{double(scope->delegate.angle.value())});
            const String damping(Oru::Private::FormattedNumberString{double(scope->app.damping.value())});
            return String(String(String(String("Angle: "), angle), String("\ndamping: ")), damping);
        }
    };
    struct replay_visible_bindingFunctor {
        bool operator()(oscillator *scope) const { return !scope->autoReplay.value(); }
    };
    struct replay_x_bindingFunctor {
        int operator()(oscillator *scope) const
        {
            const int half = (scope->app.width.value() + 1) / 2;
            return static_cast<int>(half - scope->replay.width.value() * 0.5);
        }
    };
    struct replay_y_bindingFunctor {
        int operator()(oscillator *scope) const
        {
            return (scope->app.height.value() + 1) / 2 - scope->replay.height.value();
        }
    };
    struct rectangle_2_color_bindingFunctor {
        Rgba32 operator()(oscillator *scope) const
        {
            return String(scope->replay.pressed.value() ? "#A39D9C" : "#B8B3B2").toRgba32();
        }
    };
    struct timer_running_bindingFunctor {
        bool operator()(oscillator *scope) const { return scope->autoReplay.value(); }
    };

    Oru::Private::Binding<itemlayer_width_bindingFunctor, 1> itemlayer_width_binding;
    Oru::Private::Binding<itemlayer_height_bindingFunctor, 1> itemlayer_height_binding;
    Oru::Private::Binding<itemlayer_renderingHints_bindingFunctor, 1> itemlayer_renderingHints_binding;
    Oru::Private::Binding<rectangle_width_bindingFunctor, 1> rectangle_width_binding;
    Oru::Private::Binding<rectangle_height_bindingFunctor, 1> rectangle_height_binding;
    Oru::Private::Binding<app_x_bindingFunctor, 2> app_x_binding;
    Oru::Private::Binding<app_y_bindingFunctor, 2> app_y_binding;
    Oru::Private::Binding<app_angularVelocity_bindingFunctor, 2> app_angularVelocity_binding;
    Oru::Private::Binding<painteditem_oscillator_width_bindingFunctor, 1> painteditem_oscillator_width_binding;
    Oru::Private::Binding<painteditem_oscillator_height_bindingFunctor, 1> painteditem_oscillator_height_binding;
    Oru::Private::Binding<text__text_bindingFunctor, 2> text__text_binding;
    Oru::Private::Binding<replay_visible_bindingFunctor, 1> replay_visible_binding;
    Oru::Private::Binding<replay_x_bindingFunctor, 2> replay_x_binding;
    Oru::Private::Binding<replay_y_bindingFunctor, 2> replay_y_binding;
    Oru::Private::Binding<rectangle_2_color_bindingFunctor, 1> rectangle_2_color_binding;
    Oru::Private::Binding<timer_running_bindingFunctor, 1> timer_running_binding;

    static void replay_onClicked_binding_slot(oscillator *scope) { scope->delegate.amplitude.setValue(50); }
    Oru::Private::Slot<oscillator, void()> replay_onClicked_slot;
    static void timer_onTriggered_binding_slot(oscillator *scope) { scope->delegate.amplitude.setValue(50); }
    Oru::Private::Slot<oscillator, void()> timer_onTriggered_slot;
    // The tick: the angle from the decaying amplitude, then the decay, then time.
    static void timer_2_onTriggered_binding_slot(oscillator *scope)
    {
        OscillatorPaintedItem &d = scope->delegate;
        const double swing = d.amplitude.value() *
                             std::cos(scope->app.angularVelocity.value() * scope->app.time.value());
        d.angle.setValue(static_cast<int>(90 - swing));
        // The swing decays to rest, never past it.
        if (d.amplitude.value() != 0)
            d.amplitude.setValue(std::max(0, d.amplitude.value() - scope->app.damping.value()));
        scope->app.time.setValue(scope->app.time.value() + 1);
    }
    Oru::Private::Slot<oscillator, void()> timer_2_onTriggered_slot;
};
