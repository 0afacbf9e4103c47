/*
 * Appends and unlinks queue nodes, where during a pass the nodes still to be visited hang from
 * cursor and newly queued ones from head, so removal has to consider both chains.
 */
#include "runtime/core/dirtylist.h"

namespace Oru::Private {

void DirtyListBase::dirty(DirtyListNode *node)
{
    if (node->isQueued())
        return;
    // Also drops the stale successor that a visited node keeps in its word.
    node->word = (node->word & DirtyListNode::OwnerFlag) | DirtyListNode::Queued;
    if (!head) {
        head = node;
        tail = node;
        return;
    }
    tail->setNextNode(node);
    tail = node;
}

void DirtyListBase::remove(DirtyListNode *node)
{
    if (!node->isQueued())
        return;
    DirtyListNode *following = node->nextNode();
    if (node == head) {
        head = following;
        if (!following)
            tail = nullptr;
        return;
    }
    // The running pass continues with the successor.
    if (node == cursor) {
        cursor = following;
        return;
    }
    if (unlinkFromChain(head, node, true))
        return;
    unlinkFromChain(cursor, node, false);
}

bool DirtyListBase::unlinkFromChain(DirtyListNode *start, DirtyListNode *node, bool updateTail)
{
    for (DirtyListNode *p = start; p; p = p->nextNode()) {
        if (p->nextNode() != node)
            continue;
        p->setNextNode(node->nextNode());
        if (updateTail && node == tail)
            tail = p;
        return true;
    }
    return false;
}

} // namespace Oru::Private
