/*
 * Ties each path element's properties to one dirty event, so that changing any watched value marks
 * the owning path dirty. The base constructor installs the handler and stores the type tag; each
 * subclass constructor then registers its own properties through watch. The tag later lets
 * pathElementToSegmentType pick a segment type and downcast without a virtual call.
 */
#include "demos/runtime-additions/path_element.h"

#include "demos/runtime-additions/path.h"

namespace Oru::Private::Items {

using PlatformInterface::PathData;

PathElement::PathElement(PathElementType elementType) : Oru::Object(Oru::Object::PlainObject), type(elementType)
{
    pathElementDirtyEvent.setHandler<&PathElement::pathElementDirtyEvent, &PathElement::onPropertiesChanged>();
}

PathElement::~PathElement() = default;

Path *PathElement::path() const
{
    // The cast is unchecked, so an element's parent object must be a Path or null.
    return static_cast<Path *>(parentObject());
}

void PathElement::onPropertiesChanged()
{
    if (!attached)
        return;
    if (Path *owner = path())
        owner->markDirty();
}

PathLine::PathLine() : PathElement(LineElement)
{
    watch(x);
    watch(y);
}

PathMove::PathMove() : PathElement(MoveElement)
{
    watch(x);
    watch(y);
}

PathQuad::PathQuad() : PathElement(QuadElement)
{
    watch(controlX);
    watch(controlY);
    watch(x);
    watch(y);
}

PathCubic::PathCubic() : PathElement(CubicElement)
{
    watch(control1X);
    watch(control1Y);
    watch(control2X);
    watch(control2Y);
    watch(x);
    watch(y);
}

PathArc::PathArc() : PathElement(ArcElement)
{
    watch(radiusX);
    watch(radiusY);
    watch(useLargeArc);
    watch(direction);
    watch(xAxisRotation);
    watch(x);
    watch(y);
}

PathSvg::PathSvg() : PathElement(SvgElement)
{
    watch(path);
}

PathData::SegmentType pathElementToSegmentType(const PathElement *element)
{
    switch (element->type) {
    case PathElement::LineElement:
        return PathData::Line;
    case PathElement::MoveElement:
        return PathData::Move;
    case PathElement::QuadElement:
        return PathData::Quadratic;
    case PathElement::CubicElement:
        return PathData::Cubic;
    case PathElement::ArcElement: {
        // The ArcElement tag makes this downcast valid. A large counterclockwise arc, for example,
        // asks arcType for (true, false).
        const auto *arc = static_cast<const PathArc *>(element);
        return PathData::arcType(arc->useLargeArc.value(), arc->direction.value() == PathArc::Clockwise);
    }
    default:
        // SvgElement (5) ends up here too. No return follows, so error must not come back.
        PlatformInterface::error(189, PathElementTypeError, element->type);
    }
}

} // namespace Oru::Private::Items
