/*
 * Connects change events to properties and runs them from one shared queue. A dependency link
 * carries the tagged address of its event, whose dirty() queues the event's node; emitChangeEvents
 * finds each event again from its node and calls its handler with remember false. The destructor
 * takes the node off the queue, so no pass reaches a destroyed event through it.
 */
#include "runtime/core/changeevent.h"

namespace Oru::Private {

ChangeEventBase::~ChangeEventBase()
{
    getDirtyChangeEventList().remove(&node);
}

void ChangeEventBase::dirty()
{
    getDirtyChangeEventList().dirty(&node);
}

void ChangeEventBase::registerDependencies(DependencyNode *nodes, PropertyBase *const *properties, int count)
{
    for (int i = 0; i < count; ++i) {
        nodes[i].dependent.setWord(reinterpret_cast<std::uintptr_t>(this) | DependencyNode::ChangeEventDependent);
        properties[i]->registerDependency(&nodes[i]);
    }
}

void ChangeEventBaseStaticDependency::registerOn(PropertyBase &property)
{
    FlagPointer<DependencyBase> *head = property.firstDependency();
    DependencyBase *last = head->pointer();
    if (!last) {
        property.registerDependency(&link);
        return;
    }
    while (last->next.pointer() && !last->isStaticLink())
        last = last->next.pointer();
    if (last->isStaticLink())
        return; // a property carries at most one static link
    // link itself needs no change, as its next word already holds the event's address.
    last->next.setPointer(&link);
}

DirtyListBase &ChangeEventBase::getDirtyChangeEventList()
{
    static DirtyListBase dirtyChangeEvents;
    return dirtyChangeEvents;
}

bool ChangeEventBase::emitChangeEvents()
{
    return getDirtyChangeEventList().processPasses([](DirtyListNode *queued) {
        ChangeEventBase *event = ownerOfMember(queued, &ChangeEventBase::node);
        if (event->callMe)
            event->callMe(event, false);
    });
}

} // namespace Oru::Private
