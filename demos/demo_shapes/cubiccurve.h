// The cubic-curve tile, written out by hand as the UI compiler would emit it.
// Its items, one per line, children indented under their parent (W1, H1:
// shape's width and height less cp1's; W2, H2 the same with cp2):
//
//   ShapesEntry (the root) — caption "Cubic curve"
//     Rectangle rectangle — colour lightgrey, contentHeight × contentHeight, y contentMargins,
//                           centred horizontally
//       Shape shape — at 0, 0, rectangle's width and height
//         ShapePath — start shapeScale × (50, 150), fill #55FF7788, stroke black,
//                     stroke width shapeScale × 4
//           PathCubic pathcubic — first control point at cp1, second at cp2,
//                                 to shapeScale × (150, 150)
//       Rectangle cp1 — 10 × 10, colour red
//       Rectangle cp2 — 10 × 10, colour blue, x = shape width − cp2 width, y 0
//     SequentialAnimation — running, looping forever, each step 5000 ms:
//                           cp1's x 0 → W1, W1 → 0, then its y 0 → H1, H1 → 0
//     SequentialAnimation — running, looping forever, each step 5000 ms:
//                           cp2's y 0 → H2, H2 → 0, then its x W2 → 0, 0 → W2
#pragma once

#include "demos/demo_shapes/shapesentry.h"
#include "demos/runtime-additions/path_element.h"
#include "demos/runtime-additions/sequentialanimation.h"
#include "demos/runtime-additions/shape.h"
#include "demos/runtime-additions/shape_path.h"
#include "runtime/core/propertyanimation.h"

// Owns every item, animation and binding of the tile as a direct member, so they are created and
// destroyed with it and nothing is allocated separately here. The functors are stateless: each
// receives the tile as scope and reads what it needs from there. Dependencies run from
// contentHeight to rectangle, to shape, to the animation limits and cp2.x, and then to the control
// points; making an earlier one read a later one would close a loop.
class CubicCurve : public ShapesEntry
{
public:
    CubicCurve();
    ~CubicCurve() override;

    // Like the other derived item classes below, it adds nothing to its base but an overriding
    // destructor. Values and bindings are attached to the instance by the CubicCurve constructor.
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
    class cp1_Rectangle : public Oru::Private::Items::Rectangle
    {
    public:
        ~cp1_Rectangle() override {}
    };
    class cp2_Rectangle : public Oru::Private::Items::Rectangle
    {
    public:
        ~cp2_Rectangle() override {}
    };
    class sequentialanimation_SequentialAnimation : public Oru::Private::SequentialAnimation
    {
    public:
        ~sequentialanimation_SequentialAnimation() override {}
    };
    // One class serves all eight steps, since they differ only in target, limits and bindings. The
    // int argument means that the animated positions are whole pixels.
    class numberanimation_NumberAnimation : public Oru::Private::NumberAnimation<int>
    {
    public:
        ~numberanimation_NumberAnimation() override {}
    };
    using Extra = Oru::Private::ExtraStorage_animationExtraProperties<Oru::Private::SequentialAnimation>;

    // The constructor links these members to one another by address, so their declaration order
    // does not define the item tree; the appendChild calls do.
    rectangle_Rectangle rectangle;
    shape_Shape shape;
    shapepath_ShapePath shapepath;
    Oru::Private::Items::PathCubic pathcubic;
    cp1_Rectangle cp1;
    cp2_Rectangle cp2;
    sequentialanimation_SequentialAnimation sequentialanimation;
    // Holds the loop count for the animation whose address it is given. Each sequence needs an
    // object of its own, initialised with the matching animation, or the count would go to the
    // wrong one.
    Extra sequentialanimation_extraProperties{&sequentialanimation};
    numberanimation_NumberAnimation numberanimation;
    numberanimation_NumberAnimation numberanimation_2;
    numberanimation_NumberAnimation numberanimation_3;
    numberanimation_NumberAnimation numberanimation_4;
    sequentialanimation_SequentialAnimation sequentialanimation_2;
    Extra sequentialanimation_2_extraProperties{&sequentialanimation_2};
    numberanimation_NumberAnimation numberanimation_5;
    numberanimation_NumberAnimation numberanimation_6;
    numberanimation_NumberAnimation numberanimation_7;
    numberanimation_NumberAnimation numberanimation_8;

