/*
 * Carries requests to bindings and keeps track of what an evaluation reads. For Evaluate,
 * commonHandleInternalCallImpl opens an EvaluationScope over the binding's slots and chain, runs
 * the functor, and lets the scope drop leftover dependencies. Evaluations nest, since computing
 * one property can evaluate another's binding, so currentFrame belongs to the innermost one and
 * each scope restores the frame around it.
 */
#include "runtime/core/binding.h"

#include "runtime/platforminterface/log.h"

namespace Oru::Private {

int BindingBase::recursionCounter = 0;
EvaluationFrame currentFrame;

bool BindingBase::call(BindingBase *binding, InternalCall request, PropertyBase *property, void *data)
{
    if (++recursionCounter > MaxRecursion)
        PlatformInterface::error(340, 27, 0, 0, 0);
    const CallParameters params{binding, request, property, data};
    const bool result = binding->handler(params);
    // Decremented, not reset: a reset after an inner call returns would let a
    // binding cycle slip past the limit and overflow the stack.
    --recursionCounter;
    return result;
}

EvaluationScope::EvaluationScope(EvaluationFrame frame) : m_saved(currentFrame)
{
    currentFrame = frame;
}

EvaluationScope::~EvaluationScope()
{
    EvaluationFrame &frame = currentFrame;
    // Slots from registered onwards were not used this time and may hold links from an earlier
    // evaluation: with 3 slots and 1 registered, slots 1 and 2 are unlinked.
    for (int i = frame.registered; i < frame.staticCount; ++i)
        frame.staticSlots[i].remove();

    if (frame.failed) {
        if (frame.dynamicHead)
            frame.dynamicHead->clean();
        // The enclosing evaluation cannot be complete either.
        if (m_saved.dynamicHead)
            m_saved.dynamicHead->clean();
        m_saved.dynamicTail = m_saved.dynamicHead;
        m_saved.failed = 1;
    } else if (frame.dynamicTail) {
        frame.dynamicTail->clean();
    }
    currentFrame = m_saved;
}

bool commonHandleInternalCall_helper(const BindingBase::CallParameters &params, DependencyNode *firstSlot,
                                     int slotCount, DynDependencyChain *dynamicHead)
{
    switch (params.request) {
    // The binding is giving up the property, so changes in what it read must no longer reach it.
    case BindingBase::ExplicitWrite:
    case BindingBase::Replaced:
        for (int i = 0; i < slotCount; ++i)
            firstSlot[i].remove();
        if (dynamicHead)
            dynamicHead->clean();
        return false;
    case BindingBase::Evaluate:
    case BindingBase::ImplicitWrite:
    case BindingBase::DependencyChanged:
    case BindingBase::Installing:
        return false;
    case BindingBase::WasExplicitlySet:
        *static_cast<BindingBase **>(params.data) = params.binding;
        return true;
    }
    PlatformInterface::error(146, 124, 0, 0, 0);
}

bool commonHandleInternalCallImpl(const BindingBase::CallParameters &params, int offset, DependencyNode *firstSlot,
                                  int slotCount, DynDependencyChain *dynamicHead, FunctorRunner runner)
{
    if (params.request != BindingBase::Evaluate)
        return commonHandleInternalCall_helper(params, firstSlot, slotCount, dynamicHead);

    EvaluationFrame frame;
    frame.dependent = params.property;
    frame.staticSlots = firstSlot;
    frame.staticCount = slotCount;
    frame.dynamicHead = dynamicHead;
    // Starting at the head makes an evaluation that records no dynamic link drop the whole chain
    // on close.
    frame.dynamicTail = dynamicHead;
    EvaluationScope scope(frame);
    void *scopeObject = offset == 0 ? nullptr : reinterpret_cast<char *>(params.binding) - offset;
    runner(params.binding, params.data, scopeObject);
    // Read from currentFrame because the scope works on a copy of frame; the result is taken
    // before the scope's destructor restores the enclosing frame.
    return !currentFrame.failed;
}

} // namespace Oru::Private
