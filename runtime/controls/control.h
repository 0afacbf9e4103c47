// The base of the controls: a background behind them, a content item inside
// their paddings, insets for the background and the size left for content.
// Styles supply the visual items; this class only places them.
#pragma once

#include "runtime/core/changeevent.h"
#include "runtime/core/property.h"
#include "runtime/items/item.h"
#include "runtime/text/fontconfig.h"

namespace Oru::Private::Controls::Templates {

class Control : public Items::Item
{
public:
    Control();
    ~Control() override;

    void implicitWidthChange() override;
    void implicitHeightChange() override;

    void updateAvailableWidth();
    void updateAvailableHeight();
    void updateContentItemHorizontalGeometry();
    void updateContentItemVerticalGeometry();
    void updateBackgroundHorizontalGeometry();
    void updateBackgroundVerticalGeometry();

    Oru::Property<Items::ItemBase *> background{nullptr};
    Oru::Property<Items::ItemBase *> contentItem{nullptr};
    Oru::Property<int> availableWidth;
    Oru::Property<int> availableHeight;
    Oru::Property<int> leftPadding;
    Oru::Property<int> rightPadding;
    Oru::Property<int> topPadding;
    Oru::Property<int> bottomPadding;
    Oru::Property<int> spacing;
    Oru::Property<int> leftInset;
    Oru::Property<int> rightInset;
    Oru::Property<int> topInset;
    Oru::Property<int> bottomInset;
    Oru::Property<FontPointer> font;

    DirtyEventStaticDependency<Control> backgroundChangedEvent;
    DirtyEventStaticDependency<Control> contentItemChangedEvent;

    struct AvailableWidthDirtyEvent {
        void operator()(Control *control) const;
    };
    struct AvailableHeightDirtyEvent {
        void operator()(Control *control) const;
    };
    DirtyEvent<AvailableWidthDirtyEvent, 3> availableWidthDirtyEvent{this, &width, &leftPadding, &rightPadding};
    DirtyEvent<AvailableHeightDirtyEvent, 3> availableHeightDirtyEvent{this, &height, &topPadding, &bottomPadding};

private:
    void onBackgroundChanged();
    void onContentItemChanged();
};

} // namespace Oru::Private::Controls::Templates
