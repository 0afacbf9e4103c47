// The kind-specific render nodes: what each drawing kind keeps beyond the
// common node part. Image and rectangle nodes read everything else from
// their items, through the item-style accessors.
#pragma once

#include <cstdint>

#include "runtime/platforminterface/point.h"
#include "runtime/platforminterface/rect.h"
#include "runtime/platforminterface/transform.h"
#include "runtime/items/rendernode.h"

namespace Oru::PlatformInterface {
class DrawingDevice;
} // namespace Oru::PlatformInterface

namespace Oru::Private {

struct RasterBuffer;
struct TextCacheEntry;
struct StaticTextItem;
class PaintedItemDelegate;

namespace RenderTree {

// Where the image tiles of an image node start and how they are scaled.
struct TilingInfo {
    std::int16_t offsetX = 0;
    std::int16_t offsetY = 0;
    float scaleX = 1.f;
    float scaleY = 1.f;
    bool tiled = false;
};

class ImageNode : public Node
{
public:
    // Bit of the extra flags: nine-patch drawing, no item transform.
    static constexpr std::uint8_t BorderImageFlag = 0x01;

    explicit ImageNode(Items::ItemBase *item, Kind kind = Image) : Node(kind, item) {}

    bool isBorderImage() const { return (extraFlags & BorderImageFlag) != 0; }
    void setBorderImage(bool on)
    {
        extraFlags = static_cast<std::uint8_t>(on ? (extraFlags | BorderImageFlag) : (extraFlags & ~BorderImageFlag));
    }

    // Kind 1: the item's source image; kind 6: the item's buffer once ready;
    // otherwise null.
    const RasterBuffer *getRasterBuffer() const;
    // One texture of an opaque format.
    bool isOpaque() const;
    // The item's transform; null for a border image and for kinds other
    // than 1 and 6.
    const PlatformInterface::Transform *getTransform() const;
    TilingInfo computeTilingInfo(const RasterBuffer *rb) const;
};

class RectangleNode : public Node
{
public:
    explicit RectangleNode(Items::ItemBase *item) : Node(Rectangle, item) {}
};

class AnimatedSpriteNode : public Node
{
public:
    explicit AnimatedSpriteNode(Items::ItemBase *item) : Node(AnimatedSprite, item) {}

    const RasterBuffer *spriteSheet = nullptr;
    std::int32_t frameWidth = 0;
    std::int32_t frameHeight = 0;
    int currentFrame = 0;
    std::uint8_t singleFrame = 0;
};

class TextNode : public Node
{
public:
    explicit TextNode(Items::ItemBase *item) : Node(Text, item) {}

    // Releases the cache entry for deferred clean-up when the cache is on.
    void freeCache();

    TextCacheEntry *cacheEntry = nullptr;
};

class StaticTextNode : public Node
{
public:
    explicit StaticTextNode(Items::ItemBase *item) : Node(StaticText, item) {}

    PlatformInterface::Point layoutOffset;
    const StaticTextItem *layout = nullptr;
};

class PaintedItemNode : public Node
{
public:
    explicit PaintedItemNode(Items::ItemBase *item) : Node(PaintedItem, item) {}

    PaintedItemDelegate *delegate = nullptr;
};

// A node that draws itself.
class CustomNode : public Node
{
public:
    explicit CustomNode(Items::ItemBase *item) : Node(Custom, item) {}

    virtual void render(PlatformInterface::DrawingDevice *device, PlatformInterface::Point position,
                        const PlatformInterface::Rect &clip) = 0;

protected:
    ~CustomNode() = default;
};

} // namespace RenderTree
} // namespace Oru::Private
