// Node records: layer nodes give their platform layer back; a plain item's
// dirty area descends to the children that paint.
#include "runtime/items/layernode.h"
#include "tests/runtime/render/rendertestsupport.h"
#include "tests/runtime/support/recordinglayerengine.h"

namespace RenderTest {
namespace {

// A node can belong to an item or stand alone. Both kinds are checked before any layout has run,
// so the values come from the constructors alone.
TEST(RenderNodes, NewNodeState)
{
    Item owner;
    const RenderTree::Node embedded(RenderTree::Node::Rectangle, &owner);
    EXPECT_TRUE(embedded.rect.isNull());
    EXPECT_EQ(embedded.opacity(), 256);
    EXPECT_EQ(embedded.kind(), RenderTree::Node::Rectangle);
    EXPECT_EQ(embedded.item(), &owner);
    const RenderTree::Node loose(RenderTree::Node::Custom);
    EXPECT_EQ(loose.item(), nullptr);

    ImageNode image(&owner);
    EXPECT_FALSE(image.isBorderImage());
    EXPECT_EQ(image.getRasterBuffer(), nullptr); // no image items in this program
    image.setBorderImage(true);
    // An exact comparison and not a bit test, so no other extra flag may be set along with it.
    EXPECT_EQ(image.extraFlags, ImageNode::BorderImageFlag);
}

// The node gives its layer back in its destructor. Each inner block therefore ends the life of one
// node, and the engine's call list afterwards shows what the destructor did.
TEST(RenderNodes, LayerNodeGivesItsLayerBack)
{
    auto &platform = Oru::Testing::TestPlatform::instance();
    platform.reset();
    Oru::Testing::RecordingLayerEngine engine;
    // Has to be in place before the nodes are destroyed, so that the call reaches this engine.
    platform.setLayerEngine(&engine);
    Item owner;
    {
        ItemLayerNode none(&owner);
        EXPECT_EQ(none.colorDepth, 5);
        EXPECT_EQ(none.renderingHints, 1);
        EXPECT_EQ(none.kind(), RenderTree::Node::ItemLayer);
    }
    // A node without a platform layer must not call the engine when it goes.
    EXPECT_TRUE(engine.calls().empty());
    {
        ItemLayerNode held(&owner);
        held.platformLayer = engine.allocateItemLayer(nullptr, {}, nullptr);
        // Drops the record of the allocation, leaving the list empty for the call made when the
        // block ends.
        engine.clearCalls();
    }
    ASSERT_EQ(engine.calls().size(), 1u);
    // A search from the back limited to position 0 tests for a prefix, so whatever follows the
    // call's name does not matter.
    EXPECT_EQ(engine.calls()[0].rfind("deallocateItemLayer", 0), 0u);
    // The engine is a local variable and ends with the test, so the platform must not keep a
    // pointer to it.
    platform.setLayerEngine(nullptr);
}

// These tests lay out a small tree with prepare(), hand one container node to the strategy and
// look at the rectangles it stored.
class DirtyDescent : public RenderFixture
{
protected:
    // Passes the node's whole rectangle and returns what ended up in bank 0, in the order it was
    // added.
    std::vector<Rect> added(RenderTree::Node *node)
    {
        // Emptied first, so that a second call on the same strategy returns its own rectangles
        // alone.
        strategy.clearBank(0);
        strategy.addDirtyRectsForNode(node, node->rect);
        std::vector<Rect> out;
        for (int i = 0; i < strategy.bankCount(0); ++i)
            out.push_back(strategy.bankEntry(0, i).rect);
        return out;
    }
    RegionRepaintStrategy strategy;
};

// The two squares fill 200 of the 10000 pixels in their union (0, 0, 99, 99). Repainting the union
// would be mostly waste, so each child is added by itself.
TEST_F(DirtyDescent, SparseContainerDirtiesItsChildren)
{
    TestLayer layer;
    Item group;
    TestRectangle left(0, 0, 10, 10, 0xFF000000);
    TestRectangle right(90, 90, 10, 10, 0xFF000000);
    ItemBase::appendChild(&layer, &group);
    ItemBase::appendChild(&group, &left);
    ItemBase::appendChild(&group, &right);
    prepare(layer);
    RenderTree::Node *node = group.getRenderNode(ItemBase::NodeAsItIs);
    // Checked first, as the split into children depends on this flag.
    ASSERT_TRUE(node->testFlag(RenderTree::Node::SparseUnion));
    EXPECT_EQ(added(node), (std::vector<Rect>{Rect(0, 0, 9, 9), Rect(90, 90, 99, 99)}));
}

// Here the squares lie side by side and fill their 20 x 10 union completely, so one rectangle for
// the container is enough.
TEST_F(DirtyDescent, DenseContainerDirtiesItsUnion)
{
    TestLayer layer;
    Item group;
    TestRectangle a(0, 0, 10, 10, 0xFF000000);
    TestRectangle b(10, 0, 10, 10, 0xFF000000);
    ItemBase::appendChild(&layer, &group);
    ItemBase::appendChild(&group, &a);
    ItemBase::appendChild(&group, &b);
    prepare(layer);
    RenderTree::Node *node = group.getRenderNode(ItemBase::NodeAsItIs);
    EXPECT_EQ(added(node), (std::vector<Rect>{Rect(0, 0, 19, 9)}));
}

TEST_F(DirtyDescent, SingleChildChainKeepsTheGivenRectangle)
{
    // group -> inner (sparse) -> two rectangles: the descent passes the one
    // painting child of group and splits at inner.
    TestLayer layer;
    // The union of inner is 60 x 60, of which the squares fill 200 out of 3600 pixels; group has
    // the same union because inner is its one child.
    Item group, inner;
    TestRectangle a(0, 0, 10, 10, 0xFF000000);
    TestRectangle b(50, 50, 10, 10, 0xFF000000);
    ItemBase::appendChild(&layer, &group);
    ItemBase::appendChild(&group, &inner);
    ItemBase::appendChild(&inner, &a);
    ItemBase::appendChild(&inner, &b);
    prepare(layer);
    EXPECT_EQ(added(group.getRenderNode(ItemBase::NodeAsItIs)),
              (std::vector<Rect>{Rect(0, 0, 9, 9), Rect(50, 50, 59, 59)}));
}

// A container whose only child is hidden has nothing to repaint, whatever rectangle its node still
// carries.
TEST_F(DirtyDescent, ContainerPaintingNothingAddsNothing)
{
    TestLayer layer;
    Item group;
    TestRectangle hidden(0, 0, 10, 10, 0xFF000000);
    hidden.visible.setValue(false);
    ItemBase::appendChild(&layer, &group);
    ItemBase::appendChild(&group, &hidden);
    prepare(layer);
    RenderTree::Node *node = group.getRenderNode(ItemBase::NodeAsItIs);
    ASSERT_TRUE(group.testFlag(ItemBase::NothingPainted));
    // Without this the result could be empty just because the rectangle is; now it has to come
    // from the container painting nothing.
    node->rect = Rect(0, 0, 9, 9); // the area it had before
    EXPECT_TRUE(added(node).empty());
}

} // namespace
} // namespace RenderTest
