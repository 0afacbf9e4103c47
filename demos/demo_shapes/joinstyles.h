// The join-style tile, written out by hand as the UI compiler would emit it.
// Its items, one per line, children indented under their parent:
//
//   ShapesEntry (the root) — caption "Join styles"
//     Rectangle rectangle — colour lightgrey, contentHeight × contentHeight, y contentMargins,
//                           centred horizontally
//       Shape shape — 120 × 120, centred in rectangle, scale shapeScale
//         ShapePath joinTest — own int styleIndex, first 0; stroke width 16, stroke black,
//                              no fill, round caps; join bevel for styleIndex 0, miter for 1,
//                              round for 2; start 30, 30
//           PathLine — to 100, 100
//           PathLine — to 30, 100
//       Text — DejaVu Sans 10 px, x = rectangle width − 2 − its width, y 2;
//              "BevelJoin", "MiterJoin" or "RoundJoin" after styleIndex
//     Timer — every 1000 ms, repeating, running; steps styleIndex to (styleIndex + 1) mod 3
#pragma once

#include "demos/demo_shapes/shapesentry.h"
#include "demos/runtime-additions/inlinetransform.h"
#include "demos/runtime-additions/path_element.h"
#include "demos/runtime-additions/shape.h"
#include "demos/runtime-additions/shape_path.h"
#include "runtime/core/signal.h"
#include "runtime/core/timer.h"

class JoinStyles : public ShapesEntry
{
public:
    using ShapePath = Oru::Private::Items::ShapePath;

    JoinStyles();
    ~JoinStyles() override;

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
    class joinTest_ShapePath : public Oru::Private::Items::ShapePath
    {
    public:
        ~joinTest_ShapePath() override {}

        Oru::Property<int> styleIndex;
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

    rectangle_Rectangle rectangle;
    shape_Shape shape;
    Oru::Private::Items::InlineScaleRotationPointer shape_inlineTransform;
    joinTest_ShapePath joinTest;
    Oru::Private::Items::PathLine pathline;
    Oru::Private::Items::PathLine pathline_2;
    text__Text text_;
    timer_Timer timer;

    struct rectangle_side_bindingFunctor {
        int operator()(JoinStyles *scope) const { return scope->contentHeight.value(); }
    };
    struct rectangle_x_bindingFunctor {
        int operator()(JoinStyles *scope) const
        {
            return centredOn(scope->width.value(), scope->rectangle.width.value());
        }
    };
    struct rectangle_y_bindingFunctor {
        int operator()(JoinStyles *scope) const { return scope->contentMargins.value(); }
    };
    struct shape_x_bindingFunctor {
        int operator()(JoinStyles *scope) const
        {
            return centredOn(scope->rectangle.width.value(), scope->shape.width.value());
        }
    };
    struct shape_y_bindingFunctor {
        int operator()(JoinStyles *scope) const
        {
            return centredOn(scope->rectangle.height.value(), scope->shape.height.value());
        }
    };
    struct shape_scale_bindingFunctor {
        double operator()(JoinStyles *scope) const { return scope->shapeScale.value(); }
    };
    struct joinTest_joinStyle_bindingFunctor {
        ShapePath::JoinStyle operator()(JoinStyles *scope) const
        {
            const int index = scope->joinTest.styleIndex.value();
            return index == 0 ? ShapePath::BevelJoin : index == 1 ? ShapePath::MiterJoin : ShapePath::RoundJoin;
        }
    };
    struct text__x_bindingFunctor {
        int operator()(JoinStyles *scope) const
        {
            return scope->rectangle.width.value() - 2 - scope->text_.width.value();
        }
    };
    struct text__text_bindingFunctor {
        Oru::Private::String operator()(JoinStyles *scope) const
        {
            const int index = scope->joinTest.styleIndex.value();
            return index == 0   ? Oru::Private::String("BevelJoin")
                   : index == 1 ? Oru::Private::String("MiterJoin")
                                : Oru::Private::String("RoundJoin");
        }
    };

    Oru::Private::Binding<rectangle_side_bindingFunctor, 1> rectangle_width_binding;
    Oru::Private::Binding<rectangle_side_bindingFunctor, 1> rectangle_height_binding;
    Oru::Private::Binding<rectangle_x_bindingFunctor, 2> rectangle_x_binding;
    Oru::Private::Binding<rectangle_y_bindingFunctor, 1> rectangle_y_binding;
    Oru::Private::Binding<shape_x_bindingFunctor, 2> shape_x_binding;
    Oru::Private::Binding<shape_y_bindingFunctor, 2> shape_y_binding;
    Oru::Private::Binding<shape_scale_bindingFunctor, 1> shape_scale_binding;
    Oru::Private::Binding<joinTest_joinStyle_bindingFunctor, 1> joinTest_joinStyle_binding;
    Oru::Private::Binding<text__x_bindingFunctor, 2> text__x_binding;
    Oru::Private::Binding<text__text_bindingFunctor, 1> text__text_binding;

    static void timer_onTriggered_binding_slot(JoinStyles *scope)
    {
        scope->joinTest.styleIndex.setValue((scope->joinTest.styleIndex.value() + 1) % 3);
    }
    Oru::Private::Slot<JoinStyles, void()> timer_onTriggered_slot;
};
