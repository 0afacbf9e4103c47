/*
 * Keeps the objects awaiting completion on one shared list and empties it by emitting their
 * signals.
 */
#include "runtime/core/componentattached.h"

namespace Oru::Private {

ComponentAttachedType::ComponentAttachedType()
{
    insertInto(oruAttachedPropertiesHead());
}

LinkedList<ComponentAttachedType> &oruAttachedPropertiesHead()
{
    static LinkedList<ComponentAttachedType> pending;
    return pending;
}

bool Items::Component::emitCompleted()
{
    LinkedList<ComponentAttachedType> &pending = oruAttachedPropertiesHead();
    bool any = false;
    while (ComponentAttachedType *attached = pending.first()) {
        // Unlinked before its signal runs, so the loop makes progress and also picks up objects
        // the handlers queue.
        attached->remove();
        attached->completed();
        any = true;
    }
    return any;
}

} // namespace Oru::Private
