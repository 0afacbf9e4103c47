// The arc-direction tile, written out by hand as the UI compiler would emit
// it. Its items, one per line, children indented under their parent:
//
//   ShapesEntry (the root) — caption "Arc direction"
//     Rectangle rectangle — colour lightgrey, contentHeight × contentHeight, y contentMargins,
//                           centred horizontally
//       Repeater — two copies, index 0 and 1:
//         Shape — 100 × 100, centred in rectangle, scale shapeScale
//           ShapePath — no fill, stroke red for index 1 and blue for index 0, stroke width 4,
//                       start 4, 4
//             PathArc arc — to 96, 96, radii 100 × 100, clockwise for index 1,
//                           counterclockwise for index 0
//       Column — x = rectangle width − 2 − its width, y 2
//         Text "Counterclockwise" — DejaVu Sans 10 px, red, right-aligned in the column
//         Text "Clockwise" — DejaVu Sans 10 px, blue, right-aligned in the column
#pragma once

#include "demos/demo_shapes/shapesentry.h"
#include "demos/runtime-additions/inlinetransform.h"
#include "demos/runtime-additions/listmodel.h"
#include "demos/runtime-additions/path_element.h"
#include "demos/runtime-additions/repeater.h"
#include "demos/runtime-additions/shape.h"
#include "demos/runtime-additions/shape_path.h"
#include "runtime/items/layoutitem.h"

class ArcDirection : public ShapesEntry
{
public:
    ArcDirection();
    ~ArcDirection() override;

    // The Repeater's delegate, built with the tile as its scope.
    class shape : public Oru::Private::Items::Shape
    {
    public:
        using PathArc = Oru::Private::Items::PathArc;

        explicit shape(ArcDirection *scope);
        ~shape() override;

        Oru::Property<int> index;
        ArcDirection *component;
        Oru::Private::Items::InlineScaleRotationPointer inlineTransform;
        Oru::Private::Items::ShapePath shapepath;
        PathArc arc;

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
                return Oru::Private::String(self->index.value() == 1 ? "red" : "blue").toRgba32();
            }
        };
        struct arc_direction_bindingFunctor {
            PathArc::ArcDirection operator()(shape *self) const
            {
                return self->index.value() == 1 ? PathArc::Clockwise : PathArc::Counterclockwise;
            }
        };

        Oru::Private::Binding<x_bindingFunctor, 2> x_binding;
        Oru::Private::Binding<y_bindingFunctor, 2> y_binding;
        Oru::Private::Binding<scale_bindingFunctor, 1> scale_binding;
        Oru::Private::Binding<strokeColor_bindingFunctor, 1> shapepath_strokeColor_binding;
        Oru::Private::Binding<arc_direction_bindingFunctor, 1> arc_direction_binding;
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
    Oru::Private::Items::Repeater<Oru::Private::ConstIntegerModel<2>, shape, ArcDirection> repeater{this};
    column_Column column;
    text__Text text_;
    text__2_Text text__2;

    struct rectangle_side_bindingFunctor {
        int operator()(ArcDirection *scope) const { return scope->contentHeight.value(); }
    };
    struct rectangle_x_bindingFunctor {
        int operator()(ArcDirection *scope) const
        {
            return centredOn(scope->width.value(), scope->rectangle.width.value());
        }
    };
    struct rectangle_y_bindingFunctor {
        int operator()(ArcDirection *scope) const { return scope->contentMargins.value(); }
    };
    struct column_x_bindingFunctor {
        int operator()(ArcDirection *scope) const
        {
            return scope->rectangle.width.value() - 2 - scope->column.width.value();
        }
    };
    struct text__x_bindingFunctor {
        int operator()(ArcDirection *scope) const { return scope->column.width.value() - scope->text_.width.value(); }
    };
    struct text__2_x_bindingFunctor {
        int operator()(ArcDirection *scope) const { return scope->column.width.value() - scope->text__2.width.value(); }
    };

    Oru::Private::Binding<rectangle_side_bindingFunctor, 1> rectangle_width_binding;
    Oru::Private::Binding<rectangle_side_bindingFunctor, 1> rectangle_height_binding;
    Oru::Private::Binding<rectangle_x_bindingFunctor, 2> rectangle_x_binding;
    Oru::Private::Binding<rectangle_y_bindingFunctor, 1> rectangle_y_binding;
    Oru::Private::Binding<column_x_bindingFunctor, 2> column_x_binding;
    Oru::Private::Binding<text__x_bindingFunctor, 2> text__x_binding;
    Oru::Private::Binding<text__2_x_bindingFunctor, 2> text__2_x_binding;
};
