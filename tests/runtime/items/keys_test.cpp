/*
 * Checks that key events handed to an item reach the slots connected to its keys object and come
 * back accepted, and that an item without one leaves them unaccepted. The two slots append to one
 * shared string, so a single comparison covers both the content and the order of the calls.
 */
#include "runtime/items/keysattached.h"

#include <string>

#include <gtest/gtest.h>

#include "runtime/items/item.h"

using namespace Oru::Private;
using namespace Oru::Private::Items;

namespace {

std::string keyLog;

void onPressed(Item *, Builtins::KeyEvent *event)
{
    keyLog += "pressed " + std::to_string(event->key.value()) + "/" + std::to_string(event->nextCode.value()) + " ";
}

void onReleased(Item *, Builtins::KeyEvent *event)
{
    keyLog += "released " + std::to_string(event->key.value()) + " ";
}

} // namespace

TEST(KeysAttached, KeyEventsReachTheItemsOwnKeysObject)
{
    keyLog.clear();
    Item other, item;
    // No slot is connected here, so events delivered to this object would leave the log empty.
    KeysAttachedType otherKeys(&other);
    KeysAttachedType keys(&item);
    Slot<Item, void(Builtins::KeyEvent *)> pressed(&item, &onPressed);
    Slot<Item, void(Builtins::KeyEvent *)> released(&item, &onReleased);
    keys.pressed.connect(pressed);
    keys.released.connect(released);

    KeyEvent press{KeyEvent::KeyPress, 65, 7, false};
    item.keyEvent(press);
    EXPECT_TRUE(press.accepted);
    KeyEvent release{6, 65, 0, false};
    item.keyEvent(release);
    EXPECT_EQ(keyLog, "pressed 65/7 released 65 ");
}

TEST(KeysAttached, AnItemWithoutKeysIgnoresKeys)
{
    Item item;
    KeyEvent press{KeyEvent::KeyPress, 1, 0, false};
    item.keyEvent(press);
    EXPECT_FALSE(press.accepted);
}
