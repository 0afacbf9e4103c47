/*
 * Builds a tile that draws elliptical arcs between two fixed end points while their rotation
 * varies, with two coloured labels beside them. The constructors only wire objects together:
 * constants go in through setValue, computed values through setBindingImpl, which takes the
 * address of a binding member of the same object. ArcRotation supplies one model to each of its
 * two repeaters, while shape and shape_2 are item classes that receive the ArcRotation as their
 * scope. Since addresses of members are handed out throughout, these objects have to stay where
 * they were constructed.
 */
#include "demos/demo_shapes/arcrotation.h"

#include "demos/demo_shapes/shapes_fonts.h"

using Oru::PlatformInterface::Rgba32;
using Oru::Private::handleInternalCallWithScopeObject;
using Oru::Private::String;
namespace Items = Oru::Private::Items;
using Oru::Private::Items::ItemBase;

// Each handler is instantiated with the value type, the class and the very binding member it
// initialises, so all three have to be adapted together when an entry is copied for another
// property. Within the path only the stroke colour and the arc's rotation are bound; its geometry
// is constant.
ArcRotation::shape::shape(ArcRotation *scope)
    : component(scope), x_binding(&handleInternalCallWithScopeObject<int, shape, &shape::x_binding>),
      y_binding(&handleInternalCallWithScopeObject<int, shape, &shape::y_binding>),
      scale_binding(&handleInternalCallWithScopeObject<double, shape, &shape::scale_binding>),
      shapepath_strokeColor_binding(
          &handleInternalCallWithScopeObject<Rgba32, shape, &shape::shapepath_strokeColor_binding>),
      patharc_xAxisRotation_binding(
          &handleInternalCallWithScopeObject<double, shape, &shape::patharc_xAxisRotation_binding>)
{
    width.setValue(200);
    height.setValue(200);
    x.setBindingImpl(&x_binding);
    y.setBindingImpl(&y_binding);
    // The scale sits on a separate transform object, which acts on this item only through its
    // entry in the transform list.
    transform.append(&inlineTransform);
    inlineTransform.scale.setBindingImpl(&scale_binding);

    Items::appendChild(this, &shapepath);
    // The top byte of the colour is alpha, so 0 is fully transparent and only the outline of the
    // arc shows.
    shapepath.fillColor.setValue(Rgba32(0u));
    shapepath.strokeColor.setBindingImpl(&shapepath_strokeColor_binding);
    shapepath.strokeWidth.setValue(4);
    shapepath.startX.setValue(50);
    shapepath.startY.setValue(100);
    Items::appendChild(&shapepath, &patharc);
    // The arc runs from the start point 50, 100 to 150, 100. That chord is 100 long, exactly twice
    // radiusX, so with no rotation the ellipse is centred on 100, 100 and the arc is one half of
    // it, reaching 20 away from the chord.
    patharc.x.setValue(150);
    patharc.y.setValue(100);
    patharc.radiusX.setValue(50);
    patharc.radiusY.setValue(20);
    patharc.xAxisRotation.setBindingImpl(&patharc_xAxisRotation_binding);
}

ArcRotation::shape::~shape() {}

