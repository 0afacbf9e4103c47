// Layer, Screen and Application items: the layer flags, as<T>, screen
// lookup, the layer-engine record and the colour depth check.
#include <gtest/gtest.h>

#include "runtime/core/changeevent.h"
#include "runtime/items/applicationitem.h"
#include "runtime/items/item.h"
#include "runtime/items/itemlayer.h"
#include "runtime/items/layermanager.h"
#include "runtime/items/screenitem.h"
#include "tests/runtime/items/itemtestsupport.h"

namespace {

using namespace ItemTest;
using Oru::PlatformInterface::ItemLayerProperties;
using Oru::PlatformInterface::Rgba32;

class LayerItemsTest : public ItemFixture
{
};

TEST_F(LayerItemsTest, AsFindsLayersByKind)
{
    Screen screen;
    ItemLayer layer;
    // The flag decides, not the template type: a real ItemLayer asked for with the sprite flag
    // still gives null. A null item is accepted and gives null too.
    EXPECT_EQ(LayerBase::as<ItemLayer>(&screen, LayerBase::ItemLayerFlag), nullptr);
    EXPECT_EQ(LayerBase::as<ItemLayer>(&layer, LayerBase::ItemLayerFlag), &layer);
    EXPECT_EQ(LayerBase::as<ItemLayer>(&layer, LayerBase::SpriteLayerFlag), nullptr);
    EXPECT_EQ(LayerBase::as<ItemLayer>(nullptr, LayerBase::ItemLayerFlag), nullptr);
}

TEST_F(LayerItemsTest, NewLayerAsksToBePushedAndOwnsItsContext)
{
    ItemLayer layer;
    EXPECT_TRUE(layer.testFlag(ItemBase::IsLayer));
    EXPECT_TRUE(layer.testFlag(ItemBase::LayerChanged));
    EXPECT_TRUE(layer.isItemLayer());
    EXPECT_EQ(layer.refreshInterval.value(), 1);
    EXPECT_EQ(layer.colorDepth.value(), LayerBase::Bpp32);
    EXPECT_EQ(layer.renderingHints.value(), 2);
    // The node still holds its own starting values, since no refresh has run: its hints are 1
    // although the property already reads 2.
    EXPECT_EQ(layer.node().colorDepth, 5);
    EXPECT_EQ(layer.node().renderingHints, 1);
    EXPECT_TRUE(layer.context().fullRepaintRequested);

    Item child;
    ItemBase::appendChild(&layer, &child);
    EXPECT_EQ(RenderContext::contextForItem(&child), &layer.context());

    // A new layer already carries LayerChanged, so it is cleared first; otherwise the check after
    // update() would pass even if update() did nothing.
    layer.clearFlag(ItemBase::LayerChanged);
    layer.update();
    EXPECT_TRUE(layer.testFlag(ItemBase::LayerChanged));
}

TEST_F(LayerItemsTest, RefreshedNodeTakesTheLayerSettings)
{
    ItemLayer layer;
    layer.width.setValue(40);
    layer.height.setValue(30);
    layer.colorDepth.setValue(LayerBase::Bpp16Alpha);
    layer.renderingHints.setValue(4);
    layer.platformId.setValue(7);
    Rect rect;
    // NodeAsItIs hands back the node and fills the rectangle, but leaves the node's colour depth
    // at 5 despite the changed property. RefreshNode then brings the settings over, and a null
    // rectangle is accepted. Right and bottom are inclusive, so a 40 by 30 layer ends at 39, 29.
    EXPECT_EQ(layer.renderNode(ItemBase::NodeAsItIs, &rect), &layer.node());
    EXPECT_EQ(rect, Rect(0, 0, 39, 29));
    EXPECT_EQ(layer.node().colorDepth, 5);
    layer.renderNode(ItemBase::RefreshNode, nullptr);
    EXPECT_EQ(layer.node().colorDepth, 2);
    EXPECT_EQ(layer.node().renderingHints, 4);
    EXPECT_EQ(layer.node().platformId, 7);
    EXPECT_EQ(layer.node().kind(), RenderTree::Node::ItemLayer);
}

TEST_F(LayerItemsTest, ColorDepthAboveFiveIsFatal)
{
    ItemLayer layer;
    layer.colorDepth.setValue(static_cast<LayerBase::ColorDepth>(6));
    // The death check runs its statement in a child process, so the layer stays usable here for
    // the second case. A depth of -1 is reported as 255, its value as an unsigned byte, so
    // negative depths fall under the same upper limit.
    EXPECT_DEATH(layer.renderNode(ItemBase::RefreshNode, nullptr), "line: 89, params: 6");
    layer.colorDepth.setValue(static_cast<LayerBase::ColorDepth>(-1));
    EXPECT_DEATH(layer.renderNode(ItemBase::RefreshNode, nullptr), "line: 89, params: 255");
}

TEST_F(LayerItemsTest, ScreenForItemWalksUpToTheScreen)
{
    Items::Application app;
    Screen screen;
    ItemLayer layer;
    Item item;
    Item detached;
    ItemBase::appendChild(&app, &screen);
    ItemBase::appendChild(&screen, &layer);
    ItemBase::appendChild(&layer, &item);
    // The search starts at the item itself, so a screen is its own answer. It gives null for an
    // item with no parent and for the application, which sits above the screen.
    EXPECT_EQ(screenForItem(&item), &screen);
    EXPECT_EQ(screenForItem(&screen), &screen);
    EXPECT_EQ(screenForItem(&detached), nullptr);
    EXPECT_EQ(screenForItem(&app), nullptr);
    EXPECT_EQ(app.getRenderNode(ItemBase::NodeAsItIs)->kind(), RenderTree::Node::ApplicationItem);
}

TEST_F(LayerItemsTest, ApplicationItemLeavesTheRectangleAlone)
{
    Items::Application app;
    Rect rect(1, 2, 3, 4);
    app.renderNode(ItemBase::RefreshNode, &rect);
    EXPECT_EQ(rect, Rect(1, 2, 3, 4));
}

TEST_F(LayerItemsTest, BackgroundColourChangeIsFlagged)
{
    Screen screen;
    // Events left over from construction are delivered first, and the flag is reset, so that the
    // later 1 can come from the colour change alone. Setting the property does not raise the flag
    // at once; that waits until change events are emitted.
    ChangeEventBase::emitChangeEvents();
    screen.colorChanged = 0;
    screen.backgroundColor.setValue(Rgba32(0xFF102030u));
    EXPECT_EQ(screen.colorChanged, 0);
    ChangeEventBase::emitChangeEvents();
    EXPECT_EQ(screen.colorChanged, 1);
}

TEST_F(LayerItemsTest, BasicPropertiesComeFromTheItem)
{
    WithExtras<ItemLayer> layer;
    layer.x.setValue(12);
    layer.y.setValue(-5);
    layer.opacity.setValue(0.5);
    // The fraction is cut off, not rounded: 3.7 arrives as 3.
    layer.ext().z.setValue(3.7);
    ItemLayerProperties properties;
    LayerManager::fillBasicProperties(properties, &layer);
    EXPECT_EQ(properties.z, 3);
    EXPECT_EQ(properties.enabled, 1);
    EXPECT_FLOAT_EQ(properties.opacity, 0.5f);
    EXPECT_EQ(properties.position, Point(12, -5));

    layer.visible.setValue(false);
    ChangeEventBase::emitChangeEvents();
    LayerManager::fillBasicProperties(properties, &layer);
    EXPECT_EQ(properties.enabled, 0);

    // This layer has no extras storage and so no z of its own. The same properties object is
    // reused, so the 0 also shows that the earlier 3 is overwritten.
    ItemLayer plain;
    plain.enabled.setValue(false);
    ChangeEventBase::emitChangeEvents();
    LayerManager::fillBasicProperties(properties, &plain);
    EXPECT_EQ(properties.z, 0);
    EXPECT_EQ(properties.enabled, 0);
}

} // namespace
