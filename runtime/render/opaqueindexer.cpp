/*
 * Divides the clip rectangle into cells through a binary tree and finds which node hides each part
 * of a rectangle. Per frame, insert carves the first occluder with splitNode and passes later ones
 * to insertRecursive, which splits leaves that are still free; visit then walks the same tree
 * while the frame is drawn. Entries are taken in rising order and given back only by clear, so
 * that has to run before the next frame is inserted.
 */
#include "runtime/render/opaqueindexer.h"

#include <algorithm>

#include "runtime/platforminterface/log.h"

namespace Oru::Private {

using PlatformInterface::Rect;

OpaqueIndexer opaqueIndexer;

namespace {

constexpr int MinimumOccluderSize = 16;

std::int16_t to16(int v)
{
    return static_cast<std::int16_t>(v);
}

} // namespace

int OpaqueIndexer::alloc()
{
    if (count == Capacity)
        return -1;
    entries[count] = Node();
    return count++;
}

bool OpaqueIndexer::splitNode(RenderTree::Node *node, const Rect &r, int index, const Rect &cell)
{
    Rect c = cell;
    // Each step makes index a split with two fresh leaves and carries on in
    // the child that still contains r.
    auto split = [&](std::uint8_t kind, int coordinate, bool continueHigh) {
        // Both children are allocated before the entry at index is changed, so a failure here
        // leaves that leaf as it was, though earlier steps stay in place.
        const int low = alloc();
        const int high = low < 0 ? -1 : alloc();
        if (high < 0)
            return false;
        Node &q = entries[index];
        q.kind = kind;
        q.coordinate = to16(coordinate);
        q.low = to16(low);
        q.high = to16(high);
        q.occluder = nullptr;
        index = continueHigh ? high : low;
        return true;
    };
    // Up to four cuts peel away what lies above, below, left and right of r, using at most eight
    // entries. For a cell with rows 0 to 99 and r with rows 20 to 59, the first cut is at 20 and
    // continues in the high child, the second at 60 and continues in the low one.
    if (c.y1 < r.y1) {
        if (!split(Node::SplitY, r.y1, true))
            return false;
        c.y1 = r.y1;
    }
    if (r.y2 < c.y2) {
        if (!split(Node::SplitY, r.y2 + 1, false))
            return false;
        c.y2 = r.y2;
    }
    if (c.x1 < r.x1) {
        if (!split(Node::SplitX, r.x1, true))
            return false;
        c.x1 = r.x1;
    }
    if (r.x2 < c.x2) {
        if (!split(Node::SplitX, r.x2 + 1, false))
            return false;
    }
    entries[index].occluder = node;
    return true;
}

void OpaqueIndexer::insertRecursive(RenderTree::Node *node, const Rect &r, int index, const Rect &cell)
{
    Node &q = entries[index];
    if (q.kind == Node::Leaf) {
        // Insertion runs front to back: an occluder already here is nearer.
        if (q.occluder)
            return;
        const Rect part = r & cell;
        if (part.width() >= MinimumOccluderSize && part.height() >= MinimumOccluderSize &&
            splitNode(node, part, index, cell))
            return;
        // index still names the original leaf, since splitNode advanced its own copy. The reset
        // detaches a half-built chain of splits, whose entries stay used until clear, and the cell
        // counts as uncovered.
        entries[index] = Node();
        return;
    }
    const int g = q.coordinate;
    const int low = q.low;
    const int high = q.high;
    const bool alongX = q.kind == Node::SplitX;
    const int nearEdge = alongX ? r.x1 : r.y1;
    const int farEdge = alongX ? r.x2 : r.y2;
    if (farEdge >= g) {
        Rect highCell = cell;
        (alongX ? highCell.x1 : highCell.y1) = to16(g);
        insertRecursive(node, r, high, highCell);
    }
    if (nearEdge < g) {
        Rect lowCell = cell;
        (alongX ? lowCell.x2 : lowCell.y2) = to16(g - 1);
        insertRecursive(node, r, low, lowCell);
    }
}

void OpaqueIndexer::insert(RenderTree::Node *node, const Rect &opaque, const Rect &clip)
{
    if (count == 0) {
        alloc();
        if (!splitNode(node, opaque & clip, 0, clip))
            PlatformInterface::error(194, 142);
        return;
    }
    insertRecursive(node, opaque, 0, clip);
}

void OpaqueIndexer::visit(Visitor visitor, void *context, const Rect &rect, int index)
{
    if (rect.isEmpty())
        return;
    if (count == 0) {
        RenderTree::Node *none = nullptr;
        visitor(context, none, rect);
        return;
    }
    Node &q = entries[index];
    if (q.kind == Node::Leaf) {
        visitor(context, q.occluder, rect);
        return;
    }
    if (q.kind != Node::SplitX && q.kind != Node::SplitY)
        return;
    const int g = q.coordinate;
    Rect high = rect;
    Rect low = rect;
    // A side that rect does not reach comes out inverted: with g 60 and columns 0 to 40, high
    // spans 60 to 40, and the recursive call returns at once.
    if (q.kind == Node::SplitX) {
        high.x1 = to16(std::max(g, int(rect.x1)));
        low.x2 = to16(std::min(g - 1, int(rect.x2)));
    } else {
        high.y1 = to16(std::max(g, int(rect.y1)));
        low.y2 = to16(std::min(g - 1, int(rect.y2)));
    }
    const int lowIndex = q.low;
    visit(visitor, context, high, q.high);
    visit(visitor, context, low, lowIndex);
}

} // namespace Oru::Private
