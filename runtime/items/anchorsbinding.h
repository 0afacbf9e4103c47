// The binding of anchored geometry: while both anchor lines exist the value
// is their distance; otherwise an inner binding or a stored value decides,
// and writes made meanwhile are kept for when the anchors let go.
#pragma once

#include <cstdint>

#include "runtime/core/binding.h"
#include "runtime/core/flagpointer.h"
#include "runtime/core/property.h"
#include "runtime/platforminterface/log.h"

namespace Oru::Private::Items {

// What an anchors functor computes: the two lines, each only when anchored.
struct AnchorLines {
    bool hasFirst = false;
    bool hasSecond = false;
    int first = 0;
    int second = 0;
};

class AnchorsBindingBase : public BindingBase
{
public:
    // Bits of the inner word.
    static constexpr unsigned AnchorsUnresolved = 1;
    static constexpr unsigned SetExplicitly = 2;

    using LinesRunner = AnchorLines (*)(void *scopeObject);

    AnchorsBindingBase() = default;
    explicit AnchorsBindingBase(Handler h) { handler = h; }

    BindingBase *inner() const { return innerWord.pointer(); }

    DependenciesContainer<0> dependencies;
    FlagPointer<BindingBase> innerWord;
    int storedValue = 0;

    static bool handle(const CallParameters &params, int offset, LinesRunner lines);

private:
    bool evaluate(const CallParameters &params, int offset, LinesRunner lines);
    bool write(const CallParameters &params);
    // The property shows the new stored or inner value unless the anchors
    // still decide it.
    bool notifyUnlessAnchored(PropertyBase *property, bool explicitChange);
};

template <typename Functor>
class AnchorsBinding : public AnchorsBindingBase
{
public:
    using AnchorsBindingBase::AnchorsBindingBase;

    template <typename Scope>
    static AnchorLines runFunctor(void *scopeObject)
    {
        return Functor()(static_cast<Scope *>(scopeObject));
    }

    // The handler of the binding member `Member` of Scope.
    template <typename Scope, auto Member>
    static bool callFunction(const CallParameters &params)
    {
        return handle(params, static_cast<int>(memberOffset(Member)), &runFunctor<Scope>);
    }
};

} // namespace Oru::Private::Items
