/*
 * Maintains the dependents lists and the pool that supplies extra links for them.
 * takeFromDependencyPool detaches a free link, refilling from the heap when none is left, and
 * cleanup unlinks a whole chain and pushes it back. In the pool nextDynamic is the free-list
 * pointer; in use it joins the links of one binding.
 */
#include "runtime/core/dependency.h"

#include <new>

#include "runtime/platforminterface/orumalloc.h"

namespace Oru::Private {

// Four words per link: one 512-byte block per refill on the board.
static_assert(sizeof(void *) != 4 || DependencyPoolRefillCount * sizeof(DynDependencyNode) == 512);

DynDependencyNode *pool = nullptr;

void DependencyBase::insertInto(FlagPointer<DependencyBase> *head)
{
    // A static link's next word holds its event's address and cannot also point at a successor, so
    // such a link may only enter an empty list.
    if (!isStaticLink()) {
        auto *self = static_cast<DependencyNode *>(this);
        DependencyBase *first = head->pointer();
        next.setPointer(first);
        if (first && !first->isStaticLink())
            static_cast<DependencyNode *>(first)->prev = &next;
        self->prev = head;
    }
    head->setPointer(this);
}

void DependencyNode::remove()
{
    DependencyBase *following = next.pointer();
    if (following && !following->isStaticLink())
        static_cast<DependencyNode *>(following)->prev = prev;
    if (prev)
        prev->setPointer(following);
    prev = nullptr;
    next.clearPointer();
}

void DynDependencyNodeDeleter::cleanup(DynDependencyNode *node)
{
    // Iterative rather than recursive through the chain: the stack is small.
    while (node) {
        // Taken out first, because nextDynamic is about to become the pool link.
        DynDependencyNode *following = node->nextDynamic.take();
        node->remove();
        node->next.setWord(0);
        node->prev = nullptr;
        node->dependent.setWord(0);
        node->nextDynamic.reset(pool);
        pool = node;
        node = following;
    }
}

bool refillDependencyPool()
{
    void *block = oru_malloc(DependencyPoolRefillCount * sizeof(DynDependencyNode));
    if (!block)
        return false;
    auto *nodes = static_cast<DynDependencyNode *>(block);
    for (int i = 0; i < DependencyPoolRefillCount; ++i) {
        auto *node = new (&nodes[i]) DynDependencyNode();
        node->nextDynamic.reset(pool);
        pool = node;
    }
    return true;
}

DynDependencyNode *takeFromDependencyPool()
{
    if (!pool)
        refillDependencyPool();
    // Still null if the refill failed.
    DynDependencyNode *node = pool;
    if (node)
        pool = node->nextDynamic.take();
    return node;
}

} // namespace Oru::Private
