// The retained render node every item embeds: its area in layer
// coordinates, its effective opacity and its kind. Items refresh it in
// prepareRenderNode; the renderer and the dirty-region code read it.
#pragma once

#include <cstdint>

#include "runtime/platforminterface/rect.h"

namespace Oru::Private::Items {
class ItemBase;
} // namespace Oru::Private::Items

namespace Oru::Private::RenderTree {

class Node
{
public:
    enum Kind : std::uint8_t {
        PlainItem = 0,
        Image = 1,
        AnimatedSprite = 2,
        Rectangle = 3,
        Text = 4,
        StaticText = 5,
        ItemBuffer = 6,
        Custom = 7,
        PaintedItem = 8,
        Screen = 9,
        ApplicationItem = 10,
        ItemLayer = 11,
        ImageLayer = 12,
        SpriteLayer = 13,
    };

    // Bits of the flag word.
    static constexpr std::uint16_t OpacityMask = 0x01FF;
    static constexpr int KindShift = 9;
    static constexpr std::uint16_t KindMask = 0x1E00;
    static constexpr std::uint16_t EmbeddedInItem = 0x2000;
    // The rectangle exceeds the summed child areas by more than 40 pixels.
    static constexpr std::uint16_t SparseUnion = 0x4000;
    // The rectangle grew past the node's own content in the last prepare.
    static constexpr std::uint16_t Moved = 0x8000;

    static constexpr int FullOpacity = 256;

    explicit Node(Kind kind, Items::ItemBase *item = nullptr);
    ~Node();
    Node(const Node &) = delete;
    Node &operator=(const Node &) = delete;

    Kind kind() const { return static_cast<Kind>(((flags >> 8) >> 1) & 0xF); }
    int opacity() const { return flags & OpacityMask; }
    void setOpacity(int opacity)
    {
        flags = static_cast<std::uint16_t>((flags & ~OpacityMask) | (opacity & OpacityMask));
    }
    bool testFlag(std::uint16_t flag) const { return (flags & flag) != 0; }
    void setFlag(std::uint16_t flag, bool on)
    {
        flags = static_cast<std::uint16_t>(on ? (flags | flag) : (flags & ~flag));
    }

    // The item that embeds this node; null for a free-standing node.
    Items::ItemBase *item() const { return testFlag(EmbeddedInItem) ? m_item : nullptr; }

    PlatformInterface::Rect rect;
    std::uint16_t flags;
    // Bit 0: image node of a border image.
    std::uint8_t extraFlags = 0;

private:
    // Kept as a pointer rather than derived from a fixed offset, so every item
    // class may place its node where its other members require.
    Items::ItemBase *m_item;
};

} // namespace Oru::Private::RenderTree
