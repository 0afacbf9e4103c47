// A display of the scene: the Screen item names the platform screen it wants,
// carries the background colour and, once bound, the platform screen. Its
// children are layer items.
#pragma once

#include <cstdint>

#include "runtime/core/changeevent.h"
#include "runtime/core/property.h"
#include "runtime/core/stringvalue.h"
#include "runtime/items/itembase.h"
#include "runtime/platforminterface/rgba32.h"
#include "runtime/platforminterface/screen.h"
#include "runtime/items/rendernode.h"

namespace Oru::Private::Items {

class Screen : public ItemBase
{
public:
    Screen();
    ~Screen() override;

    RenderTree::Node *renderNode(RenderNodeUpdate update, PlatformInterface::Rect *boundingRect) override;

    // Empty: any platform screen not taken by another Screen item.
    Oru::Property<String> outputName;
    Oru::Property<PlatformInterface::Rgba32> backgroundColor;
    Oru::Property<int> applicationWidth;
    Oru::Property<int> applicationHeight;
    PlatformInterface::Screen *platformScreen = nullptr;
    // Receives every touch sample of the screen first; null when none.
    ItemBase *touchGrabber = nullptr;
    // The background colour changed since the last frame looked.
    std::uint8_t colorChanged = 0;

private:
    void onBackgroundColorChanged() { colorChanged = 1; }

    RenderTree::Node m_node{RenderTree::Node::Screen, this};
    DirtyEventStaticDependency<Screen> m_backgroundColorEvent;
};

// The Screen item at or above item; null when there is none.
Screen *screenForItem(ItemBase *item);

// Clears every screen's touch grab held by item, so a destroyed item is
// never sent another touch sample.
void releaseTouchGrabOf(const ItemBase *item);

} // namespace Oru::Private::Items
