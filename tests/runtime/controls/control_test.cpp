// The control template's content item: each item set as content is a child
// of the control exactly once, however often the content changes.
#include "runtime/controls/control.h"

#include <gtest/gtest.h>

#include <vector>

#include "runtime/core/changeevent.h"
#include "tests/runtime/support/testplatform.h"

namespace {

using Oru::Private::ChangeEventBase;
using Oru::Private::Controls::Templates::Control;
using Oru::Private::Items::Item;
using Oru::Private::Items::ItemBase;

std::vector<ItemBase *> childrenOf(const ItemBase &parent)
{
    std::vector<ItemBase *> list;
    for (ItemBase *child : parent.children())
        list.push_back(child);
    return list;
}

TEST(ControlContentItem, ChangingBackAndForthKeepsEachItemOnce)
{
    Oru::Testing::TestPlatform::instance().reset();
    Control control;
    Item a, b;
    control.contentItem.setValue(&a);
    ChangeEventBase::emitChangeEvents();
    control.contentItem.setValue(&b);
    ChangeEventBase::emitChangeEvents();
    EXPECT_EQ(childrenOf(control), (std::vector<ItemBase *>{&a, &b}));

    // A again: it moves behind B, and B is still drawn.
    control.contentItem.setValue(&a);
    ChangeEventBase::emitChangeEvents();
    EXPECT_EQ(childrenOf(control), (std::vector<ItemBase *>{&b, &a}));
    EXPECT_EQ(a.parentItem(), &control);
    EXPECT_EQ(b.parentItem(), &control);
    EXPECT_EQ(control.childCount(), 2);
}

} // namespace
