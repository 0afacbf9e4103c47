// Properties: a value plus one tagged word. The word either points to the
// installed binding (HasBinding set; the low flag then means dirty) or heads
// the list of dependents (the low flag then means explicitly set).
#pragma once

#include "runtime/core/binding.h"
#include "runtime/core/dependency.h"
#include "runtime/core/flagpointer.h"
#include "runtime/core/propertyequality.h"

namespace Oru::Private {

class PropertyBase
{
public:
    static constexpr unsigned DirtyOrExplicit = 1;
    static constexpr unsigned HasBinding = 2;

    PropertyBase() = default;
    PropertyBase(const PropertyBase &) = delete;
    PropertyBase &operator=(const PropertyBase &) = delete;
    ~PropertyBase();

    BindingBase *binding() const
    {
        return m_word.testFlag(HasBinding) ? reinterpret_cast<BindingBase *>(m_word.pointer()) : nullptr;
    }
    bool isDirty() const { return binding() && m_word.testFlag(DirtyOrExplicit); }
    bool wasExplicitlySet() const;

    // Head word of the dependents list.
    FlagPointer<DependencyBase> *firstDependency();

    void registerDependency(DependencyBase *dependency);
    // Records that the binding being evaluated read this property.
    void registerDynDependency();
    // Tells every dependent that this property changed.
    void markDependencyDirty(bool explicitChange);

    void setBindingImpl(BindingBase *binding);
    BindingBase *removeBindingImpl();

    // Evaluates the installed binding into valueStorage when dirty.
    void evaluateIfDirty(void *valueStorage);

    std::uintptr_t word() const { return m_word.word(); }
    void setWord(std::uintptr_t word) { m_word.setWord(word); }
    void setDirtyOrExplicitFlag() { m_word.setFlag(DirtyOrExplicit); }
    void clearDirtyOrExplicitFlag() { m_word.clearFlag(DirtyOrExplicit); }

private:
    FlagPointer<DependencyBase> m_word;
};

// Types whose values hold references (images, fonts) specialise this with
// valueEquality(old, new, changed, assign), valueWasSetHook(property, value)
// and valueWasUnsetHook(property, value).
template <typename T>
struct PropertyTraits {
};

template <typename T>
concept HasPropertyTraits = requires(const T &v, bool &flag, PropertyBase *p)
{
    PropertyTraits<T>::valueEquality(v, v, flag, flag);
    PropertyTraits<T>::valueWasSetHook(p, v);
    PropertyTraits<T>::valueWasUnsetHook(p, v);
};

} // namespace Oru::Private

namespace Oru {

template <typename T>
class Property : public Private::PropertyBase
{
public:
    using ValueType = T;

    Property() = default;
    explicit Property(const T &initial) : m_value(initial) {}

    // Evaluates a dirty binding and records the read in the evaluation in
    // progress.
    const T &value() const
    {
        auto *self = const_cast<Property *>(this);
        self->evaluateIfDirty(&self->m_value);
        self->registerDynDependency();
        return m_value;
    }

    // The stored value as it is: no evaluation, no dependency.
    const T &storedValue() const { return m_value; }

    // An explicit write: removes an ordinary binding.
    void setValue(const T &v)
    {
        if (Private::BindingBase *b = binding()) {
            if (Private::BindingBase::call(b, Private::BindingBase::ExplicitWrite, this, const_cast<T *>(&v)))
                return;
            removeBindingImpl();
        }
        setDirtyOrExplicitFlag();
        setValueAndBypassBinding(v);
    }

    // A write computed by the runtime: loses to an explicit value or a binding.
    void setImplicitly(const T &v)
    {
        if (wasExplicitlySet())
            return;
        if (Private::BindingBase *b = binding()) {
            if (Private::BindingBase::call(b, Private::BindingBase::ImplicitWrite, this, const_cast<T *>(&v)))
                return;
        }
        setValueAndBypassBinding(v);
    }

    void setValueAndBypassBinding(const T &v)
    {
        if (binding())
            clearDirtyOrExplicitFlag();
        if constexpr (Private::HasPropertyTraits<T>) {
            bool changed = false;
            bool assign = false;
            Private::PropertyTraits<T>::valueEquality(m_value, v, changed, assign);
            if (assign) {
                Private::PropertyTraits<T>::valueWasUnsetHook(this, m_value);
                m_value = v;
                Private::PropertyTraits<T>::valueWasSetHook(this, m_value);
            }
            if (changed)
                markDependencyDirty(wasExplicitlySet());
        } else {
            if (Private::propertyValuesEqual(m_value, v))
                return;
            m_value = v;
            markDependencyDirty(wasExplicitlySet());
        }
    }

private:
    T m_value{};
};

// Another name for a property: points to the target, or (HasFurtherAlias)
// to a further alias.
template <typename T>
class PropertyAlias
{
public:
    static constexpr unsigned HasFurtherAlias = 2;

    explicit PropertyAlias(Property<T> *target) { m_word.setPointer(target); }
    explicit PropertyAlias(PropertyAlias *further)
    {
        m_word.setPointer(further);
        m_word.setFlag(HasFurtherAlias);
    }

    Property<T> *target() const
    {
        const PropertyAlias *alias = this;
        while (alias->m_word.testFlag(HasFurtherAlias))
            alias = static_cast<const PropertyAlias *>(alias->m_word.pointer());
        return static_cast<Property<T> *>(alias->m_word.pointer());
    }

    const T &value() const { return target()->value(); }

private:
    Private::FlagPointer<void> m_word;
};

} // namespace Oru

namespace Oru::Private {

// The value getter of change events: raw reads the stored value without
// evaluating or recording.
template <typename T, typename U>
U getPropertyValue(const PropertyBase *property, bool raw)
{
    const auto *p = static_cast<const Property<T> *>(property);
    return raw ? U(p->storedValue()) : U(p->value());
}

} // namespace Oru::Private
