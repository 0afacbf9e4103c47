/*
 * Moves a content item inside a smaller or larger viewport by touch, with one AxisData for each
 * direction. Touches come in through touchEvent() or, when aimed at children,
 * childTouchEventFilter(); both lead to the same begin, update and end handlers. Begin records the
 * press and the limits, updates feed distance and velocity to the axes, and the end either starts
 * a flick or brings the content back within its limits. The content item's position is the
 * negative of contentX and contentY, and change handlers keep the two in step.
 */
#include "runtime/items/flickable.h"

#include <cmath>

#include "runtime/core/application.h"
#include "runtime/platforminterface/numeric.h"
#include "runtime/items/touchevent.h"

namespace Oru::Private::Items {

namespace {

constexpr double DragThreshold = 5;
constexpr std::uint64_t DragDelayMs = 200;
// In pixels per second, the unit handleUpdateEvent() gives the axes. A release has to exceed both
// this and the distance from the press point, so a fast twitch doesn't flick.
constexpr double MinimumFlickVelocity = 75;
constexpr double MinimumFlickDistance = 15;
constexpr std::uint64_t RestBeforeReleaseMs = 100;

} // namespace

Flickable::Flickable()
    : contentWidth(&contentItem.width), contentHeight(&contentItem.height), xAxis(this, contentX, false),
      yAxis(this, contentY, true), m_visibleAreaChanged(this, &width, &height, contentWidth.target(),
                                                        contentHeight.target(), &contentItem.x, &contentItem.y),
      m_contentPosChanged(this, &contentItem.x, &contentItem.y), m_scrollPositionChanged(this, &contentX, &contentY),
      m_xRunningChanged(this, &xAxis.running), m_yRunningChanged(this, &yAxis.running)
{
    setFlag(AcceptsTouch | FiltersChildTouch);
    // Attaches the content item to the flickable itself. Children added later go through
    // appendChildImpl() into the content item, so they move with it.
    appendChildImpl(&contentItem, nullptr);
}

Flickable::~Flickable()
{
    // The axes stop before the events watching them go.
    xAxis.stop(Animation::StopRequested);
    yAxis.stop(Animation::StopRequested);
}

void Flickable::appendChildImpl(ItemBase *child, ItemBase *after)
{
    if (child == &contentItem)
        ItemBase::appendChildImpl(child, after);
    else
        ItemBase::appendChild(&contentItem, child, after);
}

void Flickable::touchEvent(TouchEvent &event)
{
    if (!interactive.value())
        return;
    switch (event.type) {
    case TouchEvent::Begin:
        // The child filter may already have begun this gesture; beginning again would discard its
        // press point and samples.
        if (!isPressed())
            handleBeginEvent(event);
        break;
    case TouchEvent::Update:
        handleUpdateEvent(event);
        break;
    case TouchEvent::End:
        handleEndEvent(event);
        break;
    default:
        return;
    }
    event.accepted = true;
}

void Flickable::grabTouch(bool grab)
{
    // With grabbing disabled, releases are skipped as well, so TouchGrabbed keeps its value.
    if (!grabEnabled)
        return;
    if (grab) {
        Private::Application::grabTouch(this);
        setFlag(TouchGrabbed);
    } else {
        Private::Application::ungrabTouch(this);
        clearFlag(TouchGrabbed);
    }
}

bool Flickable::xflick() const
{
    // The whole FlickIfNeeded mask has to be set for the size test to apply. A direction of 0
    // allows flicking whenever the sizes differ, so content 80 wide in a width of 100 still moves,
    // while content exactly 100 wide does not.
    const int direction = flickableDirection.value();
    if ((direction & FlickIfNeeded) == FlickIfNeeded && width.value() < contentWidth.value())
        return true;
    if (direction != 0)
        return (direction & HorizontalFlick) != 0;
    return contentWidth.value() != width.value();
}

bool Flickable::yflick() const
{
    const int direction = flickableDirection.value();
    if ((direction & FlickIfNeeded) == FlickIfNeeded && height.value() < contentHeight.value())
        return true;
    if (direction != 0)
        return (direction & VerticalFlick) != 0;
    return contentHeight.value() != height.value();
}

void Flickable::resetGesture()
{
    lastEventTime = NoEventTime;
    state = static_cast<std::uint8_t>(state & ~(Grabbing | Pressed));
}

void Flickable::beginAxis(AxisData &axis, double size, double contentSize, double contentItemPos)
{
    // A press stops the axis animation: a flick left linked would keep the
    // engine ticking an axis that no longer moves, and a glide back would
    // fight the finger. The release fixes the position up again.
    if (axis.running.value())
        axis.stop(Animation::StopRequested);
    axis.setAxisFlag(AxisData::FlickRunning, false);
    axis.setAxisFlag(AxisData::FixupRunning, false);
    axis.easingProgress = 0;
    axis.setAxisFlag(AxisData::Dragged, false);
    axis.overshoot = 0;
    axis.dragStartOffset = 0;
    axis.contentSize = contentSize;
    axis.maxExtent = 0;
    // The content item may lie between minExtent and 0. A viewport of 200 over content of 500
    // gives -300; content that fits gives 0, which pins it to the start.
    axis.minExtent = size - contentSize < 0 ? size - contentSize : 0;
    axis.pressPos = contentItemPos;
}

void Flickable::handleBeginEvent(const TouchEvent &event)
{
    state = static_cast<std::uint8_t>(state & ~Grabbing);
    xAxis.previousFlickVelocity[0] = xAxis.previousFlickVelocity[1] = 0;
    yAxis.previousFlickVelocity[0] = yAxis.previousFlickVelocity[1] = 0;
    flickBoost = 1.0;

    if (isGrabbing())
        setFlag(TouchGrabbed);
    else
        clearFlag(TouchGrabbed);
    state = static_cast<std::uint8_t>(state | Pressed);

    beginAxis(xAxis, width.value(), contentWidth.value(), contentItem.x.value());
    beginAxis(yAxis, height.value(), contentHeight.value(), contentItem.y.value());

    // A zero point means that no update has followed the press yet, so the first update measures
    // its step and time from the press.
    lastPoint = PlatformInterface::PointF();
    pressPoint = getFirstLocalTouchPoint(event);
    pressTime = lastEventTime = event.timestamp;
}

void Flickable::handleUpdateEvent(const TouchEvent &event)
{
    const PlatformInterface::PointF p = getFirstLocalTouchPoint(event);
    const PlatformInterface::PointF total = p - pressPoint;
    const bool sinceLast = !(lastPoint == PlatformInterface::PointF());
    const std::uint64_t reference = sinceLast ? lastEventTime : pressTime;
    // Two events with one timestamp would divide by zero below. The skipped event isn't recorded,
    // so the next step includes its movement.
    if (event.timestamp == reference)
        return;
    // Milliseconds become seconds: a step of 8 pixels in 16 ms is a velocity of 500.
    const double dt = static_cast<double>(event.timestamp - reference) / 1000.0;
    const PlatformInterface::PointF step = p - (sinceLast ? lastPoint : pressPoint);

    // Both axes share this result, so crossing the threshold in one flickable direction also
    // counts for the other.
    const bool overThreshold = (yflick() && std::fabs(total.y) > DragThreshold) ||
                               (xflick() && std::fabs(total.x) > DragThreshold);
    // A grab already held survives even if neither axis asks for one in this update.
    bool grab = event.type == TouchEvent::Update && isGrabbing();
    const std::uint64_t sincePress = event.timestamp - pressTime;
    if (xflick())
        grab |= xAxis.drag(sincePress, total.x, step.x / dt, overThreshold);
    if (yflick())
        grab |= yAxis.drag(sincePress, total.y, step.y / dt, overThreshold);

    if (xAxis.testAxisFlag(AxisData::Dragged))
        movingHorizontally.setValue(true);
    if (yAxis.testAxisFlag(AxisData::Dragged))
        movingVertically.setValue(true);

    if (grab)
        grabTouch(true);
    lastEventTime = event.timestamp;
    state = static_cast<std::uint8_t>(grab ? (state | Grabbing) : (state & ~Grabbing));
    lastPoint = p;
}

void Flickable::handleEndEvent(const TouchEvent &event)
{
    state = static_cast<std::uint8_t>(state & ~Grabbing);
    grabTouch(false);
    state = static_cast<std::uint8_t>(state & ~Pressed);

    // A finger that rested before lifting does not flick.
    if (event.timestamp - lastEventTime >= RestBeforeReleaseMs) {
        xAxis.clearSamples();
        yAxis.clearSamples();
    }
    // This has to follow the clearing above, so that samples from before a rest don't count toward
    // the release velocity.
    xAxis.updateVelocity();
    yAxis.updateVelocity();

    const PlatformInterface::PointF p = getFirstLocalTouchPoint(event);
    bool yFlicked = false;
    bool xFlicked = false;
    const double vy = yAxis.velocity * flickBoost;
    if (yflick() && std::fabs(vy) > MinimumFlickVelocity && std::fabs(p.y - pressPoint.y) > MinimumFlickDistance) {
        // The limit is worked out again from the current sizes, which may have changed since
        // beginAxis() stored minExtent.
        const double extent = height.value() - contentHeight.value();
        yFlicked = flick(yAxis, extent < 0 ? extent : 0, vy);
    }
    const double vx = xAxis.velocity * flickBoost;
    if (xflick() && std::fabs(vx) > MinimumFlickVelocity && std::fabs(p.x - pressPoint.x) > MinimumFlickDistance) {
        const double extent = width.value() - contentWidth.value();
        xFlicked = flick(xAxis, extent < 0 ? extent : 0, vx);
    }

    // An axis without a running flick may have been dragged past its limits, so it is fixed up
    // here. This also covers a flick() that gave up because its travel was zero.
    if (!yAxis.testAxisFlag(AxisData::FlickRunning))
        yAxis.fixup(0, yAxis.minExtent, true);
    if (!xAxis.testAxisFlag(AxisData::FlickRunning))
        xAxis.fixup(0, xAxis.minExtent, true);

    if (!yFlicked)
        movingVertically.setValue(false);
    if (!xFlicked)
        movingHorizontally.setValue(false);
}

bool Flickable::flick(AxisData &axis, double minExtent, double v)
{
    axis.setAxisFlag(AxisData::FixupRunning, false);
    const double p = axis.actualContentItemPos();
    // Positive velocity moves the content item toward 0, the start of the content; negative
    // velocity moves it toward minExtent, the end.
    axis.flickTarget = v > 0 ? 0 : minExtent;
    const double distance = std::fabs(axis.flickTarget - p);
    const double maxVelocity = maximumFlickVelocity.value();
    const bool overshootAllowed = (boundsBehavior.value() & OvershootBounds) != 0;
    // A flick starts strictly between the limits. At or beyond either one, or with no speed
    // allowed and no overshoot, the axis is only fixed up.
    if (!(minExtent < p && p < 0) || distance == 0 || (maxVelocity == 0 && !overshootAllowed)) {
        axis.fixup(0, minExtent, true);
        return false;
    }
    if (maxVelocity != NoVelocityLimit && std::fabs(v) > maxVelocity)
        v = v > 0 ? maxVelocity : -maxVelocity;

    // Stopping distance is v squared over twice the deceleration, negated for positive v. Rounding
    // s - p makes the resting place p - travel a whole pixel: with v 500, deceleration 1000 and p
    // -300.4, s is -125, travel is -125.4 and the content would come to rest at -175.
    double s = v * v / (2 * flickDeceleration);
    if (v > 0)
        s = -s;
    const double travel = p + std::round(s - p);
    // Zero travel means there is nothing to animate, and it would be the divisor of the
    // deceleration below.
    if (std::isfinite(travel) && testEqual(static_cast<float>(travel), 0.0f))
        return false;

    axis.velocity = v;
    // Covers exactly |travel| in the direction of v.
    axis.deceleration = v * v / (2 * travel);
    axis.setAxisFlag(AxisData::FlickRunning, true);
    axis.setAxisFlag(AxisData::OvershootFixupPending, overshootAllowed);
    axis.start();
    // The overshoot grows with the flick: a tenth of the distance, so 250 pixels of travel give
    // 25.
    if (overshootAllowed)
        axis.overshoot = std::fabs(travel / 10);
    if (axis.running.value())
        return false;
    return axis.vertical ? yflick() : xflick();
}

bool Flickable::childTouchEventFilter(ItemBase *child, TouchEvent &event)
{
    const PlatformInterface::PointF p = getFirstLocalTouchPoint(event);
    const bool childDisabled = child && !child->enabled.value();
    const bool childGrabbing = child && child->testFlag(TouchGrabbed);

    // A touch outside the item is left to the child unless this flickable already has the gesture.
    // The stored gesture is dropped when the touch ends or an enabled child has grabbed it.
    if (!isGrabbing() && !contains(p)) {
        if (event.type == TouchEvent::End || (childGrabbing && !childDisabled))
            resetGesture();
        return false;
    }
    // A child holding its own grab keeps the gesture.
    if (childGrabbing && !childDisabled) {
        resetGesture();
        return false;
    }

    switch (event.type) {
    case TouchEvent::Update:
        handleUpdateEvent(event);
        break;
    case TouchEvent::Begin:
        handleBeginEvent(event);
        break;
    case TouchEvent::End:
        handleEndEvent(event);
        break;
    default:
        break;
    }

    if (!child) {
        if (!isGrabbing())
            return false;
        event.accepted = true;
        return true;
    }
    // Until a drag grabs the touch, an enabled child still receives its events, although the
    // handlers above have already recorded them. A disabled child can't use them, so the flickable
    // takes the touch.
    if (!isGrabbing()) {
        if (!childDisabled)
            return false;
        grabTouch(true);
        event.accepted = true;
        return true;
    }
    if (!(child == this && !childDisabled))
        grabTouch(true);
    event.accepted = true;
    return true;
}

void Flickable::onVisibleAreaChanged()
{
    const double cw = contentWidth.value();
    const double ch = contentHeight.value();
    // Empty content reports 0 instead of dividing by zero. A width of 200 over content of 800
    // gives a ratio of 0.25, and contentX 400 gives a position of 0.5.
    visibleAreaWidthRatio.setValue(cw != 0 ? width.value() / cw : 0.0);
    visibleAreaHeightRatio.setValue(ch != 0 ? height.value() / ch : 0.0);
    visibleAreaXPosition.setValue(cw != 0 ? contentX.value() / cw : 0.0);
    visibleAreaYPosition.setValue(ch != 0 ? contentY.value() / ch : 0.0);
    // During a press the finger decides the position; handleEndEvent() fixes it up on release.
    if (isPressed())
        return;
    // An idle axis is corrected at once. One that is flicking, being fixed up or still owed an
    // overshoot fixup gets the new limit instead, so its movement isn't replaced by a second
    // fixup.
    const auto idle = [](const AxisData &axis) {
        return !axis.testAxisFlag(AxisData::FlickRunning) && !axis.testAxisFlag(AxisData::FixupRunning) &&
               !axis.testAxisFlag(AxisData::OvershootFixupPending);
    };
    const double yExtent = height.value() - ch;
    if (idle(yAxis))
        yAxis.fixup(0, yExtent < 0 ? yExtent : 0, false);
    else
        yAxis.followNewMinExtent(yExtent < 0 ? yExtent : 0);
    const double xExtent = width.value() - cw;
    if (idle(xAxis))
        xAxis.fixup(0, xExtent < 0 ? xExtent : 0, false);
    else
        xAxis.followNewMinExtent(xExtent < 0 ? xExtent : 0);
}

void Flickable::onContentPosChanged()
{
    contentX.setValue(-contentItem.x.value());
    contentY.setValue(-contentItem.y.value());
}

void Flickable::onScrollPositionChanged()
{
    // The inverse of onContentPosChanged(): contentX 120 puts the content item at -120, which
    // negates back to 120, so the two handlers agree.
    contentItem.x.setValue(-contentX.value());
    contentItem.y.setValue(-contentY.value());
}

} // namespace Oru::Private::Items
