// The base of every visual object: geometry, opacity, visibility and enabled
// state as properties, circular child lists, the flag word that drives
// repaint, z order and touch routing, and the preparation of the render node.
#pragma once

#include <cstdint>

#include "runtime/core/changeevent.h"
#include "runtime/core/object.h"
#include "runtime/core/property.h"
#include "runtime/items/childiterator.h"
#include "runtime/platforminterface/point.h"
#include "runtime/platforminterface/rect.h"
#include "runtime/platforminterface/size.h"

namespace Oru {
class SharedImage;
} // namespace Oru

namespace Oru::PlatformInterface {
class DrawingDevice;
class Transform;
} // namespace Oru::PlatformInterface

namespace Oru::Private {

struct TouchEvent;
struct KeyEvent;
struct RasterBuffer;
class RenderContext;
class PaintedItemDelegate;

namespace RenderTree {
class Node;
class Renderer;
struct RectangleStyle;
struct ImageStyle;
} // namespace RenderTree

namespace Items {

class ItemBase;
template <typename ItemClass>
class ExtraStorage_itemExtraProperties;

// Per-item properties most items never use; generated code embeds them in the
// generated object when the source uses one of them.
class ItemExtraProperties
{
public:
    explicit ItemExtraProperties(ItemBase *owner);
    ItemExtraProperties(const ItemExtraProperties &) = delete;
    ItemExtraProperties &operator=(const ItemExtraProperties &) = delete;

    ItemBase *item;
    Oru::Property<int> implicitWidth;
    Oru::Property<int> implicitHeight;
    Oru::Property<double> z;
    Oru::Property<bool> clip;
    DirtyEventStaticDependency<ItemExtraProperties> zEvent;
    DirtyEventStaticDependency<ItemExtraProperties> dirtyImplicitSizeEvent;

private:
    void onZChanged();
    void onImplicitSizeChanged();
};

class ItemBase : public Oru::Object
{
public:
    using ItemExtraProperties = Items::ItemExtraProperties;
    template <typename ItemClass>
    using ExtraStorage_itemExtraProperties = Items::ExtraStorage_itemExtraProperties<ItemClass>;

    enum Flag : std::uint16_t {
        TouchGrabbed = 0x0001,
        AcceptsTouch = 0x0002,
        SubtreeAcceptsTouch = 0x0004,
        FiltersChildTouch = 0x0008,
        UnderTouchFilter = 0x0010,
        Dirty = 0x0020,
        SubtreeDirty = 0x0040,
        ChildOrderDirty = 0x0080,
        ExplicitlyDisabled = 0x0200,
        EnabledFromParent = 0x0400,
        Culled = 0x0800,
        NothingPainted = 0x1000,
        InItemBuffer = 0x2000,
        IsLayer = 0x4000,
        LayerChanged = 0x8000,
    };
    static constexpr std::uint16_t InitialFlags = Dirty | SubtreeDirty | ChildOrderDirty;

    enum ItemType : std::uint8_t {
        PlainItemType = 0,
        LayoutItemType = 1,
        RepeaterPlaceholderType = 2,
        ItemBufferType = 3,
    };

    // Bits of the visibility flags.
    static constexpr std::uint8_t ExplicitlyHidden = 0x01;
    static constexpr std::uint8_t VisibilityFromParent = 0x02;

    // Bit of the extras word: the item owns its extras.
    static constexpr std::uintptr_t OwnsExtras = 1;

    // Extra flag of an item-buffer item: the buffer must be redrawn.
    static constexpr std::uint16_t BufferContentsDirty = 0x0001;
    // Extra flag of an item layer (the layer classes define the others).
    static constexpr std::uint16_t ItemLayerExtraFlag = 0x0001;

    enum RenderNodeUpdate : std::uint8_t {
        RefreshNode = 0,
        NodeAsItIs = 1,
    };

    static constexpr Oru::Object::Type ItemObjectType = static_cast<Oru::Object::Type>(1);

    // A line another item is anchored to.
    struct AnchorLine {
        ItemBase *target = nullptr;
        int siblingValue = 0;
        int parentValue = 0;

        int valueFor(const ItemBase *item) const;
    };

    ItemBase();
    ItemBase(const ItemBase &) = delete;
    ItemBase &operator=(const ItemBase &) = delete;

    virtual void touchEvent(TouchEvent &event);
    virtual void implicitWidthChange();
    virtual void implicitHeightChange();
    virtual bool childTouchEventFilter(ItemBase *child, TouchEvent &event);
    virtual void keyEvent(KeyEvent &event);
    virtual PlatformInterface::Point childrenOffset() const;
    virtual ~ItemBase();
    virtual RenderTree::Node *renderNode(RenderNodeUpdate update, PlatformInterface::Rect *boundingRect) = 0;
    virtual void appendChildImpl(ItemBase *child, ItemBase *after);

