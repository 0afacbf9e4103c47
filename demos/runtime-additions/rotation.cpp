/*
 * Computes a rotation about an origin and interpolates angles in a chosen turning direction. Each
 * directional interpolator brings the difference into its own range, lets turned shift the target
 * by whole turns, and leaves the rest to the plain interpolation. RotationAnimation swaps between
 * these functions when its direction changes, while Rotation updates its item when the angle or
 * origin changes.
 */
#include "demos/runtime-additions/rotation.h"

#include <cmath>

#include "runtime/core/easing.h"
#include "runtime/platforminterface/numeric.h"
#include "runtime/items/itembase.h"
#include "runtime/platforminterface/transform.h"

namespace Oru::Private {

namespace {

// to moved by the whole turns that bring to - from from d to r.
double turned(double to, double d, double r)
{
    // r - d is a whole number of turns apart from rounding error, which nearbyint removes.
    // Clockwise from 350 to 10, d is -340 and r is 20, so one turn is added and the target becomes
    // 370.
    return to + std::nearbyint((r - d) / 360.0) * 360.0;
}

} // namespace

// fmod rather than a turn-per-pass loop: a far or infinite target must not
// stall the GUI task.
double interpolateClockwiseRotation(const double &from, const double &to, float progress)
{
    const double d = to - from;
    // fmod of an infinite difference would give NaN, so such values never reach it.
    if (!std::isfinite(d))
        return interpolate<double>(from, to, progress);
    double r = std::fmod(d, 360.0);
    if (r < 0)
        r += 360.0;
    return interpolate<double>(from, turned(to, d, r), progress);
}

double interpolateCounterclockwiseRotation(const double &from, const double &to, float progress)
{
    const double d = to - from;
    if (!std::isfinite(d))
        return interpolate<double>(from, to, progress);
    double r = std::fmod(d, 360.0);
    // From 10 to 350, d is 340 and r becomes -20, so the target moves to -10.
    if (r > 0)
        r -= 360.0;
    return interpolate<double>(from, turned(to, d, r), progress);
}

double interpolateShortestRotation(const double &from, const double &to, float progress)
{
    const double d = to - from;
    if (!std::isfinite(d))
        return interpolate<double>(from, to, progress);
    double r = std::fmod(d, 360.0);
    // From 0 to 270, r becomes -90 and so does the target. Both comparisons are strict, which
    // leaves 180 and -180 as they are.
    if (r > 180.0)
        r -= 360.0;
    else if (r < -180.0)
        r += 360.0;
    return interpolate<double>(from, turned(to, d, r), progress);
}

} // namespace Oru::Private

namespace Oru::Private::Items {

using PlatformInterface::Transform;

Rotation::Rotation() : Oru::Object(Oru::Object::PlainObject)
{
    next.setWord(0);
    changedEvent.setHandler<&Rotation::changedEvent, &Rotation::onPropertiesChanged>();
    changedEvent.registerOn(angle);
    changedEvent.registerOn(originX);
    changedEvent.registerOn(originY);
}

Rotation::~Rotation() = default;

TransformResult Rotation::computeTransform() const
{
    const float ox = static_cast<float>(originX.value());
    const float oy = static_cast<float>(originY.value());
    const double a = angle.value();
    Transform t;
    // The origin is moved to (0, 0), the turn happens there, and the last translation moves it
    // back.
    t.translate(-ox, -oy);
    if (!testEqual(a, 0.0))
        t.rotate(static_cast<float>(a));
    t.translate(ox, oy);
    return TransformResult::planar(t);
}

void Rotation::onPropertiesChanged()
{
    if (ItemBase *owner = item())
        owner->update();
}

// The interpolator passed here matches the initial Numerical direction, so the two agree before
// any change event.
RotationAnimation::RotationAnimation() : PropertyAnimation<double>(250, Easing{&easeNone}, &interpolate<double>)
{
    directionChangedEvent
        .setHandler<&RotationAnimation::directionChangedEvent, &RotationAnimation::onDirectionChanged>();
    directionChangedEvent.registerOn(direction);
}

RotationAnimation::~RotationAnimation() = default;

void RotationAnimation::onDirectionChanged()
{
    switch (direction.value()) {
    case Numerical:
        // Back to numerical means the plain interpolation again.
        setInterpolator(&interpolate<double>);
        return;
    case Clockwise:
        setInterpolator(&interpolateClockwiseRotation);
        return;
    case Counterclockwise:
        setInterpolator(&interpolateCounterclockwiseRotation);
        return;
    case Shortest:
        setInterpolator(&interpolateShortestRotation);
        return;
    }
    // Unknown directions keep the current function.
}

} // namespace Oru::Private::Items