    // Used for both width and height, which keeps rectangle square. Both follow the height of the
    // content area, so a wider tile does not stretch the drawing.
    struct rectangle_side_bindingFunctor {
        int operator()(CubicCurve *scope) const { return scope->contentHeight.value(); }
    };
    // Reads the current width of rectangle instead of contentHeight, so centring stays right even
    // if the width rule changes.
    struct rectangle_x_bindingFunctor {
        int operator()(CubicCurve *scope) const
        {
            return centredOn(scope->width.value(), scope->rectangle.width.value());
        }
    };
    struct rectangle_y_bindingFunctor {
        int operator()(CubicCurve *scope) const { return scope->contentMargins.value(); }
    };
    // Makes shape cover rectangle completely, so the ranges computed from shape's size also hold
    // for cp1 and cp2, which are children of rectangle.
    struct shape_width_bindingFunctor {
        int operator()(CubicCurve *scope) const { return scope->rectangle.width.value(); }
    };
    struct shape_height_bindingFunctor {
        int operator()(CubicCurve *scope) const { return scope->rectangle.height.value(); }
    };
    // Scales a design coordinate by shapeScale at run time, with N fixed at compile time. For a
    // shapeScale of 1.5, N = 50 gives 75, N = 150 gives 225 and N = 4 gives a stroke of 6. The
    // curve then starts at 75, 225 and ends at 225, 225, so its ends are level at any scale.
    template <int N>
    struct scaled_bindingFunctor {
        double operator()(CubicCurve *scope) const { return scope->shapeScale.value() * N; }
    };
    // The control points are not multiplied by shapeScale, unlike the end points: cp1 and cp2
    // already move in the pixels of the laid out shape.
    struct control1X_bindingFunctor {
        double operator()(CubicCurve *scope) const { return scope->cp1.x.value(); }
    };
    struct control1Y_bindingFunctor {
        double operator()(CubicCurve *scope) const { return scope->cp1.y.value(); }
    };
    struct control2X_bindingFunctor {
        double operator()(CubicCurve *scope) const { return scope->cp2.x.value(); }
    };
    struct control2Y_bindingFunctor {
        double operator()(CubicCurve *scope) const { return scope->cp2.y.value(); }
    };
    // Subtracts the square's own size so that its far edge, not its near one, stops at the border:
    // 200 − 10 = 190, and 190 + 10 is 200 again. While shape has width 0 the result is −10;
    // nothing clamps it.
    struct w1_bindingFunctor {
        int operator()(CubicCurve *scope) const { return scope->shape.width.value() - scope->cp1.width.value(); }
    };
    struct h1_bindingFunctor {
        int operator()(CubicCurve *scope) const { return scope->shape.height.value() - scope->cp1.height.value(); }
    };
    // Separate from the cp1 version so that each square keeps its own limit. Both are 10 × 10 now
    // and give equal results, but resizing one will not disturb the other.
    struct w2_bindingFunctor {
        int operator()(CubicCurve *scope) const { return scope->shape.width.value() - scope->cp2.width.value(); }
    };
    struct h2_bindingFunctor {
        int operator()(CubicCurve *scope) const { return scope->shape.height.value() - scope->cp2.height.value(); }
    };

    // In each Binding here the second argument equals the number of properties the functor reads:
    // 1 for contentHeight alone, 2 for rectangle_x_binding, which reads the tile's width and
    // rectangle's. Keep them in step when a functor changes. Width and height share a functor but
    // need two objects, because each handler in the constructor names one particular member.
    Oru::Private::Binding<rectangle_side_bindingFunctor, 1> rectangle_width_binding;
    Oru::Private::Binding<rectangle_side_bindingFunctor, 1> rectangle_height_binding;
    Oru::Private::Binding<rectangle_x_bindingFunctor, 2> rectangle_x_binding;
    Oru::Private::Binding<rectangle_y_bindingFunctor, 1> rectangle_y_binding;
    Oru::Private::Binding<shape_width_bindingFunctor, 1> shape_width_binding;
    Oru::Private::Binding<shape_height_bindingFunctor, 1> shape_height_binding;
    Oru::Private::Binding<scaled_bindingFunctor<50>, 1> shapepath_startX_binding;
    Oru::Private::Binding<scaled_bindingFunctor<150>, 1> shapepath_startY_binding;
    Oru::Private::Binding<scaled_bindingFunctor<4>, 1> shapepath_strokeWidth_binding;
    Oru::Private::Binding<control1X_bindingFunctor, 1> pathcubic_control1X_binding;
    Oru::Private::Binding<control1Y_bindingFunctor, 1> pathcubic_control1Y_binding;
    Oru::Private::Binding<control2X_bindingFunctor, 1> pathcubic_control2X_binding;
    Oru::Private::Binding<control2Y_bindingFunctor, 1> pathcubic_control2Y_binding;
    // The end point uses 150 for both coordinates, and shapepath_startY_binding uses 150 as well;
    // change them together to keep the curve's ends level.
    Oru::Private::Binding<scaled_bindingFunctor<150>, 1> pathcubic_x_binding;
    Oru::Private::Binding<scaled_bindingFunctor<150>, 1> pathcubic_y_binding;
    // Shares its functor with the from of numberanimation_7 and the to of numberanimation_8, which
    // is what makes the resting place of cp2 and the ends of its horizontal run coincide.
    Oru::Private::Binding<w2_bindingFunctor, 2> cp2_x_binding;
    Oru::Private::Binding<w1_bindingFunctor, 2> numberanimation_to_binding;
    Oru::Private::Binding<w1_bindingFunctor, 2> numberanimation_2_from_binding;
    Oru::Private::Binding<h1_bindingFunctor, 2> numberanimation_3_to_binding;
    Oru::Private::Binding<h1_bindingFunctor, 2> numberanimation_4_from_binding;
    Oru::Private::Binding<h2_bindingFunctor, 2> numberanimation_5_to_binding;
    Oru::Private::Binding<h2_bindingFunctor, 2> numberanimation_6_from_binding;
    Oru::Private::Binding<w2_bindingFunctor, 2> numberanimation_7_from_binding;
    Oru::Private::Binding<w2_bindingFunctor, 2> numberanimation_8_to_binding;
};
