/*
 * Runs the translation demo's root on the test platform, so that tests can tap it, read its
 * properties and take its picture. The constructor sets up the platform, the runtime, the
 * application and the root in that order, and the destructor takes them down from the root
 * outwards. Taps and frames move a private clock forward and then call settle(), so callers see
 * bindings and layouts at rest. The platform, the runtime and uiLanguage are shared by the whole
 * process, so trees must follow one another, not overlap.
 */
#include "translation_tree.h"

#include <vector>

#include "demos/runtime-additions/fontenginestatic.h"
#include "runtime/core/behaviorlight.h"
#include "runtime/core/changeevent.h"
#include "runtime/core/componentattached.h"
#include "runtime/core/globalkeobject.h"
#include "runtime/items/handletouchevent.h"
#include "runtime/items/layoutitem.h"
#include "runtime/items/touchpoint.h"
#include "runtime/render/runtimewiring.h"
#include "runtime/text/fontresolver.h"
#include "tests/runtime/support/testplatform.h"

namespace TranslationTest {

using Oru::Testing::TestPlatform;
namespace Items = Oru::Private::Items;

TranslationTree::TranslationTree(int width, int height, const char *language,
                                 const Oru::Private::TextBuild &(*constructTextBuild)())
{
    TestPlatform::instance().reset();
    TestPlatform::configuration().textCacheEnabled = 0;
    TestPlatform::instance().screens()[0].size = Oru::PlatformInterface::Size(static_cast<std::int16_t>(width),
                                                                              static_cast<std::int16_t>(height));
    TestPlatform::instance().screens()[0].pixelFormat = Oru::PixelFormat_ARGB32;
    device = std::make_unique<Oru::Testing::CpuDevice>(Oru::PixelFormat_ARGB32, width, height);
    TestPlatform::instance().setFrameDevice(&device->device());
    Oru::Private::installRuntime((constructTextBuild ? constructTextBuild : &Oru::Private::constructStaticTextBuild)());
    app = std::make_unique<Oru::Application>();
    root = std::make_unique<translation::translation>();
    app->setRootItem(root.get());
    if (language)
        (*app->settings())->setValue(Oru::Private::String(language));
    settle();
}

TranslationTree::~TranslationTree()
{
    settle();
    // The root goes before the application that holds a plain pointer to it. The device is a
    // member and outlives this whole body.
    root.reset();
    app.reset();
    // uiLanguage outlives the tree, so it is put back for the next test; the settle() after it
    // delivers the change while the runtime is still installed.
    Oru::Private::Builtins::GlobalKeObject::uiLanguage.setValue(Oru::Private::String(""));
    settle();
    Oru::Private::allBehaviorDisabled = true;
    Oru::Private::uninstallRuntime();
}

void TranslationTree::settle()
{
    bool again = true;
    while (again) {
        // Each call in the loop stands where it runs even if again is already true. Change events
        // come once more after the layouts, as new sizes can set off bindings.
        again = Oru::Private::Items::Component::emitCompleted();
        again = Oru::Private::ChangeEventBase::emitChangeEvents() || again;
        again = Items::LayoutItem::processDirtyLayouts() || again;
        again = Oru::Private::ChangeEventBase::emitChangeEvents() || again;
    }
}

void TranslationTree::tap(int x, int y)
{
    using Oru::PlatformInterface::TouchPoint;
    TouchPoint point;
    point.id = 1;
    point.x = static_cast<std::int16_t>(x);
    point.y = static_cast<std::int16_t>(y);
    for (std::uint8_t state : {std::uint8_t(TouchPoint::Pressed), std::uint8_t(TouchPoint::Released)}) {
        // Time never goes back between taps: the first tap presses at 60 and releases at 120, the
        // next at 180 and 240.
        m_now += 60;
        TestPlatform::instance().setTimestamp(m_now);
        point.state = state;
        Oru::PlatformInterface::handleTouchEvent(nullptr, m_now, &point, 1);
        settle();
    }
}

Quiver::Testing::RgbaImage TranslationTree::frame()
{
    // Three engine updates 20 ms apart, each settled, before the pixels are read row by row from
    // the top.
    for (int step = 0; step < 3; ++step) {
        m_now += 20;
        TestPlatform::instance().setTimestamp(m_now);
        Oru::PlatformInterface::updateEngine(m_now);
        settle();
    }
    const int width = device->device().size.width;
    const int height = device->device().size.height;
    std::vector<std::uint32_t> pixels;
    pixels.reserve(std::size_t(width) * std::size_t(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels.push_back(device->pixel32(x, y));
    return Quiver::Testing::RgbaImage::fromArgb32(pixels.data(), width, height);
}

int TranslationTree::rootX(const Items::ItemBase &item)
{
    int x = 0;
    // Stops at the item without a parent, so the root's own x is not counted: an item at 5 in a
    // column at 300 gives 305.
    for (const Items::ItemBase *i = &item; i && i->parentItem(); i = i->parentItem())
        x += i->x.value();
    return x;
}

int TranslationTree::rootY(const Items::ItemBase &item)
{
    int y = 0;
    for (const Items::ItemBase *i = &item; i && i->parentItem(); i = i->parentItem())
        y += i->y.value();
    return y;
}

void TranslationTree::centreOf(const Items::ItemBase &item, int &x, int &y)
{
    // Whole pixels: an item at 20 that is 101 wide gives 20 + 50 = 70.
    x = rootX(item) + item.width.value() / 2;
    y = rootY(item) + item.height.value() / 2;
}

} // namespace TranslationTest
