// The plain Ondine Item: an item whose node draws nothing itself; its area
// is the union of its visible children.
#pragma once

#include "runtime/items/itembase.h"
#include "runtime/render/rendernode.h"

namespace Oru::Private::Items {

class Item : public ItemBase
{
public:
    Item() = default;
    ~Item() override;

    RenderTree::Node *renderNode(RenderNodeUpdate update, PlatformInterface::Rect *boundingRect) override;

private:
    RenderTree::Node m_node{RenderTree::Node::PlainItem, this};
};

} // namespace Oru::Private::Items