// Repeats the geometry of shape, so the two can be compared directly; a change to the end points
// or radii of one belongs in the other too. It differs in two settings: the stroke width is left
// at the ShapePath default, and the sweep direction is set explicitly.
ArcRotation::shape_2::shape_2(ArcRotation *scope)
    : component(scope), x_binding(&handleInternalCallWithScopeObject<int, shape_2, &shape_2::x_binding>),
      y_binding(&handleInternalCallWithScopeObject<int, shape_2, &shape_2::y_binding>),
      scale_binding(&handleInternalCallWithScopeObject<double, shape_2, &shape_2::scale_binding>),
      shapepath_strokeColor_binding(
          &handleInternalCallWithScopeObject<Rgba32, shape_2, &shape_2::shapepath_strokeColor_binding>),
      patharc_2_xAxisRotation_binding(
          &handleInternalCallWithScopeObject<double, shape_2, &shape_2::patharc_2_xAxisRotation_binding>)
{
    width.setValue(200);
    height.setValue(200);
    x.setBindingImpl(&x_binding);
    y.setBindingImpl(&y_binding);
    transform.append(&inlineTransform);
    inlineTransform.scale.setBindingImpl(&scale_binding);

    Items::appendChild(this, &shapepath);
    shapepath.fillColor.setValue(Rgba32(0u));
    shapepath.strokeColor.setBindingImpl(&shapepath_strokeColor_binding);
    shapepath.startX.setValue(50);
    shapepath.startY.setValue(100);
    Items::appendChild(&shapepath, &patharc_2);
    patharc_2.x.setValue(150);
    patharc_2.y.setValue(100);
    patharc_2.radiusX.setValue(50);
    patharc_2.radiusY.setValue(20);
    patharc_2.xAxisRotation.setBindingImpl(&patharc_2_xAxisRotation_binding);
    // With the same end points and radii, the direction decides on which side of the chord the arc
    // bulges.
    patharc_2.direction.setValue(PathArc::Counterclockwise);
}

ArcRotation::shape_2::~shape_2() {}

ArcRotation::ArcRotation()
    : rectangle_width_binding(
          &handleInternalCallWithScopeObject<int, ArcRotation, &ArcRotation::rectangle_width_binding>),
      rectangle_height_binding(
          &handleInternalCallWithScopeObject<int, ArcRotation, &ArcRotation::rectangle_height_binding>),
      rectangle_x_binding(&handleInternalCallWithScopeObject<int, ArcRotation, &ArcRotation::rectangle_x_binding>),
      rectangle_y_binding(&handleInternalCallWithScopeObject<int, ArcRotation, &ArcRotation::rectangle_y_binding>),
      column_x_binding(&handleInternalCallWithScopeObject<int, ArcRotation, &ArcRotation::column_x_binding>),
      text__x_binding(&handleInternalCallWithScopeObject<int, ArcRotation, &ArcRotation::text__x_binding>),
      text__2_x_binding(&handleInternalCallWithScopeObject<int, ArcRotation, &ArcRotation::text__2_x_binding>)
{
    caption.setValue(String("Arc rotation"));

    ItemBase::appendChild(this, &rectangle);
    rectangle.color.setValue(Rgba32(0xFFD3D3D3u));
    rectangle.width.setBindingImpl(&rectangle_width_binding);
    rectangle.height.setBindingImpl(&rectangle_height_binding);
    rectangle.x.setBindingImpl(&rectangle_x_binding);
    rectangle.y.setBindingImpl(&rectangle_y_binding);

    // The parent item and the placeholder are in place before the model is handed over, so
    // anything created from the model already has somewhere to go. The placeholder also fixes the
    // repeater's position among rectangle's children, ahead of repeater_2 and column.
    repeater.common.parentItem = &rectangle;
    ItemBase::appendChild(&rectangle, &repeater.common.placeholder);
    repeater.refreshModel();
    repeater.model.setValue(&model);

    repeater_2.common.parentItem = &rectangle;
    ItemBase::appendChild(&rectangle, &repeater_2.common.placeholder);
    repeater_2.refreshModel();
    repeater_2.model.setValue(&model_2);

    ItemBase::appendChild(&rectangle, &column);
    // Only the horizontal positions are bound, for the column and for each label inside it; no y
    // is set on the labels here.
    column.x.setBindingImpl(&column_x_binding);
    column.y.setValue(2);
    ItemBase::appendChild(&column, &text_);
    text_.x.setBindingImpl(&text__x_binding);
    text_.font.setValue(ShapesFonts::label());
    text_.color.setValue(Rgba32(0xFFFF0000u));
    text_.text.setValue(String("0 degrees"));
    ItemBase::appendChild(&column, &text__2);
    text__2.x.setBindingImpl(&text__2_x_binding);
    text__2.font.setValue(ShapesFonts::label());
    text__2.color.setValue(Rgba32(0xFF0000FFu));
    text__2.text.setValue(String("45 degrees"));
}

ArcRotation::~ArcRotation() {}
