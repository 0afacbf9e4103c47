/*
 * Builds a tile that draws one thick open curve and changes how its ends are capped as a timer
 * ticks. The timer's signal goes to a slot bound to this object, while the path's capStyle and the
 * label's text are bindings, so the constructor writes neither of them directly. Items are
 * attached parent first, from the tile to rectangle to shape to the path, and the timer is
 * configured last.
 */
#include "demos/demo_shapes/capstyles.h"

#include "demos/demo_shapes/shapes_fonts.h"

using Oru::PlatformInterface::Rgba32;
using Oru::Private::handleInternalCallWithScopeObject;
using Oru::Private::String;
namespace Items = Oru::Private::Items;
using Oru::Private::Items::ItemBase;

CapStyles::CapStyles()
    : rectangle_width_binding(&handleInternalCallWithScopeObject<int, CapStyles, &CapStyles::rectangle_width_binding>),
      rectangle_height_binding(
          &handleInternalCallWithScopeObject<int, CapStyles, &CapStyles::rectangle_height_binding>),
      rectangle_x_binding(&handleInternalCallWithScopeObject<int, CapStyles, &CapStyles::rectangle_x_binding>),
      rectangle_y_binding(&handleInternalCallWithScopeObject<int, CapStyles, &CapStyles::rectangle_y_binding>),
      shape_x_binding(&handleInternalCallWithScopeObject<int, CapStyles, &CapStyles::shape_x_binding>),
      shape_y_binding(&handleInternalCallWithScopeObject<int, CapStyles, &CapStyles::shape_y_binding>),
      shape_scale_binding(&handleInternalCallWithScopeObject<double, CapStyles, &CapStyles::shape_scale_binding>),
      capTest_capStyle_binding(
          &handleInternalCallWithScopeObject<ShapePath::CapStyle, CapStyles, &CapStyles::capTest_capStyle_binding>),
      text__x_binding(&handleInternalCallWithScopeObject<int, CapStyles, &CapStyles::text__x_binding>),
      text__text_binding(&handleInternalCallWithScopeObject<String, CapStyles, &CapStyles::text__text_binding>),
      timer_onTriggered_slot(this, &CapStyles::timer_onTriggered_binding_slot)
{
    // The slot was built in the initialiser list with this as its scope, so it is ready to connect
    // before the timer is set running below.
    timer.triggered.connect(timer_onTriggered_slot);

    caption.setValue(String("Cap styles"));

    ItemBase::appendChild(this, &rectangle);
    rectangle.color.setValue(Rgba32(0xFFD3D3D3u));
    rectangle.width.setBindingImpl(&rectangle_width_binding);
    rectangle.height.setBindingImpl(&rectangle_height_binding);
    rectangle.x.setBindingImpl(&rectangle_x_binding);
    rectangle.y.setBindingImpl(&rectangle_y_binding);

    ItemBase::appendChild(&rectangle, &shape);
    shape.width.setValue(200);
    shape.height.setValue(100);
    shape.x.setBindingImpl(&shape_x_binding);
    shape.y.setBindingImpl(&shape_y_binding);
    shape.transform.append(&shape_inlineTransform);
    shape_inlineTransform.scale.setBindingImpl(&shape_scale_binding);

    Items::appendChild(&shape, &capTest);
    // Index 0 is the starting state; the cap style itself comes from a binding and is not set
    // beside it.
    capTest.styleIndex.setValue(0);
    capTest.startX.setValue(50);
    capTest.startY.setValue(30);
    // A stroke of 20 reaches 10 to either side of the path, which makes the shape of the caps easy
    // to see.
    capTest.strokeWidth.setValue(20);
    capTest.strokeColor.setValue(Rgba32(0xFF000000u));
    capTest.fillColor.setValue(Rgba32(0u));
    capTest.capStyle.setBindingImpl(&capTest_capStyle_binding);
    Items::appendChild(&capTest, &pathsvg);
    // There is no move command, so the path begins at startX, startY, which is 50, 30. It curves
    // to 60, 80, runs straight to 140, 80 and curves up to 150, 30. The points mirror each other
    // about x = 100, the middle of the 200 wide shape, and the path stays open, since a closed one
    // would have no ends to cap.
    pathsvg.path.setValue(String("Q 10 80 60 80 L 140 80 Q 190 80 150 30"));

    ItemBase::appendChild(&rectangle, &text_);
    text_.font.setValue(ShapesFonts::label());
    text_.x.setBindingImpl(&text__x_binding);
    text_.y.setValue(2);
    text_.text.setBindingImpl(&text__text_binding);

    timer.setParentObject(this);
    // The interval is written before running, so the timer never has to start with a default
    // period.
    timer.interval.setValue(1000);
    timer.running.setValue(true);
    timer.repeat.setValue(true);
}

CapStyles::~CapStyles() {}
