// Links of a property's dependents list. A list hangs from a head word (the
// property's own word, or its binding's head word while one is installed);
// every link remembers the word that points at it, so removal is O(1) and
// never allocates.
#pragma once

#include <cstddef>

#include "runtime/core/flagpointer.h"
#include "runtime/core/scopedpointer.h"

namespace Oru::Private {

class ChangeEventBase;
class PropertyBase;

// The first word of every link. With StaticLink set the link is the one-word
// link of a static-dependency change event and the word is that event's
// address; such a link is always the last one of its list.
class DependencyBase
{
public:
    static constexpr unsigned StaticLink = 1;

    bool isStaticLink() const { return next.testFlag(StaticLink); }
    ChangeEventBase *staticLinkEvent() const
    {
        return reinterpret_cast<ChangeEventBase *>(next.word() & ~FlagPointer<DependencyBase>::FlagMask);
    }

    // Links this element at the front of the list hanging from head.
    void insertInto(FlagPointer<DependencyBase> *head);

    FlagPointer<DependencyBase> next;
};

// An ordinary three-word link.
class DependencyNode : public DependencyBase
{
public:
    // Dependent tag: the dependent is a change event, not a bound property.
    static constexpr unsigned ChangeEventDependent = 2;

    void remove();
    bool isLinked() const { return prev != nullptr; }

    bool hasDependent() const { return dependent.pointer() != nullptr; }
    bool dependsAsChangeEvent() const { return dependent.testFlag(ChangeEventDependent); }
    PropertyBase *dependentProperty() const { return static_cast<PropertyBase *>(dependent.pointer()); }
    ChangeEventBase *dependentEvent() const { return static_cast<ChangeEventBase *>(dependent.pointer()); }

    // The word that points at this link; null while unlinked.
    FlagPointer<DependencyBase> *prev = nullptr;
    FlagPointer<void> dependent;
};

class DynDependencyNode;

struct DynDependencyNodeDeleter {
    // Unlinks the link and every link chained behind it and returns them to
    // the pool.
    static void cleanup(DynDependencyNode *node);
};

using DynDependencyChain = ScopedPointer<DynDependencyNode, DynDependencyNodeDeleter>;

// A link taken from the pool when a binding reads more properties than it has
// static slots; the links of one binding form a chain in registration order.
class DynDependencyNode : public DependencyNode
{
public:
    DynDependencyChain nextDynamic;
};

// Free links, chained through nextDynamic. Refilled a block at a time and
// never given back to the heap.
extern DynDependencyNode *pool;

constexpr int DependencyPoolRefillCount = 32;

// Pushes DependencyPoolRefillCount zeroed links from one runtime heap block
// onto the pool (512 bytes on the board); false when the heap refused it.
bool refillDependencyPool();

// Detaches one link from the pool, refilling it first when empty; null when
// the heap is exhausted.
DynDependencyNode *takeFromDependencyPool();

} // namespace Oru::Private
