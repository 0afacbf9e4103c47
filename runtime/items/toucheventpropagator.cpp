/*
 * Finds the item under a touch by walking the tree depth first, children in reverse order before
 * their parent, and stopping once the event is accepted. A clip in screen coordinates narrows on
 * the way down and prunes subtrees the point cannot reach. An item that is hit is first offered to
 * its filtering ancestors, which may take over the screen's touch grab; otherwise its own handler
 * is called. Hit tests map the screen point back into item coordinates.
 */
#include "runtime/items/toucheventpropagator.h"

#include "runtime/items/itembase.h"
#include "runtime/items/itembufferbase.h"
#include "runtime/items/screenitem.h"
#include "runtime/items/transformbase.h"
#include "runtime/platforminterface/transform.h"

namespace Oru::Private {

using Items::ItemBase;
using Items::ItemBufferBase;
using Items::ItemExtraProperties;
using Items::TransformBase;
using PlatformInterface::Point;
using PlatformInterface::PointF;
using PlatformInterface::Rect;
using PlatformInterface::Transform;

namespace {

// Item coordinates to screen coordinates: each item-buffer transform on the
// way up, then each position.
Transform itemToGlobalTransform(const ItemBase *item)
{
    Transform t;
    for (const ItemBase *p = item; p; p = p->parentItem()) {
        if (p->itemType == ItemBase::ItemBufferType) {
            if (const TransformBase *list = static_cast<const ItemBufferBase *>(p)->transform)
                t = t * list->transform();
        }
        // Factors apply from left to right, so the item's own position comes before its parent's.
        // Without buffer transforms, an item at (10, 5) in a parent at (100, 50) has its origin at
        // (110, 55).
        t = t * Transform::fromTranslation(static_cast<float>(p->x.value()), static_cast<float>(p->y.value()));
    }
    return t;
}

Point itemGlobalPos(const ItemBase *item)
{
    return itemToGlobalTransform(item).map(PointF(0.f, 0.f)).toPoint();
}

PointF mapEventPointToItemPos(const EventPoint *point, const ItemBase *item)
{
    const PointF screenPos(point->x, point->y);
    bool invertible = false;
    const Transform inverse = itemToGlobalTransform(item).inverted(&invertible);
    // A transform that cannot be undone, such as a scale of zero, yields the screen point
    // unchanged.
    return invertible ? inverse.map(screenPos) : screenPos;
}

Rect globalRect(const ItemBase *item)
{
    return Rect(itemGlobalPos(item), item->size());
}

// Looks at this item alone; propagateEvent rules out hidden or disabled ancestors by not
// descending through them.
bool visibleAndEnabled(const ItemBase *item)
{
    return item->visible.value() && item->enabled.value();
}

} // namespace

PointF Items::ItemBase::getFirstLocalTouchPoint(const TouchEvent &event) const
{
    if (event.pointCount <= 0)
        return PointF(0.f, 0.f);
    return mapEventPointToItemPos(&event.points[0], this);
}

bool TouchEventPropagator::deliverEvent(TouchEvent &event, ItemBase *item, bool force)
{
    if (force || (item->testFlag(ItemBase::AcceptsTouch) && visibleAndEnabled(item)))
        item->touchEvent(event);
    return event.accepted;
}

bool TouchEventPropagator::sendFilteredTouchEvent(TouchEvent &event, ItemBase *item)
{
    if (!item->testFlag(ItemBase::AcceptsTouch) || !item->testFlag(ItemBase::UnderTouchFilter))
        return false;
    for (ItemBase *ancestor = item->parentItem(); ancestor; ancestor = ancestor->parentItem()) {
        // The nearest ancestor is asked first, and the first filter to return true ends the walk.
        if (!ancestor->testFlag(ItemBase::FiltersChildTouch) || !ancestor->childTouchEventFilter(item, event))
            continue;
        // An item holding its own grab keeps it.
        if (item->testFlag(ItemBase::TouchGrabbed))
            return true;
        if (m_screen->touchGrabber == ancestor)
            return true;
        if (ItemBase *previous = m_screen->touchGrabber) {
            // The cancel goes out as a copy, so neither its type nor its accepted flag leaks into
            // the event being routed. It is forced so that the old grabber hears of its loss even
            // when hidden or disabled.
            TouchEvent cancel = event;
            cancel.type = TouchEvent::Cancel;
            deliverEvent(cancel, previous, true);
        }
        m_screen->touchGrabber = ancestor;
        return true;
    }
    return false;
}

void TouchEventPropagator::propagateEvent(ItemBase *item)
{
    propagateEvent(item, globalRect(item));
}

void TouchEventPropagator::propagateEvent(ItemBase *item, Rect clip)
{
    TouchEvent &event = *m_event;
    if (event.accepted)
        return;

    bool anyInClip = false;
    for (int i = 0; i < event.pointCount && !anyInClip; ++i)
        anyInClip = clip.contains(Point(event.points[i].x, event.points[i].y));
    if (!anyInClip)
        return;

    // These conditions guard only the descent; the item itself is still tried below.
    if (item->testFlag(ItemBase::SubtreeAcceptsTouch) && visibleAndEnabled(item)) {
        if (item->testFlag(ItemBase::ChildOrderDirty))
            item->ensureChildZOrder();
        for (ItemBase *child : item->reverseChildren()) {
            // Every child starts from a fresh copy, so one child's clipping does not narrow the
            // area of its siblings.
            Rect childClip = clip;
            const ItemExtraProperties *extras = child->extras();
            if (extras && extras->clip.value())
                childClip = childClip & globalRect(child);
            propagateEvent(child, childClip);
            if (event.accepted)
                return;
        }
    }

    // Reached only when no child accepted the event, which puts an item behind its children. The
    // first point inside the item settles the matter, so the item gets the event at most once.
    for (int i = 0; i < event.pointCount; ++i) {
        if (!item->contains(mapEventPointToItemPos(&event.points[i], item)))
            continue;
        if (!sendFilteredTouchEvent(event, item))
            deliverEvent(event, item, false);
        return;
    }
}

} // namespace Oru::Private
