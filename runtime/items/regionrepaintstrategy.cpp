/*
 * Collects dirty rectangles in a fixed array of slots. addDirtyRectsForNode first follows plain
 * items down to the children that paint, so that sparse groups add several small rectangles
 * instead of one large one; addDirtyRect then stores each in the current bank, or merges it once
 * the bank is full. With double buffering two banks share the array, and sweepInput returns both
 * as one run.
 */
#include "runtime/items/regionrepaintstrategy.h"

#include "runtime/items/itembase.h"
#include "runtime/items/rendernode.h"

namespace Oru::Private {

using PlatformInterface::Rect;
using Items::ItemBase;

namespace {

// 32 bits: a 16-bit product wraps for unions wider and taller than 255
// pixels and would pick the largest union instead of the smallest.
std::int32_t areaOf(const Rect &r)
{
    if (r.isEmpty())
        return 0;
    return std::int32_t(r.x2 - r.x1 + 1) * std::int32_t(r.y2 - r.y1 + 1);
}

} // namespace

RegionRepaintStrategy::Slot &RegionRepaintStrategy::bankEntry(int bank, int index)
{
    if (!doubleBuffered)
        return m_slots[index];
    // Bank 0 grows down from the middle and bank 1 up from it, so the used slots stay contiguous:
    // counts of 2 and 3 fill the two slots below the middle and the three from it on.
    return bank == 0 ? m_slots[DoubleBufferedBankCapacity - 1 - index] : m_slots[DoubleBufferedBankCapacity + index];
}

RegionRepaintStrategy::Slot *RegionRepaintStrategy::sweepInput(int *count)
{
    if (!doubleBuffered) {
        *count = m_bankCounts[currentBank];
        return m_slots;
    }
    *count = m_bankCounts[0] + m_bankCounts[1];
    return &m_slots[DoubleBufferedBankCapacity - m_bankCounts[0]];
}

void RegionRepaintStrategy::addDirtyRectsForNode(RenderTree::Node *node, const Rect &rect)
{
    while (node && node->kind() == RenderTree::Node::PlainItem) {
        ItemBase *item = node->item();
        if (!item)
            break;
        if (item->testFlag(ItemBase::NothingPainted))
            return;
        ItemBase *only = nullptr;
        int painting = 0;
        for (ItemBase *child : item->children()) {
            if (child->testFlag(ItemBase::Culled))
                continue;
            only = child;
            ++painting;
        }
        // With a single child that is not culled, the walk moves on to that child's node, but rect
        // stays the one the caller passed.
        if (painting == 1) {
            node = only->getRenderNode(ItemBase::NodeAsItIs);
            continue;
        }
        // The union covers much that no child paints, so each child adds its own rectangle
        // instead.
        if (node->testFlag(RenderTree::Node::SparseUnion)) {
            for (ItemBase *child : item->children()) {
                if (child->testFlag(ItemBase::Culled))
                    continue;
                RenderTree::Node *childNode = child->getRenderNode(ItemBase::NodeAsItIs);
                addDirtyRectsForNode(childNode, childNode->rect);
            }
            return;
        }
        break;
    }
    addDirtyRect(rect);
}

void RegionRepaintStrategy::addDirtyRect(const Rect &rect)
{
    if (rect.isEmpty())
        return;
    const int bank = currentBank;
    const int count = m_bankCounts[bank];
    if (count < bankCapacity()) {
        bankEntry(bank, count).rect = rect;
        m_bankCounts[bank] = count + 1;
        return;
    }
    // A full bank tries just its first, middle and last entries, which bounds the cost; for 8
    // entries these are 0, 4 and 7. The smallest union wins, and a tie keeps the earlier
    // candidate.
    const int candidates[3] = {0, count / 2, count - 1};
    int best = candidates[0];
    std::int32_t bestArea = areaOf(bankEntry(bank, best).rect | rect);
    for (int i = 1; i < 3; ++i) {
        const std::int32_t a = areaOf(bankEntry(bank, candidates[i]).rect | rect);
        if (a < bestArea) {
            bestArea = a;
            best = candidates[i];
        }
    }
    Rect &target = bankEntry(bank, best).rect;
    // The grown rectangle may take in clean pixels, but no dirty one is lost.
    target = target | rect;
}

} // namespace Oru::Private
