// The component-completion hook: every generated object with an onCompleted
// handler holds one attached object, queued on a global list until the
// engine completes the components.
#pragma once

#include "runtime/core/linkedlist.h"
#include "runtime/core/signal.h"

namespace Oru::Private {

class ComponentAttachedType : public LinkedListNode<ComponentAttachedType>
{
public:
    // Queues itself at the front of the pending list.
    ComponentAttachedType();

    Signal<void()> completed;
};

// The pending attached objects; destroyed at exit.
LinkedList<ComponentAttachedType> &oruAttachedPropertiesHead();

namespace Items {

struct Component {
    // Emits completed of every pending attached object, including those
    // queued by the handlers; true when there was any.
    static bool emitCompleted();
};

} // namespace Items

} // namespace Oru::Private
