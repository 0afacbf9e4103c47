#include "runtime/items/transformproperty.h"

#include <cstdint>

#include "runtime/items/transformbase.h"

namespace Oru::Private::Items {

namespace {

constexpr std::uintptr_t Kept = TransformBase::KeptFlag;
constexpr std::uintptr_t Last = TransformBase::LastElement;

// The element's link word becomes target | flags, keeping its own bit value 1.
void relink(TransformBase *element, std::uintptr_t target, std::uintptr_t flags)
{
    element->next.setWord(target | flags | (element->next.word() & Kept));
}

} // namespace

void TransformProperty::append(TransformBase *t)
{
    if (!t)
        return;
    if (!first) {
        // A chain that t heads comes along whole: its own tail takes the end mark.
        relink(t->tail(), reinterpret_cast<std::uintptr_t>(owner), Last);
        first = t;
        return;
    }
    // Behind an existing list t goes in alone: a successor it had stays out.
    TransformBase *oldTail = first->tail();
    const std::uintptr_t ownerWord = oldTail->next.testFlag(TransformBase::LastElement)
                                         ? oldTail->next.word() & ~FlagPointer<TransformBase>::FlagMask
                                         : 0;
    relink(t, ownerWord, Last);
    relink(oldTail, reinterpret_cast<std::uintptr_t>(t), 0);
}

} // namespace Oru::Private::Items
