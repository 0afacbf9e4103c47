// PaintedItem: an item whose pixels a PaintedItemDelegate draws. The
// renderer asks the delegate for the bounding rectangle and, when the item's
// area is redrawn, hands it the target device.
#pragma once

#include "demos/runtime-additions/painteditemdelegate.h"
#include "runtime/core/changeevent.h"
#include "runtime/core/linkedlist.h"
#include "runtime/core/property.h"
#include "runtime/items/itembase.h"
#include "runtime/items/transformproperty.h"
#include "runtime/platforminterface/transform.h"
#include "runtime/items/rendernodes.h"

namespace Oru::Private::Items {

class PaintedItem : public ItemBase, public LinkedListNode<PaintedItem>
{
public:
    PaintedItem();
    ~PaintedItem() override;

    // The delegate's bounding rectangle through the item's transform; the
    // null rectangle without a delegate.
    RenderTree::Node *renderNode(RenderNodeUpdate update, PlatformInterface::Rect *rect) override;
    const PlatformInterface::Transform *nodeTransform() const override;
    void paintDelegate(PaintedItemDelegate *painter, PlatformInterface::DrawingDevice *device,
                       const PlatformInterface::Rect &clip, const PlatformInterface::Transform &itemToDevice,
                       float opacity) override;

    RenderTree::PaintedItemNode node{this};
    Oru::Property<PaintedItemDelegate *> delegate{nullptr};

    struct DelegateChanged {
        void operator()(PaintedItem *item) const { item->onDelegateChanged(); }
    };
    ChangedEvent<DelegateChanged, PaintedItemDelegate *> delegateChangedEvent{this, &delegate};

    // The item's transform elements and their fold as of the last node refresh.
    TransformProperty transform{this};
    PlatformInterface::Transform foldedTransform;

private:
    // Out of the old delegate's list, to the front of the new one's.
    void onDelegateChanged();
};

} // namespace Oru::Private::Items
