// What every layer item shares: the flags that mark it, the requested pixel
// depth, rendering hints for the layer engine, the refresh interval and the
// platform id. Layer items are drawn into hardware layers of their own.
#pragma once

#include <cstdint>

#include "runtime/core/property.h"
#include "runtime/items/itembase.h"
#include "runtime/platforminterface/log.h"

namespace Oru::Private::Items {

class LayerBase : public ItemBase
{
public:
    enum ColorDepth : std::uint8_t {
        Bpp8 = 0,
        Bpp16 = 1,
        Bpp16Alpha = 2,
        Bpp24 = 3,
        Bpp32 = 4,
        Bpp32Alpha = 5,
    };
    static constexpr std::uint8_t MaxColorDepth = Bpp32Alpha;

    // Flags the layer engine interprets; passed through unchanged.
    using RenderingHints = std::uint8_t;

    // Which kind of layer an item is, in its extra flags.
    enum ExtraFlag : std::uint16_t {
        ItemLayerFlag = 1,
        ImageLayerFlag = 2,
        SpriteLayerFlag = 4,
    };

    // Depths 2 and 5 carry alpha: their areas are cleared before drawing.
    static bool hasAlpha(std::uint8_t depth) { return depth == Bpp16Alpha || depth == Bpp32Alpha; }

    // The item as a T when it is a layer item of the kind flag names.
    template <typename T>
    static T *as(ItemBase *item, ExtraFlag flag)
    {
        if (!item || !item->testFlag(IsLayer) || (item->extraFlags & flag) == 0)
            return nullptr;
        return static_cast<T *>(item);
    }

    Oru::Property<int> refreshInterval{1};
    Oru::Property<ColorDepth> colorDepth{Bpp32};
    Oru::Property<int> platformId{0};
    Oru::Property<RenderingHints> renderingHints{2};

protected:
    explicit LayerBase(ExtraFlag kind)
    {
        setFlag(IsLayer | LayerChanged);
        extraFlags = static_cast<std::uint16_t>(extraFlags | kind);
    }

    // The requested depth for the layer engine; a depth above 5 (a negative
    // one arrives as a byte above 5) is refused.
    std::uint8_t checkedColorDepth() const
    {
        const std::uint8_t depth = colorDepth.value();
        if (depth > MaxColorDepth)
            PlatformInterface::error(89, 124, depth);
        return depth;
    }
};

} // namespace Oru::Private::Items
