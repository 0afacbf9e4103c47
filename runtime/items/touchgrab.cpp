// The touch grab of a screen, kept in its Screen item.
#include "runtime/core/application.h"
#include "runtime/items/applicationitem.h"
#include "runtime/items/screenitem.h"
#include "runtime/platforminterface/log.h"
#include "runtime/items/rendernode.h"

namespace Oru::Private {

using Items::ItemBase;
using Items::Screen;

namespace {

constexpr Oru::OruError NotInsideScreen = 12;

// Where an item outside any screen asks: the last Screen item of the scene.
Screen *lastScreenItem()
{
    if (!Application::self || !Application::self->rootItem)
        return nullptr;
    for (ItemBase *child : Application::self->rootItem->reverseChildren()) {
        if (child->getRenderNode(ItemBase::NodeAsItIs)->kind() == RenderTree::Node::Screen)
            return static_cast<Screen *>(child);
    }
    return nullptr;
}

} // namespace

void Application::grabTouch(ItemBase *item)
{
    Screen *screen = Items::screenForItem(item);
    if (!screen)
        PlatformInterface::error(1410, NotInsideScreen);
    if (!screen->touchGrabber)
        screen->touchGrabber = item;
}

void Application::ungrabTouch(ItemBase *item)
{
    Screen *screen = Items::screenForItem(item);
    if (!screen)
        PlatformInterface::error(1419, NotInsideScreen);
    if (screen->touchGrabber == item)
        screen->touchGrabber = nullptr;
}

bool Application::isTouchGrabber(ItemBase *item)
{
    Screen *screen = Items::screenForItem(item);
    if (!screen)
        screen = lastScreenItem();
    return screen && screen->touchGrabber == item;
}

namespace Items {

void releaseTouchGrabOf(const ItemBase *item)
{
    if (!Private::Application::self || !Private::Application::self->rootItem)
        return;
    // The application item's children are alive; item itself may be half destroyed.
    for (ItemBase *child : Private::Application::self->rootItem->children()) {
        if (child == item || child->getRenderNode(ItemBase::NodeAsItIs)->kind() != RenderTree::Node::Screen)
            continue;
        Screen *screen = static_cast<Screen *>(child);
        if (screen->touchGrabber == item)
            screen->touchGrabber = nullptr;
    }
}

} // namespace Items

} // namespace Oru::Private
