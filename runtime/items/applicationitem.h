// The top of the scene: its children are the Screen items, one per display.
#pragma once

#include "runtime/items/itembase.h"
#include "runtime/items/rendernode.h"

namespace Oru::Private::Items {

class Application : public ItemBase
{
public:
    Application() = default;
    ~Application() override;

    // The rectangle is left as it is: the application item covers nothing.
    RenderTree::Node *renderNode(RenderNodeUpdate update, PlatformInterface::Rect *boundingRect) override;

private:
    RenderTree::Node m_node{RenderTree::Node::ApplicationItem, this};
};

} // namespace Oru::Private::Items
