// What the style classes share: their bindings (a functor over the style
// object, in the generated form), the implicit size of an item that may lack
// extras, centring as compiled anchors do, and image lookups by path.
#pragma once

#include "runtime/core/binding.h"
#include "runtime/core/property.h"
#include "runtime/images/findimage.h"
#include "runtime/items/itembase.h"

namespace Lumira::Controls::StyleDefault {

template <typename Functor>
using StyleBinding = Oru::Private::Binding<Functor, 4>;

// Installs the binding member Member of scope on property.
template <typename T, auto Member, typename Scope>
void bindProperty(Scope *scope, Oru::Property<T> &property)
{
    auto &binding = scope->*Member;
    binding.handler = &Oru::Private::handleInternalCallWithScopeObject<T, Scope, Member>;
    property.setBindingImpl(&binding);
}

inline int implicitWidthOf(const Oru::Private::Items::ItemBase *item)
{
    const auto *extras = item ? item->extras() : nullptr;
    return extras ? extras->implicitWidth.value() : 0;
}

inline int implicitHeightOf(const Oru::Private::Items::ItemBase *item)
{
    const auto *extras = item ? item->extras() : nullptr;
    return extras ? extras->implicitHeight.value() : 0;
}

// (parent + 1) / 2 - own x 0.5, truncated toward zero.
inline int centred(int parentSize, int ownSize)
{
    const int halfParent = (parentSize + 1) / 2;
    return static_cast<int>(halfParent - ownSize * 0.5);
}

inline Oru::SharedImage image(const char *path)
{
    return Oru::Private::findImageForString(Oru::Private::String(path));
}

} // namespace Lumira::Controls::StyleDefault
