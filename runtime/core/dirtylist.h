// An intrusive queue in which every node is queued at most once until it is
// visited. Draining runs in passes: nodes queued while a pass runs (including
// the node being visited) wait for the next pass.
#pragma once

#include <cstdint>

#include "runtime/core/memberoffset.h"
#include "runtime/platforminterface/log.h"

namespace Oru::Private {

class DirtyListNode
{
public:
    static constexpr std::uintptr_t Queued = 1;
    static constexpr std::uintptr_t OwnerFlag = 2; // the owner's; never touched here
    static constexpr std::uintptr_t FlagMask = 3;

    bool isQueued() const { return (word & Queued) != 0; }
    DirtyListNode *nextNode() const { return reinterpret_cast<DirtyListNode *>(word & ~FlagMask); }
    void setNextNode(DirtyListNode *n) { word = reinterpret_cast<std::uintptr_t>(n) | (word & FlagMask); }

    std::uintptr_t word = 0;
};

class DirtyListBase
{
public:
    // A list still needing a pass after this many is fatal.
    static constexpr int MaxPasses = 1001;

    // Queues the node at the tail unless it is queued already.
    void dirty(DirtyListNode *node);
    // Unlinks a queued node, also from the rest of a pass in progress.
    void remove(DirtyListNode *node);

    bool isEmpty() const { return head == nullptr; }

    // Drains the list in passes, calling visit(node) on each node in queue
    // order; true when the list was not empty at the call.
    template <typename Visit>
    bool processPasses(Visit &&visit)
    {
        const bool hadWork = head != nullptr;
        for (int pass = 1;; ++pass) {
            if (!head)
                return hadWork;
            DirtyListNode *node = head;
            head = nullptr;
            tail = nullptr;
            while (node) {
                cursor = node->nextNode();
                node->word &= ~DirtyListNode::Queued;
                visit(node);
                node = cursor;
            }
            cursor = nullptr;
            if (pass >= MaxPasses)
                PlatformInterface::error(136, 26, 0, 0, 0);
        }
    }

    DirtyListNode *head = nullptr;
    DirtyListNode *tail = nullptr;
    // Next node to visit while a pass runs; null otherwise.
    DirtyListNode *cursor = nullptr;

private:
    bool unlinkFromChain(DirtyListNode *start, DirtyListNode *node, bool updateTail);
};

// A dirty list whose nodes are the `Node` member of objects of class T.
template <typename T, DirtyListNode T::*Node>
class DirtyList : public DirtyListBase
{
public:
    void dirty(T *object) { DirtyListBase::dirty(&(object->*Node)); }
    void remove(T *object) { DirtyListBase::remove(&(object->*Node)); }

    // Calls functor(T *) on every queued object; anyTrue is set when a call
    // returned true.
    template <typename Functor>
    void process(Functor &&functor, bool &anyTrue)
    {
        processPasses([&](DirtyListNode *node) {
            if (functor(ownerOfMember(node, Node)))
                anyTrue = true;
        });
    }
};

} // namespace Oru::Private
