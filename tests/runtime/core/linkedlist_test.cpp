/*
 * Links elements into an intrusive list, removes them in different orders and checks what stays
 * linked. Elements carry their own links and belong to the test, so lists and elements can end in
 * either order. The death tests break a back link and expect the next operation that relies on it
 * to abort.
 */
#include "runtime/core/linkedlist.h"

#include <gtest/gtest.h>

namespace {

using Oru::Private::LinkedList;
using Oru::Private::LinkedListNode;

struct Element : LinkedListNode<Element> {
    int id = 0;
    explicit Element(int i) : id(i) {}
    // The tests corrupt links on purpose to check the fatal reports.
    void clearBackLink() { m_backLink = nullptr; }
};

std::vector<int> ids(const LinkedList<Element> &list)
{
    std::vector<int> out;
    for (Element *e = list.first(); e; e = e->next())
        out.push_back(e->id);
    return out;
}

TEST(LinkedListTest, InsertAtFrontAndRemoveAnywhere)
{
    LinkedList<Element> list;
    Element a(1), b(2), c(3);
    a.insertInto(list);
    b.insertInto(list);
    c.insertInto(list);
    EXPECT_EQ(ids(list), (std::vector<int>{3, 2, 1}));
    b.remove();
    EXPECT_EQ(ids(list), (std::vector<int>{3, 1}));
    EXPECT_FALSE(b.isLinked());
    EXPECT_EQ(b.next(), nullptr);
    c.remove();
    EXPECT_EQ(ids(list), (std::vector<int>{1}));
    b.insertInto(list);
    EXPECT_EQ(ids(list), (std::vector<int>{2, 1}));
    a.remove();
    b.remove();
    EXPECT_TRUE(list.isEmpty());
    b.remove(); // unlinked: nothing happens
}

TEST(LinkedListTest, DestroyedListDetachesItsFirstElement)
{
    Element a(1), b(2);
    {
        LinkedList<Element> list;
        a.insertInto(list);
        b.insertInto(list);
    }
    EXPECT_FALSE(b.isLinked());
    // The ended list let go of b alone, so b still leads to a. Removing b then releases a as well.
    EXPECT_EQ(b.next(), &a);
    b.remove();
    EXPECT_FALSE(a.isLinked());
}

// b is at the front with a as its successor. Removing b has to update the back link of a, and
// finds it cleared.
TEST(LinkedListDeathTest, SuccessorNotPointingBackIsFatal)
{
    EXPECT_DEATH(
        {
            LinkedList<Element> list;
            Element a(1);
            Element b(2);
            a.insertInto(list);
            b.insertInto(list);
            a.clearBackLink();
            b.remove();
        },
        "Core::104, line: 72, params: 0, 0, 0\\.");
}

// The element is declared before the list, so the list is destroyed first, with a still in it, and
// checks the back link then.
TEST(LinkedListDeathTest, ListWhoseFirstElementDoesNotPointBackIsFatal)
{
    EXPECT_DEATH(
        {
            Element a(1);
            LinkedList<Element> list;
            a.insertInto(list);
            a.clearBackLink();
        },
        "Core::101, line: 110, params: 0, 0, 0\\.");
}

} // namespace
