/*
 * Builds the flat segment and coordinate arrays of a path from its linked elements, and only when
 * they are out of date. Property changes and appended elements lead to markDirty, which flags data
 * and bounds and asks an item parent to repaint. The next pathData call counts what the elements
 * need, sizes the arrays exactly, then fills them from the back, because the list runs newest
 * first. Both passes must see the same elements in the same order.
 */
#include "demos/runtime-additions/path.h"

#include "runtime/items/itembase.h"
#include "runtime/platforminterface/orumalloc.h"

namespace Oru::Private::Items {

using PlatformInterface::PathData;

namespace {

// One non-SVG element's block: its segment and its coordinates.
void writeElement(const PathElement *element, std::uint8_t *segment, float *coordinates)
{
    // Advances the captured pointer on each call, so the order of the put calls below is the
    // coordinate layout of the segment.
    auto put = [&](const Oru::Property<double> &value) { *coordinates++ = static_cast<float>(value.value()); };
    switch (element->type) {
    case PathElement::LineElement: {
        const auto *line = static_cast<const PathLine *>(element);
        put(line->x);
        put(line->y);
        break;
    }
    case PathElement::MoveElement: {
        const auto *move = static_cast<const PathMove *>(element);
        put(move->x);
        put(move->y);
        break;
    }
    case PathElement::QuadElement: {
        const auto *quad = static_cast<const PathQuad *>(element);
        put(quad->controlX);
        put(quad->controlY);
        put(quad->x);
        put(quad->y);
        break;
    }
    case PathElement::CubicElement: {
        const auto *cubic = static_cast<const PathCubic *>(element);
        put(cubic->control1X);
        put(cubic->control1Y);
        put(cubic->control2X);
        put(cubic->control2Y);
        put(cubic->x);
        put(cubic->y);
        break;
    }
    case PathElement::ArcElement: {
        const auto *arc = static_cast<const PathArc *>(element);
        put(arc->radiusX);
        put(arc->radiusY);
        put(arc->xAxisRotation);
        put(arc->x);
        put(arc->y);
        break;
    }
    // SVG elements do not come here from pathData, which sends them to writeSvgPath since one of
    // them can yield several segments.
    default:
        PlatformInterface::error(346, PathElementTypeError, element->type);
    }
    *segment = pathElementToSegmentType(element);
}

} // namespace

Path::Path() : Oru::Object(Oru::Object::PlainObject)
{
    // One handler serves all three properties registered below, so a write that changes any of
    // them ends in markDirty.
    pathDirtyEvent.setHandler<&Path::pathDirtyEvent, &Path::onPropertiesChanged>();
    pathDirtyEvent.registerOn(startX);
    pathDirtyEvent.registerOn(startY);
    pathDirtyEvent.registerOn(invalidate);
}

Path::~Path()
{
    // Elements outliving the path must not reach it through their events.
    for (PathElement *element = elements.first(); element; element = element->next()) {
        element->attached = false;
        element->setParentObject(nullptr);
    }
    oru_free(segments);
    oru_free(coordinates);
}

void Path::pathDataInvalidated() {}

void Path::markDirty()
{
    dataDirty = true;
    Oru::Object *parent = parentObject();
    // The type check is what makes the downcast valid; a path with another kind of parent, or
    // none, is only flagged dirty.
    if (parent && parent->type() == ItemBase::ItemObjectType)
        static_cast<ItemBase *>(parent)->update();
    boundsDirty = true;
    // Runs last, so an override finds both dirty flags already set.
    pathDataInvalidated();
}

const PathData *Path::pathData()
{
    // The result points at a member, so callers share one PathData whose contents change with the
    // next rebuild.
    if (!dataDirty)
        return &data;

    // Counting pass: the elements are newest first, so the flag ends up
    // describing the element declared first.
    std::uint32_t newSegmentCount = 0;
    std::uint32_t newCoordinateCount = 0;
    bool move = false;
    for (PathElement *element = elements.first(); element; element = element->next()) {
        if (element->type == PathElement::SvgElement) {
            auto *svg = static_cast<PathSvg *>(element);
            // The counts are kept on the element because the writing pass needs the same numbers
            // to place and fill its block.
            svg->counted = countSvgPath(svg->path.value());
            newSegmentCount += svg->counted.segmentCount;
            newCoordinateCount += svg->counted.coordinateCount;
            move = svg->counted.startsWithMove;
        } else {
            ++newSegmentCount;
            newCoordinateCount += PathData::controlElementCountForSegmentType(pathElementToSegmentType(element));
            move = element->type == PathElement::MoveElement;
        }
    }
    // Room for the implicit starting move. Two line elements alone give 2 + 1 = 3 segments and 4 +
    // 2 = 6 coordinates.
    if (!move) {
        ++newSegmentCount;
        newCoordinateCount += 2;
    }
    resizeArrays(newSegmentCount, newCoordinateCount);

    // Writing pass, from the end: each element's block goes just before the
    // block of the element declared after it.
    std::uint32_t segmentEnd = segmentCount;
    // For those two lines the ends start at 3 and 6. The newer line goes to segment 2 and
    // coordinates 4 and 5, the older to segment 1 and coordinates 2 and 3, which leaves segment 0
    // and coordinates 0 and 1 for the move.
    std::uint32_t coordinateEnd = coordinateCount;
    for (PathElement *element = elements.first(); element; element = element->next()) {
        if (element->type == PathElement::SvgElement) {
            auto *svg = static_cast<PathSvg *>(element);
            segmentEnd -= svg->counted.segmentCount;
            coordinateEnd -= svg->counted.coordinateCount;
            writeSvgPath(svg->path.value(), segments + segmentEnd, coordinates + coordinateEnd, svg->counted);
        } else {
            segmentEnd -= 1;
            coordinateEnd -= PathData::controlElementCountForSegmentType(pathElementToSegmentType(element));
            writeElement(element, segments + segmentEnd, coordinates + coordinateEnd);
        }
    }
    if (!move) {
        segments[0] = PathData::Move;
        coordinates[0] = static_cast<float>(startX.value());
        coordinates[1] = static_cast<float>(startY.value());
    }

    startsWithMove = move;
    // The array pointers are set again on each build, since resizeArrays may have replaced either
    // allocation.
    data.segments = segments;
    data.segmentCount = segmentCount;
    data.coordinates = coordinates;
    data.coordinateCount = coordinateCount;
    dataDirty = false;
    return &data;
}

// Keeps an array whose count is unchanged and otherwise replaces it without copying the old
// contents. The caller must therefore rewrite every entry.
void Path::resizeArrays(std::uint32_t newSegmentCount, std::uint32_t newCoordinateCount)
{
    if (newSegmentCount != segmentCount) {
        oru_free(segments);
        segments = nullptr;
        segmentCount = 0;
        // An empty array is no allocation (and so no failure).
        if (newSegmentCount > 0) {
            segments = static_cast<std::uint8_t *>(oru_malloc(newSegmentCount));
            if (!segments)
                PlatformInterface::error(950, PathAllocationError, static_cast<std::int32_t>(newSegmentCount),
                                         static_cast<std::int32_t>(newSegmentCount));
        }
        segmentCount = newSegmentCount;
    }
    // Checked apart from the segments: swapping a line for a quadratic keeps the segment count but
    // needs two more floats.
    if (newCoordinateCount != coordinateCount) {
        oru_free(coordinates);
        coordinates = nullptr;
        coordinateCount = 0;
        if (newCoordinateCount > 0) {
            const std::uint32_t bytes = newCoordinateCount * sizeof(float);
            coordinates = static_cast<float *>(oru_malloc(bytes));
            if (!coordinates)
                PlatformInterface::error(957, PathAllocationError, static_cast<std::int32_t>(bytes),
                                         static_cast<std::int32_t>(newCoordinateCount));
        }
        coordinateCount = newCoordinateCount;
    }
}

void appendChild(Path *path, PathElement *element)
{
    // The element has a single set of links for this list, so it must leave its present list
    // before it joins another.
    if (element->isLinked())
        element->remove();
    // Insertion at the head means elements have to be appended in declaration order for pathData
    // to emit them in that order.
    element->insertInto(path->elements);
    element->setParentObject(path);
    element->attached = true;
    // A path already built must not keep drawing without the new element.
    if (!path->dataDirty)
        path->markDirty();
}

} // namespace Oru::Private::Items
