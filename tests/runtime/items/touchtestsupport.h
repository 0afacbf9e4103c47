// Scaffolding of the touch tests: an application with one Screen item bound
// to the test platform's screen, items that record what reaches them and a
// filtering parent that takes the touch on a chosen event type.
#pragma once

#include <memory>
#include <vector>

#include "runtime/core/application.h"
#include "runtime/items/applicationitem.h"
#include "runtime/items/handletouchevent.h"
#include "runtime/items/screenitem.h"
#include "runtime/items/touchevent.h"
#include "runtime/render/runtimewiring.h"
#include "tests/runtime/items/itemtestsupport.h"

namespace TouchTest {

using namespace ItemTest;
using Oru::PlatformInterface::TouchPoint;

// Accepts touch and records each event's type and first local point.
class TouchBox : public Item
{
public:
    explicit TouchBox(int px = 0, int py = 0, int w = 0, int h = 0)
    {
        setFlag(AcceptsTouch);
        x.setValue(px);
        y.setValue(py);
        width.setValue(w);
        height.setValue(h);
    }

    void touchEvent(TouchEvent &event) override
    {
        types.push_back(event.type);
        local.push_back(getFirstLocalTouchPoint(event));
        event.accepted = acceptEvents;
    }

    std::vector<int> types;
    std::vector<PointF> local;
    bool acceptEvents = true;
};

// A parent that filters its children's touch; it takes the event (and
// accepts it) when the event is of type stealOn.
class TouchFilter : public TouchBox
{
public:
    TouchFilter(int px, int py, int w, int h) : TouchBox(px, py, w, h) { setFlag(FiltersChildTouch); }

    bool childTouchEventFilter(ItemBase *child, TouchEvent &event) override
    {
        filtered.push_back(event.type);
        filteredChildren.push_back(child);
        if (event.type != stealOn)
            return false;
        event.accepted = true;
        return true;
    }

    std::vector<int> filtered;
    std::vector<ItemBase *> filteredChildren;
    int stealOn = 0;
};

// A 540 x 960 screen with one item layer covering it.
class TouchFixture : public ItemFixture
{
protected:
    void SetUp() override
    {
        ItemFixture::SetUp();
        app = std::make_unique<Oru::Private::Application>();
        app->rootItem = &root;
        screen.platformScreen = &Oru::Testing::TestPlatform::instance().screens()[0];
        screen.width.setValue(540);
        screen.height.setValue(960);
        layer.width.setValue(540);
        layer.height.setValue(960);
        ItemBase::appendChild(&root, &screen);
        ItemBase::appendChild(&screen, &layer);
    }
    void TearDown() override
    {
        ItemFixture::TearDown();
        app->rootItem = nullptr;
    }

    // Wires the runtime for an engine loop that only delivers touch: no
    // frame pipeline, so an update neither draws nor lays out (the tests
    // settle the tree themselves). Undone by uninstallRuntime.
    static void wireWithoutDrawing() { Oru::Private::installRuntime({.frames = {}}); }

    static void touch(int px, int py, std::uint8_t state = TouchPoint::Pressed, std::uint64_t time = 0)
    {
        TouchPoint point;
        point.id = 7;
        point.x = px;
        point.y = py;
        point.state = state;
        Oru::PlatformInterface::handleTouchEvent(nullptr, time, &point, 1);
    }

    std::unique_ptr<Oru::Private::Application> app;
    Items::Application root;
    Screen screen;
    TestLayer layer;
};

} // namespace TouchTest
