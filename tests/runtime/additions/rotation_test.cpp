// Rotation elements and RotationAnimation: the angle unwrapping of the three
// directions, turning about an origin, and a direction change while running.
#include "demos/runtime-additions/rotation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "runtime/items/item.h"
#include "runtime/items/transformproperty.h"
#include "tests/runtime/core/enginetestsupport.h"
#include "tests/runtime/items/itemtestsupport.h"

namespace {

using Oru::Property;
using Oru::PlatformInterface::PointF;
using Oru::PlatformInterface::Transform;
using Oru::Private::interpolate;
using Oru::Private::interpolateClockwiseRotation;
using Oru::Private::interpolateCounterclockwiseRotation;
using Oru::Private::interpolateShortestRotation;
using Oru::Private::Items::Item;
using Oru::Private::Items::Rotation;
using Oru::Private::Items::RotationAnimation;
using Oru::Private::Items::TransformProperty;
using Interpolator = double (*)(const double &, const double &, float);

// The turn-per-pass unwrapping, brought into the documented range from
// either side: the reference the fmod forms must agree with.
double loopClockwise(double from, double to)
{
    // A clockwise difference has to end in [0, 360). From 350 to 10 it is -340, so one pass lifts
    // the target to 370 and leaves 20.
    while (to - from < 0)
        to += 360;
    // The comparison includes 360 itself, so a whole turn comes down to no turn and the range
    // stays half open.
    while (to - from >= 360)
        to -= 360;
    return to;
}
double loopCounterclockwise(double from, double to)
{
    // The mirror of the clockwise range, (-360, 0]: from 10 to 350 the difference 340 becomes -20
    // and the target -10.
    while (to - from > 0)
        to -= 360;
    while (to - from <= -360)
        to += 360;
    return to;
}
double loopShortest(double from, double to)
{
    // The difference and the target move in step. Both comparisons below are strict, so a half
    // turn keeps its sign: 540 from 0 ends at 180, while -180 stays -180.
    double d = to - from;
    while (d > 180)
        d -= 360, to -= 360;
    while (d < -180)
        d += 360, to += 360;
    return to;
}

TEST(RotationInterpolation, DirectionsUnwrapTheTarget)
{
    // The last field is the unwrapped target that full progress must reach, which may lie outside
    // 0 to 360.
    struct Case {
        const char *name;
        Interpolator f;
        double from, to, end;
    };
    const Case cases[] = {
        {"clockwise through 360", interpolateClockwiseRotation, 350, 10, 370},
        {"counterclockwise through 0", interpolateCounterclockwiseRotation, 10, 350, -10},
        {"shortest up through 360", interpolateShortestRotation, 350, 10, 370},
        {"shortest down through 0", interpolateShortestRotation, 10, 350, -10},
        {"clockwise equal angles stay", interpolateClockwiseRotation, 0, 0, 0},
        {"clockwise a whole turn back is none", interpolateClockwiseRotation, 0, -360, 0},
        {"counterclockwise two turns ahead are none", interpolateCounterclockwiseRotation, 0, 720, 0},
        {"shortest half turn up", interpolateShortestRotation, 0, 180, 180},
        {"shortest half turn down", interpolateShortestRotation, 0, -180, -180},
        {"shortest one and a half turns", interpolateShortestRotation, 0, 540, 180},
        {"clockwise from a negative start", interpolateClockwiseRotation, -90, -100, 260},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(c.f(c.from, c.to, 0.f), c.from);
        EXPECT_DOUBLE_EQ(c.f(c.from, c.to, 1.f), c.end);
        // The midpoint shows which way the turn goes: 350 to 10 clockwise passes 360 here, where
        // plain interpolation would give 180.
        EXPECT_DOUBLE_EQ(c.f(c.from, c.to, 0.5f), (c.from + c.end) / 2);
    }
}

TEST(RotationInterpolation, MatchesTheTurnByTurnLoopOverModerateAngles)
{
    const struct {
        Interpolator f;
        double (*reference)(double, double);
    } forms[] = {{interpolateClockwiseRotation, loopClockwise},
                 {interpolateCounterclockwiseRotation, loopCounterclockwise},
                 {interpolateShortestRotation, loopShortest}};
    for (const auto &form : forms) {
        // Both steps are exact in binary, so the loop variables gather no rounding error. The
        // pairs reach about seven turns either way, enough for the reference loops to make several
        // passes.
        for (double from = -1100; from <= 1100; from += 97.5) {
            for (double to = -1500; to <= 1500; to += 45.25) {
                const double want = form.reference(from, to);
                // Full progress returns the unwrapped target itself, which makes it directly
                // comparable with the reference.
                ASSERT_NEAR(form.f(from, to, 1.f), want, 1e-9) << from << " -> " << to;
            }
        }
        // Exact multiples and half turns hit the range ends.
        for (double to = -1080; to <= 1080; to += 180)
            ASSERT_NEAR(form.f(0, to, 1.f), form.reference(0, to), 1e-9) << to;
    }
}

TEST(RotationInterpolation, FarAndInfiniteTargetsReturnAtOnce)
{
    const double inf = std::numeric_limits<double>::infinity();
    for (Interpolator f :
         {interpolateClockwiseRotation, interpolateCounterclockwiseRotation, interpolateShortestRotation}) {
        // Taking turns off an infinite difference one by one would never end, and its fmod is NaN.
        // NaN compares unequal to everything, so this equality also proves that the result is a
        // number.
        EXPECT_EQ(f(0, inf, 0.5f), interpolate<double>(0, inf, 0.5f));
        EXPECT_EQ(f(0, -inf, 0.5f), interpolate<double>(0, -inf, 0.5f));
    }
    // 1e12 is 2777777777 turns and 280 degrees.
    EXPECT_NEAR(interpolateClockwiseRotation(0, 1e12, 1.f), 280, 1e-3);
    // The remainder 280 lies outside the ranges of the next two directions, so both take off one
    // more turn and give -80. For -1e12 the remainder is -280, which clockwise lifts to 80.
    EXPECT_NEAR(interpolateCounterclockwiseRotation(0, 1e12, 1.f), -80, 1e-3);
    EXPECT_NEAR(interpolateShortestRotation(0, 1e12, 1.f), -80, 1e-3);
    EXPECT_NEAR(interpolateClockwiseRotation(0, -1e12, 1.f), 80, 1e-3);
}

class RotationTest : public ItemTest::ItemFixture
{
protected:
    Item item;
    // The list takes the item's address, so the item is declared first. Destruction runs the other
    // way and takes the rotation down before the list and the item.
    TransformProperty list{&item};
    Rotation rotation;
};

TEST_F(RotationTest, TurnsAboutItsOrigin)
{
    rotation.angle.setValue(90);
    rotation.originX.setValue(50);
    rotation.originY.setValue(50);
    // The point lies (50, 0) from the origin. A quarter turn on the y-down screen makes that (0,
    // 50), hence (50, 100).
    const PointF p = rotation.computeTransform().transform.map(PointF(100, 50));
    EXPECT_NEAR(p.x, 50, 1e-4);
    EXPECT_NEAR(p.y, 100, 1e-4);
    EXPECT_EQ(rotation.type(), Oru::Object::PlainObject);

    rotation.angle.setValue(0);
    // The origin is still (50, 50), so the shifts to it and back must cancel exactly, not just
    // nearly.
    const Transform t = rotation.computeTransform().transform;
    EXPECT_EQ(t.type(), Transform::Translate);
    EXPECT_EQ(t.dx(), 0.f);
    EXPECT_EQ(t.dy(), 0.f);
}

TEST_F(RotationTest, EveryPropertyRepaintsTheOwnerOnceAttached)
{
    rotation.angle.setValue(10);
    ItemTest::settle(); // unattached: nothing happens
    list.append(&rotation);
    EXPECT_EQ(rotation.item(), &item);
    ItemTest::settle();
    Property<double> *properties[] = {&rotation.angle, &rotation.originX, &rotation.originY};
    rotation.angle.setValue(0);
    ItemTest::settle();
    for (Property<double> *p : properties) {
        // Both flags are cleared on every pass, so a Dirty flag found afterwards comes from this
        // one property. Adding 25 makes each write a real change.
        item.clearFlag(Oru::Private::Items::ItemBase::Dirty | Oru::Private::Items::ItemBase::SubtreeDirty);
        p->setValue(p->value() + 25); // the origin moves while the angle is 0 too
        ItemTest::settle();
        EXPECT_TRUE(item.testFlag(Oru::Private::Items::ItemBase::Dirty));
    }
}

class RotationAnimationTest : public EngineTest::EngineFixture
{
};

TEST_F(RotationAnimationTest, ADirectionChangeTakesEffectAtTheNextTick)
{
    Property<double> angle{0.0};
    RotationAnimation anim;
    EXPECT_EQ(anim.duration.value(), 250);
    EXPECT_EQ(anim.interpolator(), &interpolate<double>);
    anim.duration.setValue(1000);
    anim.from.setValue(350);
    anim.to.setValue(10);
    // The clock is set before the animation starts on the property, so with a duration of 1000 the
    // progress at time t is t / 1000.
    updateAt(0);
    anim.on(&angle);
    updateAt(500);
    EXPECT_DOUBLE_EQ(angle.value(), 180); // numerical: straight through 180

    anim.direction.setValue(RotationAnimation::Clockwise);
    emitChanges();
    EXPECT_EQ(anim.interpolator(), &interpolateClockwiseRotation);
    EXPECT_DOUBLE_EQ(angle.value(), 180); // nothing moves before the tick
    updateAt(600);
    // The new direction applies to the whole run, not to the rest from the current value, so the
    // angle jumps from 180 to 140 + 222 = 362. The tolerance is needed because progress is a float
    // and 0.6 is not exact in it; 0.5 and 1 are.
    EXPECT_NEAR(angle.value(), 350 * 0.4 + 370 * 0.6, 1e-3);

    anim.direction.setValue(static_cast<RotationAnimation::Direction>(7));
    emitChanges();
    EXPECT_EQ(anim.interpolator(), &interpolateClockwiseRotation); // unknown: kept

    // No tick falls between this direction and the next, so only the interpolator shows it and the
    // angle never follows it.
    anim.direction.setValue(RotationAnimation::Shortest);
    emitChanges();
    EXPECT_EQ(anim.interpolator(), &interpolateShortestRotation);
    anim.direction.setValue(RotationAnimation::Counterclockwise);
    emitChanges();
    EXPECT_EQ(anim.interpolator(), &interpolateCounterclockwiseRotation);
    updateAt(700);
    // Counterclockwise from 350 to 10 is already a difference of -340, so the target stays 10 and
    // the value is 105 + 7 = 112.
    EXPECT_NEAR(angle.value(), 350 * 0.3 + 10 * 0.7, 1e-3);

    anim.direction.setValue(RotationAnimation::Numerical);
    emitChanges();
    EXPECT_EQ(anim.interpolator(), &interpolate<double>); // numerical restores the plain form
    updateAt(800);
    EXPECT_NEAR(angle.value(), 350 * 0.2 + 10 * 0.8, 1e-3);
    updateAt(1000);
    // The last tick lands on the target exactly and also ends the run.
    EXPECT_DOUBLE_EQ(angle.value(), 10);
    EXPECT_FALSE(anim.running.value());
}

} // namespace
