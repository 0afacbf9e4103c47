// How a Text item names its font: a tagged word that is either nothing (the
// image's default engine), a font engine, or a FontConfig, the group of font
// properties a text can bind. Font properties pointing at a configuration
// are listed in it, so that changing the configuration re-measures them.
#pragma once

#include <cstdint>

#include "runtime/core/changeevent.h"
#include "runtime/core/memberoffset.h"
#include "runtime/core/property.h"
#include "runtime/core/stringvalue.h"

namespace Oru::Private {

class FontEngine;
class FontConfig;

struct FontPointer {
    static constexpr std::uintptr_t ConfigTag = 2;
    static constexpr std::uintptr_t TagMask = 3;

    std::uintptr_t word = 0;

    FontPointer() = default;
    explicit FontPointer(std::uintptr_t w) : word(w) {}
    static FontPointer fromEngine(const FontEngine *engine)
    {
        return FontPointer(reinterpret_cast<std::uintptr_t>(engine));
    }
    static FontPointer fromConfig(const FontConfig *config)
    {
        return FontPointer(reinterpret_cast<std::uintptr_t>(config) | ConfigTag);
    }

    bool isDefault() const { return word < 4; }
    bool isConfig() const { return !isDefault() && (word & ConfigTag) != 0; }
    bool isEngine() const { return !isDefault() && (word & ConfigTag) == 0; }
    const FontEngine *engine() const { return isEngine() ? reinterpret_cast<const FontEngine *>(word) : nullptr; }
    FontConfig *config() const { return isConfig() ? reinterpret_cast<FontConfig *>(word & ~TagMask) : nullptr; }

    bool operator==(const FontPointer &other) const { return word == other.word; }
};

// The link word of a font property: its place in the list of the
// configuration it points to.
struct FontPropertyLink {
    FontPropertyLink *next = nullptr;
};

template <>
struct PropertyTraits<FontPointer> {
    // Writing the same configuration again still notifies its dependents.
    static void valueEquality(const FontPointer &oldValue, const FontPointer &newValue, bool &notify, bool &replace)
    {
        replace = oldValue.word != newValue.word;
        notify = replace || (newValue.word & FontPointer::ConfigTag) != 0;
    }
    static void valueWasSetHook(PropertyBase *property, const FontPointer &value);
    static void valueWasUnsetHook(PropertyBase *property, const FontPointer &value);
};

} // namespace Oru::Private

namespace Oru {

template <>
class Property<Private::FontPointer> : public Private::PropertyBase
{
    using Traits = Private::PropertyTraits<Private::FontPointer>;

public:
    using ValueType = Private::FontPointer;

    Property() { Traits::valueWasSetHook(this, m_value); }
    explicit Property(const Private::FontPointer &initial) : m_value(initial)
    {
        Traits::valueWasSetHook(this, m_value);
    }
    ~Property() { Traits::valueWasUnsetHook(this, m_value); }

    const Private::FontPointer &value() const
    {
        auto *self = const_cast<Property *>(this);
        if (isDirty()) {
            Private::FontPointer evaluated = m_value;
            if (Private::BindingBase::call(binding(), Private::BindingBase::Evaluate, self, &evaluated)) {
                bool notify = false;
                bool replace = false;
                Traits::valueEquality(m_value, evaluated, notify, replace);
                if (replace)
                    self->replace(evaluated);
            }
            // Cleared either way: a binding that declines is not asked again
            // until a dependency changes.
            self->clearDirtyOrExplicitFlag();
        }
        self->registerDynDependency();
        return m_value;
    }

    const Private::FontPointer &storedValue() const { return m_value; }

    void setValue(const Private::FontPointer &v)
    {
        if (Private::BindingBase *b = binding()) {
            if (Private::BindingBase::call(b, Private::BindingBase::ExplicitWrite, this,
                                           const_cast<Private::FontPointer *>(&v)))
                return;
            removeBindingImpl();
        }
        setDirtyOrExplicitFlag();
        setValueAndBypassBinding(v);
    }

    void setValueAndBypassBinding(const Private::FontPointer &v)
    {
        if (binding())
            clearDirtyOrExplicitFlag();
        bool notify = false;
        bool replace = false;
        Traits::valueEquality(m_value, v, notify, replace);
        if (replace)
            this->replace(v);
        if (notify)
            markDependencyDirty(wasExplicitlySet());
    }

    // The configuration's list of font properties runs through this word.
    Private::FontPropertyLink link;

    static Property *fromLink(Private::FontPropertyLink *l) { return Private::ownerOfMember(l, &Property::link); }

private:
    void replace(const Private::FontPointer &v)
    {
        Traits::valueWasUnsetHook(this, m_value);
        m_value = v;
        Traits::valueWasSetHook(this, m_value);
    }

    Private::FontPointer m_value;

    friend struct Private::PropertyTraits<Private::FontPointer>;
};

} // namespace Oru

namespace Oru::Private {

using FontProperty = Oru::Property<FontPointer>;

class FontConfig
{
public:
    FontConfig();
    ~FontConfig();
    FontConfig(const FontConfig &) = delete;
    FontConfig &operator=(const FontConfig &) = delete;

    Oru::Property<bool> bold;
    Oru::Property<String> family;
    Oru::Property<bool> italic;
    Oru::Property<int> pixelSize;
    Oru::Property<int> pointSize;
    Oru::Property<int> weight;
    Oru::Property<int> quality;

    // Registered on all seven: marks every font property of the list dirty.
    DirtyEventStaticDependency<FontConfig> fontChangedEvent;
    FontPropertyLink *fontProperties = nullptr;

    void onFontChanged();
    // Whether a font property is in the list (for tests and checks).
    bool isListed(const FontProperty *property) const;
};

} // namespace Oru::Private
