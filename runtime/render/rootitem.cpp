// Root set-up: a plain root is wrapped into a layer, a screen and an
// application item; the Screen items are bound to the platform's screens.
#include <new>

#include "runtime/items/applicationitem.h"
#include "runtime/items/itemlayer.h"
#include "runtime/items/screenitem.h"
#include "runtime/platforminterface/log.h"
#include "runtime/platforminterface/pixelformat.h"
#include "runtime/render/framepipeline.h"

namespace Oru::Private::Frame {

using PlatformInterface::Size;

namespace {

// The wrapper items of a plain root: built on first use, rebuilt by every
// call and destroyed at exit.
class RootWrapper
{
public:
    ~RootWrapper() { destroy(); }

    // Destroying first lets the same storage hold the new items. References handed out earlier by
    // layer(), screen() or container() refer to ended objects after this call.
    void rebuild()
    {
        destroy();
        m_layer = new (m_layerStorage) Items::ItemLayer;
        m_screen = new (m_screenStorage) Items::Screen;
        m_container = new (m_containerStorage) Items::Application;
    }

    Items::ItemLayer &layer() { return *m_layer; }
    Items::Screen &screen() { return *m_screen; }
    Items::Application &container() { return *m_container; }

private:
    // The three pointers are set and cleared together, so m_layer answers for all of them. The
    // items go in the reverse order of their construction, and only destructors run because the
    // storage belongs to the wrapper itself.
    void destroy()
    {
        if (!m_layer)
            return;
        m_container->~Application();
        m_screen->~Screen();
        m_layer->~ItemLayer();
        m_layer = nullptr;
        m_screen = nullptr;
        m_container = nullptr;
    }

