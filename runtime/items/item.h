// The plain Ondine Item: an item whose node draws nothing itself; its area
// is the union of its visible children.
#pragma once

#include <cstdint>

#include "runtime/items/itembase.h"
#include "runtime/items/rendernode.h"

namespace Oru::Private::Items {

class Item : public ItemBase
{
public:
    // The point of the item that scaling and rotation keep in place.
    enum TransformOrigin : std::uint8_t {
        TopLeft = 0,
        Top = 1,
        TopRight = 2,
        Left = 3,
        Center = 4,
        Right = 5,
        BottomLeft = 6,
        Bottom = 7,
        BottomRight = 8,
    };

    Item() = default;
    ~Item() override;

    RenderTree::Node *renderNode(RenderNodeUpdate update, PlatformInterface::Rect *boundingRect) override;

private:
    RenderTree::Node m_node{RenderTree::Node::PlainItem, this};
};

} // namespace Oru::Private::Items
