// Collects the rectangles a layer must repaint this frame into fixed banks of
// slots. A full bank merges the new rectangle into one of three candidates
// instead of growing, so the cost per rectangle stays constant.
#pragma once

#include <cstdint>

#include "runtime/platforminterface/rect.h"

namespace Oru::Private {

namespace RenderTree {
class Node;
} // namespace RenderTree

class RegionRepaintStrategy
{
public:
    static constexpr int SlotCount = 180;
    static constexpr int DoubleBufferedBankCapacity = SlotCount / 2;

    // A dirty rectangle; the links serve the sweep.
    struct Slot {
        PlatformInterface::Rect rect;
        Slot *next = nullptr;
        Slot *prev = nullptr;
    };

    RegionRepaintStrategy() = default;
    RegionRepaintStrategy(const RegionRepaintStrategy &) = delete;
    RegionRepaintStrategy &operator=(const RegionRepaintStrategy &) = delete;

    int bankCapacity() const { return doubleBuffered ? DoubleBufferedBankCapacity : SlotCount; }
    int bankCount(int bank) const { return m_bankCounts[bank]; }
    // The bank's entry in the bank's own order. Single buffered, the bank
    // fills slots upward from 0. Double buffered, bank 1 fills upward from
    // the middle and bank 0 downward from just below it, so the two banks
    // always form one run of slots.
    Slot &bankEntry(int bank, int index);
    const Slot &bankEntry(int bank, int index) const
    {
        return const_cast<RegionRepaintStrategy *>(this)->bankEntry(bank, index);
    }
    void clearBank(int bank) { m_bankCounts[bank] = 0; }
    // The slots the sweep reads: the current bank, or both banks when double
    // buffered (the previous frame's and this frame's rectangles).
    Slot *sweepInput(int *count);

    // Adds rect to the current bank; when the node is a plain item, the
    // areas of the children that paint are added instead where that is
    // smaller.
    void addDirtyRectsForNode(RenderTree::Node *node, const PlatformInterface::Rect &rect);
    // Adds rect to the current bank as it is.
    void addDirtyRect(const PlatformInterface::Rect &rect);

    RenderTree::Node *rootNode = nullptr;
    std::uint8_t fullRepaint = 0;
    // The bounding dirty rectangle of the previous frame (double buffering).
    PlatformInterface::Rect previousFrameRect;
    std::uint8_t doubleBuffered = 0;
    // The union of everything dirty this frame.
    PlatformInterface::Rect boundingRect;
    int currentBank = 0;

private:
    std::int32_t m_bankCounts[2] = {0, 0};
    Slot m_slots[SlotCount];
};

} // namespace Oru::Private
