/*
 * Builds a tile in which a cubic curve is bent by two small moving squares that mark its control
 * points. Two endless sequences animate the positions of cp1 and cp2, and the bindings of
 * pathcubic read those positions, so the curve follows the squares with no code here that copies
 * coordinates. Sizes flow one way, from the tile to rectangle, to shape, and on to the limits of
 * the animations. Each sequence gets all its steps before it is set running.
 */
#include "demos/demo_shapes/cubiccurve.h"

using Oru::PlatformInterface::Rgba32;
using Oru::Private::handleInternalCallWithScopeObject;
using Oru::Private::String;
namespace Items = Oru::Private::Items;
using Oru::Private::Items::ItemBase;

// The bindings are listed in the order the class declares them, which is the order C++ constructs
// them in whatever this list says. Positions and animation limits are int, while path coordinates
// and the stroke width are double; the first template argument has to agree with the result of the
// binding's functor.
CubicCurve::CubicCurve()
    : rectangle_width_binding(
          &handleInternalCallWithScopeObject<int, CubicCurve, &CubicCurve::rectangle_width_binding>),
      rectangle_height_binding(
          &handleInternalCallWithScopeObject<int, CubicCurve, &CubicCurve::rectangle_height_binding>),
      rectangle_x_binding(&handleInternalCallWithScopeObject<int, CubicCurve, &CubicCurve::rectangle_x_binding>),
      rectangle_y_binding(&handleInternalCallWithScopeObject<int, CubicCurve, &CubicCurve::rectangle_y_binding>),
      shape_width_binding(&handleInternalCallWithScopeObject<int, CubicCurve, &CubicCurve::shape_width_binding>),
      shape_height_binding(&handleInternalCallWithScopeObject<int, CubicCurve, &CubicCurve::shape_height_binding>),
      shapepath_startX_binding(
          &handleInternalCallWithScopeObject<double, CubicCurve, &CubicCurve::shapepath_startX_binding>),
      shapepath_startY_binding(
          &handleInternalCallWithScopeObject<double, CubicCurve, &CubicCurve::shapepath_startY_binding>),
      shapepath_strokeWidth_binding(
          &handleInternalCallWithScopeObject<double, CubicCurve, &CubicCurve::shapepath_strokeWidth_binding>),
      pathcubic_control1X_binding(
          &handleInternalCallWithScopeObject<double, CubicCurve, &CubicCurve::pathcubic_control1X_binding>),
      pathcubic_control1Y_binding(
          &handleInternalCallWithScopeObject<double, CubicCurve, &CubicCurve::pathcubic_control1Y_binding>),
      pathcubic_control2X_binding(
          &handleInternalCallWithScopeObject<double, CubicCurve, &CubicCurve::pathcubic_control2X_binding>),
      pathcubic_control2Y_binding(
          &handleInternalCallWithScopeObject<double, CubicCurve, &CubicCurve::pathcubic_control2Y_binding>),
      pathcubic_x_binding(&handleInternalCallWithScopeObject<double, CubicCurve, &CubicCurve::pathcubic_x_binding>),
      pathcubic_y_binding(&handleInternalCallWithScopeObject<double, CubicCurve, &CubicCurve::pathcubic_y_binding>),
      cp2_x_binding(&handleInternalCallWithScopeObject<int, CubicCurve, &CubicCurve::cp2_x_binding>),
      numberanimation_to_binding(
          &handleInternalCallWithScopeObject<int, CubicCurve, &CubicCurve::numberanimation_to_binding>),
      numberanimation_2_from_binding(
          &handleInternalCallWithScopeObject<int, CubicCurve, &CubicCurve::numberanimation_2_from_binding>),
      numberanimation_3_to_binding(
          &handleInternalCallWithScopeObject<int, CubicCurve, &CubicCurve::numberanimation_3_to_binding>),
      numberanimation_4_from_binding(
          &handleInternalCallWithScopeObject<int, CubicCurve, &CubicCurve::numberanimation_4_from_binding>),
      numberanimation_5_to_binding(
          &handleInternalCallWithScopeObject<int, CubicCurve, &CubicCurve::numberanimation_5_to_binding>),
      numberanimation_6_from_binding(
          &handleInternalCallWithScopeObject<int, CubicCurve, &CubicCurve::numberanimation_6_from_binding>),
      numberanimation_7_from_binding(
          &handleInternalCallWithScopeObject<int, CubicCurve, &CubicCurve::numberanimation_7_from_binding>),
      numberanimation_8_to_binding(
          &handleInternalCallWithScopeObject<int, CubicCurve, &CubicCurve::numberanimation_8_to_binding>)
{
    caption.setValue(String("Cubic curve"));

    ItemBase::appendChild(this, &rectangle);
    rectangle.color.setValue(Rgba32(0xFFD3D3D3u));
    rectangle.width.setBindingImpl(&rectangle_width_binding);
    rectangle.height.setBindingImpl(&rectangle_height_binding);
    rectangle.x.setBindingImpl(&rectangle_x_binding);
    rectangle.y.setBindingImpl(&rectangle_y_binding);

    ItemBase::appendChild(&rectangle, &shape);
    // Keeping shape at 0, 0 matters for the control points: cp1 and cp2 are placed in rectangle's
    // coordinates and the path in shape's, and the two agree only while shape has no offset.
    shape.x.setValue(0);
    shape.y.setValue(0);
    shape.width.setBindingImpl(&shape_width_binding);
    shape.height.setBindingImpl(&shape_height_binding);

    Items::appendChild(&shape, &shapepath);
    shapepath.startX.setBindingImpl(&shapepath_startX_binding);
    shapepath.startY.setBindingImpl(&shapepath_startY_binding);
    // Alpha 0x55 is 85 of 255, so the fill is about one third opaque and the background shows
    // through it.
    shapepath.fillColor.setValue(Rgba32(0x55FF7788u));
    shapepath.strokeColor.setValue(Rgba32(0xFF000000u));
    shapepath.strokeWidth.setBindingImpl(&shapepath_strokeWidth_binding);
    Items::appendChild(&shapepath, &pathcubic);
    // These four bindings take the x and y of the squares, which are their top left corners. The
    // true control point is therefore a corner of the 10 × 10 square and not its middle.
    pathcubic.control1X.setBindingImpl(&pathcubic_control1X_binding);
    pathcubic.control1Y.setBindingImpl(&pathcubic_control1Y_binding);
    pathcubic.control2X.setBindingImpl(&pathcubic_control2X_binding);
    pathcubic.control2Y.setBindingImpl(&pathcubic_control2Y_binding);
    pathcubic.x.setBindingImpl(&pathcubic_x_binding);
    pathcubic.y.setBindingImpl(&pathcubic_y_binding);

    // No position is set for cp1 here; its x is first written by numberanimation and its y by
    // numberanimation_3, both starting from 0.
    ItemBase::appendChild(&rectangle, &cp1);
    cp1.width.setValue(10);
    cp1.height.setValue(10);
    cp1.color.setValue(Rgba32(0xFFFF0000u));

    ItemBase::appendChild(&rectangle, &cp2);
    cp2.width.setValue(10);
    cp2.height.setValue(10);
    cp2.color.setValue(Rgba32(0xFF0000FFu));
    // Puts cp2 at the right edge from the start. The first two steps of its sequence move only y,
    // so this binding alone determines x for the first 10 seconds.
    cp2.x.setBindingImpl(&cp2_x_binding);
    cp2.y.setValue(0);

    sequentialanimation.setParentObject(this);
    // This is the largest 32-bit int. With four steps of 5 seconds a round takes 20 seconds, so
    // even as a plain count it would last more than 1300 years.
    sequentialanimation_extraProperties.loops.setValue(2147483647);
    // Steps play in the order they are appended. cp1 goes right and back along the top, then down
    // and back along the left edge. Each step starts where the previous one on that property
    // ended, and the round ends at 0, 0 where it began, so neither a step nor the restart makes
    // the square jump.
    Items::appendChild(&sequentialanimation, &numberanimation);
    numberanimation.setProperty(&cp1.x);
    numberanimation.from.setValue(0);
    // The end is bound because it depends on the laid out size. For a shape 200 wide and cp1 10
    // wide it is 190, covered in 5000 ms, or about 26 ms for each pixel.
    numberanimation.to.setBindingImpl(&numberanimation_to_binding);
    numberanimation.duration.setValue(5000);
    Items::appendChild(&sequentialanimation, &numberanimation_2);
    numberanimation_2.setProperty(&cp1.x);
    numberanimation_2.from.setBindingImpl(&numberanimation_2_from_binding);
    numberanimation_2.to.setValue(0);
    numberanimation_2.duration.setValue(5000);
    Items::appendChild(&sequentialanimation, &numberanimation_3);
    numberanimation_3.setProperty(&cp1.y);
    numberanimation_3.from.setValue(0);
    numberanimation_3.to.setBindingImpl(&numberanimation_3_to_binding);
    numberanimation_3.duration.setValue(5000);
    Items::appendChild(&sequentialanimation, &numberanimation_4);
    numberanimation_4.setProperty(&cp1.y);
    numberanimation_4.from.setBindingImpl(&numberanimation_4_from_binding);
    numberanimation_4.to.setValue(0);
    numberanimation_4.duration.setValue(5000);
    // Started only after the four steps are attached and configured, so the sequence does not
    // begin with a partial list.
    sequentialanimation.running.setValue(true);

    sequentialanimation_2.setParentObject(this);
    sequentialanimation_2_extraProperties.loops.setValue(2147483647);
    // Runs beside the first sequence with the same total length of 20 seconds, so the two stay in
    // step. cp2 moves down and up the right edge first, then left and back along the top.
    Items::appendChild(&sequentialanimation_2, &numberanimation_5);
    numberanimation_5.setProperty(&cp2.y);
    numberanimation_5.from.setValue(0);
    numberanimation_5.to.setBindingImpl(&numberanimation_5_to_binding);
    numberanimation_5.duration.setValue(5000);
    Items::appendChild(&sequentialanimation_2, &numberanimation_6);
    numberanimation_6.setProperty(&cp2.y);
    numberanimation_6.from.setBindingImpl(&numberanimation_6_from_binding);
    numberanimation_6.to.setValue(0);
    numberanimation_6.duration.setValue(5000);
    Items::appendChild(&sequentialanimation_2, &numberanimation_7);
    numberanimation_7.setProperty(&cp2.x);
    // Starts from the same value that the binding of cp2.x gives, so x is taken over without a
    // jump. numberanimation_8 returns it to that value, ready for the next round.
    numberanimation_7.from.setBindingImpl(&numberanimation_7_from_binding);
    numberanimation_7.to.setValue(0);
    numberanimation_7.duration.setValue(5000);
    Items::appendChild(&sequentialanimation_2, &numberanimation_8);
    numberanimation_8.setProperty(&cp2.x);
    numberanimation_8.from.setValue(0);
    numberanimation_8.to.setBindingImpl(&numberanimation_8_to_binding);
    numberanimation_8.duration.setValue(5000);
    sequentialanimation_2.running.setValue(true);
}

CubicCurve::~CubicCurve() {}
