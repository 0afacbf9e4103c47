// What application code implements to draw an item's pixels itself: the
// bounding rectangle for an item size and the drawing into a device. A
// delegate keeps the items that use it, so that it can ask them to repaint.
#pragma once

#include "runtime/core/linkedlist.h"
#include "runtime/core/object.h"
#include "runtime/platforminterface/drawingdevice.h"
#include "runtime/platforminterface/rect.h"
#include "runtime/platforminterface/size.h"
#include "runtime/platforminterface/transform.h"

namespace Oru::Private {

namespace Items {
class PaintedItem;
}

class PaintedItemDelegate : public Oru::Object
{
public:
    PaintedItemDelegate(const PaintedItemDelegate &) = delete;
    PaintedItemDelegate &operator=(const PaintedItemDelegate &) = delete;

    // In item coordinates.
    virtual PlatformInterface::Rect boundingRect(PlatformInterface::Size size) const = 0;
    // Draws only inside clip (device coordinates); transform maps item
    // coordinates to the device.
    virtual void paint(PlatformInterface::DrawingDevice *device, PlatformInterface::Rect clip,
                       PlatformInterface::Transform transform, PlatformInterface::Size size, float opacity) const = 0;

    // Every item using the delegate is repainted.
    void requestRepaint();

    // Newest first. An inconsistent head when the delegate goes is fatal.
    LinkedList<Items::PaintedItem> items;

protected:
    // Out of line, as is the destructor: the item type is complete there.
    PaintedItemDelegate();
    // Not virtual: a delegate is never deleted through this base. An
    // inconsistent head of the item list is fatal.
    ~PaintedItemDelegate();
};

} // namespace Oru::Private

namespace Oru {
using PaintedItemDelegate = Private::PaintedItemDelegate;
}
