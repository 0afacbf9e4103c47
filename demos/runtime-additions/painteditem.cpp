#include "demos/runtime-additions/painteditem.h"

#include "runtime/items/transformbase.h"
#include "runtime/platforminterface/rectf.h"
#include "runtime/rendertree/itemstyle.h"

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

namespace {

const Transform *paintedItemTransform(const ItemBase *item)
{
    const auto *painted = static_cast<const PaintedItem *>(item);
    return painted->transform.first ? &painted->foldedTransform : nullptr;
}

void paintDelegate(PaintedItemDelegate *delegate, PlatformInterface::DrawingDevice *device, const Rect &clip,
                   const Transform &transform, PlatformInterface::Size size, float opacity)
{
    delegate->paint(device, clip, transform, size, opacity);
}

} // namespace

PaintedItem::PaintedItem()
{
    RenderTree::itemStyleAccess.paintedItemTransform = &paintedItemTransform;
    RenderTree::itemStyleAccess.paintDelegate = &paintDelegate;
}

// The members go first (the change handler, the property, the node), then
// the list node unlinks the item from its delegate's list, then the item base.
PaintedItem::~PaintedItem() = default;

RenderTree::Node *PaintedItem::renderNode(RenderNodeUpdate, Rect *rect)
{
    PaintedItemDelegate *d = delegate.value();
    if (rect) {
        if (d) {
            if (transform.first)
                foldedTransform = transform.first->transform();
            const Transform m = transform.first ? foldedTransform : Transform();
            *rect = m.map(RectF(d->boundingRect(size()))).toAlignedRect();
        } else {
            *rect = Rect();
        }
    }
    node.delegate = d;
    return &node;
}

void PaintedItem::onDelegateChanged()
{
    LinkedListNode<PaintedItem>::remove();
    if (PaintedItemDelegate *d = delegate.value())
        insertInto(d->items);
}

} // namespace Oru::Private::Items
