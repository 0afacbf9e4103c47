// The elements a path is declared from: lines, moves, quadratic and cubic
// curves, arcs and SVG path strings. Each element's properties share one
// dirty event that rebuilds the path it is attached to.
#pragma once

#include <cstdint>

#include "demos/runtime-additions/svg_path_parser.h"
#include "runtime/core/changeevent.h"
#include "runtime/core/linkedlist.h"
#include "runtime/core/object.h"
#include "runtime/core/property.h"
#include "runtime/core/stringvalue.h"
#include "runtime/platforminterface/log.h"
#include "runtime/platforminterface/pathdata.h"

namespace Oru::Private::Items {

class Path;

// An element type the path cannot turn into a segment.
inline constexpr OruError PathElementTypeError = 114;

class PathElement : public Oru::Object, public LinkedListNode<PathElement>
{
public:
    enum PathElementType : std::uint8_t {
        LineElement = 0,
        MoveElement = 1,
        QuadElement = 2,
        CubicElement = 3,
        ArcElement = 4,
        SvgElement = 5,
    };

    explicit PathElement(PathElementType elementType);
    ~PathElement();
    PathElement(const PathElement &) = delete;
    PathElement &operator=(const PathElement &) = delete;

    // The path this element was appended to, or null.
    Path *path() const;

    // One dependency slot for all of the element's properties.
    DirtyEventStaticDependency<PathElement> pathElementDirtyEvent;
    PathElementType type;
    // Set once appended to a path; only then do changes reach it.
    bool attached = false;

protected:
    void watch(PropertyBase &property) { pathElementDirtyEvent.registerOn(property); }

private:
    void onPropertiesChanged();
};

class PathLine : public PathElement
{
public:
    PathLine();

    Oru::Property<double> x{0.0};
    Oru::Property<double> y{0.0};
};

class PathMove : public PathElement
{
public:
    PathMove();

    Oru::Property<double> x{0.0};
    Oru::Property<double> y{0.0};
};

class PathQuad : public PathElement
{
public:
    PathQuad();

    Oru::Property<double> controlX{0.0};
    Oru::Property<double> controlY{0.0};
    Oru::Property<double> x{0.0};
    Oru::Property<double> y{0.0};
};

class PathCubic : public PathElement
{
public:
    PathCubic();

    Oru::Property<double> control1X{0.0};
    Oru::Property<double> control1Y{0.0};
    Oru::Property<double> control2X{0.0};
    Oru::Property<double> control2Y{0.0};
    Oru::Property<double> x{0.0};
    Oru::Property<double> y{0.0};
};

class PathArc : public PathElement
{
public:
    // Clockwise is the SVG sweep flag set (clockwise on the y-down screen).
    enum ArcDirection : std::uint8_t {
        Clockwise = 0,
        Counterclockwise = 1,
    };

    PathArc();

    Oru::Property<double> radiusX{0.0};
    Oru::Property<double> radiusY{0.0};
    Oru::Property<bool> useLargeArc{false};
    Oru::Property<ArcDirection> direction{Clockwise};
    Oru::Property<double> xAxisRotation{0.0};
    Oru::Property<double> x{0.0};
    Oru::Property<double> y{0.0};
};

class PathSvg : public PathElement
{
public:
    PathSvg();

    // SVG path data ("M 0 0 L 10 10 Z").
    Oru::Property<String> path;
    // What the last counting pass found in path.
    SvgPathCount counted;
};

// Line, Move, Quadratic, Cubic or one of the four arc types; an SVG element
// (it makes many segments) or an unknown type is fatal.
PlatformInterface::PathData::SegmentType pathElementToSegmentType(const PathElement *element);

} // namespace Oru::Private::Items
