// Shared scaffolding of the item tests: a fixture with an application on
// the test platform, and a stand-in item layer that owns a render context.
#pragma once

#include <gtest/gtest.h>

#include "runtime/core/application.h"
#include "runtime/core/changeevent.h"
#include "runtime/items/item.h"
#include "runtime/items/layoutitem.h"
#include "runtime/items/rendercontext.h"
#include "tests/runtime/support/testplatform.h"

namespace ItemTest {

using namespace Oru::Private;
using namespace Oru::Private::Items;
using Oru::PlatformInterface::Point;
using Oru::PlatformInterface::PointF;
using Oru::PlatformInterface::Rect;

// An item layer as far as the item tree sees one: IsLayer, the item-layer
// extra flag and a render context found through the context hook.
class TestLayer : public Item
{
public:
    TestLayer()
    {
        setFlag(IsLayer | LayerChanged);
        extraFlags = ItemLayerExtraFlag;
    }
    ~TestLayer() override { context.clearDirtyNodes(); }

    Point childrenOffset() const override { return {}; }

    RenderContext *layerContext() const override { return &const_cast<TestLayer *>(this)->context; }

    RenderContext context{this};
};

// Brings pending change events and layouts to rest, as a frame would.
inline void settle()
{
    bool again = true;
    while (again) {
        again = ChangeEventBase::emitChangeEvents();
        again = LayoutItem::processDirtyLayouts() || again;
        again = ChangeEventBase::emitChangeEvents() || again;
    }
}

class ItemFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Oru::Testing::TestPlatform::instance().reset();
        ChangeEventBase::emitChangeEvents();
        LayoutItem::processDirtyLayouts();
    }
    void TearDown() override { ChangeEventBase::emitChangeEvents(); }
};

} // namespace ItemTest

namespace ItemTest {

// A drawing item: its content covers its whole rectangle.
class TestBox : public Item
{
public:
    RenderTree::Node *renderNode(RenderNodeUpdate, Rect *boundingRect) override
    {
        if (boundingRect)
            *boundingRect = Rect(0, 0, static_cast<std::int16_t>(width.value() - 1),
                                 static_cast<std::int16_t>(height.value() - 1));
        return &node;
    }

    RenderTree::Node node{RenderTree::Node::Rectangle, this};
};

// An item whose z and implicit size live in generated-style storage.
template <typename Base = Item>
class WithExtras : public Base
{
public:
    ExtraStorage_itemExtraProperties<WithExtras> storage{this};
    ItemExtraProperties &ext() { return *this->extras(); }
};

inline const Rect WholeLayer(-32768, -32768, 32767, 32767);

} // namespace ItemTest
