/*
 * Builds a tile that draws one corner and switches its join between bevel, miter and round. The
 * constructor nests the items and gives their properties fixed values or bindings. Each timer tick
 * steps joinTest.styleIndex, which both the joinStyle and the label bindings read, so the drawn
 * corner and its name change together.
 */
#include "demos/demo_shapes/joinstyles.h"

#include "demos/demo_shapes/shapes_fonts.h"

using Oru::PlatformInterface::Rgba32;
using Oru::Private::handleInternalCallWithScopeObject;
using Oru::Private::String;
namespace Items = Oru::Private::Items;
using Oru::Private::Items::ItemBase;

// Each callback names its own binding member as a template argument. The width and height bindings
// share one type, so the compiler would not notice if their names were mixed up here.
JoinStyles::JoinStyles()
    : rectangle_width_binding(
          &handleInternalCallWithScopeObject<int, JoinStyles, &JoinStyles::rectangle_width_binding>),
      rectangle_height_binding(
          &handleInternalCallWithScopeObject<int, JoinStyles, &JoinStyles::rectangle_height_binding>),
      rectangle_x_binding(&handleInternalCallWithScopeObject<int, JoinStyles, &JoinStyles::rectangle_x_binding>),
      rectangle_y_binding(&handleInternalCallWithScopeObject<int, JoinStyles, &JoinStyles::rectangle_y_binding>),
      shape_x_binding(&handleInternalCallWithScopeObject<int, JoinStyles, &JoinStyles::shape_x_binding>),
      shape_y_binding(&handleInternalCallWithScopeObject<int, JoinStyles, &JoinStyles::shape_y_binding>),
      shape_scale_binding(&handleInternalCallWithScopeObject<double, JoinStyles, &JoinStyles::shape_scale_binding>),
      joinTest_joinStyle_binding(&handleInternalCallWithScopeObject<ShapePath::JoinStyle, JoinStyles,
                                                                    &JoinStyles::joinTest_joinStyle_binding>),
      text__x_binding(&handleInternalCallWithScopeObject<int, JoinStyles, &JoinStyles::text__x_binding>),
      text__text_binding(&handleInternalCallWithScopeObject<String, JoinStyles, &JoinStyles::text__text_binding>),
      timer_onTriggered_slot(this, &JoinStyles::timer_onTriggered_binding_slot)
{
    timer.triggered.connect(timer_onTriggered_slot);

    caption.setValue(String("Join styles"));

    ItemBase::appendChild(this, &rectangle);
    rectangle.color.setValue(Rgba32(0xFFD3D3D3u));
    rectangle.width.setBindingImpl(&rectangle_width_binding);
    rectangle.height.setBindingImpl(&rectangle_height_binding);
    rectangle.x.setBindingImpl(&rectangle_x_binding);
    rectangle.y.setBindingImpl(&rectangle_y_binding);

    ItemBase::appendChild(&rectangle, &shape);
    shape.width.setValue(120);
    shape.height.setValue(120);
    shape.x.setBindingImpl(&shape_x_binding);
    shape.y.setBindingImpl(&shape_y_binding);
    // Scaling goes through a transform and leaves width and height at 120, so the centring
    // bindings and the path coordinates keep working in unscaled units.
    shape.transform.append(&shape_inlineTransform);
    shape_inlineTransform.scale.setBindingImpl(&shape_scale_binding);

    Items::appendChild(&shape, &joinTest);
    joinTest.styleIndex.setValue(0);
    joinTest.startX.setValue(30);
    joinTest.startY.setValue(30);
    joinTest.strokeWidth.setValue(16);
    joinTest.strokeColor.setValue(Rgba32(0xFF000000u));
    joinTest.fillColor.setValue(Rgba32(0u));
    joinTest.capStyle.setValue(ShapePath::RoundCap);
    joinTest.joinStyle.setBindingImpl(&joinTest_joinStyle_binding);
    // The path runs from 30, 30 to 100, 100 and on to 30, 100 without closing, which leaves a
    // single 45-degree join at 100, 100 and a round cap at each end.
    Items::appendChild(&joinTest, &pathline);
    pathline.x.setValue(100);
    pathline.y.setValue(100);
    Items::appendChild(&joinTest, &pathline_2);
    pathline_2.x.setValue(30);
    pathline_2.y.setValue(100);

    ItemBase::appendChild(&rectangle, &text_);
    text_.font.setValue(ShapesFonts::label());
    // Depends on the label's own width, so the right edge stays put when the name changes: a
    // rectangle of 150 and a label of 50 give 150 - 2 - 50 = 98.
    text_.x.setBindingImpl(&text__x_binding);
    text_.y.setValue(2);
    text_.text.setBindingImpl(&text__text_binding);

    timer.setParentObject(this);
    timer.interval.setValue(1000);
    // With the slot's (styleIndex + 1) % 3 the index goes 0, 1, 2, 0, so a full round of joins
    // takes 3000 ms.
    timer.running.setValue(true);
    timer.repeat.setValue(true);
}

// The items are members, so nothing is deleted by hand. The slot and the bindings are declared
// last and therefore destroyed before the timer and the items they use.
JoinStyles::~JoinStyles() {}
