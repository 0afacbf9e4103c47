// A value in a range, set by dragging a handle along the track: horizontal
// from the left, vertical from the bottom, optionally snapped to steps.
#pragma once

#include <cstdint>

#include "runtime/controls/control.h"
#include "runtime/core/globalkeobject.h"
#include "runtime/core/signal.h"
#include "runtime/platforminterface/point.h"

namespace Oru::Private::Controls::Templates {

class Slider : public Control
{
public:
    using Orientation = Builtins::GlobalKeObject::Orientation;
    // SnapAlways snaps during the drag and on release, SnapOnRelease on release alone. With NoSnap
    // the position is not snapped, but valueAt still rounds the value to stepSize.
    enum SnapMode : std::uint8_t { NoSnap = 0, SnapAlways = 1, SnapOnRelease = 2 };

    Slider();
    ~Slider() override;

    void touchEvent(TouchEvent &event) override;

    double positionAt(const PlatformInterface::PointF &p) const;
    double valueAt(double position) const;
    double snapPosition(double position) const;
    void handleMove(const PlatformInterface::PointF &p);
    void clampValue();
    void clampPosition();

    // May be greater than to; value then falls as position rises.
    Oru::Property<double> from{0.0};
    Oru::Property<double> to;
    Oru::Property<double> stepSize;
    Oru::Property<double> value{0.0};
    // 0 at from, 1 at to. Writing it is clamped but leaves value alone.
    Oru::Property<double> position{0.0};
    // Derived in clampPosition, so a value written from elsewhere lasts until the next change of
    // position or orientation.
    Oru::Property<double> visualPosition{0.0};
    Oru::Property<bool> pressed{false};
    Oru::Property<Orientation> orientation;
    Oru::Property<Items::ItemBase *> handle{nullptr};
    Signal<void()> moved;
    // Dragging writes value; otherwise only position.
    bool live = true;
    std::uint8_t snapMode = SnapAlways;
    PlatformInterface::PointF pressPoint;

    // Declared after the properties they are registered on, so they are destroyed before them.
    DirtyEventStaticDependency<Slider> handleChangedEvent;
    DirtyEventStaticDependency<Slider> valueSetEvent;
    DirtyEventStaticDependency<Slider> positionSetEvent;
    DirtyEventStaticDependency<Slider> rangeChangedEvent;
    DirtyEventStaticDependency<Slider> orientationChangedEvent;
    struct EnabledChangedEvent {
        void operator()(Slider *slider) const;
    };
    // Attached to enabled right here, while the events above are registered in the constructor.
    DirtyEvent<EnabledChangedEvent, 1> enabledChangedEvent{this, &enabled};

private:
    void onHandleChanged();
};

} // namespace Oru::Private::Controls::Templates
