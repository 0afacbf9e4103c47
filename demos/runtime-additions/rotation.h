// Rotation, the transform element that turns an item about a point of its
// own, and RotationAnimation, a number animation over an angle that can be
// told which way round to turn.
#pragma once

#include <cstdint>

#include "runtime/core/changeevent.h"
#include "runtime/core/object.h"
#include "runtime/core/property.h"
#include "runtime/core/propertyanimation.h"
#include "runtime/items/transformbase.h"

namespace Oru::Private {

// The angle from `from` towards `to` moved by whole turns of the target, so
// that to' - from lies in [0, 360) (clockwise), (-360, 0] (counterclockwise)
// or [-180, 180] (shortest; an exact half turn keeps its sign). A non-finite
// difference gets the plain interpolation.
double interpolateClockwiseRotation(const double &from, const double &to, float progress);
double interpolateCounterclockwiseRotation(const double &from, const double &to, float progress);
double interpolateShortestRotation(const double &from, const double &to, float progress);

} // namespace Oru::Private

namespace Oru::Private::Items {

class Rotation : public TransformBase, public Oru::Object
{
public:
    Rotation();
    ~Rotation() override;

    // Turns by angle degrees about (origin x, origin y).
    TransformResult computeTransform() const override;

    Oru::Property<double> angle{0.0};
    Oru::Property<double> originX{0.0};
    Oru::Property<double> originY{0.0};
    DirtyEventStaticDependency<Rotation> changedEvent;

private:
    void onPropertiesChanged();
};

class RotationAnimation : public PropertyAnimation<double>
{
public:
    enum Direction : std::uint8_t {
        Numerical = 0,
        Clockwise = 1,
        Counterclockwise = 2,
        Shortest = 3,
    };

    RotationAnimation();
    ~RotationAnimation() override;

    Oru::Property<Direction> direction{Numerical};
    DirtyEventStaticDependency<RotationAnimation> directionChangedEvent;

private:
    void onDirectionChanged();
};

} // namespace Oru::Private::Items
