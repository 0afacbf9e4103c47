// The kinetic scrolling item: its children live in a content item that a
// finger drags, a quick release flicks with constant deceleration, and
// content out of bounds glides back. It filters its descendants' touch and
// takes the gesture from a pressed child once the finger has moved enough.
#pragma once

#include <cstdint>

#include "runtime/core/changeevent.h"
#include "runtime/core/property.h"
#include "runtime/items/flickableaxis.h"
#include "runtime/items/item.h"

namespace Oru::Private::Items {

class Flickable : public Item
{
public:
    using AxisData = FlickableAxisData;

    // Bits of the state byte.
    static constexpr std::uint8_t Grabbing = 0x01;
    static constexpr std::uint8_t Pressed = 0x02;
    static constexpr std::uint8_t DragWithoutStartOffset = 0x20;

    // Bits of boundsBehavior.
    static constexpr int DragOverBounds = 1;
    static constexpr int OvershootBounds = 2;

    // Bits of flickableDirection (0: automatic).
    static constexpr int HorizontalFlick = 1;
    static constexpr int VerticalFlick = 2;
    static constexpr int FlickIfNeeded = 0xC;

    static constexpr double NoVelocityLimit = -1;
    static constexpr std::uint64_t NoEventTime = ~std::uint64_t(0);

    Flickable();
    ~Flickable() override;

    void appendChildImpl(ItemBase *child, ItemBase *after) override;
    void touchEvent(TouchEvent &event) override;
    bool childTouchEventFilter(ItemBase *child, TouchEvent &event) override;

    void grabTouch(bool grab);
    bool xflick() const;
    bool yflick() const;
    bool flick(AxisData &axis, double minExtent, double v);

    bool isGrabbing() const { return (state & Grabbing) != 0; }
    bool isPressed() const { return (state & Pressed) != 0; }

    // Kept for the generated record layout; the Flickable never uses it.
    Oru::Property<std::int32_t> spare;
    Oru::Property<bool> interactive{true};
    Oru::Property<bool> movingVertically{false};
    Oru::Property<bool> movingHorizontally{false};
    // The content size is the content item's size.
    Oru::PropertyAlias<int> contentWidth;
    Oru::PropertyAlias<int> contentHeight;
    Oru::Property<int> contentX;
    Oru::Property<int> contentY;
    // Pixels per second; NoVelocityLimit: none.
    Oru::Property<double> maximumFlickVelocity{2500.0};
    Oru::Property<int> boundsBehavior{DragOverBounds | OvershootBounds};
    Oru::Property<int> flickableDirection{0};
    Oru::Property<double> visibleAreaXPosition{0.0};
    Oru::Property<double> visibleAreaYPosition{0.0};
    Oru::Property<double> visibleAreaWidthRatio{0.0};
    Oru::Property<double> visibleAreaHeightRatio{0.0};
    bool grabEnabled = true;
    Item contentItem;
    AxisData xAxis;
    AxisData yAxis;

private:
    struct VisibleAreaChanged {
        void operator()(Flickable *f) const { f->onVisibleAreaChanged(); }
    };
    struct ContentPosChanged {
        void operator()(Flickable *f) const { f->onContentPosChanged(); }
    };
    struct ScrollPositionChanged {
        void operator()(Flickable *f) const { f->onScrollPositionChanged(); }
    };
    struct XAnimationRunningChanged {
        void operator()(Flickable *f) const { f->movingHorizontally.setValue(f->xAxis.running.value()); }
    };
    struct YAnimationRunningChanged {
        void operator()(Flickable *f) const { f->movingVertically.setValue(f->yAxis.running.value()); }
    };

    void onVisibleAreaChanged();
    void onContentPosChanged();
    void onScrollPositionChanged();

    void handleBeginEvent(const TouchEvent &event);
    void handleUpdateEvent(const TouchEvent &event);
    void handleEndEvent(const TouchEvent &event);
    void resetGesture();
    void beginAxis(AxisData &axis, double size, double contentSize, double contentItemPos);

    DirtyEvent<VisibleAreaChanged, 6> m_visibleAreaChanged;
    DirtyEvent<ContentPosChanged, 2> m_contentPosChanged;
    // Moves the content item when the scroll position is written.
    DirtyEvent<ScrollPositionChanged, 2> m_scrollPositionChanged;
    DirtyEvent<XAnimationRunningChanged, 1> m_xRunningChanged;
    DirtyEvent<YAnimationRunningChanged, 1> m_yRunningChanged;

public:
    std::uint8_t state = 0;
    std::uint64_t lastEventTime = 0;
    std::uint64_t pressTime = 0;
    PlatformInterface::PointF lastPoint;
    PlatformInterface::PointF pressPoint;
    double flickDeceleration = 1500.0;
    double flickBoost = 1.0;
};

} // namespace Oru::Private::Items
