/*
 * Computes a geometry value from two anchor lines and falls back to an inner binding or a stored
 * number when either line is absent. handle() receives the requests made of the binding and passes
 * evaluation and writes on. evaluate() records in AnchorsUnresolved which source decided, and
 * later writes and replacements read that flag to tell whether the property has to be updated.
 */
#include "runtime/items/anchorsbinding.h"

namespace Oru::Private::Items {

bool AnchorsBindingBase::handle(const CallParameters &params, int offset, LinesRunner lines)
{
    auto *self = static_cast<AnchorsBindingBase *>(params.binding);
    switch (params.request) {
    case Evaluate:
        return self->evaluate(params, offset, lines);
    case ExplicitWrite:
    case ImplicitWrite:
        return self->write(params);
    case Replaced: {
        BindingBase *current = self->inner();
        // The inner binding may absorb the replacement itself; otherwise the new binding takes its
        // place inside, and this one stays installed.
        if (current && BindingBase::call(current, Replaced, params.property, params.data))
            return true;
        self->innerWord.setPointer(static_cast<BindingBase *>(params.data));
        return self->notifyUnlessAnchored(params.property, false);
    }
    case DependencyChanged:
        return false;
    case Installing: {
        auto *property = static_cast<Oru::Property<int> *>(params.property);
        if (property->wasExplicitlySet())
            self->innerWord.setFlag(SetExplicitly);
        else
            self->innerWord.clearFlag(SetExplicitly);
        // Whatever drove the property so far becomes the fallback: its binding if it has one, else
        // its plain value.
        if (BindingBase *current = property->binding())
            self->innerWord.setPointer(current);
        else
            self->storedValue = property->storedValue();
        return false;
    }
    case WasExplicitlySet:
        if (BindingBase *current = self->inner())
            return BindingBase::call(current, WasExplicitlySet, params.property, params.data);
        return self->innerWord.testFlag(SetExplicitly);
    }
    PlatformInterface::error(111, 124);
}

bool AnchorsBindingBase::evaluate(const CallParameters &params, int offset, LinesRunner lines)
{
    EvaluationFrame frame;
    frame.dependent = params.property;
    frame.dynamicHead = &dependencies.dynamicChain;
    frame.dynamicTail = &dependencies.dynamicChain;
    EvaluationScope scope(frame);
    // The binding is a member of its scope object, so stepping back by the member's offset gives
    // the object the anchors functor needs.
    void *scopeObject = reinterpret_cast<char *>(params.binding) - offset;
    const AnchorLines anchors = lines(scopeObject);
    int *output = static_cast<int *>(params.data);
    if (anchors.hasFirst && anchors.hasSecond) {
        innerWord.clearFlag(AnchorsUnresolved);
        *output = anchors.second - anchors.first;
    } else {
        innerWord.setFlag(AnchorsUnresolved);
        if (BindingBase *current = inner()) {
            if (!BindingBase::call(current, Evaluate, params.property, output))
                currentFrame.failed = 1;
        } else {
            *output = storedValue;
        }
    }
    return !currentFrame.failed;
}

bool AnchorsBindingBase::write(const CallParameters &params)
{
    const bool explicitWrite = params.request == ExplicitWrite;
    if (explicitWrite)
        innerWord.setFlag(SetExplicitly);
    else
        innerWord.clearFlag(SetExplicitly);
    BindingBase *current = inner();
    // An inner binding that doesn't take the write is dropped, and the written value replaces it
    // as the fallback.
    if (!current || !BindingBase::call(current, params.request, params.property, params.data)) {
        innerWord.clearPointer();
        storedValue = *static_cast<const int *>(params.data);
    }
    return notifyUnlessAnchored(params.property, explicitWrite);
}

bool AnchorsBindingBase::notifyUnlessAnchored(PropertyBase *property, bool explicitChange)
{
    // While the anchors decide, the change is kept without marking anything dirty, because the
    // visible value is the same.
    if (!innerWord.testFlag(AnchorsUnresolved))
        return true;
    property->setDirtyOrExplicitFlag();
    property->markDependencyDirty(explicitChange);
    return true;
}

} // namespace Oru::Private::Items
