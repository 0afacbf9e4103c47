#include "runtime/core/property.h"

#include "runtime/core/changeevent.h"
#include "runtime/platforminterface/log.h"

namespace Oru::Private {

namespace {

// Moves the list hanging from `from` to `to`; `from` keeps only its flags.
void moveDependents(FlagPointer<DependencyBase> *from, FlagPointer<DependencyBase> *to)
{
    DependencyBase *first = from->pointer();
    to->setPointer(first);
    if (first && !first->isStaticLink())
        static_cast<DependencyNode *>(first)->prev = to;
    from->clearPointer();
}

// Links the walking cursor right behind `link`.
void moveCursorBehind(DependencyNode &cursor, DependencyNode *link)
{
    cursor.remove();
    DependencyBase *following = link->next.pointer();
    cursor.next.setPointer(following);
    if (following && !following->isStaticLink())
        static_cast<DependencyNode *>(following)->prev = &cursor.next;
    cursor.prev = &link->next;
    link->next.setPointer(&cursor);
}

// The next link of the list the cursor walks, after dirtying the static
// change event that ends a list; null at the end of the walk's part of it
// (the list's end, a static link, or a link whose dependent is gone).
DependencyNode *nextDependent(const DependencyNode &cursor)
{
    DependencyBase *next = cursor.next.pointer();
    if (!next)
        return nullptr;
    if (next->isStaticLink()) {
        next->staticLinkEvent()->dirty();
        return nullptr;
    }
    auto *link = static_cast<DependencyNode *>(next);
    return link->hasDependent() ? link : nullptr;
}

// The cursors of one dirty-marking walk, one per dependents list entered
// and not yet finished. The first levels live in the walk itself; deeper
// ones are links from the dependency pool, returned as each level ends.
class DependencyWalk
{
public:
    DependencyWalk() = default;
    DependencyWalk(const DependencyWalk &) = delete;
    DependencyWalk &operator=(const DependencyWalk &) = delete;
    ~DependencyWalk()
    {
        while (m_depth > 0)
            leave();
    }

    // Starts walking the list at head; false when the pool has no link for
    // a level this deep.
    bool enter(FlagPointer<DependencyBase> *head)
    {
        DependencyNode *cursor = nullptr;
        if (m_depth < InlineLevels) {
            cursor = &m_inline[m_depth];
        } else {
            DynDependencyNode *level = takeFromDependencyPool();
            if (!level)
                return false;
            level->nextDynamic.reset(m_pooled);
            m_pooled = level;
            cursor = level;
        }
        cursor->insertInto(head);
        ++m_depth;
        return true;
    }

    // Ends the innermost level; the walk goes on in the one around it.
    void leave()
    {
        --m_depth;
        if (m_depth < InlineLevels) {
            m_inline[m_depth].remove();
            return;
        }
        DynDependencyNode *level = m_pooled;
        m_pooled = level->nextDynamic.take();
        DynDependencyNodeDeleter::cleanup(level);
    }

    // The innermost level's cursor; null when every level has ended.
    DependencyNode *cursor()
    {
        if (m_depth == 0)
            return nullptr;
        return m_depth <= InlineLevels ? &m_inline[m_depth - 1] : m_pooled;
    }

    int depth() const { return m_depth; }

private:
    // Twelve bytes a level on the board.
    static constexpr int InlineLevels = 8;

