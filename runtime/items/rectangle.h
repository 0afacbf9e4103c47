// A filled rectangle, rounded when it has a radius.
#pragma once

#include "runtime/core/property.h"
#include "runtime/items/itembase.h"
#include "runtime/platforminterface/rgba32.h"
#include "runtime/items/rendernodes.h"

namespace Oru::Private::Items {

class Rectangle : public ItemBase
{
public:
    Rectangle();
    ~Rectangle() override;

    // The whole item, or nothing when the colour is fully transparent.
    RenderTree::Node *renderNode(RenderNodeUpdate update, PlatformInterface::Rect *boundingRect) override;
    bool rectangleStyle(RenderTree::RectangleStyle *style) const override;

    Oru::Property<PlatformInterface::Rgba32> color{PlatformInterface::Rgba32(0xFFFFFFFFu)};
    // The renderer clamps it to half the smaller side.
    Oru::Property<double> radius{0.0};

private:
    RenderTree::RectangleNode m_node{this};
};

} // namespace Oru::Private::Items
