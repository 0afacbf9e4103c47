// Animations: objects that change a property over time while they sit in the
// application's list of running animations, ticked once per engine update.
#pragma once

#include <cstdint>

#include "runtime/core/behaviorlight.h"
#include "runtime/core/changeevent.h"
#include "runtime/core/flagpointer.h"
#include "runtime/core/linkedlist.h"
#include "runtime/core/object.h"
#include "runtime/core/property.h"
#include "runtime/core/signal.h"
#include "runtime/platforminterface/rgba32.h"

namespace Oru::Private {

// Present only for animations that use loops, run-to-end or their signals.
struct AnimationExtraProperties {
    Oru::Property<bool> runToEnd{false};
    // Negative: infinite.
    Oru::Property<int> loops{1};
    Signal<void()> completed;
    Signal<void()> stopped;
    Signal<void()> started;
};

class Animation : public Oru::Object, public LinkedListNode<Animation>, public BehaviorAnimation
{
public:
    enum StopReason : int {
        StopRequested = 0,
        LoopFinished = 1,
        FinishedAtOnce = 2,
        Interrupted = 3,
    };
    enum State : std::uint16_t { Stopped = 0, Running = 1, Finishing = 2 };

    static constexpr std::uint16_t IsGroupFlag = 1;
    static constexpr std::uint16_t StateMask = 6;
    static constexpr std::uint16_t StateShift = 1;
    static constexpr std::uint16_t NotStandAloneFlag = 8;
    // Extra-properties word: the animation owns (and frees) the block.
    static constexpr unsigned OwnsExtraProperties = 1;
    static constexpr int InfiniteLoops = 0x7FFFFFFF;

    explicit Animation(bool isGroup);
    virtual ~Animation();

    virtual void on(Oru::Property<int> *) {}
    virtual void on(Oru::Property<float> *) {}
    virtual void on(Oru::Property<double> *) {}
    virtual void on(Oru::Property<PlatformInterface::Rgba32> *) {}
    // Behaviors pass the new value here; false: nothing to restart.
    bool applyValue(PropertyBase *, const void *) override { return true; }
    virtual bool matches(PropertyBase *) { return false; }
    virtual bool hasExplicitBoundaries() { return true; }
    virtual void setProperty(PropertyBase *) {}
    virtual void doStart() {}
    virtual void doStop(StopReason) {}
    virtual void doTick() = 0;

    void start() override;
    void stop(StopReason reason);
    bool isStandAloneAnimation() const;
    void onRunningChanged();

    State state() const { return static_cast<State>((flags & StateMask) >> StateShift); }
    void setState(State s) { flags = static_cast<std::uint16_t>((flags & ~StateMask) | (s << StateShift)); }
    AnimationExtraProperties *extraProperties() const { return extra.pointer(); }
    // owned: allocated with oru_malloc; destroyed and freed with the animation.
    void setExtraProperties(AnimationExtraProperties *block, bool owned);
    int loopsRemaining() const { return loopsToRun; }

    Oru::Property<bool> running{false};
    std::uint16_t flags = 0;
    // Time a finished loop overshot, carried into the next loop (ms).
    float carriedOverTime = 0.f;
    FlagPointer<AnimationExtraProperties> extra;
    DirtyEventStaticDependency<Animation> runningChanged;
    int loopsToRun = 0;

private:
    void linkIntoApplication();
};

} // namespace Oru::Private
