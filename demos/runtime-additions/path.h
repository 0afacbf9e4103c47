// A path built from its elements: the element list (newest first), the
// arrays of the last build as one PathData, and its bounding box, each
// rebuilt only after a change marked them dirty.
#pragma once

#include <cstdint>

#include "demos/runtime-additions/path_element.h"
#include "runtime/core/changeevent.h"
#include "runtime/core/linkedlist.h"
#include "runtime/core/object.h"
#include "runtime/core/property.h"
#include "runtime/platforminterface/log.h"
#include "runtime/platforminterface/pathdata.h"
#include "runtime/platforminterface/rectf.h"

namespace Oru::Private::Items {

// The path arrays could not be allocated (parameters: bytes, count).
inline constexpr OruError PathAllocationError = 113;

class Path : public Oru::Object
{
public:
    Path();
    virtual ~Path();
    Path(const Path &) = delete;
    Path &operator=(const Path &) = delete;

    // Called whenever the path data is marked dirty.
    virtual void pathDataInvalidated();

    // The path's segments in declaration order, rebuilt when dirty; a path
    // that does not start with a move starts at (startX, startY).
    const PlatformInterface::PathData *pathData();
    // Data and bounds are rebuilt on next use; an item parent repaints.
    void markDirty();

    Oru::Property<double> startX{0.0};
    Oru::Property<double> startY{0.0};
    // Set by generated code to force a rebuild; its value is never read.
    Oru::Property<bool> invalidate{false};
    // Newest first.
    LinkedList<PathElement> elements;
    DirtyEventStaticDependency<Path> pathDirtyEvent;

    // Owned, from oru_malloc; sized exactly by the last build.
    std::uint8_t *segments = nullptr;
    float *coordinates = nullptr;
    std::uint32_t segmentCount = 0;
    std::uint32_t coordinateCount = 0;
    bool startsWithMove = false;
    PlatformInterface::PathData data;
    bool dataDirty = true;
    // In path coordinates; all zero when no point counts.
    PlatformInterface::RectF bounds;
    bool boundsDirty = true;

private:
    void onPropertiesChanged() { markDirty(); }
    void resizeArrays(std::uint32_t newSegmentCount, std::uint32_t newCoordinateCount);
};

// Puts element at the head of the path's list and attaches it.
void appendChild(Path *path, PathElement *element);

// Moves every node of source, one by one, to the head of destination: the
// order reverses and source ends empty.
template <typename T>
void reverseListInto(LinkedList<T> &source, LinkedList<T> &destination)
{
    while (T *node = source.first()) {
        node->LinkedListNode<T>::remove();
        node->LinkedListNode<T>::insertInto(destination);
    }
}

} // namespace Oru::Private::Items
