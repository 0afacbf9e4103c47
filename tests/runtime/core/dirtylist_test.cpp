/*
 * Tests a queue whose links live in a node inside each item, so queueing needs no separate
 * storage. dirty() appends an item, process() visits the queued items in order and reports through
 * a flag whether a visit returned true, and remove() takes an item out early. An item queued again
 * while being visited waits for the next pass, and the number of passes is limited. The node's
 * word also carries a flag belonging to the owner, which queueing must preserve.
 */
#include "runtime/core/dirtylist.h"

#include <string>

#include <gtest/gtest.h>

using Oru::Private::DirtyList;
using Oru::Private::DirtyListNode;

namespace {

struct Item {
    char name;
    DirtyListNode node;
};

using ItemList = DirtyList<Item, &Item::node>;

// Returns the visited names in order. Only 'b' answers true, so a test decides the flag's outcome
// by including or omitting it.
std::string drain(ItemList &list, bool *anyTrue = nullptr)
{
    std::string visited;
    bool flag = false;
    list.process(
        [&](Item *item) {
            visited += item->name;
            return item->name == 'b';
        },
        flag);
    if (anyTrue)
        *anyTrue = flag;
    return visited;
}

} // namespace

TEST(DirtyList, QueuesEachNodeOnceInOrder)
{
    ItemList list;
    Item a{'a', {}}, b{'b', {}}, c{'c', {}};
    list.dirty(&a);
    list.dirty(&b);
    // a is still queued, so this neither moves it nor adds it twice.
    list.dirty(&a);
    list.dirty(&c);
    bool anyTrue = false;
    EXPECT_EQ(drain(list, &anyTrue), "abc");
    EXPECT_TRUE(anyTrue);
    EXPECT_TRUE(list.isEmpty());
    EXPECT_FALSE(a.node.isQueued());
}

TEST(DirtyList, OutFlagStaysClearWhenNoCallReturnsTrue)
{
    ItemList list;
    Item a{'a', {}};
    list.dirty(&a);
    // Starts as true so that the check below fails unless the result is really written.
    bool anyTrue = true;
    EXPECT_EQ(drain(list, &anyTrue), "a");
    EXPECT_FALSE(anyTrue);
}

TEST(DirtyList, RemovingHeadMiddleAndTailKeepsTheQueueConsistent)
{
    ItemList list;
    Item a{'a', {}}, b{'b', {}}, c{'c', {}}, d{'d', {}};
    list.dirty(&a);
    list.dirty(&b);
    list.dirty(&c);
    list.remove(&c); // the tail
    // Shows that the end of the queue moved back to b; appended behind the removed c, d would
    // never be visited.
    list.dirty(&d);
    list.remove(&a); // the head
    EXPECT_EQ(drain(list), "bd");

    // The second round also shows that a drained list can be used again.
    Item e{'e', {}}, f{'f', {}}, g{'g', {}};
    list.dirty(&e);
    list.dirty(&f);
    list.dirty(&g);
    list.remove(&f); // the middle
    EXPECT_EQ(drain(list), "eg");
}

TEST(DirtyList, RemovingAnUnqueuedNodeDoesNothing)
{
    ItemList list;
    Item a{'a', {}}, b{'b', {}};
    list.dirty(&a);
    list.remove(&b);
    EXPECT_EQ(drain(list), "a");
}

TEST(DirtyList, OwnerFlagSurvivesQueueingAndRemoval)
{
    ItemList list;
    Item a{'a', {}}, b{'b', {}};
    a.node.word = DirtyListNode::OwnerFlag;
    list.dirty(&b);
    // a goes behind b, so b's word has to refer to a without picking up its flag.
    list.dirty(&a);
    EXPECT_NE(a.node.word & DirtyListNode::OwnerFlag, 0u);
    EXPECT_EQ(drain(list), "ba");
    EXPECT_NE(a.node.word & DirtyListNode::OwnerFlag, 0u);
    EXPECT_EQ(b.node.word & DirtyListNode::OwnerFlag, 0u);
}

namespace {

// Queues its target again each time it is visited, `remaining` times.
ItemList requeueList;
int requeuesLeft = 0;

void drainRequeueing(Item &item, int requeues)
{
    requeueList.dirty(&item);
    requeuesLeft = requeues;
    bool flag = false;
    requeueList.process(
        [](Item *item) {
            // Because of the post-decrement, n requeues mean n + 1 visits, one in each pass: 999
            // gives 1000.
            if (requeuesLeft-- > 0)
                requeueList.dirty(item);
            return false;
        },
        flag);
}

} // namespace

TEST(DirtyList, ThousandPassesAreAllowed)
{
    Item a{'a', {}};
    drainRequeueing(a, 999); // 1000 passes in all
    EXPECT_TRUE(requeueList.isEmpty());
}

TEST(DirtyListDeathTest, NeedingA1001stPassIsFatal)
{
    Item a{'a', {}};
    // The fatal pass runs in the child process, so the shared requeueList of the parent stays
    // empty.
    EXPECT_DEATH(drainRequeueing(a, 1000), "Orvia error: Core::26, line: 136, params: 0, 0, 0\\.");
}