    DependencyNode m_inline[InlineLevels];
    // Levels beyond the inline ones, innermost first, chained through nextDynamic.
    DynDependencyNode *m_pooled = nullptr;
    int m_depth = 0;
};

} // namespace

PropertyBase::~PropertyBase()
{
    FlagPointer<DependencyBase> *head = firstDependency();
    for (DependencyBase *link = head->pointer(); link && !link->isStaticLink(); link = link->next.pointer()) {
        auto *node = static_cast<DependencyNode *>(link);
        node->dependent.setWord(node->dependent.word() & 1); // cut off; the carried flag stays
    }
    DependencyBase *first = head->pointer();
    if (first && !first->isStaticLink())
        static_cast<DependencyNode *>(first)->prev = nullptr;
    head->clearPointer();
}

bool PropertyBase::wasExplicitlySet() const
{
    if (BindingBase *b = binding()) {
        BindingBase *answer = nullptr;
        return BindingBase::call(b, BindingBase::WasExplicitlySet, const_cast<PropertyBase *>(this), &answer);
    }
    return m_word.testFlag(DirtyOrExplicit);
}

FlagPointer<DependencyBase> *PropertyBase::firstDependency()
{
    if (BindingBase *b = binding())
        return &b->head;
    if (m_word.testFlag(HasBinding))
        m_word.clearFlag(HasBinding); // a stray tag on a null word
    return &m_word;
}

void PropertyBase::registerDependency(DependencyBase *dependency)
{
    dependency->insertInto(firstDependency());
}

void PropertyBase::registerDynDependency()
{
    EvaluationFrame &frame = currentFrame;
    if (!frame.dependent || frame.failed)
        return;

    DependencyNode *link;
    if (frame.registered < frame.staticCount) {
        link = &frame.staticSlots[frame.registered];
        link->remove();
    } else {
        if (!frame.dynamicTail)
            return;
        DynDependencyNode *dynamicLink = frame.dynamicTail->get();
        if (dynamicLink) {
            dynamicLink->remove();
        } else {
            dynamicLink = takeFromDependencyPool();
            if (!dynamicLink) {
                PlatformInterface::log(
                    "Error: Allocation failure while registering property dependency. Application might misbehave.\n");
                frame.failed = 1;
                if (frame.dynamicHead)
                    frame.dynamicHead->clean();
                frame.dynamicTail = frame.dynamicHead;
                return;
            }
            frame.dynamicTail->reset(dynamicLink);
        }
        frame.dynamicTail = &dynamicLink->nextDynamic;
        link = dynamicLink;
    }

    ++frame.registered;
    link->dependent.setWord(reinterpret_cast<std::uintptr_t>(frame.dependent) | (link->dependent.word() & 1));
    link->insertInto(firstDependency());
}

void PropertyBase::markDependencyDirty(bool explicitChange)
{
    // A bound dependent that turns dirty has its own dependents walked before
    // the walk goes on here. Each such level is a cursor in DependencyWalk,
    // not a call frame: a long chain of bindings must not overflow the stack.
    DependencyWalk walk;
    walk.enter(firstDependency());
    while (DependencyNode *cursor = walk.cursor()) {
        DependencyNode *link = nextDependent(*cursor);
        if (!link) {
            walk.leave();
            continue;
        }
        // Handlers below may unlink or insert links; the cursor keeps our place.
        moveCursorBehind(*cursor, link);

        if (link->dependsAsChangeEvent()) {
            ChangeEventBase *event = link->dependentEvent();
            if (explicitChange && walk.depth() == 1 && event->callMe)
                event->callMe(event, true);
            event->dirty();
            continue;
        }
        PropertyBase *dependent = link->dependentProperty();
        BindingBase *b = dependent->binding();
        if (!b || dependent->isDirty())
            continue;
        if (!BindingBase::call(b, BindingBase::DependencyChanged, dependent, nullptr)) {
            dependent->m_word.setFlag(DirtyOrExplicit);
            if (!walk.enter(dependent->firstDependency()))
                dependent->markDependencyDirty(false); // no link left for the level: the stack takes it
        }
    }
}

void PropertyBase::setBindingImpl(BindingBase *newBinding)
{
    const bool explicitChange = wasExplicitlySet();
    BindingBase *old = binding();
    if (newBinding == old)
        return;
    if (BindingBase::call(newBinding, BindingBase::Installing, this, nullptr))
        return;
    if (old && BindingBase::call(old, BindingBase::Replaced, this, newBinding))
        return;

    moveDependents(firstDependency(), &newBinding->head);
    m_word.setWord(reinterpret_cast<std::uintptr_t>(newBinding) | HasBinding | DirtyOrExplicit);
    markDependencyDirty(explicitChange);
}

BindingBase *PropertyBase::removeBindingImpl()
{
    BindingBase *b = binding();
    if (!b)
        return nullptr;
    const std::uintptr_t flag = m_word.word() & DirtyOrExplicit;
    m_word.setWord(flag);
    moveDependents(&b->head, &m_word);
    return b;
}

void PropertyBase::evaluateIfDirty(void *valueStorage)
{
    if (!isDirty())
        return;
    if (BindingBase::call(binding(), BindingBase::Evaluate, this, valueStorage))
        m_word.clearFlag(DirtyOrExplicit);
}

} // namespace Oru::Private
