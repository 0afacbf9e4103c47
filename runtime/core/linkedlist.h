// Intrusive singly linked list with back links: each element holds its next
// element and the address of the word that points at it (the list head or
// the previous element's next word). Linking and unlinking never allocate.
#pragma once

#include "runtime/platforminterface/log.h"

namespace Oru::Private {

struct RawPointerTrait {
    template <typename T>
    using Pointer = T *;
};

template <typename T>
class LinkedList;

template <typename T, typename PointerTrait = RawPointerTrait>
class LinkedListNode
{
public:
    using Pointer = typename PointerTrait::template Pointer<T>;

    LinkedListNode() = default;
    LinkedListNode(const LinkedListNode &) = delete;
    LinkedListNode &operator=(const LinkedListNode &) = delete;
    // A node that dies while linked takes itself out rather than leave a
    // dangling pointer behind.
    ~LinkedListNode() { remove(); }

    // Links the element at the front of the list whose first-element word is head.
    void insertInto(Pointer *head)
    {
        if (*head) {
            m_next = *head;
            m_next->m_backLink = &m_next;
        }
        m_backLink = head;
        *head = static_cast<Pointer>(this);
    }
    void insertInto(LinkedList<T> &list) { insertInto(&list.m_first); }

    void remove()
    {
        if (m_next && m_next->m_backLink != &m_next)
            PlatformInterface::error(72, 104);
        if (m_next)
            m_next->m_backLink = m_backLink;
        if (m_backLink)
            *m_backLink = m_next;
        m_next = nullptr;
        m_backLink = nullptr;
    }

    bool isLinked() const { return m_backLink != nullptr; }
    Pointer next() const { return m_next; }

private:
    friend T;
    template <typename>
    friend class LinkedList;

    Pointer m_next = nullptr;
    Pointer *m_backLink = nullptr;
};

template <typename T>
class LinkedList
{
public:
    LinkedList() = default;
    LinkedList(const LinkedList &) = delete;
    LinkedList &operator=(const LinkedList &) = delete;
    // Detaches the first element; the elements themselves live on.
    ~LinkedList()
    {
        if (!m_first)
            return;
        if (m_first->m_backLink != &m_first)
            PlatformInterface::error(110, 101);
        m_first->m_backLink = nullptr;
    }

    T *first() const { return m_first; }
    bool isEmpty() const { return m_first == nullptr; }

private:
    template <typename, typename>
    friend class LinkedListNode;

    T *m_first = nullptr;
};

} // namespace Oru::Private
