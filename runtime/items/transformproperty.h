// The transform list an item embeds: its first element and the item itself,
// which the last element's link word names once the list is not empty.
#pragma once

namespace Oru::Private::Items {

class ItemBase;
class TransformBase;

class TransformProperty
{
public:
    explicit TransformProperty(ItemBase *owningItem) : owner(owningItem) {}
    TransformProperty(const TransformProperty &) = delete;
    TransformProperty &operator=(const TransformProperty &) = delete;

    // Adds t, and every element chained behind it, at the end of the list.
    void append(TransformBase *t);

    explicit operator bool() const { return first != nullptr; }

    TransformBase *first = nullptr;
    ItemBase *owner;
};

} // namespace Oru::Private::Items
