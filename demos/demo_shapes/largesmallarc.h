// The large/small-arc tile, written out by hand as the UI compiler would emit
// it. Its items, one per line, children indented under their parent:
//
//   ShapesEntry (the root) — caption "Large/small arc"
//     Rectangle rectangle — colour lightgrey, contentHeight × contentHeight, y contentMargins,
//                           centred horizontally
//       Repeater — two copies, index 0 and 1:
//         Shape — 200 × 200, centred in rectangle, scale shapeScale
//           ShapePath — no fill, stroke red for index 0 and blue for index 1, stroke width 4,
//                       start 50, 100
//             PathArc patharc — to 100, 150, radii 50 × 50, the large arc for index 1
//       Column — x = rectangle width − 2 − its width, y 2
//         Text "Small" — DejaVu Sans 10 px, red, right-aligned in the column
//         Text "Large" — DejaVu Sans 10 px, blue, right-aligned in the column
#pragma once

#include "demos/demo_shapes/shapesentry.h"
#include "demos/runtime-additions/inlinetransform.h"
#include "demos/runtime-additions/listmodel.h"
#include "demos/runtime-additions/path_element.h"
#include "demos/runtime-additions/repeater.h"
#include "demos/runtime-additions/shape.h"
#include "demos/runtime-additions/shape_path.h"
#include "runtime/items/layoutitem.h"

class LargeSmallArc : public ShapesEntry
{
public:
    LargeSmallArc();
    ~LargeSmallArc() override;

    // The Repeater's delegate, built with the tile as its scope.
    class shape : public Oru::Private::Items::Shape
    {
    public:
        using PathArc = Oru::Private::Items::PathArc;

        explicit shape(LargeSmallArc *scope);
        ~shape() override;

        Oru::Property<int> index;
        LargeSmallArc *component;
        Oru::Private::Items::InlineScaleRotationPointer inlineTransform;
        Oru::Private::Items::ShapePath shapepath;
        PathArc patharc;

        struct x_bindingFunctor {
            int operator()(shape *self) const
            {
                return centredOn(self->component->rectangle.width.value(), self->width.value());
            }
        };
        struct y_bindingFunctor {
            int operator()(shape *self) const
            {
                return centredOn(self->component->rectangle.height.value(), self->height.value());
            }
        };
        struct scale_bindingFunctor {
            double operator()(shape *self) const { return self->component->shapeScale.value(); }
        };
        struct strokeColor_bindingFunctor {
            Oru::PlatformInterface::Rgba32 operator()(shape *self) const
            {
                return Oru::Private::String(self->index.value() == 0 ? "red" : "blue").toRgba32();
            }
        };
        struct patharc_useLargeArc_bindingFunctor {
            bool operator()(shape *self) const { return self->index.value() == 1; }
        };

        Oru::Private::Binding<x_bindingFunctor, 2> x_binding;
        Oru::Private::Binding<y_bindingFunctor, 2> y_binding;
        Oru::Private::Binding<scale_bindingFunctor, 1> scale_binding;
        Oru::Private::Binding<strokeColor_bindingFunctor, 1> shapepath_strokeColor_binding;
        Oru::Private::Binding<patharc_useLargeArc_bindingFunctor, 1> patharc_useLargeArc_binding;
    };

    class rectangle_Rectangle : public Oru::Private::Items::Rectangle
    {
    public:
        ~rectangle_Rectangle() override {}
    };
    class column_Column : public Oru::Private::Items::Column
    {
    public:
        ~column_Column() override {}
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

    rectangle_Rectangle rectangle;
    Oru::Private::ConstIntegerModel<2> model;
    Oru::Private::Items::Repeater<Oru::Private::ConstIntegerModel<2>, shape, LargeSmallArc> repeater{this};
    column_Column column;
    text__Text text_;
    text__2_Text text__2;

    struct rectangle_side_bindingFunctor {
        int operator()(LargeSmallArc *scope) const { return scope->contentHeight.value(); }
    };
    struct rectangle_x_bindingFunctor {
        int operator()(LargeSmallArc *scope) const
        {
            return centredOn(scope->width.value(), scope->rectangle.width.value());
        }
    };
    struct rectangle_y_bindingFunctor {
        int operator()(LargeSmallArc *scope) const { return scope->contentMargins.value(); }
    };
    struct column_x_bindingFunctor {
        int operator()(LargeSmallArc *scope) const
        {
            return scope->rectangle.width.value() - 2 - scope->column.width.value();
        }
    };
    struct text__x_bindingFunctor {
        int operator()(LargeSmallArc *scope) const { return scope->column.width.value() - scope->text_.width.value(); }
    };
    struct text__2_x_bindingFunctor {
        int operator()(LargeSmallArc *scope) const
        {
            return scope->column.width.value() - scope->text__2.width.value();
        }
    };

    Oru::Private::Binding<rectangle_side_bindingFunctor, 1> rectangle_width_binding;
    Oru::Private::Binding<rectangle_side_bindingFunctor, 1> rectangle_height_binding;
    Oru::Private::Binding<rectangle_x_bindingFunctor, 2> rectangle_x_binding;
    Oru::Private::Binding<rectangle_y_bindingFunctor, 1> rectangle_y_binding;
    Oru::Private::Binding<column_x_bindingFunctor, 2> column_x_binding;
    Oru::Private::Binding<text__x_bindingFunctor, 2> text__x_binding;
    Oru::Private::Binding<text__2_x_bindingFunctor, 2> text__2_x_binding;
};