    // What the renderer reads of the item behind a node it draws. Each class
    // that owns such a node answers for its own; the defaults are an item
    // without one (nothing to draw).
    virtual bool rectangleStyle(RenderTree::RectangleStyle *style) const;
    virtual bool imageStyle(RenderTree::ImageStyle *style) const;
    // The pixels an image node draws: an image item's source, an item
    // buffer's ready image (null while it is being drawn).
    virtual const RasterBuffer *nodeImage() const;
    // The folded transform of the item's image or painted node; null without one.
    virtual const PlatformInterface::Transform *nodeTransform() const;
    // Hands a painted item's delegate the device, the clip, the transform
    // from item to device and the opacity (0 to 1).
    virtual void paintDelegate(PaintedItemDelegate *delegate, PlatformInterface::DrawingDevice *device,
                               const PlatformInterface::Rect &clip, const PlatformInterface::Transform &transform,
                               float opacity);
    // Draws a node whose drawing comes with the item's class (static text).
    virtual void renderNodeContent(RenderTree::Renderer &renderer, RenderTree::Node *node,
                                   PlatformInterface::Point position);
    // The render context an item layer keeps for its subtree; null for
    // other items.
    virtual RenderContext *layerContext() const;
    // The image an item buffer draws its subtree into; none for other items
    // (a queued buffer without one is left undrawn).
    virtual SharedImage itemBufferImage();

    static void appendChild(ItemBase *parent, ItemBase *child, ItemBase *after = nullptr)
    {
        parent->appendChildImpl(child, after);
    }

    ItemBase *parentItem() const;
    // Components saturate at the 16-bit limits rather than wrap, so far
    // scrolled content stays on its side of the layer.
    PlatformInterface::Point position() const;
    PlatformInterface::Size size() const;
    bool contains(const PlatformInterface::PointF &point) const;
    // The event's first point in item coordinates; (0, 0) without points.
    PlatformInterface::PointF getFirstLocalTouchPoint(const TouchEvent &event) const;
    void setImplicitSizes(int w, int h);

    RenderTree::Node *getRenderNode(RenderNodeUpdate update) { return renderNode(update, nullptr); }

    void update();
    void markDirty();
    void markSubTreeDirty() const;
    void ensureChildZOrder();
    RenderTree::Node *prepareRenderNode(const PlatformInterface::Rect &clip, PlatformInterface::Point origin,
                                        double parentOpacity, bool force);

    ItemExtraProperties *extras() const
    {
        return reinterpret_cast<ItemExtraProperties *>(m_extras & ~std::uintptr_t(3));
    }
    // Takes extras living elsewhere (generated storage); owned: freed with
    // oru_free on destruction.
    void setExtras(ItemExtraProperties *extras, bool owned = false);
    double zValue() const;

    bool testFlag(std::uint16_t flag) const { return (flags & flag) != 0; }
    void setFlag(std::uint16_t flag) { flags = static_cast<std::uint16_t>(flags | flag); }
    void clearFlag(std::uint16_t flag) { flags = static_cast<std::uint16_t>(flags & ~flag); }
    bool isItemLayer() const { return testFlag(IsLayer) && (extraFlags & ItemLayerExtraFlag) != 0; }

    ItemBase *firstChild() const { return m_firstChild; }
    ItemBase *lastChild() const { return m_firstChild ? m_firstChild->m_prevSibling : nullptr; }
    ItemBase *nextSibling() const { return m_nextSibling; }
    ItemBase *previousSibling() const { return m_prevSibling; }
    ChildRange<ItemBase> children() const { return ChildRange<ItemBase>(m_firstChild); }
    ReverseChildRange<ItemBase> reverseChildren() const { return ReverseChildRange<ItemBase>(lastChild()); }

    // Queues a layout parent, then repaints the item.
    void dirtyParentLayout();

    static void propagateFlagToChildren(ItemBase *item, std::uint16_t flag);
    int childCount() const;

    // The fields below keep the order of the item record; access sections
    // alternate only to hide the link words.
    Oru::Property<int> x;
    Oru::Property<int> y;
    Oru::Property<int> width;
    Oru::Property<int> height;

private:
    std::uintptr_t m_extras = 0;

public:
    Oru::Property<bool> enabled{true};
    std::uint8_t itemType = PlainItemType;
    std::uint16_t flags = InitialFlags;
    Oru::Property<bool> visible{true};
    std::uint8_t visibilityFlags = 0;
    std::uint16_t extraFlags = 0;
    Oru::Property<double> opacity;

private:
    void onRepaint() { update(); }
    void onSizeChanged() { dirtyParentLayout(); }
    void onVisibilityChanged();
    void onEnabledChanged();
    void detachFromParent();
    // Unlinks the item from its parent before it is linked elsewhere.
    void leaveParentToMove();

    // A layer position before it is clamped to 16 bits.
    struct LayerOffset {
        int x = 0;
        int y = 0;
    };
    LayerOffset fullChildrenOffset() const;
    RenderTree::Node *prepareRenderNodeAt(const PlatformInterface::Rect &clip, LayerOffset origin, double parentOpacity,
                                          bool force);

    ItemBase *m_firstChild = nullptr;
    ItemBase *m_nextSibling;
    ItemBase *m_prevSibling;

public:
    DirtyEventStaticDependency<ItemBase> repaintEvent;
    DirtyEventStaticDependency<ItemBase> dirtySizeEvent;
    DirtyEventStaticDependency<ItemBase> dirtyVisibilityEvent;
    DirtyEventStaticDependency<ItemBase> dirtyEnabledEvent;
};

// The storage generated code embeds for an item's extras.
template <typename ItemClass>
class ExtraStorage_itemExtraProperties
{
public:
    explicit ExtraStorage_itemExtraProperties(ItemClass *item) : m_extras(item) { item->setExtras(&m_extras); }

private:
    ItemExtraProperties m_extras;
};

} // namespace Items
} // namespace Oru::Private
