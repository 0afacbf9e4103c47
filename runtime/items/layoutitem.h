// Positioners: items that place their visible children one after another.
// A positioner waits on one global dirty list until the frame pipeline lets
// it lay out again.
#pragma once

#include "runtime/core/changeevent.h"
#include "runtime/core/dirtylist.h"
#include "runtime/items/item.h"

namespace Oru::Private::Items {

class LayoutItem : public Item
{
public:
    // Queued at once, so every positioner lays out before the first frame.
    LayoutItem();
    ~LayoutItem() override;

    // True when any geometry changed.
    virtual bool doLayout() = 0;

    DirtyListNode dirtyListNode;

    static DirtyList<LayoutItem, &LayoutItem::dirtyListNode> dirtyLayoutItems;

    // Drains the layout list in passes; true when any layout changed geometry.
    static bool processDirtyLayouts();
};

struct DoLayoutFunctor {
    bool operator()(LayoutItem *item) const { return item->doLayout(); }
};

// Row and Column: the main axis is written explicitly, the cross axis only
// where the application did not set it.
class LinearLayout : public LayoutItem
{
public:
    LinearLayout();

    Oru::Property<int> spacing;
    Oru::Property<int> padding;
    DirtyEventStaticDependency<LinearLayout> dirtyLayoutEvent;

protected:
    struct Axes {
        Oru::Property<int> ItemBase::*mainPosition;
        Oru::Property<int> ItemBase::*crossPosition;
        Oru::Property<int> ItemBase::*mainSize;
        Oru::Property<int> ItemExtraProperties::*mainImplicitSize;
        Oru::Property<int> ItemBase::*crossSize;
        Oru::Property<int> ItemExtraProperties::*crossImplicitSize;
    };

    static bool doLinearLayout(ItemBase *item, int padding, int spacing, const Axes &axes);

private:
    void queueLayout() { dirtyLayoutItems.dirty(this); }
};

class Row : public LinearLayout
{
public:
    bool doLayout() override;
};

class Column : public LinearLayout
{
public:
    bool doLayout() override;
};

} // namespace Oru::Private::Items
