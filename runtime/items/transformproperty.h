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

    // Adds t at the end of the list. Into an empty list t comes with every
    // element chained behind it; behind existing elements it comes alone.
    void append(TransformBase *t);

    explicit operator bool() const { return first != nullptr; }

    TransformBase *first = nullptr;
    ItemBase *owner;
};

} // namespace Oru::Private::Items