    // Placement new needs suitably aligned memory, which a plain byte array does not promise by
    // itself.
    alignas(Items::ItemLayer) unsigned char m_layerStorage[sizeof(Items::ItemLayer)];
    alignas(Items::Screen) unsigned char m_screenStorage[sizeof(Items::Screen)];
    alignas(Items::Application) unsigned char m_containerStorage[sizeof(Items::Application)];
    Items::ItemLayer *m_layer = nullptr;
    Items::Screen *m_screen = nullptr;
    Items::Application *m_container = nullptr;
};

// Plain and premultiplied variants of a format share one depth. A format not listed falls back to
// Bpp32.
Items::LayerBase::ColorDepth depthForScreenFormat(std::uint32_t format)
{
    switch (format) {
    case PixelFormat_ARGB32:
    case PixelFormat_ARGB32_Premultiplied:
        return Items::LayerBase::Bpp32Alpha;
    case PixelFormat_RGB888:
        return Items::LayerBase::Bpp24;
    case PixelFormat_RGB565:
        return Items::LayerBase::Bpp16;
    case PixelFormat_ARGB4444:
    case PixelFormat_ARGB4444_Premultiplied:
        return Items::LayerBase::Bpp16Alpha;
    case PixelFormat_RGB332:
        return Items::LayerBase::Bpp8;
    default:
        return Items::LayerBase::Bpp32;
    }
}

// Goes by the kind of the render node; callers rely on this test before they cast an item to
// Items::Screen.
bool isScreenItem(Items::ItemBase *item)
{
    return item->getRenderNode(Items::ItemBase::NodeAsItIs)->kind() == RenderTree::Node::Screen;
}

// Scans the children afresh on each call, so a binding made a moment ago by allocateEachScreen
// already counts.
bool isBound(Items::Application *root, const PlatformInterface::Screen *screen)
{
    for (Items::ItemBase *child : root->children()) {
        if (isScreenItem(child) && static_cast<Items::Screen *>(child)->platformScreen == screen)
            return true;
    }
    return false;
}

// A screen whose name is null compares like one with an empty name.
bool sameName(const String &wanted, const char *name)
{
    return wanted == String(name ? name : "");
}

} // namespace

void setRootItem(Application &application, Items::ItemBase *root)
{
    RenderTree::Node *node = root->getRenderNode(Items::ItemBase::NodeAsItIs);
    if (!node)
        PlatformInterface::error(164, 16);
    // The node kind is what makes the cast valid; such a root brings its own Screen items and
    // needs no wrapping.
    if (node->kind() == RenderTree::Node::ApplicationItem) {
        application.setRootItem(static_cast<Items::Application *>(root));
        return;
    }

    // Static, because the application is given the container's address and the items must outlive
    // this call.
    static RootWrapper wrapper;
    wrapper.rebuild();
    Items::ItemLayer &layer = wrapper.layer();
    Items::Screen &screen = wrapper.screen();
    Items::Application &container = wrapper.container();

    layer.renderingHints.setValue(4);
    layer.setFlag(Items::ItemBase::IsLayer);
    Items::ItemBase::appendChild(&layer, root);
    layer.width.setValue(root->width.value());
    layer.height.setValue(root->height.value());
    Items::ItemBase::appendChild(&screen, &layer);
    Items::ItemBase::appendChild(&container, &screen);
    // The screen starts with the root's size because installApplicationItem looks at it: a
    // resizable screen takes it over if neither side is 0, otherwise the item is given the
    // platform screen's size.
    screen.width.setValue(root->width.value());
    screen.height.setValue(root->height.value());
    application.setRootItem(&container);

    // Read only after application.setRootItem, because the binding comes from allocateEachScreen.
    // Without a platform screen the root keeps the size it asked for.
    if (const PlatformInterface::Screen *platformScreen = screen.platformScreen) {
        layer.colorDepth.setValue(depthForScreenFormat(platformScreen->pixelFormat));
        const Size screenSize(static_cast<std::int16_t>(screen.width.value()),
                              static_cast<std::int16_t>(screen.height.value()));
        const Size defaultSize = platformScreen->defaultApplicationSize();
        // Each side is settled separately: 0 takes the default size, and a side larger than the
        // screen is cut to it. On a 480 by 272 screen, a root of 200 by 600 becomes 200 by 272.
        if (root->width.value() == 0)
            root->width.setValue(defaultSize.width);
        else if (root->width.value() > screenSize.width)
            root->width.setValue(screenSize.width);
        if (root->height.value() == 0)
            root->height.setValue(defaultSize.height);
        else if (root->height.value() > screenSize.height)
            root->height.setValue(screenSize.height);
    }
    // Set a second time because the root's size may have changed above; the layer has to match the
    // final one.
    layer.width.setValue(root->width.value());
    layer.height.setValue(root->height.value());

    // With a layer engine the layer is centred on the screen: a width of 200 on 480 gives x = (480
    // - 200) / 2 = 140.
    if (Platform::getPlatformInstance()->layerEngine()) {
        layer.x.setValue((screen.width.value() - layer.width.value()) / 2);
        layer.y.setValue((screen.height.value() - layer.height.value()) / 2);
    }
}

// Runs one of two passes over the Screen items. The pass by name must come first: with screens A
// and B, an unnamed item followed by one that wants A, the second item gets A and the unnamed one
// then gets B. The other way round, the unnamed item would already have taken A.
void allocateEachScreen(Items::Application *root, PlatformInterface::Screen *screens, unsigned count, bool byName)
{
    for (Items::ItemBase *child : root->children()) {
        if (!isScreenItem(child))
            continue;
        auto *item = static_cast<Items::Screen *>(child);
        if (byName) {
            const String &wanted = item->outputName.value();
            if (wanted == String())
                continue;
            for (unsigned i = 0; i < count; ++i) {
                if (sameName(wanted, screens[i].name)) {
                    item->platformScreen = &screens[i];
                    break;
                }
            }
            // A named item that matched no screen stays unbound here, and the pass without names
            // gives it the first free one.
            continue;
        }
        if (item->platformScreen)
            continue;
        // Takes the first screen that no child of the root holds yet. When the screens run out,
        // platformScreen stays null.
        for (unsigned i = 0; i < count; ++i) {
            if (!isBound(root, &screens[i])) {
                item->platformScreen = &screens[i];
                break;
            }
        }
    }
}

void installApplicationItem(Application &, Items::Application *root)
{
    Platform::PlatformContext *platform = Platform::getPlatformInstance();
    unsigned count = 0;
    PlatformInterface::Screen *screens = platform->availableScreens(count);
    allocateEachScreen(root, screens, count, true);
    allocateEachScreen(root, screens, count, false);

    for (Items::ItemBase *child : root->children()) {
        if (!isScreenItem(child))
            continue;
        auto *item = static_cast<Items::Screen *>(child);
        PlatformInterface::Screen *screen = item->platformScreen;
        // An item left without a screen by both passes is not shown and keeps its size.
        if (!screen)
            continue;
        // The size flows one way or the other: a resizable screen adopts the item's size when both
        // sides are set, otherwise the item adopts the screen's. An item of 800 by 0 therefore
        // takes the screen's size even if the screen is resizable.
        if (screen->resizable && item->width.value() != 0 && item->height.value() != 0) {
            screen->size = Size(static_cast<std::int16_t>(item->width.value()),
                                static_cast<std::int16_t>(item->height.value()));
        } else {
            item->width.setValue(screen->size.width);
            item->height.setValue(screen->size.height);
        }
        const Size defaultSize = screen->defaultApplicationSize();
        item->applicationWidth.setValue(defaultSize.width);
        item->applicationHeight.setValue(defaultSize.height);
        screen->backgroundColor = item->backgroundColor.value();
        // Comes last, so the platform sees the final size and background colour.
        platform->initializeDisplay(screen);
    }
}

} // namespace Oru::Private::Frame
