#include "runtime/items/applicationitem.h"

namespace Oru::Private::Items {

Application::~Application() = default;

RenderTree::Node *Application::renderNode(RenderNodeUpdate, PlatformInterface::Rect *)
{
    return &m_node;
}

} // namespace Oru::Private::Items
