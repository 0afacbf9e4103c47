/*
 * Keeps a path's engine handle and repaint requests in step with its properties. Stroke changes
 * flag the pen for resending and repaint, colour changes only repaint, and a new fill rule also
 * drops the handle. The next pathHandle call then allocates another from the current data and
 * rule.
 */
#include "demos/runtime-additions/shape_path.h"

#include "runtime/items/itembase.h"

namespace Oru::Private::Items {

using PlatformInterface::DrawingEngine;

ShapePath::ShapePath()
{
    strokePropertyDirtyEvent.setHandler<&ShapePath::strokePropertyDirtyEvent, &ShapePath::onStrokePropertyChanged>();
    strokePropertyDirtyEvent.registerOn(strokeWidth);
    strokePropertyDirtyEvent.registerOn(joinStyle);
    strokePropertyDirtyEvent.registerOn(capStyle);
    strokePropertyDirtyEvent.registerOn(miterLimit);
    appearanceDirtyEvent.setHandler<&ShapePath::appearanceDirtyEvent, &ShapePath::appearanceChanged>();
    appearanceDirtyEvent.registerOn(fillColor);
    appearanceDirtyEvent.registerOn(strokeColor);
    fillRuleDirtyEvent.setHandler<&ShapePath::fillRuleDirtyEvent, &ShapePath::onFillRuleChanged>();
    fillRuleDirtyEvent.registerOn(fillRule);
}

ShapePath::~ShapePath()
{
    freePathHandle();
}

DrawingEngine::Path *ShapePath::pathHandle(DrawingEngine *engine)
{
    // A refused allocation leaves handle null, so the next call tries again.
    if (!handle) {
        const PlatformInterface::PathFillRule rule = fillRule.value() == WindingFill
                                                         ? PlatformInterface::PathFillRule_NonZero
                                                         : PlatformInterface::PathFillRule_OddEven;
        handle = engine->allocatePath(pathData(), rule);
        strokePropertiesChanged = true;
    }
    return handle;
}

void ShapePath::freePathHandle()
{
    if (!handle)
        return;
    handle->free();
    // Resetting the pointer makes repeated calls harmless and tells pathHandle to allocate anew.
    handle = nullptr;
}

void ShapePath::appearanceChanged()
{
    Oru::Object *parent = parentObject();
    // The parent is null before the path joins a shape and after that shape is destroyed. The type
    // check guards the cast against parents that are not items.
    if (parent && parent->type() == ItemBase::ItemObjectType)
        static_cast<ItemBase *>(parent)->update();
}

void ShapePath::pathDataInvalidated()
{
    freePathHandle();
}

void ShapePath::onStrokePropertyChanged()
{
    strokePropertiesChanged = true;
    appearanceChanged();
}

// The engine fixes the fill rule when it prepares the path.
void ShapePath::onFillRuleChanged()
{
    freePathHandle();
    appearanceChanged();
}

} // namespace Oru::Private::Items
