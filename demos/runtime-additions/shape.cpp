/*
 * Measures and draws a shape's paths. renderNode unites the cached path bounds, each widened by
 * strokeMargin, maps them through the item's transform and returns the shape's own node. That
 * node's render combines the same transform with the position, fetches each path's engine handle,
 * sends stroke properties that have changed and blends the path. Stroke width, cap, join and miter
 * limit feed both the margin and the pen, so the two must stay in agreement.
 */
#include "demos/runtime-additions/shape.h"

#include <cstdint>

#include "demos/runtime-additions/path_bounds.h"
#include "runtime/items/transformbase.h"
#include "runtime/platforminterface/brush.h"
#include "runtime/raster/drawingengine.h"
#include "runtime/platforminterface/transform.h"

namespace Oru::Private::Items {

using PlatformInterface::Brush;
using PlatformInterface::DrawingDevice;
using PlatformInterface::DrawingEngine;
using PlatformInterface::Point;
using PlatformInterface::Rect;
using PlatformInterface::RectF;
using PlatformInterface::Rgba32;
using PlatformInterface::StrokeProperties;
using PlatformInterface::Transform;

namespace {

// The shape's own order of styles is flat/miter, square/bevel, round.
constexpr std::uint8_t platformStyleOf[] = {0, 2, 1};

} // namespace

PlatformInterface::LineCapStyle platformCapStyle(ShapePath::CapStyle style)
{
    if (style > ShapePath::RoundCap)
        PlatformInterface::error(89, CapStyleError, style);
    // Square and bevel are 1 in the shape's enums but 2 on the platform, and round is the other
    // way about, so casting the style directly would swap them.
    return static_cast<PlatformInterface::LineCapStyle>(platformStyleOf[style]);
}

PlatformInterface::LineJoinStyle platformJoinStyle(ShapePath::JoinStyle style)
{
    if (style > ShapePath::RoundJoin)
        PlatformInterface::error(103, JoinStyleError, style);
    return static_cast<PlatformInterface::LineJoinStyle>(platformStyleOf[style]);
}

double strokeMargin(const ShapePath &path)
{
    const double w = path.strokeWidth.value();
    // Written as a negation so that a NaN width also counts as no stroke.
    if (!(w > 0) || path.strokeColor.value().alpha() == 0)
        return 0;
    // The largest reach wins. A width of 10 starts at 5; a square cap raises that to 7.0711, and a
    // miter join with limit 2 raises it to 20.
    double margin = w / 2;
    // A miter may reach out to its limit; a square cap to half the diagonal.
    if (path.joinStyle.value() == ShapePath::MiterJoin && path.miterLimit.value() * w > margin)
        margin = path.miterLimit.value() * w;
    if (path.capStyle.value() == ShapePath::SquareCap && w * 0.70711 > margin)
        margin = w * 0.70711;
    return margin;
}

Shape::Shape() = default;

Shape::~Shape()
{
    // Paths outliving the shape must not repaint it.
    for (ShapePath *path = paths.first(); path; path = path->LinkedListNode<ShapePath>::next())
        path->setParentObject(nullptr);
}

RenderTree::Node *Shape::renderNode(RenderNodeUpdate, Rect *boundingRect)
{
    // Without a rectangle to fill, the bounds are neither computed nor refreshed.
    if (!boundingRect)
        return &m_node;
    float left = 0.f;
    float top = 0.f;
    float right = 0.f;
    float bottom = 0.f;
    bool any = false;
    for (ShapePath *path = paths.first(); path; path = path->LinkedListNode<ShapePath>::next()) {
        // The outline's bounds are cached in the path, while the margin below is worked out on
        // every call, so a stroke change needs no new outline measurement.
        if (path->boundsDirty) {
            path->bounds = pathDataBounds(*path->pathData());
            path->boundsDirty = false;
        }
        if (path->bounds.isNull())
            continue;
        const float margin = static_cast<float>(strokeMargin(*path));
        const RectF &b = path->bounds;
        const float l = b.x - margin;
        const float t = b.y - margin;
        const float r = b.x + b.width + margin;
        const float d = b.y + b.height + margin;
        // The first measured path replaces the initial zeros. Without the any test, a shape lying
        // wholly at positive coordinates would have its bounds stretched back to 0.
        if (!any || l < left)
            left = l;
        if (!any || t < top)
            top = t;
        if (!any || r > right)
            right = r;
        if (!any || d > bottom)
            bottom = d;
        any = true;
    }
    if (!any) {
        *boundingRect = Rect();
        return &m_node;
    }
    RectF united(left, top, right - left, bottom - top);
    if (transform)
        united = transform.first->transform().map(united);
    *boundingRect = united.toAlignedRect();
    return &m_node;
}

void Shape::ShapeNode::render(DrawingDevice *device, Point position, const Rect &clip)
{
    DrawingEngine *engine = device->drawingEngine;
    if (!engine)
        PlatformInterface::error(224, ShapeWithoutEngineError);
    ItemBase *owner = item();
    if (!owner)
        PlatformInterface::error(226, ShapeNodeWithoutItemError);
    auto *shape = static_cast<Shape *>(owner);

    Transform t = Transform::fromTranslation(position.x, position.y);
    if (shape->transform) {
        const Transform own = shape->transform.first->transform();
        // The operand order matters, since turning and then moving differs from moving and then
        // turning.
        if (own.type() != Transform::Identity)
            t = own * t;
    }
    const int nodeOpacity = opacity();
    // Leaving here is fine because the path list has not been reversed yet.
    if (nodeOpacity == 0)
        return;

    // The list keeps the newest first; the paths draw as declared.
    LinkedList<ShapePath> declared;
    // A path has a single link for these lists, so reversing moves the nodes out of shape->paths.
    // The second reversal after the loop puts them back, newest first; a return from inside the
    // loop would leave the shape without its paths.
    reverseListInto(shape->paths, declared);
    for (ShapePath *path = declared.first(); path; path = path->LinkedListNode<ShapePath>::next()) {
        const Brush fill(path->fillColor.value());
        const Brush stroke(path->strokeColor.value());
        const double width = path->strokeWidth.value();
        const bool filling = fill.solidColor.alpha() != 0;
        const bool stroking = width > 0 && stroke.solidColor.alpha() != 0;
        DrawingEngine::Path *handle = path->pathHandle(engine);
        // An engine out of memory (or without a path rasterizer) draws nothing.
        if (!handle)
            continue;
        // pathHandle sets this flag for a new handle, so it has to run before this test. The flag
        // stays set while the stroke is invisible, and the pen is sent once it can be seen.
        if (stroking && path->strokePropertiesChanged) {
            StrokeProperties pen;
            pen.width = static_cast<float>(width);
            pen.miterLimit = static_cast<float>(path->miterLimit.value());
            pen.capStyle = platformCapStyle(path->capStyle.value());
            pen.joinStyle = platformJoinStyle(path->joinStyle.value());
            engine->setStrokeProperties(handle, pen);
            path->strokePropertiesChanged = false;
        }
        // A part with nothing visible to paint is passed as a null brush.
        engine->blendPath(device, handle, t, clip, filling ? &fill : nullptr, stroking ? &stroke : nullptr, nodeOpacity,
                          DrawingEngine::BlendMode_SourceOver);
    }
    reverseListInto(declared, shape->paths);
}

void appendChild(Shape *shape, ShapePath *path)
{
    // The path must leave its present list first, even if that is this shape's own, because its
    // one link cannot serve two places.
    if (path->LinkedListNode<ShapePath>::isLinked())
        path->LinkedListNode<ShapePath>::remove();
    path->LinkedListNode<ShapePath>::insertInto(shape->paths);
    // The parent link is what lets the path's later appearance changes repaint this shape.
    path->setParentObject(shape);
    shape->update();
}

} // namespace Oru::Private::Items
