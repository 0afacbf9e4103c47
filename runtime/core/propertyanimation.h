// PropertyAnimation and NumberAnimation: move one target property from
// `from` to `to` over `duration` milliseconds along an easing curve.
#pragma once

#include "runtime/core/animation.h"
#include "runtime/core/application.h"
#include "runtime/core/easing.h"
#include "runtime/platforminterface/numeric.h"
#include "runtime/core/propertyequality.h"

namespace Oru::Private {

template <typename T>
T interpolate(const T &from, const T &to, float t);

template <>
inline int interpolate<int>(const int &from, const int &to, float t)
{
    if (from == to)
        return to;
    return static_cast<int>(static_cast<float>(from) * (1.f - t) + static_cast<float>(to) * t);
}

template <>
inline double interpolate<double>(const double &from, const double &to, float t)
{
    if (testEqual(from, to))
        return to;
    return from * (1.0 - t) + static_cast<double>(t) * to;
}

class PropertyAnimationBase : public Animation
{
public:
    using Animation::Animation;

    virtual PropertyBase *getProperty() = 0;
    virtual void setupTo(const void *value) = 0;
    virtual void setupToBinding(BindingBase *binding) = 0;
    virtual bool hasExplicitTo() = 0;
};

template <typename T>
class PropertyAnimation : public PropertyAnimationBase
{
public:
    using Interpolator = T (*)(const T &, const T &, float);

    explicit PropertyAnimation(int durationMs = 250, Easing curve = Easing{},
                               Interpolator interpolator = &interpolate<T>)
        : PropertyAnimationBase(false), duration(durationMs), easing(curve), m_interpolate(interpolator)
    {
    }

    using Animation::on;
    // An animation attached to a property runs by itself unless told not to.
    void on(Oru::Property<T> *property) override
    {
        target = property;
        if (running.value() || !running.wasExplicitlySet())
            start();
    }

    bool applyValue(PropertyBase *property, const void *value) override
    {
        const T &v = *static_cast<const T *>(value);
        if (state() != Stopped && matches(property) && propertyValuesEqual(to.storedValue(), v))
            return false;
        if (to.wasExplicitlySet())
            return true;
        to.setValueAndBypassBinding(v);
        return true;
    }

    bool matches(PropertyBase *property) override { return property == target; }
    bool hasExplicitBoundaries() override { return from.wasExplicitlySet() || to.wasExplicitlySet(); }
    void setProperty(PropertyBase *property) override
    {
        if (!target)
            target = static_cast<Oru::Property<T> *>(property);
    }
    PropertyBase *getProperty() override { return target; }
    void setupTo(const void *value) override
    {
        to.setImplicitly(*static_cast<const T *>(value));
        toHoldsTargetBinding = 0;
    }
    void setupToBinding(BindingBase *binding) override
    {
        if (to.wasExplicitlySet())
            return;
        if (target)
            target->removeBindingImpl();
        to.setBindingImpl(binding);
        toHoldsTargetBinding = 1;
    }
    bool hasExplicitTo() override { return to.wasExplicitlySet(); }

    void doStart() override
    {
        progress = 0.f;
        if (isLinked()) {
            float carried = carriedOverTime;
            carriedOverTime = 0.f;
            const int ms = duration.value();
            if (ms > 0)
                carried /= static_cast<float>(ms);
            if (carried >= 1.f) {
                stop(LoopFinished);
                progress = 1.f;
            } else {
                progress = carried;
            }
        }
        if (target)
            from.setImplicitly(target->value());
        updateValue(true);
        if (duration.value() == 0)
            stop(FinishedAtOnce);
    }

    void doTick() override
    {
        const int ms = duration.value();
        if (ms <= 0 || propertyValuesEqual(from.value(), to.value())) {
            progress = 1.f;
        } else {
            Application *application = Application::self;
            const float step = application ? static_cast<float>(application->delta) / static_cast<float>(ms)
                                           : 1000.f / static_cast<float>(ms * 60);
            progress += step;
            if (progress > 1.f) {
                carriedOverTime = static_cast<float>(ms) * progress - static_cast<float>(ms);
                progress = 1.f;
            }
        }
        // Within a float step of the end counts as the end: write the end value
        // itself, or an integer animation would stop one short of it.
        if (testEqual(progress, 1.f))
            progress = 1.f;
        if (!updateValue(false) || progress == 1.f)
            stop(LoopFinished);
    }

    void doStop(StopReason reason) override
    {
        if (!toHoldsTargetBinding)
            return;
        if (reason == LoopFinished || reason == FinishedAtOnce) {
            BindingBase *binding = to.removeBindingImpl();
            toHoldsTargetBinding = 0;
            if (target && binding)
                target->setBindingImpl(binding);
        } else if (reason == Interrupted) {
            to.removeBindingImpl();
            toHoldsTargetBinding = 0;
        }
    }

    // Writes the value for the current progress; false without a target, or
    // when not forced and the target's binding is not yet evaluated.
    bool updateValue(bool force)
    {
        if (!target || (!force && target->isDirty()))
            return false;
        const T start = from.value();
        const T end = to.value();
        const Easing curve = easing.value();
        const int ms = duration.value();
        T value;
        if (progress == 0.f && ms >= 1)
            value = start;
        else if (progress == 1.f || ms == 0)
            value = end;
        else
            value = m_interpolate(start, end, curve(progress));
        target->setValueAndBypassBinding(value);
        return true;
    }

    // The function from (from, to, progress) to the value; a running
    // animation uses a new one from its next tick on.
    Interpolator interpolator() const { return m_interpolate; }
    void setInterpolator(Interpolator interpolator) { m_interpolate = interpolator; }

    Oru::Property<T> *target = nullptr;
    Oru::Property<T> from;
    Oru::Property<T> to;
    Oru::Property<int> duration;
    Oru::Property<Easing> easing;

private:
    Interpolator m_interpolate;

public:
    // `to` holds the binding taken over from the target.
    std::uint8_t toHoldsTargetBinding = 0;
    float progress = 0.f;
};

// A PropertyAnimation with the 250 ms default and linear easing.
template <typename T>
class NumberAnimation : public PropertyAnimation<T>
{
public:
    NumberAnimation() : PropertyAnimation<T>(250, Easing{&easeNone}, &interpolate<T>) {}
};

} // namespace Oru::Private
