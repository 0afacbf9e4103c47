/*
 * Keeps the item tree and turns property changes into prepared render nodes. A changed property
 * raises an event whose handler marks the item Dirty, its ancestors SubtreeDirty, and queues its
 * node with the render context. The frame then walks down from prepareRenderNode, skips subtrees
 * without marks, and computes each visited node's rectangle, opacity and coverage before clearing
 * the marks. Children form a circular list that the z sort reorders only when flagged. Enabled and
 * visible states are pushed from parent to child, with flags that tell an item's own choice from
 * an inherited one.
 */
#include "runtime/items/itembase.h"

#include "runtime/core/application.h"
#include "runtime/images/sharedimage.h"
#include "runtime/items/itemgeometry.h"
#include "runtime/items/keysattached.h"
#include "runtime/items/layoutitem.h"
#include "runtime/items/screenitem.h"
#include "runtime/platforminterface/log.h"
#include "runtime/platforminterface/orumalloc.h"
#include "runtime/items/rendercontext.h"
#include "runtime/items/rendernode.h"

namespace Oru::Private::Items {

using PlatformInterface::Point;
using PlatformInterface::PointF;
using PlatformInterface::Rect;
using PlatformInterface::Size;

ItemExtraProperties::ItemExtraProperties(ItemBase *owner) : item(owner)
{
    zEvent.setHandler<&ItemExtraProperties::zEvent, &ItemExtraProperties::onZChanged>();
    zEvent.registerOn(z);
    dirtyImplicitSizeEvent
        .setHandler<&ItemExtraProperties::dirtyImplicitSizeEvent, &ItemExtraProperties::onImplicitSizeChanged>();
    dirtyImplicitSizeEvent.registerOn(implicitWidth);
    dirtyImplicitSizeEvent.registerOn(implicitHeight);
    // The clip decides what the children may cover: a change repaints.
    owner->repaintEvent.registerOn(clip);
}

// The sort itself waits until the parent is next prepared. Updating the item marks the ancestors,
// which is what leads the walk to that parent.
void ItemExtraProperties::onZChanged()
{
    if (ItemBase *parent = item->parentItem())
        parent->setFlag(ItemBase::ChildOrderDirty);
    item->update();
}

// A width or height that was set explicitly wins: the implicit value is then not copied and the
// change hook is not called. The two directions are decided separately.
void ItemExtraProperties::onImplicitSizeChanged()
{
    if (!item->width.wasExplicitlySet()) {
        item->width.setImplicitly(implicitWidth.value());
        item->implicitWidthChange();
    }
    if (!item->height.wasExplicitlySet()) {
        item->height.setImplicitly(implicitHeight.value());
        item->implicitHeightChange();
    }
}

// An item on its own is a ring of one, so linking and unlinking need no null checks on the sibling
// pointers.
ItemBase::ItemBase() : Oru::Object(ItemObjectType), m_nextSibling(this), m_prevSibling(this)
{
    // The field has no initial value in its declaration; it is set before the event is registered,
    // so this is not seen as a change.
    opacity.setValue(1.0);
    repaintEvent.setHandler<&ItemBase::repaintEvent, &ItemBase::onRepaint>();
    repaintEvent.registerOn(opacity);
    repaintEvent.registerOn(x);
    repaintEvent.registerOn(y);
    // Size has an event of its own because a new size must also queue a layout parent, which a
    // move or a new opacity does not.
    dirtySizeEvent.setHandler<&ItemBase::dirtySizeEvent, &ItemBase::onSizeChanged>();
    dirtySizeEvent.registerOn(width);
    dirtySizeEvent.registerOn(height);
    dirtyVisibilityEvent.setHandler<&ItemBase::dirtyVisibilityEvent, &ItemBase::onVisibilityChanged>();
    dirtyVisibilityEvent.registerOn(visible);
    dirtyEnabledEvent.setHandler<&ItemBase::dirtyEnabledEvent, &ItemBase::onEnabledChanged>();
    dirtyEnabledEvent.registerOn(enabled);
}

ItemBase::~ItemBase()
{
    // Has to run while the parent link is intact, since the ancestors to mark are found through
    // it.
    markSubTreeDirty();
    // A layer's own context is gone with its derived part; it cleared it.
    RenderContext *context = nullptr;
    if (Private::Application::self && !isItemLayer())
        context = RenderContext::contextForItem(this);
    releaseTouchGrabOf(this);
    detachFromParent();

    // Children are orphaned, not deleted: each becomes a ring of one without a parent. The
    // successor is read first because the links are reset in the body, and the ring ends where it
    // points back to the first child.
    for (ItemBase *child = m_firstChild; child;) {
        ItemBase *following = child->m_nextSibling == m_firstChild ? nullptr : child->m_nextSibling;
        if (context && context->dirtyNodeCount() > 0)
            context->itemAboutToBeUnparented(child);
        child->m_nextSibling = child;
        child->m_prevSibling = child;
        child->setParentObject(nullptr);
        child = following;
    }
    m_firstChild = nullptr;

    // Only owned extras are destroyed here; embedded ones belong to the generated object. The word
    // is cleared first, so extras() answers null while the record is torn down.
    if (m_extras & OwnsExtras) {
        ItemExtraProperties *owned = extras();
        m_extras = 0;
        owned->~ItemExtraProperties();
        oru_free(owned);
    }
}

// Also works for an item that is not linked, as its sibling pointers then lead back to itself. If
// the item was the first child, the next sibling takes that place, or null if it was the only one.
void ItemBase::detachFromParent()
{
    if (ItemBase *parent = parentItem()) {
        if (parent->m_firstChild == this)
            parent->m_firstChild = m_nextSibling == this ? nullptr : m_nextSibling;
    }
    m_prevSibling->m_nextSibling = m_nextSibling;
    m_nextSibling->m_prevSibling = m_prevSibling;
    m_nextSibling = this;
    m_prevSibling = this;
    setParentObject(nullptr);
}

void ItemBase::touchEvent(TouchEvent &) {}
void ItemBase::implicitWidthChange() {}
void ItemBase::implicitHeightChange() {}

bool ItemBase::childTouchEventFilter(ItemBase *, TouchEvent &)
{
    return false;
}

void ItemBase::keyEvent(KeyEvent &event)
{
    // Without attached keys the event is left as it came.
    if (KeysAttachedType *keys = KeysAttachedType::find(this))
        keys->keyEvent(event);
}

bool ItemBase::rectangleStyle(RenderTree::RectangleStyle *) const
{
    return false;
}

bool ItemBase::imageStyle(RenderTree::ImageStyle *) const
{
    return false;
}

const RasterBuffer *ItemBase::nodeImage() const
{
    return nullptr;
}

const PlatformInterface::Transform *ItemBase::nodeTransform() const
{
    return nullptr;
}

void ItemBase::paintDelegate(PaintedItemDelegate *, PlatformInterface::DrawingDevice *, const Rect &,
                             const PlatformInterface::Transform &, float)
{
}

void ItemBase::renderNodeContent(RenderTree::Renderer &, RenderTree::Node *, Point) {}

RenderContext *ItemBase::layerContext() const
{
    return nullptr;
}

SharedImage ItemBase::itemBufferImage()
{
    return SharedImage();
}

Point ItemBase::childrenOffset() const
{
    return position();
}

void ItemBase::setExtras(ItemExtraProperties *extrasRecord, bool owned)
{
    // The ownership bit shares the word with the pointer. extras() masks off the two lowest bits,
    // so the record must be aligned to at least 4 bytes.
    m_extras = reinterpret_cast<std::uintptr_t>(extrasRecord) | (owned ? OwnsExtras : 0);
}

double ItemBase::zValue() const
{
    ItemExtraProperties *e = extras();
    return e ? e->z.value() : 0.0;
}

ItemBase *ItemBase::parentItem() const
{
    // The parent object may be something other than an item, so its type is checked before the
    // cast; such an item counts as having no parent item.
    Oru::Object *parent = parentObject();
    if (!parent || parent->type() != ItemObjectType)
        return nullptr;
    return static_cast<ItemBase *>(parent);
}

Point ItemBase::position() const
{
    return Point(saturateToInt16(x.value()), saturateToInt16(y.value()));
}

Size ItemBase::size() const
{
    return Size(saturateToInt16(width.value()), saturateToInt16(height.value()));
}

bool ItemBase::contains(const PointF &point) const
{
    const int w = width.value();
    const int h = height.value();
    if (w == 0 || h == 0)
        return false;
    return rectAt(0, 0, w, h).contains(point.toPoint());
}

// The extras are updated too when present, so that implicitWidth and implicitHeight agree with the
// sizes set here.
void ItemBase::setImplicitSizes(int w, int h)
{
    if (ItemExtraProperties *e = extras()) {
        e->implicitWidth.setValue(w);
        e->implicitHeight.setValue(h);
    }
    width.setImplicitly(w);
    height.setImplicitly(h);
}

int ItemBase::AnchorLine::valueFor(const ItemBase *item) const
{
    if (!target)
        return 0;
    const ItemBase *parent = item->parentItem();
    // Two items without a parent are siblings too.
    if (target->parentItem() == parent)
        return siblingValue;
    if (target == parent)
        return parentValue;
    // An item can be anchored only to a sibling or to its parent. No value is returned after this
    // call, so it is relied on not to come back.
    PlatformInterface::error(269, 98);
}

// Stops at an item that already has the flag: its subtree got it earlier, because appendChildImpl
// passes the flag on whenever a child is added below a flagged item.
void ItemBase::propagateFlagToChildren(ItemBase *item, std::uint16_t flag)
{
    if (item->testFlag(flag))
        return;
    item->setFlag(flag);
    for (ItemBase *child : item->children())
        propagateFlagToChildren(child, flag);
}

void ItemBase::leaveParentToMove()
{
    ItemBase *oldParent = parentItem();
    if (!oldParent)
        return;
    markSubTreeDirty();
    // The area the item covered in its old place is repainted, and its
    // queued nodes leave the old layer's list.
    if (Private::Application::self && !testFlag(InItemBuffer)) {
        // Items inside an item buffer are left out because markDirty does not queue their nodes.
        if (RenderContext *context = RenderContext::contextForItem(oldParent))
            context->itemAboutToBeUnparented(this);
    }
    detachFromParent();
}

// Links child behind `after`, or at the end of the list when `after` is null or is the child
// itself coming from another parent. The child then inherits the touch and buffer flags of its new
// surroundings.
void ItemBase::appendChildImpl(ItemBase *child, ItemBase *after)
{
    // Linked behind itself: the child keeps its place among this item's
    // children; anywhere else it leaves its old parent's list first, since
    // splicing a linked child into a second list would corrupt both lists.
    const bool staysInPlace = after == child && child->parentItem() == this;
    if (!staysInPlace) {
        child->leaveParentToMove();
        child->setParentObject(this);
        if (after == child)
            after = nullptr;
        // The first child's predecessor in the ring is the last child, so this appends.
        if (!after && m_firstChild)
            after = m_firstChild->m_prevSibling;
        if (after) {
            // The old successor of `after` must be read and relinked before `after` is pointed at
            // the child.
            child->m_prevSibling = after;
            child->m_nextSibling = after->m_nextSibling;
            after->m_nextSibling->m_prevSibling = child;
            after->m_nextSibling = child;
        } else {
            // The first child needs no linking, as it is a ring of one at this point.
            m_firstChild = child;
        }
    }
    setFlag(ChildOrderDirty);

    // testFlag is true if either bit is set. The climb ends at the first ancestor that has the
    // flag, since those above it were marked when it was.
    if (child->testFlag(AcceptsTouch | SubtreeAcceptsTouch)) {
        for (ItemBase *item = this; item && !item->testFlag(SubtreeAcceptsTouch); item = item->parentItem())
            item->setFlag(SubtreeAcceptsTouch);
    }
    if (testFlag(FiltersChildTouch | UnderTouchFilter))
        propagateFlagToChildren(child, UnderTouchFilter);
    if (itemType == ItemBufferType || testFlag(InItemBuffer))
        propagateFlagToChildren(child, InItemBuffer);
    // Calls markDirty rather than update, because a new item starts out Dirty and update would
    // skip it, leaving its node unqueued.
    child->markDirty();
}

int ItemBase::childCount() const
{
    int count = 0;
    for (ItemBase *child : children()) {
        static_cast<void>(child);
        ++count;
    }
    return count;
}

// An insertion sort on the ring, lowest z first. The comparison is strict, so children with equal
// z keep their order. With z values 2, 0, 1 the passes give 0, 2, 1 and then 0, 1, 2.
void ItemBase::ensureChildZOrder()
{
    // Children only ever move towards the front, so the remembered successor
    // is always the next child not yet placed.
    const int count = childCount();
    ItemBase *current = m_firstChild;
    // Counted rather than ended at the first child, because m_firstChild can change during the
    // sort. Without children the body does not run and the null pointer is not touched.
    for (int i = 0; i < count; ++i) {
        ItemBase *following = current->m_nextSibling;
        const double z = current->zValue();
        // The test against m_firstChild stops the search at the front; the ring would otherwise
        // lead on to the last child.
        while (current != m_firstChild && z < current->m_prevSibling->zValue()) {
            ItemBase *before = current->m_prevSibling;
            // Take current out and put it back in front of `before`.
            before->m_nextSibling = current->m_nextSibling;
            current->m_nextSibling->m_prevSibling = before;
            current->m_nextSibling = before;
            // Read only after current has been taken out: with two children, `before` is by then
            // its own predecessor, and the same steps still close the ring.
            current->m_prevSibling = before->m_prevSibling;
            before->m_prevSibling->m_nextSibling = current;
            before->m_prevSibling = current;
            if (before == m_firstChild)
                m_firstChild = current;
        }
        current = following;
    }
    clearFlag(ChildOrderDirty);
}

void ItemBase::update()
{
    // A layer only notes that it changed; no node is queued and no ancestor is marked.
    if (testFlag(IsLayer)) {
        setFlag(LayerChanged);
        return;
    }
    // A Dirty item has already been through markDirty, so repeated changes within a frame cost one
    // test.
    if (!testFlag(Dirty))
        markDirty();
}

void ItemBase::markDirty()
{
    setFlag(Dirty | SubtreeDirty);
    markSubTreeDirty();
    // Inside an item buffer the marking above has already reached the buffer, which is redrawn as
    // a whole, so the node is not queued by itself.
    if (testFlag(InItemBuffer) || !Private::Application::self)
        return;
    RenderContext *context = RenderContext::contextForItem(this);
    // With a full repaint requested, a single node adds nothing to the list.
    if (!context || context->fullRepaintRequested)
        return;
    // The node is fetched without a refresh; its contents are brought up to date when the frame
    // prepares it.
    context->queueNode(getRenderNode(NodeAsItIs));
}

// Tells the ancestors that something below them needs preparing. The climb ends at an ancestor
// that was already Dirty, as its own marking covered the rest of the way.
void ItemBase::markSubTreeDirty() const
{
    for (ItemBase *ancestor = parentItem(); ancestor; ancestor = ancestor->parentItem()) {
        if (ancestor->itemType == ItemBufferType) {
            ancestor->extraFlags = static_cast<std::uint16_t>(ancestor->extraFlags | BufferContentsDirty);
            // The outermost buffer is updated like any changed item, which carries the marking on
            // above it. A nested buffer is only flagged, and the climb goes on to the buffer
            // around it.
            if (!ancestor->testFlag(InItemBuffer)) {
                ancestor->update();
                return;
            }
            continue;
        }
        const bool wasDirty = ancestor->testFlag(Dirty);
        ancestor->setFlag(SubtreeDirty);
        if (wasDirty)
            return;
    }
}

void ItemBase::dirtyParentLayout()
{
    ItemBase *parent = parentItem();
    if (parent && parent->itemType == LayoutItemType)
        LayoutItem::dirtyLayoutItems.dirty(static_cast<LayoutItem *>(parent));
    update();
}

// Runs both for a value set on the item and for one pushed down by the parent; the parent raises
// EnabledFromParent beforehand to tell them apart. ExplicitlyDisabled records the item's own
// choice only.
void ItemBase::onEnabledChanged()
{
    const bool e = enabled.value();
    // Kept because the flag is cleared on the next line, yet decides below who made the change.
    const std::uint16_t before = flags;
    clearFlag(EnabledFromParent);
    if (enabled.wasExplicitlySet() && !(before & EnabledFromParent)) {
        if (e)
            clearFlag(ExplicitlyDisabled);
        else
            setFlag(ExplicitlyDisabled);
        ItemBase *parent = parentItem();
        // An item cannot be enabled under a disabled parent, so the value goes back to false.
        // ExplicitlyDisabled stays clear, and so the parent's next enabling reaches the item.
        if (parent && !parent->enabled.value() && e) {
            setFlag(EnabledFromParent);
            enabled.setValueAndBypassBinding(false);
            return;
        }
    }
    if (!e && (before & ExplicitlyDisabled))
        return;
    for (ItemBase *child : children()) {
        // A child that disabled itself stays disabled when its parent is enabled again.
        if (child->testFlag(ExplicitlyDisabled) || child->enabled.value() == e)
            continue;
        // Must be set before the value, because the child's own handler reads it to see that the
        // change is inherited.
        child->setFlag(EnabledFromParent);
        child->enabled.setValueAndBypassBinding(e);
    }
    if (testFlag(IsLayer))
        setFlag(LayerChanged);
}

// Follows the scheme of onEnabledChanged with flags of its own. In addition, each way out calls
// dirtyParentLayout, since a layout places its children according to what is shown.
void ItemBase::onVisibilityChanged()
{
    const bool v = visible.value();
    const std::uint8_t before = visibilityFlags;
    visibilityFlags = static_cast<std::uint8_t>(visibilityFlags & ~VisibilityFromParent);
    if (visible.wasExplicitlySet() && !(before & VisibilityFromParent)) {
        if (v)
            visibilityFlags = static_cast<std::uint8_t>(visibilityFlags & ~(ExplicitlyHidden | VisibilityFromParent));
        else
            visibilityFlags = static_cast<std::uint8_t>(visibilityFlags | ExplicitlyHidden);
        ItemBase *parent = parentItem();
        // Suppose a child is set visible while its parent is hidden: ExplicitlyHidden is cleared
        // and the value returns to false. When the parent is shown, the loop below finds the child
        // without that flag and shows it.
        if (parent && !parent->visible.value()) {
            if (v) {
                visibilityFlags = static_cast<std::uint8_t>(visibilityFlags | VisibilityFromParent);
                visible.setValueAndBypassBinding(false);
                dirtyParentLayout();
                return;
            }
            if (before & ExplicitlyHidden) {
                dirtyParentLayout();
                return;
            }
        }
    }
    // The item was already hidden by its own choice, so its children need no second push.
    if (!v && (before & ExplicitlyHidden)) {
        dirtyParentLayout();
        return;
    }
    for (ItemBase *child : children()) {
        // Children that already have the value are passed over, and showing the parent does not
        // reveal a child that hid itself.
        if (child->visible.value() == v || (v && (child->visibilityFlags & ExplicitlyHidden)))
            continue;
        child->visibilityFlags = static_cast<std::uint8_t>(child->visibilityFlags | VisibilityFromParent);
        child->visible.setValueAndBypassBinding(v);
    }
    dirtyParentLayout();
}

RenderTree::Node *ItemBase::prepareRenderNode(const Rect &clip, Point origin, double parentOpacity, bool force)
{
    return prepareRenderNodeAt(clip, LayerOffset{origin.x, origin.y}, parentOpacity, force);
}

ItemBase::LayerOffset ItemBase::fullChildrenOffset() const
{
    const Point offset = childrenOffset();
    // The usual offset is the position: take it unclamped, so that content
    // scrolled beyond the 16-bit range still lands where it belongs.
    if (offset == position())
        return LayerOffset{x.value(), y.value()};
    return LayerOffset{offset.x, offset.y};
}

// Brings the node and its subtree up to date and returns it with its rectangle in layer
// coordinates, or in the buffer's own below an item buffer. The parent uses that rectangle for its
// union and coverage.
RenderTree::Node *ItemBase::prepareRenderNodeAt(const Rect &parentClip, LayerOffset origin, double parentOpacity,
                                                bool force)
{
    Rect local;
    RenderTree::Node *node = renderNode(testFlag(Dirty) ? RefreshNode : NodeAsItIs, &local);
    // A Dirty item may have moved or faded, which affects all visible descendants, so they are
    // recomputed even without marks. An item with no marks and no force returns its node with the
    // last rectangle.
    if (testFlag(Dirty))
        force = true;
    else if (!testFlag(SubtreeDirty | ChildOrderDirty) && !force)
        return node;

    const double ownOpacity = opacity.value();
    double childOpacity = parentOpacity;
    // A layer's opacity applies to the layer as a whole and is not multiplied into its children.
    // Elsewhere it accumulates: 0.5 inside 0.5 gives the node 0.25.
    if (testFlag(IsLayer)) {
        node->setOpacity(nodeOpacity(ownOpacity));
    } else {
        childOpacity = parentOpacity * ownOpacity;
        node->setOpacity(nodeOpacity(childOpacity));
    }

    const LayerOffset offset = fullChildrenOffset();
    // Added in 64 bits and then clamped, so that deeply nested large offsets cannot overflow.
    origin.x = clampInt(std::int64_t(origin.x) + offset.x);
    origin.y = clampInt(std::int64_t(origin.y) + offset.y);
    Rect clip = parentClip;
    // The item's own clip limits its own node as well as its children.
    if (ItemExtraProperties *e = extras(); e && e->clip.value())
        clip = clip & rectAt(origin.x, origin.y, width.value(), height.value());

    const auto kind = node->kind();
    // A plain item starts with an empty rectangle, which then grows by its children's.
    if (kind == RenderTree::Node::PlainItem)
        node->rect = Rect();
    else
        node->rect = translatedSaturated(local, origin.x, origin.y) & clip;

    // Children of a buffer are placed in the buffer's own coordinates, starting at (0, 0). This
    // comes after the node's rectangle is set, which still needs the outer origin and clip.
    if (kind == RenderTree::Node::ItemBuffer) {
        clip = rectAt(0, 0, width.value(), height.value());
        origin = LayerOffset{};
    }

    const Rect ownRect = node->rect;
    std::uint32_t covered = 0;
    if (clip.isEmpty()) {
        setFlag(NothingPainted);
    } else {
        if (testFlag(ChildOrderDirty))
            ensureChildZOrder();
        for (ItemBase *child : children()) {
            // Dirty is cleared although the child was not prepared: update() skips an item that is
            // still Dirty, so showing it later would not queue its node.
            if (!child->visible.value() || fuzzyIsNull(static_cast<float>(child->opacity.value()))) {
                child->setFlag(Culled);
                child->clearFlag(Dirty);
                continue;
            }
            RenderTree::Node *childNode = child->prepareRenderNodeAt(clip, origin, childOpacity, force);
            if (childNode->rect.isEmpty()) {
                child->setFlag(Culled);
                continue;
            }
            child->clearFlag(Culled);
            // Overlapping children are counted more than once, so this is a sum of areas and not
            // the exact area covered.
            covered = addSaturated(covered, area(childNode->rect));
            // A buffer's rectangle does not grow, because its children's rectangles are in other
            // coordinates.
            if (kind != RenderTree::Node::ItemBuffer)
                node->rect |= childNode->rect;
        }
        if (covered == 0)
            setFlag(NothingPainted);
        else
            clearFlag(NothingPainted);
    }

    const std::uint32_t nodeArea = area(node->rect);
    // Two children of 10 by 10 at opposite corners of a 100 by 100 union cover 200 of 10000, so
    // the union is sparse. The first comparison keeps the unsigned subtraction from wrapping when
    // overlaps make the sum larger.
    node->setFlag(RenderTree::Node::SparseUnion, nodeArea > covered && nodeArea - covered > 40);
    // Set when the children extended the rectangle beyond what the item itself occupies.
    node->setFlag(RenderTree::Node::Moved, !(node->rect == ownRect));

    // ChildOrderDirty is not cleared here: if the clip was empty the sort was skipped and is still
    // due.
    clearFlag(Dirty | SubtreeDirty);
    if (kind == RenderTree::Node::ItemBuffer) {
        setFlag(NothingPainted);
        // The hook may be null, in which case the buffer is not queued. BufferContentsDirty is
        // left set by this function either way.
        if ((extraFlags & BufferContentsDirty) && RenderContext::queueDirtyItemBuffer)
            RenderContext::queueDirtyItemBuffer(this);
    }
    return node;
}

} // namespace Oru::Private::Items
