/*
 * Converts a platform touch sample into one touch event and routes it within the item tree of its
 * screen. An item that holds the touch grab gets the first chance, with filters asked before the
 * grabber itself. If neither takes the event, it is offered to the screen's layers from the top
 * down until one accepts. The event object is shared with the propagator, so its accepted flag
 * carries the outcome between these stages.
 */
#include "runtime/items/handletouchevent.h"

#include "runtime/core/application.h"
#include "runtime/items/applicationitem.h"
#include "runtime/items/layerbase.h"
#include "runtime/items/screenitem.h"
#include "runtime/items/toucheventpropagator.h"
#include "runtime/platforminterface/platformcontext.h"
#include "runtime/items/rendernode.h"

namespace Oru::PlatformInterface {

using Private::EventPoint;
using Private::TouchEvent;
using Private::Items::ItemBase;
using Private::Items::LayerBase;
using Private::TouchEventPropagator;

namespace {

// Returns null when no child of the root stands for this platform screen. The node kind is checked
// first because the cast to a screen item is valid only for that kind.
Private::Items::Screen *screenItemFor(Private::Items::Application *root, Screen *screen)
{
    for (ItemBase *child : root->children()) {
        if (child->getRenderNode(ItemBase::NodeAsItIs)->kind() != Private::RenderTree::Node::Screen)
            continue;
        auto *item = static_cast<Private::Items::Screen *>(child);
        if (item->platformScreen == screen)
            return item;
    }
    return nullptr;
}

// Offers the event to the layers from the top one down; true once accepted.
bool propagateThroughLayers(TouchEventPropagator &propagator, const TouchEvent &event,
                            Private::Items::Screen *screenItem)
{
    for (ItemBase *child : screenItem->reverseChildren()) {
        if (!child->testFlag(ItemBase::IsLayer))
            continue;
        if (LayerBase::as<ItemBase>(child, LayerBase::ItemLayerFlag)) {
            propagator.propagateEvent(child);
            if (event.accepted)
                return true;
        } else if (LayerBase::as<ItemBase>(child, LayerBase::SpriteLayerFlag)) {
            // A sprite layer is not offered the event itself; the item layers inside it are, again
            // from the top down. Layers of other kinds are passed over.
            for (ItemBase *layer : child->reverseChildren()) {
                if (!LayerBase::as<ItemBase>(layer, LayerBase::ItemLayerFlag))
                    continue;
                propagator.propagateEvent(layer);
                if (event.accepted)
                    return true;
            }
        }
    }
    return false;
}

} // namespace

void handleTouchEvent(Screen *screen, std::uint64_t timestamp, const TouchPoint *points, unsigned count)
{
    Private::Application *application = Private::Application::self;
    // Samples that arrive before the application or its root item exists are dropped, as are empty
    // ones.
    if (!application || !application->rootItem || !points || count == 0)
        return;
    if (!screen) {
        unsigned screenCount = 0;
        Screen *screens = Platform::getPlatformInstance()->availableScreens(screenCount);
        if (!screens || screenCount == 0)
            return;
        screen = &screens[0];
    }

    const TouchPoint &point = points[0];
    TouchEvent event;
    switch (point.state) {
    case TouchPoint::Pressed:
        event.type = TouchEvent::Begin;
        break;
    case TouchPoint::Released:
        event.type = TouchEvent::End;
        break;
    case TouchPoint::Stationary:
        return;
    // Any state other than pressed, released or stationary counts as a move.
    default:
        event.type = TouchEvent::Update;
        break;
    }
    // Must be false before delivery, because the layer loop stops at the first layer after which
    // it reads true.
    event.accepted = false;
    event.count = 1;
    event.screen = screen;
    event.timestamp = timestamp;
    event.pointCount = 1;
    // Coordinates keep their low 16 bits, read as signed: -5 stays -5, while 70000 would wrap to
    // 4464.
    event.points[0] = EventPoint{point.id, point.state, static_cast<std::int16_t>(point.x & 0xFFFF),
                                 static_cast<std::int16_t>(point.y & 0xFFFF)};

    Private::Items::Screen *screenItem = screenItemFor(application->rootItem, screen);
    if (!screenItem)
        return;
    TouchEventPropagator propagator(screenItem, &event);

    if (ItemBase *grabber = screenItem->touchGrabber) {
        // A filter that takes the event from the grabber decides by the flag.
        const bool taken = propagator.sendFilteredTouchEvent(event, grabber)
                               ? event.accepted
                               : propagator.deliverEvent(event, grabber, true);
        // An event that the grabber and the filters leave unaccepted still goes on to the layers.
        if (taken)
            return;
    }
    propagateThroughLayers(propagator, event, screenItem);
}

} // namespace Oru::PlatformInterface
