// The pendulum's back end: its angle, amplitude and length, drawn through a
// PaintedItem as the arc of its travel and the bob's outline.
#pragma once

#include "demos/runtime-additions/painteditemdelegate.h"
#include "runtime/core/property.h"

class OscillatorPaintedItem : public Oru::PaintedItemDelegate
{
public:
    OscillatorPaintedItem() = default;
    ~OscillatorPaintedItem() = default;

    // The whole item.
    Oru::PlatformInterface::Rect boundingRect(Oru::PlatformInterface::Size size) const override;
    // The arc of 30 to 150 degrees around the item's centre and the bob at
    // angle; opacity is not used.
    void paint(Oru::PlatformInterface::DrawingDevice *device, Oru::PlatformInterface::Rect clip,
               Oru::PlatformInterface::Transform transform, Oru::PlatformInterface::Size size,
               float opacity) const override;

    // Degrees from the x axis, y down: 90 hangs straight down.
    Oru::Property<int> angle{0};
    Oru::Property<int> amplitude{50};
    Oru::Property<int> length{50};
};
