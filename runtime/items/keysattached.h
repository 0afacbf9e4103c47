// Key handling attached to items: the Keys attached object turns a runtime
// key event into a script-visible event object and emits pressed or released.
#pragma once

#include "runtime/core/flagpointer.h"
#include "runtime/core/linkedlist.h"
#include "runtime/core/object.h"
#include "runtime/core/property.h"
#include "runtime/core/signal.h"

namespace Oru::Private {

// The runtime's key event as the platform delivers it.
struct KeyEvent {
    static constexpr int KeyPress = 5;

    int type = 0;
    int key = 0;
    int next = 0;
    bool accepted = false;
};

namespace Builtins {

// What Keys handlers receive.
class KeyEvent : public Oru::Object
{
public:
    KeyEvent(int keyCode, int nextCode) : Oru::Object(PlainObject), key(keyCode), nextCode(nextCode) {}

    Oru::Property<int> key;
    Oru::Property<int> nextCode;
};

} // namespace Builtins

// One global list per attached type, created on first use.
template <typename T>
LinkedList<T> &oruAttachedPropertiesHead()
{
    static LinkedList<T> head;
    return head;
}

namespace Items {
class ItemBase;
} // namespace Items

class KeysAttachedType : public LinkedListNode<KeysAttachedType>
{
public:
    explicit KeysAttachedType(Items::ItemBase *item);

    // The first attached object of the item, or null.
    static KeysAttachedType *find(const Items::ItemBase *item);

    void keyEvent(KeyEvent &event);

    // The object part of the item this is attached to.
    FlagPointer<Oru::Object> attachee;
    Signal<void(Builtins::KeyEvent *)> pressed;
    Signal<void(Builtins::KeyEvent *)> released;
};

} // namespace Oru::Private
