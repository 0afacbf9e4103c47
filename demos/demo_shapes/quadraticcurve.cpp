/*
 * Builds a tile in which a small red square slides back and forth and bends a quadratic curve as
 * it goes. The animation writes only cp.x; the curve's control point is bound to cp, so each step
 * of the square reshapes the path. Sizes pass down the same way: contentHeight sets the rectangle,
 * the rectangle's width sets the shape's, and that sets how far the square travels.
 */
#include "demos/demo_shapes/quadraticcurve.h"

using Oru::PlatformInterface::Rgba32;
using Oru::Private::handleInternalCallWithScopeObject;
using Oru::Private::String;
namespace Items = Oru::Private::Items;
using Oru::Private::Items::ItemBase;

// Bindings of the same functor type, such as shapepath_startY_binding and pathquad_y_binding, are
// still separate objects, one for each property, and each callback has to name the member it
// initialises.
QuadraticCurve::QuadraticCurve()
    : rectangle_width_binding(
          &handleInternalCallWithScopeObject<int, QuadraticCurve, &QuadraticCurve::rectangle_width_binding>),
      rectangle_height_binding(
          &handleInternalCallWithScopeObject<int, QuadraticCurve, &QuadraticCurve::rectangle_height_binding>),
      rectangle_x_binding(
          &handleInternalCallWithScopeObject<int, QuadraticCurve, &QuadraticCurve::rectangle_x_binding>),
      rectangle_y_binding(
          &handleInternalCallWithScopeObject<int, QuadraticCurve, &QuadraticCurve::rectangle_y_binding>),
      shape_width_binding(
          &handleInternalCallWithScopeObject<int, QuadraticCurve, &QuadraticCurve::shape_width_binding>),
      shape_y_binding(&handleInternalCallWithScopeObject<int, QuadraticCurve, &QuadraticCurve::shape_y_binding>),
      shapepath_startX_binding(
          &handleInternalCallWithScopeObject<double, QuadraticCurve, &QuadraticCurve::shapepath_startX_binding>),
      shapepath_startY_binding(
          &handleInternalCallWithScopeObject<double, QuadraticCurve, &QuadraticCurve::shapepath_startY_binding>),
      shapepath_strokeWidth_binding(
          &handleInternalCallWithScopeObject<double, QuadraticCurve, &QuadraticCurve::shapepath_strokeWidth_binding>),
      pathquad_controlX_binding(
          &handleInternalCallWithScopeObject<double, QuadraticCurve, &QuadraticCurve::pathquad_controlX_binding>),
      pathquad_controlY_binding(
          &handleInternalCallWithScopeObject<double, QuadraticCurve, &QuadraticCurve::pathquad_controlY_binding>),
      pathquad_x_binding(
          &handleInternalCallWithScopeObject<double, QuadraticCurve, &QuadraticCurve::pathquad_x_binding>),
      pathquad_y_binding(
          &handleInternalCallWithScopeObject<double, QuadraticCurve, &QuadraticCurve::pathquad_y_binding>),
      numberanimation_to_binding(
          &handleInternalCallWithScopeObject<int, QuadraticCurve, &QuadraticCurve::numberanimation_to_binding>),
      numberanimation_2_from_binding(
          &handleInternalCallWithScopeObject<int, QuadraticCurve, &QuadraticCurve::numberanimation_2_from_binding>)
{
    caption.setValue(String("Quadratic curve"));

    ItemBase::appendChild(this, &rectangle);
    rectangle.color.setValue(Rgba32(0xFFD3D3D3u));
    rectangle.width.setBindingImpl(&rectangle_width_binding);
    rectangle.height.setBindingImpl(&rectangle_height_binding);
    rectangle.x.setBindingImpl(&rectangle_x_binding);
    rectangle.y.setBindingImpl(&rectangle_y_binding);

    ItemBase::appendChild(&rectangle, &shape);
    // The shape starts at the rectangle's left edge and takes its full width. cp is a child of the
    // same rectangle, so cp.x can serve as the control point's x without an offset.
    shape.x.setValue(0);
    shape.width.setBindingImpl(&shape_width_binding);
    shape.height.setValue(100);
    shape.y.setBindingImpl(&shape_y_binding);

    Items::appendChild(&shape, &shapepath);
    shapepath.invalidate.setValue(true);
    // The scale is multiplied into each path number instead of being applied as a transform,
    // because the control point comes from cp in unscaled pixels. At shapeScale 0.5 the curve runs
    // from 25, 50 to 75, 50 with a stroke of 2.
    shapepath.startX.setBindingImpl(&shapepath_startX_binding);
    shapepath.startY.setBindingImpl(&shapepath_startY_binding);
    // The top byte is alpha: 0x55 is 85 of 255, so the fill is one third opaque and the grey
    // behind it shows through.
    shapepath.fillColor.setValue(Rgba32(0x55FF7788u));
    shapepath.strokeColor.setValue(Rgba32(0xFF000000u));
    shapepath.strokeWidth.setBindingImpl(&shapepath_strokeWidth_binding);
    Items::appendChild(&shapepath, &pathquad);
    // The curve is pulled towards this point without reaching it. At shapeScale 1 with cp at 100,
    // 0, its middle lies at 100, 50, halfway between the control point and the line joining the
    // ends.
    pathquad.controlX.setBindingImpl(&pathquad_controlX_binding);
    pathquad.controlY.setBindingImpl(&pathquad_controlY_binding);
    pathquad.x.setBindingImpl(&pathquad_x_binding);
    pathquad.y.setBindingImpl(&pathquad_y_binding);

    ItemBase::appendChild(&rectangle, &cp);
    cp.width.setValue(10);
    cp.height.setValue(10);
    cp.color.setValue(Rgba32(0xFFFF0000u));
    cp.y.setValue(0);

    sequentialanimation.setParentObject(this);
    // The largest 32-bit signed int stands for endless looping; even taken as a plain count, at 10
    // seconds a round it would last about 680 years.
    sequentialanimation_extraProperties.loops.setValue(2147483647);
    Items::appendChild(&sequentialanimation, &numberanimation);
    numberanimation.from.setValue(0);
    // This end and the start of numberanimation_2 use the same formula, so the square turns round
    // without a jump. For a shape 150 wide it is 150 - 10 = 140, where the square's right edge
    // meets the shape's.
    numberanimation.to.setBindingImpl(&numberanimation_to_binding);
    numberanimation.duration.setValue(5000);
    Items::appendChild(&sequentialanimation, &numberanimation_2);
    numberanimation_2.from.setBindingImpl(&numberanimation_2_from_binding);
    numberanimation_2.to.setValue(0);
    numberanimation_2.duration.setValue(5000);
    // One target serves the whole group, and cp.x is given no value of its own above because the
    // animation supplies it. Running is switched on last, once the target, ranges, durations and
    // loop count are in place.
    sequentialanimation.setProperty(&cp.x);
    sequentialanimation.running.setValue(true);
}

// Members are destroyed in reverse order of declaration, so the bindings and animations go before
// cp, whose x they read or write.
QuadraticCurve::~QuadraticCurve() {}
