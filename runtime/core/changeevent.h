// Change events: deferred reactions to property changes. A write queues the
// event once on the global list; emitChangeEvents runs the queue in passes
// before a frame.
#pragma once

#include "runtime/core/binding.h"
#include "runtime/core/dependency.h"
#include "runtime/core/dirtylist.h"
#include "runtime/core/memberoffset.h"
#include "runtime/core/property.h"

namespace Oru::Private {

class ChangeEventBase
{
public:
    // remember: true when called while an explicitly set property changes
    // (before the event is queued), false when the event is emitted.
    using Handler = void (*)(ChangeEventBase *event, bool remember);

    ChangeEventBase() = default;
    explicit ChangeEventBase(Handler handler) : callMe(handler) {}
    ChangeEventBase(const ChangeEventBase &) = delete;
    ChangeEventBase &operator=(const ChangeEventBase &) = delete;
    ~ChangeEventBase();

    void dirty();
    bool isQueued() const { return node.isQueued(); }

    // Makes this event a dependent of count (>= 1) properties, one node each.
    void registerDependencies(DependencyNode *nodes, PropertyBase *const *properties, int count);

    static DirtyListBase &getDirtyChangeEventList();
    // Emits everything queued; true when the list was not empty at the call.
    static bool emitChangeEvents();

    Handler callMe = nullptr;
    DirtyListNode node;
};

// An event reached through a one-word static-dependency link: the last link
// of the observed property's list. Its owner sets the handler.
class ChangeEventBaseStaticDependency : public ChangeEventBase
{
public:
    ChangeEventBaseStaticDependency()
    {
        link.next.setWord(reinterpret_cast<std::uintptr_t>(static_cast<ChangeEventBase *>(this)) |
                          DependencyBase::StaticLink);
    }

    // Meant for a property that nothing depends on yet; should other links be
    // there already, the static link goes behind them, as it must stay last.
    void registerOn(PropertyBase &property);

    DependencyBase link;
};

// Calls Handler on the owner of the event member Member.
template <typename Class, auto Member, void (Class::*Handler)()>
void callWithSelf(ChangeEventBase *event, bool remember)
{
    if (remember)
        return;
    using EventType = typename MemberPointerTraits<decltype(Member)>::MemberType;
    Class *owner = ownerOfMember(static_cast<EventType *>(event), Member);
    (owner->*Handler)();
}

// A static-dependency event embedded in its owner; the owner's constructor
// calls setHandler<&Owner::member, &Owner::handler>().
template <typename Owner>
class DirtyEventStaticDependency : public ChangeEventBaseStaticDependency
{
public:
    template <DirtyEventStaticDependency Owner::*Member, void (Owner::*Handler)()>
    void setHandler()
    {
        callMe = &callWithSelf<Owner, Member, Handler>;
    }
};

template <typename Functor>
struct FunctorOwner;
template <typename F, typename O>
struct FunctorOwner<void (F::*)(O *) const> {
    using Type = O;
};
template <typename F, typename O>
struct FunctorOwner<void (F::*)(O *)> {
    using Type = O;
};

// The owner type a reaction functor takes.
template <typename Event>
using EventOwner = typename FunctorOwner<decltype(&Event::operator())>::Type;

// Runs Event()(owner) once per emission after any of N properties changed.
template <typename Event, int N>
class DirtyEvent : public ChangeEventBase
{
public:
    using Owner = EventOwner<Event>;

    template <typename... P>
    requires(sizeof...(P) == N && N >= 1) DirtyEvent(Owner *owner, P *...properties)
        : ChangeEventBase(&DirtyEvent::callMe), m_owner(owner)
    {
        PropertyBase *observed[] = {properties...};
        registerDependencies(m_nodes, observed, N);
        for (PropertyBase *p : observed) {
            if (p->isDirty()) {
                dirty();
                break;
            }
        }
    }
    ~DirtyEvent()
    {
        for (int i = N - 1; i >= 0; --i)
            m_nodes[i].remove();
    }

    static void callMe(ChangeEventBase *event, bool remember)
    {
        if (remember)
            return;
        Event()(static_cast<DirtyEvent *>(event)->m_owner);
    }

private:
    Owner *m_owner;
    DependencyNode m_nodes[N];
};

// Runs Event()(owner) when the observed value really changed since the
// value it remembered.
template <typename Event, typename T>
class ChangedEvent : public ChangeEventBase
{
public:
    using Owner = EventOwner<Event>;
    static constexpr unsigned Remembered = 1;

    ChangedEvent(Owner *owner, Oru::Property<T> *property)
        : ChangeEventBase(&ChangedEvent::callMe), m_owner(owner), m_getter(&getPropertyValue<T, T>)
    {
        m_property.setPointer(static_cast<PropertyBase *>(property));
        PropertyBase *observed[] = {property};
        registerDependencies(&m_node, observed, 1);
        if (property->isDirty())
            dirty();
    }
    ~ChangedEvent() { m_node.remove(); }

    static void callMe(ChangeEventBase *event, bool remember)
    {
        auto *self = static_cast<ChangedEvent *>(event);
        PropertyBase *property = self->m_property.pointer();
        if (remember) {
            if (self->m_property.testFlag(Remembered))
                return;
            self->m_remembered = self->m_getter(property, true);
            self->m_property.setFlag(Remembered);
            return;
        }
        T current = self->m_getter(property, false);
        if (self->m_property.testFlag(Remembered) && property->binding() &&
            propertyValuesEqual(current, self->m_remembered))
            return;
        self->m_remembered = current;
        self->m_property.setFlag(Remembered);
        Event()(self->m_owner);
    }

private:
    Owner *m_owner;
    DependencyNode m_node;
    FlagPointer<PropertyBase> m_property;
    T (*m_getter)(const PropertyBase *, bool);
    T m_remembered{};
};

} // namespace Oru::Private
