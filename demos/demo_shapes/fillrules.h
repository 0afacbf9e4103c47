// The fill-rule tile, written out by hand as the UI compiler would emit it.
// Its items, one per line, children indented under their parent:
//
//   ShapesEntry (the root) — caption "Fill rules"
//     Rectangle rectangle — colour lightgrey, contentHeight × contentHeight, y contentMargins,
//                           centred horizontally
//       Shape shape — 100 × 100, centred in rectangle, scale shapeScale × 1.4;
//                     its rotation runs 0 → 360 in 5000 ms, looping forever
//         ShapePath star — stroke width 3, stroke blue, fill #55FF7788, round joins, round caps,
//                          odd-even fill
//           PathMove — to 90, 50
//           PathLine (k = 1, 2, 3, 4) — to 50 + 40 × cos(0.8 × k × π), 50 + 40 × sin(0.8 × k × π)
//           PathLine — to 90, 50
//       Text — DejaVu Sans 10 px, x = rectangle width − 2 − its width, y 2;
//              "WindingFill" or "OddEvenFill" after star's fill rule
//     Timer — every 2000 ms, repeating, running; switches star between the two fill rules
#pragma once

#include <cmath>

#include "demos/demo_shapes/shapesentry.h"
#include "demos/runtime-additions/inlinetransform.h"
#include "demos/runtime-additions/path_element.h"
#include "demos/runtime-additions/shape.h"
#include "demos/runtime-additions/shape_path.h"
#include "runtime/core/animation.h"
#include "runtime/core/builtinmath.h"
#include "runtime/core/propertyanimation.h"
#include "runtime/core/signal.h"
#include "runtime/core/singleton.h"
#include "runtime/core/timer.h"

class FillRules : public ShapesEntry
{
public:
    using ShapePath = Oru::Private::Items::ShapePath;

    FillRules();
    ~FillRules() override;

    class rectangle_Rectangle : public Oru::Private::Items::Rectangle
    {
    public:
        ~rectangle_Rectangle() override {}
    };
    class shape_Shape : public Oru::Private::Items::Shape
    {
    public:
        ~shape_Shape() override {}
    };
    class star_ShapePath : public Oru::Private::Items::ShapePath
    {
    public:
        ~star_ShapePath() override {}
    };
    class text__Text : public Oru::Private::Items::Text
    {
    public:
        ~text__Text() override {}
    };
    class timer_Timer : public Oru::Private::Items::Timer
    {
    public:
        ~timer_Timer() override {}
    };
    class numberanimation_NumberAnimation : public Oru::Private::NumberAnimation<double>
    {
    public:
        ~numberanimation_NumberAnimation() override {}
    };

    rectangle_Rectangle rectangle;
    shape_Shape shape;
    Oru::Private::Items::InlineScaleRotation shape_inlineTransform;
    star_ShapePath star;
    Oru::Private::Items::PathMove pathmove;
    Oru::Private::Items::PathLine pathline;
    Oru::Private::Items::PathLine pathline_2;
    Oru::Private::Items::PathLine pathline_3;
    Oru::Private::Items::PathLine pathline_4;
    Oru::Private::Items::PathLine pathline_5;
    text__Text text_;
    timer_Timer timer;
    numberanimation_NumberAnimation numberanimation;
    Oru::Private::AnimationExtraProperties numberanimation_extraProperties;

    struct rectangle_side_bindingFunctor {
        int operator()(FillRules *scope) const { return scope->contentHeight.value(); }
    };
    struct rectangle_x_bindingFunctor {
        int operator()(FillRules *scope) const
        {
            return centredOn(scope->width.value(), scope->rectangle.width.value());
        }
    };
    struct rectangle_y_bindingFunctor {
        int operator()(FillRules *scope) const { return scope->contentMargins.value(); }
    };
    struct shape_x_bindingFunctor {
        int operator()(FillRules *scope) const
        {
            return centredOn(scope->rectangle.width.value(), scope->shape.width.value());
        }
    };
    struct shape_y_bindingFunctor {
        int operator()(FillRules *scope) const
        {
            return centredOn(scope->rectangle.height.value(), scope->shape.height.value());
        }
    };
    struct shape_scale_bindingFunctor {
        double operator()(FillRules *scope) const { return scope->shapeScale.value() * 1.4; }
    };
    // The k-th corner of the pentagram, every second corner of five.
    template <int K>
    struct pathline_x_bindingFunctor {
        double operator()(FillRules *) const
        {
            return 50 + 40 * std::cos(K * 0.8 * Oru::Singleton<Oru::Private::Builtins::Math>::instance().PI.value());
        }
    };
    template <int K>
    struct pathline_y_bindingFunctor {
        double operator()(FillRules *) const
        {
            return 50 + 40 * std::sin(K * 0.8 * Oru::Singleton<Oru::Private::Builtins::Math>::instance().PI.value());
        }
    };
    struct text__x_bindingFunctor {
        int operator()(FillRules *scope) const
        {
            return scope->rectangle.width.value() - 2 - scope->text_.width.value();
        }
    };
    struct text__text_bindingFunctor {
        Oru::Private::String operator()(FillRules *scope) const
        {
            return scope->star.fillRule.value() ? Oru::Private::String("WindingFill")
                                                : Oru::Private::String("OddEvenFill");
        }
    };

    Oru::Private::Binding<rectangle_side_bindingFunctor, 1> rectangle_width_binding;
    Oru::Private::Binding<rectangle_side_bindingFunctor, 1> rectangle_height_binding;
    Oru::Private::Binding<rectangle_x_bindingFunctor, 2> rectangle_x_binding;
    Oru::Private::Binding<rectangle_y_bindingFunctor, 1> rectangle_y_binding;
    Oru::Private::Binding<shape_x_bindingFunctor, 2> shape_x_binding;
    Oru::Private::Binding<shape_y_bindingFunctor, 2> shape_y_binding;
    Oru::Private::Binding<shape_scale_bindingFunctor, 1> shape_scale_binding;
    Oru::Private::Binding<pathline_x_bindingFunctor<1>, 1> pathline_x_binding;
    Oru::Private::Binding<pathline_y_bindingFunctor<1>, 1> pathline_y_binding;
    Oru::Private::Binding<pathline_x_bindingFunctor<2>, 1> pathline_2_x_binding;
    Oru::Private::Binding<pathline_y_bindingFunctor<2>, 1> pathline_2_y_binding;
    Oru::Private::Binding<pathline_x_bindingFunctor<3>, 1> pathline_3_x_binding;
    Oru::Private::Binding<pathline_y_bindingFunctor<3>, 1> pathline_3_y_binding;
    Oru::Private::Binding<pathline_x_bindingFunctor<4>, 1> pathline_4_x_binding;
    Oru::Private::Binding<pathline_y_bindingFunctor<4>, 1> pathline_4_y_binding;
    Oru::Private::Binding<text__x_bindingFunctor, 2> text__x_binding;
    Oru::Private::Binding<text__text_bindingFunctor, 1> text__text_binding;

    static void timer_onTriggered_binding_slot(FillRules *scope)
    {
        scope->star.fillRule.setValue(scope->star.fillRule.value() ? ShapePath::OddEvenFill : ShapePath::WindingFill);
    }
    Oru::Private::Slot<FillRules, void()> timer_onTriggered_slot;
};
