/*
 * Draws a slowly turning five-pointed star whose fill switches between the odd-even and the
 * winding rule, to show what each does with the overlapping middle. The timer's slot flips
 * star.fillRule, and the label's text is bound to that same property, so the rule is the only
 * state and the label needs no update of its own. The rotation runs independently on the transform
 * that also carries the scale. The tile is assembled from the outside in, with timer and animation
 * set up after the items they affect.
 */
#include "demos/demo_shapes/fillrules.h"

#include "demos/demo_shapes/shapes_fonts.h"

using Oru::PlatformInterface::Rgba32;
using Oru::Private::handleInternalCallWithScopeObject;
using Oru::Private::String;
namespace Items = Oru::Private::Items;
using Oru::Private::Items::ItemBase;

// The corner coordinates go through bindings although they depend only on pi, because they are
// computed with cos and sin; the start and end of the star are plain constants.
FillRules::FillRules()
    : rectangle_width_binding(&handleInternalCallWithScopeObject<int, FillRules, &FillRules::rectangle_width_binding>),
      rectangle_height_binding(
          &handleInternalCallWithScopeObject<int, FillRules, &FillRules::rectangle_height_binding>),
      rectangle_x_binding(&handleInternalCallWithScopeObject<int, FillRules, &FillRules::rectangle_x_binding>),
      rectangle_y_binding(&handleInternalCallWithScopeObject<int, FillRules, &FillRules::rectangle_y_binding>),
      shape_x_binding(&handleInternalCallWithScopeObject<int, FillRules, &FillRules::shape_x_binding>),
      shape_y_binding(&handleInternalCallWithScopeObject<int, FillRules, &FillRules::shape_y_binding>),
      shape_scale_binding(&handleInternalCallWithScopeObject<double, FillRules, &FillRules::shape_scale_binding>),
      pathline_x_binding(&handleInternalCallWithScopeObject<double, FillRules, &FillRules::pathline_x_binding>),
      pathline_y_binding(&handleInternalCallWithScopeObject<double, FillRules, &FillRules::pathline_y_binding>),
      pathline_2_x_binding(&handleInternalCallWithScopeObject<double, FillRules, &FillRules::pathline_2_x_binding>),
      pathline_2_y_binding(&handleInternalCallWithScopeObject<double, FillRules, &FillRules::pathline_2_y_binding>),
      pathline_3_x_binding(&handleInternalCallWithScopeObject<double, FillRules, &FillRules::pathline_3_x_binding>),
      pathline_3_y_binding(&handleInternalCallWithScopeObject<double, FillRules, &FillRules::pathline_3_y_binding>),
      pathline_4_x_binding(&handleInternalCallWithScopeObject<double, FillRules, &FillRules::pathline_4_x_binding>),
      pathline_4_y_binding(&handleInternalCallWithScopeObject<double, FillRules, &FillRules::pathline_4_y_binding>),
      text__x_binding(&handleInternalCallWithScopeObject<int, FillRules, &FillRules::text__x_binding>),
      text__text_binding(&handleInternalCallWithScopeObject<String, FillRules, &FillRules::text__text_binding>),
      timer_onTriggered_slot(this, &FillRules::timer_onTriggered_binding_slot)
{
    // The slot calls a static function with this tile as scope. Each tick sets OddEvenFill if the
    // current rule is nonzero and WindingFill otherwise.
    timer.triggered.connect(timer_onTriggered_slot);

    caption.setValue(String("Fill rules"));

    ItemBase::appendChild(this, &rectangle);
    rectangle.color.setValue(Rgba32(0xFFD3D3D3u));
    rectangle.width.setBindingImpl(&rectangle_width_binding);
    rectangle.height.setBindingImpl(&rectangle_height_binding);
    rectangle.x.setBindingImpl(&rectangle_x_binding);
    rectangle.y.setBindingImpl(&rectangle_y_binding);

    ItemBase::appendChild(&rectangle, &shape);
    shape.width.setValue(100);
    shape.height.setValue(100);
    shape.x.setBindingImpl(&shape_x_binding);
    shape.y.setBindingImpl(&shape_y_binding);
    shape.transform.append(&shape_inlineTransform);
    // The scale applies to the whole shape, stroke included: with a shapeScale of 1 the 100 × 100
    // shape is drawn 140 wide and the stroke of 3 becomes 4.2.
    shape_inlineTransform.scale.setBindingImpl(&shape_scale_binding);

    Items::appendChild(&shape, &star);
    star.strokeWidth.setValue(3.0);
    star.strokeColor.setValue(Rgba32(0xFF0000FFu));
    star.fillColor.setValue(Rgba32(0x55FF7788u));
    star.joinStyle.setValue(ShapePath::RoundJoin);
    star.capStyle.setValue(ShapePath::RoundCap);
    // Under the odd-even rule the inner pentagon, which the outline circles twice, stays empty;
    // under the winding rule it is filled. The first tick therefore fills it after 2 seconds.
    star.fillRule.setValue(ShapePath::OddEvenFill);

    Items::appendChild(&star, &pathmove);
    // This is the corner for k = 0: centre 50, 50 plus a radius of 40 at angle 0.
    pathmove.x.setValue(90);
    pathmove.y.setValue(50);
    Items::appendChild(&star, &pathline);
    // Each corner lies 144 degrees past the last, so the lines cross. The four are about 17.6,
    // 73.5, then 62.4, 12.0, then 62.4, 88.0, then 17.6, 26.5. A fifth step makes 720 degrees, two
    // full turns, which is why pathline_5 goes back to 90, 50.
    pathline.x.setBindingImpl(&pathline_x_binding);
    pathline.y.setBindingImpl(&pathline_y_binding);
    Items::appendChild(&star, &pathline_2);
    pathline_2.x.setBindingImpl(&pathline_2_x_binding);
    pathline_2.y.setBindingImpl(&pathline_2_y_binding);
    Items::appendChild(&star, &pathline_3);
    pathline_3.x.setBindingImpl(&pathline_3_x_binding);
    pathline_3.y.setBindingImpl(&pathline_3_y_binding);
    Items::appendChild(&star, &pathline_4);
    pathline_4.x.setBindingImpl(&pathline_4_x_binding);
    pathline_4.y.setBindingImpl(&pathline_4_y_binding);
    Items::appendChild(&star, &pathline_5);
    pathline_5.x.setValue(90);
    pathline_5.y.setValue(50);

    ItemBase::appendChild(&rectangle, &text_);
    text_.font.setValue(ShapesFonts::label());
    // Keeps the label 2 pixels from the right edge: in a rectangle 200 wide, a text 60 wide gets x
    // = 138. It reads the text's width because the two rule names need not be equally wide.
    text_.x.setBindingImpl(&text__x_binding);
    text_.y.setValue(2);
    text_.text.setBindingImpl(&text__text_binding);

    timer.setParentObject(this);
    timer.interval.setValue(2000);
    timer.running.setValue(true);
    timer.repeat.setValue(true);

    numberanimation.setParentObject(this);
    numberanimation_extraProperties.loops.setValue(2147483647);
    numberanimation.setExtraProperties(&numberanimation_extraProperties, false);
    numberanimation.from.setValue(0);
    // A turn of 360 degrees ends in the orientation it started from, so the loop has no visible
    // seam. A turn takes 5 seconds and a full cycle of the fill rules 4, so the combined picture
    // repeats after 20.
    numberanimation.to.setValue(360);
    numberanimation.duration.setValue(5000);
    // Attached to the rotation only once the limits, duration and loop count are set.
    numberanimation.on(&shape_inlineTransform.rotation);
}

FillRules::~FillRules() {}
