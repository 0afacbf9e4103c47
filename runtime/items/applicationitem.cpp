#include "runtime/items/applicationitem.h"

#include "runtime/core/application.h"

namespace Oru::Private::Items {

Application::~Application()
{
    // Items destroyed later must not find their way back through a dead root.
    if (Private::Application::self && Private::Application::self->rootItem == this)
        Private::Application::self->rootItem = nullptr;
}

RenderTree::Node *Application::renderNode(RenderNodeUpdate, PlatformInterface::Rect *)
{
    return &m_node;
}

} // namespace Oru::Private::Items
