// One filled and stroked path of a Shape: the fill and stroke settings, and
// the engine's prepared copy of the path, which lives from the first draw
// until the path data or the fill rule changes.
#pragma once

#include <cstdint>

#include "demos/runtime-additions/path.h"
#include "runtime/core/changeevent.h"
#include "runtime/core/linkedlist.h"
#include "runtime/core/property.h"
#include "runtime/raster/drawingengine.h"
#include "runtime/platforminterface/rgba32.h"

namespace Oru::Private::Items {

class ShapePath : public Path, public LinkedListNode<ShapePath>
{
public:
    enum FillRule : std::uint8_t {
        OddEvenFill = 0,
        WindingFill = 1,
    };
    enum JoinStyle : std::uint8_t {
        MiterJoin = 0,
        BevelJoin = 1,
        RoundJoin = 2,
    };
    enum CapStyle : std::uint8_t {
        FlatCap = 0,
        SquareCap = 1,
        RoundCap = 2,
    };

    ShapePath();
    ~ShapePath() override;

    // The engine's path for this one, allocated on first use (null when the
    // engine refuses); a new handle gets the stroke properties again.
    PlatformInterface::DrawingEngine::Path *pathHandle(PlatformInterface::DrawingEngine *engine);
    void freePathHandle();
    // Repaints the owning shape.
    void appearanceChanged();
    // The engine's path holds the old data: it goes.
    void pathDataInvalidated() override;

    Oru::Property<PlatformInterface::Rgba32> fillColor{PlatformInterface::Rgba32(0xFFFFFFFFu)};
    Oru::Property<PlatformInterface::Rgba32> strokeColor{PlatformInterface::Rgba32(0xFFFFFFFFu)};
    Oru::Property<double> strokeWidth{1.0};
    Oru::Property<FillRule> fillRule{OddEvenFill};
    Oru::Property<JoinStyle> joinStyle{BevelJoin};
    Oru::Property<CapStyle> capStyle{SquareCap};
    Oru::Property<int> miterLimit{2};

    PlatformInterface::DrawingEngine::Path *handle = nullptr;
    // The engine has yet to receive the current stroke properties.
    bool strokePropertiesChanged = true;

    DirtyEventStaticDependency<ShapePath> strokePropertyDirtyEvent;
    DirtyEventStaticDependency<ShapePath> appearanceDirtyEvent;
    DirtyEventStaticDependency<ShapePath> fillRuleDirtyEvent;

private:
    void onStrokePropertyChanged();
    void onFillRuleChanged();
};

} // namespace Oru::Private::Items
