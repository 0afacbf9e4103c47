// Group animations: a group holds other animations as its children and ticks
// them itself. SequentialAnimation runs its children one after the other in
// declaration order and loops like any animation.
#pragma once

#include <cstdint>
#include <new>

#include "runtime/core/animation.h"
#include "runtime/core/linkedlist.h"
#include "runtime/platforminterface/log.h"

namespace Oru::Private {

// setProperty on a group that has no children.
inline constexpr OruError EmptyGroupError = 4;

class GroupAnimation : public Animation
{
public:
    GroupAnimation() : Animation(true) {}
    ~GroupAnimation() override;

    void on(Oru::Property<int> *property) override;
    void on(Oru::Property<float> *property) override;
    void on(Oru::Property<double> *property) override;
    void on(Oru::Property<PlatformInterface::Rgba32> *property) override;
    bool applyValue(PropertyBase *property, const void *value) override;
    bool matches(PropertyBase *) override { return false; }
    bool hasExplicitBoundaries() override { return false; }
    void setProperty(PropertyBase *property) override;

    // Linked through each child's own list link; the children outlive the list.
    LinkedList<Animation> children;
};

class SequentialAnimation : public GroupAnimation
{
public:
    SequentialAnimation() = default;
    ~SequentialAnimation() override;

    void doStart() override;
    void doTick() override;
    void doStop(StopReason reason) override;

    // Starts the current child, moving past children that end at once.
    void startNext();

    Animation *current = nullptr;
    // The children still stand in reverse declaration order.
    std::uint8_t reversed = 1;
};

// The generated storage of a group's or animation's extra properties, right
// behind the animation; the animation does not own (free) it.
template <typename T>
class ExtraStorage_animationExtraProperties : public AnimationExtraProperties
{
public:
    explicit ExtraStorage_animationExtraProperties(T *animation) { animation->extra.setPointer(this); }
};

} // namespace Oru::Private

namespace Oru::Private::Items {

// Links child at the front of the group's children and makes the group its
// parent object.
void appendChild(GroupAnimation *group, Animation *child);

} // namespace Oru::Private::Items
