// The root of the multitask demo, written out by hand as the UI compiler
// would emit it. Its items, one per line, children indented under their
// parent:
//
//   Rectangle freertos_multitask (the root)
//     Image background — source "images/background-dark.png", at 0, 0, the root's width and height
//     Row row — centred horizontally, y 10
//       Text "Speed: " — colour #FFFFFF, DejaVu Sans 30 px
//       Text — FanControl's speed, colour #FFFFFF, DejaVu Sans 30 px
//     Text "Tap to change fan and LED speed!" — colour #808080, centred horizontally,
//                                               y = root height − its height − 10
//     Image fan — source "images/fan-off.png", centred in the root
//       Rotation rotation_ — about the fan's centre (half its width, half its height)
//       RotationAnimation rotationanimation — rotation_'s angle from 0 to 360, looping forever;
//                                             runs while FanControl's speed > 0, one turn in
//                                             5000 / (speed × 3) ms (0 at speed 0)
//     MouseArea ta — at 0, 0, the root's width and height; a press steps FanControl's speed
//                    to (speed + 1) mod 6 and updates the LED speed
#pragma once

#include "demos/demo_freertos_multitask/fancontrol.h"
#include "demos/runtime-additions/mousearea.h"
#include "demos/runtime-additions/rotation.h"
#include "runtime/core/animation.h"
#include "runtime/core/binding.h"
#include "runtime/core/property.h"
#include "runtime/core/signal.h"
#include "runtime/core/singleton.h"
#include "runtime/core/stringvalue.h"
#include "runtime/items/image.h"
#include "runtime/items/layoutitem.h"
#include "runtime/items/rectangle.h"
#include "runtime/text/textitem.h"

class freertos_multitask : public Oru::Private::Items::Rectangle
{
public:
    using Rgba32 = Oru::PlatformInterface::Rgba32;
    using String = Oru::Private::String;

    freertos_multitask();
    ~freertos_multitask() override;

    class background_Image : public Oru::Private::Items::Image
    {
    public:
        ~background_Image() override {}
    };
    class row_Row : public Oru::Private::Items::Row
    {
    public:
        ~row_Row() override {}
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
    class text__3_Text : public Oru::Private::Items::Text
    {
    public:
        ~text__3_Text() override {}
    };
    class fan_Image : public Oru::Private::Items::Image
    {
    public:
        ~fan_Image() override {}
    };
    class rotation__Rotation : public Oru::Private::Items::Rotation
    {
    public:
        ~rotation__Rotation() override {}
    };
    class rotationanimation_RotationAnimation : public Oru::Private::Items::RotationAnimation
    {
    public:
        ~rotationanimation_RotationAnimation() override {}
    };
    class ta_MouseArea : public Oru::Private::Items::MouseArea
    {
    public:
        ~ta_MouseArea() override {}
    };

    background_Image background;
    row_Row row;
    text__Text text_;
    text__2_Text text__2;
    text__3_Text text__3;
    fan_Image fan;
    rotation__Rotation rotation_;
    rotationanimation_RotationAnimation rotationanimation;
    Oru::Private::AnimationExtraProperties rotationanimation_extraProperties;
    ta_MouseArea ta;

    // Centred on a parent's axis: half the parent (rounded up), less half
    // the item, truncated.
    static int centred(int parentSize, int size)
    {
        const int half = (parentSize + 1) / 2;
        return static_cast<int>(half - size * 0.5);
    }

    static int speed() { return Oru::Singleton<FanControl>::instance().speed.value(); }

    struct fillWidth_bindingFunctor {
        int operator()(freertos_multitask *scope) const { return scope->width.value(); }
    };
    struct fillHeight_bindingFunctor {
        int operator()(freertos_multitask *scope) const { return scope->height.value(); }
    };
    struct row_x_bindingFunctor {
        int operator()(freertos_multitask *scope) const
        {
            return centred(scope->width.value(), scope->row.width.value());
        }
    };
    struct text__2_text_bindingFunctor {
        String operator()(freertos_multitask *) const
        {
            return String(Oru::Private::FormattedNumberString{double(speed())});
        }
    };
    struct text__3_x_bindingFunctor {
        int operator()(freertos_multitask *scope) const
        {
            return centred(scope->width.value(), scope->text__3.width.value());
        }
    };
    struct text__3_y_bindingFunctor {
        int operator()(freertos_multitask *scope) const
        {
            return scope->height.value() - scope->text__3.height.value() - 10;
        }
    };
    struct fan_x_bindingFunctor {
        int operator()(freertos_multitask *scope) const
        {
            return centred(scope->width.value(), scope->fan.width.value());
        }
    };
    struct fan_y_bindingFunctor {
        int operator()(freertos_multitask *scope) const
        {
            return centred(scope->height.value(), scope->fan.height.value());
        }
    };
    struct rotation__originX_bindingFunctor {
        double operator()(freertos_multitask *scope) const { return scope->fan.width.value() * 0.5; }
    };
    struct rotation__originY_bindingFunctor {
        double operator()(freertos_multitask *scope) const { return scope->fan.height.value() * 0.5; }
    };
    struct rotationanimation_running_bindingFunctor {
        bool operator()(freertos_multitask *) const { return speed() > 0; }
    };
    struct rotationanimation_duration_bindingFunctor {
        int operator()(freertos_multitask *) const
        {
            const int s = speed();
            return s == 0 ? 0 : static_cast<int>(5000.0 / (s * 3));
        }
    };

    Oru::Private::Binding<fillWidth_bindingFunctor, 1> background_width_binding;
    Oru::Private::Binding<fillHeight_bindingFunctor, 1> background_height_binding;
    Oru::Private::Binding<row_x_bindingFunctor, 2> row_x_binding;
    Oru::Private::Binding<text__2_text_bindingFunctor, 1> text__2_text_binding;
    Oru::Private::Binding<text__3_x_bindingFunctor, 2> text__3_x_binding;
    Oru::Private::Binding<text__3_y_bindingFunctor, 2> text__3_y_binding;
    Oru::Private::Binding<fan_x_bindingFunctor, 2> fan_x_binding;
    Oru::Private::Binding<fan_y_bindingFunctor, 2> fan_y_binding;
    Oru::Private::Binding<rotation__originX_bindingFunctor, 1> rotation__originX_binding;
    Oru::Private::Binding<rotation__originY_bindingFunctor, 1> rotation__originY_binding;
    Oru::Private::Binding<rotationanimation_running_bindingFunctor, 1> rotationanimation_running_binding;
    Oru::Private::Binding<rotationanimation_duration_bindingFunctor, 1> rotationanimation_duration_binding;
    Oru::Private::Binding<fillWidth_bindingFunctor, 1> ta_width_binding;
    Oru::Private::Binding<fillHeight_bindingFunctor, 1> ta_height_binding;

    static void ta_onPressed_binding_slot(freertos_multitask *scope, Oru::Private::Builtins::MouseEvent *mouse);
    Oru::Private::Slot<freertos_multitask, void(Oru::Private::Builtins::MouseEvent *)> ta_onPressed_slot;
};
