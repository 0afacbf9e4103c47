// A small space-partitioning index of the opaque nodes of one frame. Splits
// cut the clip rectangle into cells; a leaf cell remembers the nearest
// opaque node covering it, so the renderer draws a node only into cells no
// opaque node in front of it covers. When the 40 entries run out, occlusion
// is simply recorded less finely.
#pragma once

#include <cstdint>

#include "runtime/platforminterface/rect.h"

namespace Oru::Private {

namespace RenderTree {
class Node;
} // namespace RenderTree

class OpaqueIndexer
{
public:
    static constexpr int Capacity = 40;

    struct Node {
        enum Kind : std::uint8_t {
            SplitX = 1,
            SplitY = 2,
            Leaf = 3,
        };

        std::uint8_t kind = Leaf;
        // Split: the first coordinate of the high child's part.
        std::int16_t coordinate = 0;
        std::int16_t low = 0;
        std::int16_t high = 0;
        // Leaf: the opaque node covering the cell, or null.
        RenderTree::Node *occluder = nullptr;
    };

    // Called with the occluder of each cell (it may clear it) and the part of
    // the visited rectangle in that cell.
    using Visitor = void (*)(void *context, RenderTree::Node *&occluder, const PlatformInterface::Rect &cell);

    void clear() { count = 0; }
    bool isEmpty() const { return count == 0; }

    // An empty leaf; -1 when all entries are taken.
    int alloc();
    // Carves opaque (the part of node that hides what lies behind it) out of
    // the empty leaf index, whose cell is cell. False when an allocation
    // failed.
    bool splitNode(RenderTree::Node *node, const PlatformInterface::Rect &opaque, int index,
                   const PlatformInterface::Rect &cell);
    void insertRecursive(RenderTree::Node *node, const PlatformInterface::Rect &opaque, int index,
                         const PlatformInterface::Rect &cell);
    // Inserts the first occluder of a frame into the empty index, or a later
    // one below the root.
    void insert(RenderTree::Node *node, const PlatformInterface::Rect &opaque, const PlatformInterface::Rect &clip);
    // Presents every leaf cell within rect; the whole rect once, with no
    // occluder, while the index is empty.
    void visit(Visitor visitor, void *context, const PlatformInterface::Rect &rect, int index = 0);

    template <typename F>
    void visit(F &f, const PlatformInterface::Rect &rect)
    {
        visit([](void *c, RenderTree::Node *&occluder,
                 const PlatformInterface::Rect &cell) { (*static_cast<F *>(c))(occluder, cell); },
              &f, rect);
    }

    int count = 0;
    Node entries[Capacity];
};

// The one index; a single render uses it at a time.
extern OpaqueIndexer opaqueIndexer;

} // namespace Oru::Private
