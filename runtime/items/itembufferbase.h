// The common part of an item-buffer item (item type 3): it renders its
// subtree into an image of its own and holds the list of transform elements
// the image is composited with, directly after the item fields.
#pragma once

#include "runtime/items/itembase.h"

namespace Oru::Private::Items {

class TransformBase;

class ItemBufferBase : public ItemBase
{
public:
    ItemBufferBase() { itemType = ItemBufferType; }

    // First element of the list; null when the item is not transformed.
    TransformBase *transform = nullptr;
};

} // namespace Oru::Private::Items
