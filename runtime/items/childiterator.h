// Walks over a circular child list: forward from the first child along the
// next links, backward from the last along the previous links, stopping when
// the step comes back to the start.
#pragma once

namespace Oru::Private::Items {

template <typename Item, bool Forward>
class ChildIterator
{
public:
    ChildIterator(Item *start, Item *current) : m_start(start), m_current(current) {}

    Item *operator*() const { return m_current; }
    ChildIterator &operator++()
    {
        // The step is read before the caller may move the child elsewhere.
        Item *following = Forward ? m_current->nextSibling() : m_current->previousSibling();
        m_current = following == m_start ? nullptr : following;
        return *this;
    }
    bool operator!=(const ChildIterator &o) const { return m_current != o.m_current; }

private:
    Item *m_start;
    Item *m_current;
};

template <typename Item>
class ChildRange
{
public:
    using Iterator = ChildIterator<Item, true>;
    explicit ChildRange(Item *first) : m_first(first) {}
    Iterator begin() const { return Iterator(m_first, m_first); }
    Iterator end() const { return Iterator(m_first, nullptr); }

private:
    Item *m_first;
};

template <typename Item>
class ReverseChildRange
{
public:
    using Iterator = ChildIterator<Item, false>;
    explicit ReverseChildRange(Item *last) : m_last(last) {}
    Iterator begin() const { return Iterator(m_last, m_last); }
    Iterator end() const { return Iterator(m_last, nullptr); }

private:
    Item *m_last;
};

} // namespace Oru::Private::Items
