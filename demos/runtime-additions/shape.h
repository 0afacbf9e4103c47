// The Shape item: a list of ShapePaths drawn by the layer's drawing engine
// through a custom render node, in declaration order, through the item's
// transform.
#pragma once

#include "demos/runtime-additions/shape_path.h"
#include "runtime/core/linkedlist.h"
#include "runtime/items/itembase.h"
#include "runtime/items/transformproperty.h"
#include "runtime/platforminterface/drawingdevice.h"
#include "runtime/platforminterface/log.h"
#include "runtime/platforminterface/point.h"
#include "runtime/platforminterface/rect.h"
#include "runtime/platforminterface/rectf.h"
#include "runtime/platforminterface/strokestyle.h"
#include "runtime/items/rendernodes.h"

namespace Oru::Private::Items {

inline constexpr OruError ShapeWithoutEngineError = 149;
inline constexpr OruError ShapeNodeWithoutItemError = 150;
inline constexpr OruError CapStyleError = 151;
inline constexpr OruError JoinStyleError = 152;

class Shape : public ItemBase
{
public:
    class ShapeNode final : public RenderTree::CustomNode
    {
    public:
        explicit ShapeNode(Shape *shape) : CustomNode(shape) {}

        void render(PlatformInterface::DrawingDevice *device, PlatformInterface::Point position,
                    const PlatformInterface::Rect &clip) override;
    };

    Shape();
    ~Shape() override;

    // The union of the paths' bounds, each grown by its stroke, through
    // the item's transform.
    RenderTree::Node *renderNode(RenderNodeUpdate update, PlatformInterface::Rect *boundingRect) override;

    ShapeNode &node() { return m_node; }

    // Newest first.
    LinkedList<ShapePath> paths;
    TransformProperty transform{this};

private:
    ShapeNode m_node{this};
};

// Puts path at the head of the shape's list.
void appendChild(Shape *shape, ShapePath *path);

// How far the stroke of path reaches beyond its outline; 0 without a
// visible stroke.
double strokeMargin(const ShapePath &path);

// The platform's styles for a path's cap and join; styles above 2 are fatal.
PlatformInterface::LineCapStyle platformCapStyle(ShapePath::CapStyle style);
PlatformInterface::LineJoinStyle platformJoinStyle(ShapePath::JoinStyle style);

} // namespace Oru::Private::Items
