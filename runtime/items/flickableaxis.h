// One scrolling axis of a Flickable: the drag arithmetic, the velocity ring
// and the animation that runs a flick or glides the content back in bounds.
#pragma once

#include <cstdint>

#include "runtime/core/animation.h"
#include "runtime/core/property.h"

namespace Oru::Private::Items {

class Flickable;

class FlickableAxisData : public Animation
{
public:
    enum Flag : std::uint16_t {
        FixupRunning = 0x0008,
        OvershootFixupPending = 0x0010,
        FlickRunning = 0x0040,
        Dragged = 0x1000,
    };
    static constexpr int MaxSamples = 4;

    FlickableAxisData(Flickable *owner, Oru::Property<int> &position, bool vertical);

    void doTick() override;
    void doStop(StopReason reason) override;

    // The content item's coordinate: the negated scroll position.
    double actualContentItemPos() const { return -position.value(); }
    void setActualContentItemPos(double p);

    // Moves the content with the finger; true when the axis wants the gesture.
    bool drag(std::uint64_t sincePress, double delta, double sampleVelocity, bool overThreshold);
    void fixup(double maxBound, double minBound, bool animate);
    // The content's size changed while a flick or a glide runs: the motion
    // ends inside the new lower bound instead of where the old one was.
    void followNewMinExtent(double newMinExtent);
    void updateVelocity();
    void clearSamples();

    bool testAxisFlag(std::uint16_t f) const { return (axisFlags & f) != 0; }
    void setAxisFlag(std::uint16_t f, bool on)
    {
        axisFlags = static_cast<std::uint16_t>(on ? (axisFlags | f) : (axisFlags & ~f));
    }

    Flickable *owner;
    Oru::Property<int> &position;
    bool vertical;
    double contentSize = -1;
    double pressPos = 0;
    double dragStartOffset = 0;
    double maxExtent = 0;
    double minExtent = 0;
    double lastDelta = 0;
    double velocity = 0;
    // Signed during a flick, opposite to the velocity.
    double deceleration = 0;
    double flickTarget = 0;
    double upperDragMargin = 0;
    double lowerDragMargin = 0;
    double overshoot = 0;
    double fixupTarget = 0;
    double previousFlickVelocity[2] = {0, 0};
    double easingProgress = 0;
    double samples[MaxSamples] = {0, 0, 0, 0};
    int sampleCount = 0;
    int nextSample = 0;
    std::uint16_t axisFlags = 0;

private:
    void tickFlick();
    void tickFixup();
};

} // namespace Oru::Private::Items
