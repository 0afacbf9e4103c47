/*
 * Lines up visible children and sizes the positioner around them. Construction, or a change of
 * spacing or padding, puts an item on the shared dirty list, and processDirtyLayouts drains that
 * list through doLayout. Row and Column differ only in the axis table they hand to one common
 * routine, which reports whether it changed any geometry.
 */
#include "runtime/items/layoutitem.h"

namespace Oru::Private::Items {

DirtyList<LayoutItem, &LayoutItem::dirtyListNode> LayoutItem::dirtyLayoutItems;

LayoutItem::LayoutItem()
{
    itemType = LayoutItemType;
    dirtyLayoutItems.dirty(this);
}

LayoutItem::~LayoutItem()
{
    // The list links items through their own node, so an item must leave it before its memory
    // goes.
    dirtyLayoutItems.remove(this);
}

bool LayoutItem::processDirtyLayouts()
{
    bool changed = false;
    dirtyLayoutItems.process(DoLayoutFunctor(), changed);
    return changed;
}

LinearLayout::LinearLayout()
{
    dirtyLayoutEvent.setHandler<&LinearLayout::dirtyLayoutEvent, &LinearLayout::queueLayout>();
    dirtyLayoutEvent.registerOn(spacing);
    dirtyLayoutEvent.registerOn(padding);
}

bool LinearLayout::doLinearLayout(ItemBase *item, int padding, int spacing, const Axes &axes)
{
    // With padding 10, spacing 5 and children 20 and 30 long, the children land at 10 and 35, and
    // the closing padding brings the total to 75.
    int pos = padding;
    int crossMax = 0;
    bool changed = false;
    bool first = true;
    for (ItemBase *child : item->children()) {
        if (!child->visible.value())
            continue;
        // Spacing goes in front of each visible child but the first, so a hidden child leaves no
        // double gap.
        if (!first)
            pos += spacing;
        first = false;
        Oru::Property<int> &mainPosition = child->*axes.mainPosition;
        if (mainPosition.value() != pos) {
            mainPosition.setValue(pos);
            changed = true;
        }
        pos += (child->*axes.mainSize).value();
        Oru::Property<int> &crossPosition = child->*axes.crossPosition;
        if (!crossPosition.wasExplicitlySet() && crossPosition.value() != padding) {
            crossPosition.setImplicitly(padding);
            changed = true;
        }
        const int crossSize = (child->*axes.crossSize).value();
        if (crossSize > crossMax)
            crossMax = crossSize;
    }
    pos += padding;
    // Without visible children both sizes come to twice the padding.
    crossMax += 2 * padding;

    Oru::Property<int> &mainSize = item->*axes.mainSize;
    Oru::Property<int> &crossSize = item->*axes.crossSize;
    ItemExtraProperties *extras = item->extras();
    // No implicit size is stored here, so the item's own size is compared, and one set explicitly
    // is left alone.
    if (!extras) {
        if (!mainSize.wasExplicitlySet() && mainSize.value() != pos) {
            mainSize.setImplicitly(pos);
            changed = true;
        }
        if (crossSize.wasExplicitlySet() || crossSize.value() == crossMax)
            return changed;
        crossSize.setImplicitly(crossMax);
        return true;
    }

    Oru::Property<int> &mainImplicit = extras->*axes.mainImplicitSize;
    // The stored implicit size decides here: the item's size is written only when that differs
    // from the new total.
    if (mainImplicit.value() != pos) {
        mainImplicit.setValue(pos);
        mainSize.setImplicitly(pos);
        changed = true;
    }
    Oru::Property<int> &crossImplicit = extras->*axes.crossImplicitSize;
    if (crossImplicit.value() == crossMax)
        return changed;
    crossImplicit.setValue(crossMax);
    crossSize.setImplicitly(crossMax);
    return true;
}

bool Row::doLayout()
{
    static constexpr Axes axes{&ItemBase::x,      &ItemBase::y,
                               &ItemBase::width,  &ItemExtraProperties::implicitWidth,
                               &ItemBase::height, &ItemExtraProperties::implicitHeight};
    return doLinearLayout(this, padding.value(), spacing.value(), axes);
}

bool Column::doLayout()
{
    // The same table with the axes exchanged: children advance along y and the widest one
    // determines the width.
    static constexpr Axes axes{&ItemBase::y,      &ItemBase::x,
                               &ItemBase::height, &ItemExtraProperties::implicitHeight,
                               &ItemBase::width,  &ItemExtraProperties::implicitWidth};
    return doLinearLayout(this, padding.value(), spacing.value(), axes);
}

} // namespace Oru::Private::Items
