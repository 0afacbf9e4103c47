// The quadratic-curve tile, written out by hand as the UI compiler would emit
// it. Its items, one per line, children indented under their parent:
//
//   ShapesEntry (the root) — caption "Quadratic curve"
//     Rectangle rectangle — colour lightgrey, contentHeight × contentHeight, y contentMargins,
//                           centred horizontally
//       Shape shape — x 0, rectangle's width, height 100, centred vertically
//         ShapePath — asynchronous, start shapeScale × (50, 100), fill #55FF7788, stroke black,
//                     stroke width shapeScale × 4
//           PathQuad pathquad — control point at cp, to shapeScale × (150, 100)
//       Rectangle cp — 10 × 10, colour red, y 0
//         SequentialAnimation of cp's x — running, looping forever:
//                                        0 → shape width − cp width in 5000 ms, then back in 5000 ms
#pragma once

#include "demos/demo_shapes/shapesentry.h"
#include "demos/runtime-additions/path_element.h"
#include "demos/runtime-additions/sequentialanimation.h"
#include "demos/runtime-additions/shape.h"
#include "demos/runtime-additions/shape_path.h"
#include "runtime/core/propertyanimation.h"

class QuadraticCurve : public ShapesEntry
{
public:
    QuadraticCurve();
    ~QuadraticCurve() override;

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
    class shapepath_ShapePath : public Oru::Private::Items::ShapePath
    {
    public:
        ~shapepath_ShapePath() override {}
    };
    class cp_Rectangle : public Oru::Private::Items::Rectangle
    {
    public:
        ~cp_Rectangle() override {}
    };
    class sequentialanimation_SequentialAnimation : public Oru::Private::SequentialAnimation
    {
    public:
        ~sequentialanimation_SequentialAnimation() override {}
    };
    class numberanimation_NumberAnimation : public Oru::Private::NumberAnimation<int>
    {
    public:
        ~numberanimation_NumberAnimation() override {}
    };

    rectangle_Rectangle rectangle;
    shape_Shape shape;
    shapepath_ShapePath shapepath;
    Oru::Private::Items::PathQuad pathquad;
    cp_Rectangle cp;
    sequentialanimation_SequentialAnimation sequentialanimation;
    Oru::Private::ExtraStorage_animationExtraProperties<Oru::Private::SequentialAnimation>
        sequentialanimation_extraProperties{&sequentialanimation};
    numberanimation_NumberAnimation numberanimation;
    numberanimation_NumberAnimation numberanimation_2;

    struct rectangle_side_bindingFunctor {
        int operator()(QuadraticCurve *scope) const { return scope->contentHeight.value(); }
    };
    struct rectangle_x_bindingFunctor {
        int operator()(QuadraticCurve *scope) const
        {
            return centredOn(scope->width.value(), scope->rectangle.width.value());
        }
    };
    struct rectangle_y_bindingFunctor {
        int operator()(QuadraticCurve *scope) const { return scope->contentMargins.value(); }
    };
    struct shape_width_bindingFunctor {
        int operator()(QuadraticCurve *scope) const { return scope->rectangle.width.value(); }
    };
    struct shape_y_bindingFunctor {
        int operator()(QuadraticCurve *scope) const
        {
            return centredOn(scope->rectangle.height.value(), scope->shape.height.value());
        }
    };
    // shapeScale times a constant of the path.
    template <int N>
    struct scaled_bindingFunctor {
        double operator()(QuadraticCurve *scope) const { return scope->shapeScale.value() * N; }
    };
    struct pathquad_controlX_bindingFunctor {
        double operator()(QuadraticCurve *scope) const { return scope->cp.x.value(); }
    };
    struct pathquad_controlY_bindingFunctor {
        double operator()(QuadraticCurve *scope) const { return scope->cp.y.value(); }
    };
    struct travel_bindingFunctor {
        int operator()(QuadraticCurve *scope) const { return scope->shape.width.value() - scope->cp.width.value(); }
    };

    Oru::Private::Binding<rectangle_side_bindingFunctor, 1> rectangle_width_binding;
    Oru::Private::Binding<rectangle_side_bindingFunctor, 1> rectangle_height_binding;
    Oru::Private::Binding<rectangle_x_bindingFunctor, 2> rectangle_x_binding;
    Oru::Private::Binding<rectangle_y_bindingFunctor, 1> rectangle_y_binding;
    Oru::Private::Binding<shape_width_bindingFunctor, 1> shape_width_binding;
    Oru::Private::Binding<shape_y_bindingFunctor, 2> shape_y_binding;
    Oru::Private::Binding<scaled_bindingFunctor<50>, 1> shapepath_startX_binding;
    Oru::Private::Binding<scaled_bindingFunctor<100>, 1> shapepath_startY_binding;
    Oru::Private::Binding<scaled_bindingFunctor<4>, 1> shapepath_strokeWidth_binding;
    Oru::Private::Binding<pathquad_controlX_bindingFunctor, 1> pathquad_controlX_binding;
    Oru::Private::Binding<pathquad_controlY_bindingFunctor, 1> pathquad_controlY_binding;
    Oru::Private::Binding<scaled_bindingFunctor<150>, 1> pathquad_x_binding;
    Oru::Private::Binding<scaled_bindingFunctor<100>, 1> pathquad_y_binding;
    Oru::Private::Binding<travel_bindingFunctor, 2> numberanimation_to_binding;
    Oru::Private::Binding<travel_bindingFunctor, 2> numberanimation_2_from_binding;
};
