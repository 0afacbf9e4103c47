/*
 * Keeps a control's background and content item placed as its size, paddings or items change. Each
 * axis has its own update methods: the content gets the size less the paddings, the background the
 * size less the insets. Dirty events for size and padding, the implicit size hooks and the two
 * item-change handlers lead to these methods, which can be repeated freely because they compute
 * from the current values.
 */
#include "runtime/controls/control.h"

#include <cmath>
#include <new>

#include "runtime/platforminterface/log.h"
#include "runtime/platforminterface/orumalloc.h"

namespace Oru::Private::Controls::Templates {

Control::Control()
{
    enabled.setValue(true);
    backgroundChangedEvent.setHandler<&Control::backgroundChangedEvent, &Control::onBackgroundChanged>();
    backgroundChangedEvent.registerOn(background);
    contentItemChangedEvent.setHandler<&Control::contentItemChangedEvent, &Control::onContentItemChanged>();
    contentItemChangedEvent.registerOn(contentItem);
}

Control::~Control() = default;

void Control::updateAvailableWidth()
{
    // Width 100 with paddings of 6 and 8 leaves 86.
    availableWidth.setValue(width.value() - leftPadding.value() - rightPadding.value());
}

void Control::updateAvailableHeight()
{
    availableHeight.setValue(height.value() - topPadding.value() - bottomPadding.value());
}

void Control::updateContentItemHorizontalGeometry()
{
    // The content's position and size are overwritten at each update, unlike explicit values of
    // the background.
    if (Items::ItemBase *content = contentItem.value()) {
        content->x.setValue(leftPadding.value());
        content->width.setValue(width.value() - leftPadding.value() - rightPadding.value());
    }
}

void Control::updateContentItemVerticalGeometry()
{
    if (Items::ItemBase *content = contentItem.value()) {
        content->y.setValue(topPadding.value());
        content->height.setValue(height.value() - topPadding.value() - bottomPadding.value());
    }
}

void Control::updateBackgroundHorizontalGeometry()
{
    Items::ItemBase *b = background.value();
    // One explicit value, x or width, leaves this whole axis to whoever set it.
    if (!b || b->width.wasExplicitlySet() || b->x.wasExplicitlySet())
        return;
    b->x.setImplicitly(leftInset.value());
    // Set implicitly, so the next update doesn't take it for an explicit value. Insets of -4 on
    // both sides of width 100 give x -4 and width 108.
    b->width.setImplicitly(width.value() - leftInset.value() - rightInset.value());
}

void Control::updateBackgroundVerticalGeometry()
{
    Items::ItemBase *b = background.value();
    if (!b || b->height.wasExplicitlySet() || b->y.wasExplicitlySet())
        return;
    b->y.setImplicitly(topInset.value());
    b->height.setImplicitly(height.value() - topInset.value() - bottomInset.value());
}

void Control::implicitWidthChange()
{
    updateAvailableWidth();
    updateBackgroundHorizontalGeometry();
    updateContentItemHorizontalGeometry();
}

void Control::implicitHeightChange()
{
    updateAvailableHeight();
    updateBackgroundVerticalGeometry();
    updateContentItemVerticalGeometry();
}

void Control::AvailableWidthDirtyEvent::operator()(Control *control) const
{
    control->updateAvailableWidth();
    control->updateContentItemHorizontalGeometry();
    control->updateBackgroundHorizontalGeometry();
}

void Control::AvailableHeightDirtyEvent::operator()(Control *control) const
{
    control->updateAvailableHeight();
    control->updateContentItemVerticalGeometry();
    control->updateBackgroundVerticalGeometry();
}

void Control::onContentItemChanged()
{
    Items::ItemBase *content = contentItem.value();
    if (!content)
        return;
    appendChildImpl(content, lastChild());
    updateContentItemHorizontalGeometry();
    updateContentItemVerticalGeometry();
}

void Control::onBackgroundChanged()
{
    Items::ItemBase *b = background.value();
    if (!b)
        return;
    // A background that already has a parent isn't moved.
    if (!b->parentItem())
        appendChildImpl(b, lastChild());
    // z is kept in the extra properties, which an item may not have yet.
    if (!b->extras()) {
        void *block = oru_malloc(sizeof(Items::ItemExtraProperties));
        if (!block)
            PlatformInterface::error(64, 38, std::int32_t(sizeof(Items::ItemExtraProperties)));
        b->setExtras(new (block) Items::ItemExtraProperties(b), true);
    }
    // A z of about 0 counts as unset, and -1 puts the background behind siblings at 0; a value
    // such as 2 is kept.
    if (std::fabs(b->extras()->z.value()) <= 1e-12)
        b->extras()->z.setValue(-1.0);
    updateBackgroundHorizontalGeometry();
    updateBackgroundVerticalGeometry();
}

} // namespace Oru::Private::Controls::Templates
