/*
 * Connects items to the delegates that draw them. Each item sits in the list of its current
 * delegate, which requestRepaint walks to update them all. A node refresh folds the item's
 * transform, measures the delegate's rectangle through it and hands the delegate to the node;
 * painting then comes back through paintDelegate.
 */
#include "demos/runtime-additions/painteditem.h"

#include "runtime/items/transformbase.h"
#include "runtime/platforminterface/rectf.h"

namespace Oru::Private {

PaintedItemDelegate::PaintedItemDelegate() : Object(PlainObject) {}

PaintedItemDelegate::~PaintedItemDelegate() = default;

void PaintedItemDelegate::requestRepaint()
{
    for (Items::PaintedItem *item = items.first(); item; item = item->LinkedListNode<Items::PaintedItem>::next())
        item->update();
}

} // namespace Oru::Private

namespace Oru::Private::Items {

using PlatformInterface::Rect;
using PlatformInterface::RectF;
using PlatformInterface::Transform;

PaintedItem::PaintedItem() = default;

// The members go first (the change handler, the property, the node), then
// the list node unlinks the item from its delegate's list, then the item base.
PaintedItem::~PaintedItem() = default;

const Transform *PaintedItem::nodeTransform() const
{
    // Null means the item has no transform elements. Otherwise this is the fold stored by
    // renderNode, not a fresh one.
    return transform.first ? &foldedTransform : nullptr;
}

void PaintedItem::paintDelegate(PaintedItemDelegate *painter, PlatformInterface::DrawingDevice *device,
                                const Rect &clip, const Transform &itemToDevice, float opacity)
{
    painter->paint(device, clip, itemToDevice, size(), opacity);
}

RenderTree::Node *PaintedItem::renderNode(RenderNodeUpdate, Rect *rect)
{
    PaintedItemDelegate *d = delegate.value();
    if (rect) {
        if (d) {
            // The fold is refreshed only when a rectangle is requested and a delegate is set.
            if (transform.first)
                foldedTransform = transform.first->transform();
            const Transform m = transform.first ? foldedTransform : Transform();
            *rect = m.map(RectF(d->boundingRect(size()))).toAlignedRect();
        } else {
            *rect = Rect();
        }
    }
    // Done even without a rectangle request, so the node follows a changed or cleared delegate.
    node.delegate = d;
    return &node;
}

void PaintedItem::onDelegateChanged()
{
    // The property already holds the new delegate here, so the item leaves the old list through
    // its own links. With a null delegate it stays unlisted.
    LinkedListNode<PaintedItem>::remove();
    if (PaintedItemDelegate *d = delegate.value())
        insertInto(d->items);
}

} // namespace Oru::Private::Items
