/*
 * Wires up the tile's item tree: the constructors give each binding its evaluating function,
 * attach the children, set the constants and connect the bindings for values that depend on other
 * items. The repeater makes the two shape copies from the model, and each reads the tile's
 * rectangle and shapeScale through its component pointer. Both arcs share their end points and
 * radii, so direction, chosen by index, is what separates the curves.
 */
#include "demos/demo_shapes/arcdirection.h"

#include "demos/demo_shapes/shapes_fonts.h"

using Oru::PlatformInterface::Rgba32;
using Oru::Private::handleInternalCallWithScopeObject;
using Oru::Private::String;
namespace Items = Oru::Private::Items;
using Oru::Private::Items::ItemBase;

// The bindings dereference component, so scope must be non-null and outlive the shape.
ArcDirection::shape::shape(ArcDirection *scope)
    : component(scope), x_binding(&handleInternalCallWithScopeObject<int, shape, &shape::x_binding>),
      y_binding(&handleInternalCallWithScopeObject<int, shape, &shape::y_binding>),
      scale_binding(&handleInternalCallWithScopeObject<double, shape, &shape::scale_binding>),
      shapepath_strokeColor_binding(
          &handleInternalCallWithScopeObject<Rgba32, shape, &shape::shapepath_strokeColor_binding>),
      arc_direction_binding(
          &handleInternalCallWithScopeObject<PathArc::ArcDirection, shape, &shape::arc_direction_binding>)
{
    width.setValue(100);
    height.setValue(100);
    x.setBindingImpl(&x_binding);
    y.setBindingImpl(&y_binding);
    // Scaling goes through a transform and leaves width and height at 100, so the centring
    // bindings do not depend on shapeScale.
    transform.append(&inlineTransform);
    inlineTransform.scale.setBindingImpl(&scale_binding);

    Items::appendChild(this, &shapepath);
    // Zero alpha: only the stroke is visible.
    shapepath.fillColor.setValue(Rgba32(0u));
    shapepath.strokeColor.setBindingImpl(&shapepath_strokeColor_binding);
    shapepath.strokeWidth.setValue(4);
    shapepath.startX.setValue(4);
    shapepath.startY.setValue(4);
    Items::appendChild(&shapepath, &arc);
    arc.x.setValue(96);
    arc.y.setValue(96);
    // The end points are about 130 apart, less than the diameter of 200, so a circle of radius 100
    // can pass through both.
    arc.radiusX.setValue(100);
    arc.radiusY.setValue(100);
    arc.direction.setBindingImpl(&arc_direction_binding);
}

ArcDirection::shape::~shape() {}

ArcDirection::ArcDirection()
    : rectangle_width_binding(
          &handleInternalCallWithScopeObject<int, ArcDirection, &ArcDirection::rectangle_width_binding>),
      rectangle_height_binding(
          &handleInternalCallWithScopeObject<int, ArcDirection, &ArcDirection::rectangle_height_binding>),
      rectangle_x_binding(&handleInternalCallWithScopeObject<int, ArcDirection, &ArcDirection::rectangle_x_binding>),
      rectangle_y_binding(&handleInternalCallWithScopeObject<int, ArcDirection, &ArcDirection::rectangle_y_binding>),
      column_x_binding(&handleInternalCallWithScopeObject<int, ArcDirection, &ArcDirection::column_x_binding>),
      text__x_binding(&handleInternalCallWithScopeObject<int, ArcDirection, &ArcDirection::text__x_binding>),
      text__2_x_binding(&handleInternalCallWithScopeObject<int, ArcDirection, &ArcDirection::text__2_x_binding>)
{
    caption.setValue(String("Arc direction"));

    ItemBase::appendChild(this, &rectangle);
    rectangle.color.setValue(Rgba32(0xFFD3D3D3u));
    rectangle.width.setBindingImpl(&rectangle_width_binding);
    rectangle.height.setBindingImpl(&rectangle_height_binding);
    rectangle.x.setBindingImpl(&rectangle_x_binding);
    rectangle.y.setBindingImpl(&rectangle_y_binding);

    // The parent and the placeholder are in place before the model is set, since the copies belong
    // under rectangle. The column is appended afterwards and so follows the placeholder among the
    // children.
    repeater.common.parentItem = &rectangle;
    ItemBase::appendChild(&rectangle, &repeater.common.placeholder);
    repeater.refreshModel();
    repeater.model.setValue(&model);

    ItemBase::appendChild(&rectangle, &column);
    column.x.setBindingImpl(&column_x_binding);
    column.y.setValue(2);
    ItemBase::appendChild(&column, &text_);
    // Right alignment: in a column 80 wide, a text 50 wide gets x 30, and the widest text gets 0.
    text_.x.setBindingImpl(&text__x_binding);
    text_.font.setValue(ShapesFonts::label());
    text_.color.setValue(Rgba32(0xFFFF0000u));
    text_.text.setValue(String("Counterclockwise"));
    ItemBase::appendChild(&column, &text__2);
    text__2.x.setBindingImpl(&text__2_x_binding);
    text__2.font.setValue(ShapesFonts::label());
    text__2.color.setValue(Rgba32(0xFF0000FFu));
    text__2.text.setValue(String("Clockwise"));
}

ArcDirection::~ArcDirection() {}
