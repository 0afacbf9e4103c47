// A Behavior: installed as a property's binding, it keeps the property's own
// binding as its original binding and routes every new value (from writes
// and from re-evaluations) through its animation.
#pragma once

#include "runtime/core/binding.h"
#include "runtime/core/flagpointer.h"
#include "runtime/core/memberoffset.h"
#include "runtime/core/object.h"
#include "runtime/core/property.h"
#include "runtime/platforminterface/log.h"

namespace Oru::Private {

// True while the root object is being built: Behaviors write directly.
extern bool allBehaviorDisabled;

// What a Behavior needs of its animation: take a new target value (false:
// nothing to restart) and start running.
class BehaviorAnimation
{
public:
    // The value pointer may lead to a local of the caller, so an implementation must copy what it
    // needs before returning.
    virtual bool applyValue(PropertyBase *property, const void *value) = 0;
    virtual void start() = 0;

protected:
    ~BehaviorAnimation() = default;
};

template <typename T>
class BehaviorLightWithEnabled;

// Sits between a property and whatever gives it values: bindingCall receives the property's
// requests, executeOriginalBinding turns a re-evaluation into a value, and applyValue either
// stores that value or hands it to the animation as a target.
template <typename T>
class BehaviorLight : public Oru::Object
{
public:
    // Animation word flag: the Behavior has an `enabled` property to consult.
    static constexpr unsigned HasEnabledProperty = 1;

    BehaviorLight() : Object(PlainObject) { binding.handler = &BehaviorLight::bindingCall; }
    // An installed Behavior is pointed to by the property's word and can be by its first
    // dependent, so it must stay at one address.
    BehaviorLight(const BehaviorLight &) = delete;
    BehaviorLight &operator=(const BehaviorLight &) = delete;

    void setAnimation(BehaviorAnimation *animation) { m_animation.setPointer(animation); }
    BehaviorAnimation *animation() const { return m_animation.pointer(); }
    BindingBase *originalBinding() const { return m_originalBinding; }

    // Puts this Behavior on a property.
    void installOn(Oru::Property<T> &property) { property.setBindingImpl(&binding); }

    static bool bindingCall(const BindingBase::CallParameters &params);
    void applyValue(PropertyBase *property, const T &value);
    bool executeOriginalBinding(PropertyBase *property);

    BindingBase binding;

protected:
    void markHasEnabledProperty() { m_animation.setFlag(HasEnabledProperty); }

private:
    static Oru::Property<T> *typed(PropertyBase *property) { return static_cast<Oru::Property<T> *>(property); }
    bool isEnabled() const;

    FlagPointer<BehaviorAnimation> m_animation;
    // Null when the property has no binding of its own; executeOriginalBinding then has nothing to
    // compute.
    BindingBase *m_originalBinding = nullptr;
};

// A Behavior whose source declares `enabled`.
template <typename T>
class BehaviorLightWithEnabled : public BehaviorLight<T>
{
public:
    BehaviorLightWithEnabled() : enabled(true) { this->markHasEnabledProperty(); }

    Oru::Property<bool> enabled;
};

// The downcast holds because the flag is set by the constructor of BehaviorLightWithEnabled.
template <typename T>
bool BehaviorLight<T>::isEnabled() const
{
    if (!m_animation.testFlag(HasEnabledProperty))
        return true;
    return static_cast<const BehaviorLightWithEnabled<T> *>(this)->enabled.value();
}

template <typename T>
void BehaviorLight<T>::applyValue(PropertyBase *property, const T &value)
{
    BehaviorAnimation *running = m_animation.pointer();
    if (!running || !isEnabled() || allBehaviorDisabled) {
        // A plain write would be routed back to this Behavior as a write request.
        typed(property)->setValueAndBypassBinding(value);
        return;
    }
    if (running->applyValue(property, &value))
        running->start();
}

template <typename T>
bool BehaviorLight<T>::executeOriginalBinding(PropertyBase *property)
{
    if (!m_originalBinding)
        return true;
    // Evaluated into a copy, so the property keeps its old value for the animation to start from:
    // with 0 stored and a binding that yields 100, the property still holds 0 when 100 goes to
    // applyValue.
    T computed = typed(property)->storedValue();
    const bool complete = BindingBase::call(m_originalBinding, BindingBase::Evaluate, property, &computed);
    applyValue(property, computed);
    return complete;
}

template <typename T>
bool BehaviorLight<T>::bindingCall(const BindingBase::CallParameters &params)
{
    BehaviorLight *self = ownerOfMember(params.binding, &BehaviorLight::binding);
    PropertyBase *property = params.property;
    switch (params.request) {
    case BindingBase::Evaluate:
    case BindingBase::DependencyChanged:
        // Evaluated at once and animated; the property is not marked dirty.
        return self->executeOriginalBinding(property);
    case BindingBase::ExplicitWrite:
    case BindingBase::ImplicitWrite:
        // A binding that answers true stays in place, and its value is computed again if the write
        // left the property dirty. One that answers false is dropped, and the written value itself
        // goes to applyValue.
        if (self->m_originalBinding &&
            BindingBase::call(self->m_originalBinding, params.request, property, params.data))
            return property->isDirty() ? self->executeOriginalBinding(property) : true;
        self->m_originalBinding = nullptr;
        self->applyValue(property, *static_cast<const T *>(params.data));
        return true;
    case BindingBase::Replaced:
        if (self->m_originalBinding &&
            BindingBase::call(self->m_originalBinding, BindingBase::Replaced, property, params.data))
            return true;
        // The new binding becomes the original one while the Behavior stays installed, so its
        // first value goes through applyValue too.
        self->m_originalBinding = static_cast<BindingBase *>(params.data);
        if (self->executeOriginalBinding(property))
            property->clearDirtyOrExplicitFlag();
        return true;
    case BindingBase::Installing: {
        self->m_originalBinding = property->binding();
        if (!self->m_originalBinding)
            return false;
        // Brings a pending value up to date before the old binding is taken off, so that an
        // animation does not start from a stale one.
        property->evaluateIfDirty(const_cast<T *>(&typed(property)->storedValue()));
        property->removeBindingImpl();
        const std::uintptr_t explicitFlag = property->word() & PropertyBase::DirtyOrExplicit;
        FlagPointer<DependencyBase> *propertyHead = property->firstDependency();
        DependencyBase *first = propertyHead->pointer();
        // The dependents list moves to this binding's head, because the property's word is about
        // to hold the binding pointer. The first node's back link has to follow, or unlinking that
        // node would write to the old head; static links are not DependencyNodes and have no prev
        // to adjust.
        self->binding.head.setPointer(first);
        if (first && !first->isStaticLink())
            static_cast<DependencyNode *>(first)->prev = &self->binding.head;
        property->setWord(reinterpret_cast<std::uintptr_t>(&self->binding) | PropertyBase::HasBinding | explicitFlag);
        return true;
    }
    // Forwarded so that the caller receives the original binding rather than the Behavior's own.
    case BindingBase::WasExplicitlySet:
        return self->m_originalBinding
                   ? BindingBase::call(self->m_originalBinding, BindingBase::WasExplicitlySet, property, params.data)
                   : false;
    }
    PlatformInterface::error(601, 124, 0, 0, 0);
}

} // namespace Oru::Private
