/*
 * Ties key handlers to items through one global list: constructing an object enters it there, and
 * find walks the list for the item.
 */
#include "runtime/items/keysattached.h"

#include "runtime/items/itembase.h"

namespace Oru::Private {

KeysAttachedType::KeysAttachedType(Items::ItemBase *item)
{
    attachee.setPointer(static_cast<Oru::Object *>(item));
    insertInto(oruAttachedPropertiesHead<KeysAttachedType>());
}

KeysAttachedType *KeysAttachedType::find(const Items::ItemBase *item)
{
    // Compared as the Object base, the same conversion the constructor applied before storing the
    // pointer.
    const Oru::Object *object = item;
    for (KeysAttachedType *keys = oruAttachedPropertiesHead<KeysAttachedType>().first(); keys; keys = keys->next()) {
        if (keys->attachee.pointer() == object)
            return keys;
    }
    return nullptr;
}

void KeysAttachedType::keyEvent(KeyEvent &event)
{
    // Set before the handlers run, and nothing is copied back from the script event afterwards.
    event.accepted = true;
    Builtins::KeyEvent scriptEvent(event.key, event.next);
    if (event.type == KeyEvent::KeyPress)
        pressed(&scriptEvent);
    else
        released(&scriptEvent);
}

} // namespace Oru::Private
