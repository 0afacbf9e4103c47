// Signals over intrusive lists of slots: a slot is a data member of the
// listening object, so connecting never allocates. The slot connected last
// is called first.
#pragma once

#include "runtime/core/linkedlist.h"

namespace Oru {

namespace Private {

template <typename Signature>
class SlotBase;

template <typename... Args>
class SlotBase<void(Args...)> : public LinkedListNode<SlotBase<void(Args...)>>
{
public:
    using CallFunction = void (*)(SlotBase *slot, Args... args);

    explicit SlotBase(CallFunction call) : m_call(call) {}

    void invoke(Args... args) { m_call(this, args...); }

private:
    CallFunction m_call;
};

template <typename Class, typename Signature>
class Slot;

template <typename Class, typename... Args>
class Slot<Class, void(Args...)> : public SlotBase<void(Args...)>
{
public:
    using Handler = void (*)(Class *receiver, Args... args);

    Slot(Class *receiver, Handler handler)
        : SlotBase<void(Args...)>(&Slot::call), m_receiver(receiver), m_handler(handler)
    {
    }

    static void call(SlotBase<void(Args...)> *base, Args... args)
    {
        Slot *self = static_cast<Slot *>(base);
        self->m_handler(self->m_receiver, args...);
    }

private:
    Class *m_receiver;
    Handler m_handler;
};

} // namespace Private

template <typename Signature>
class Signal;

template <typename... Args>
class Signal<void(Args...)> : public Private::LinkedList<Private::SlotBase<void(Args...)>>
{
public:
    using SlotType = Private::SlotBase<void(Args...)>;

    void connect(SlotType &slot) { slot.insertInto(*this); }

    // Each slot's successor is read after its call: a slot that unlinks
    // itself ends the emission, and slots linked meanwhile are not called.
    void operator()(Args... args) const
    {
        SlotType *slot = this->first();
        while (slot) {
            slot->invoke(args...);
            slot = slot->next();
        }
    }
};

} // namespace Oru
