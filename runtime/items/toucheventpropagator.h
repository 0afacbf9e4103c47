// Routes one touch event through the items of a screen: filtering ancestors
// get the first say, then the topmost item under the point that accepts it.
#pragma once

#include "runtime/items/touchevent.h"
#include "runtime/platforminterface/rect.h"

namespace Oru::Private {

namespace Items {
class ItemBase;
class Screen;
} // namespace Items

class TouchEventPropagator
{
public:
    TouchEventPropagator(Items::Screen *screen, TouchEvent *event) : m_screen(screen), m_event(event) {}

    // Calls the item's handler when it accepts touch and is visible and
    // enabled, or always with force; returns whether the event was accepted.
    bool deliverEvent(TouchEvent &event, Items::ItemBase *item, bool force);
    // Whether a filtering ancestor of the item took the event (and the grab).
    bool sendFilteredTouchEvent(TouchEvent &event, Items::ItemBase *item);
    // Offers the event to the item's subtree, clipped to the item's rectangle.
    void propagateEvent(Items::ItemBase *item);
    // The same with the clip (screen coordinates) given.
    void propagateEvent(Items::ItemBase *item, PlatformInterface::Rect clip);

private:
    Items::Screen *m_screen;
    TouchEvent *m_event;
};

} // namespace Oru::Private
