// What the renderer reads from the items that own drawing nodes. The item
// classes live above the render tree, so they install these accessors; an
// accessor left null means that kind of item does not exist in the program
// and its nodes draw nothing.
#pragma once

#include <cstdint>

#include "runtime/platforminterface/point.h"
#include "runtime/platforminterface/rect.h"
#include "runtime/platforminterface/size.h"
#include "runtime/platforminterface/rgba32.h"
#include "runtime/platforminterface/transform.h"

namespace Oru::PlatformInterface {
class DrawingDevice;
} // namespace Oru::PlatformInterface

namespace Oru::Private {

struct RasterBuffer;
class GraphicsDevice;
class PaintedItemDelegate;

namespace Items {
class ItemBase;
} // namespace Items

namespace RenderTree {

class Node;
class Renderer;
class TextNode;
class StaticTextNode;
class PaintedItemNode;

struct RectangleStyle {
    PlatformInterface::Rgba32 color;
    double radius = 0;
};

struct ImageStyle {
    enum FillMode : std::uint8_t {
        Stretch = 0,
        PreserveAspectFit = 1,
        PreserveAspectCrop = 2,
        Tile = 3,
        TileVertically = 4,
        TileHorizontally = 5,
    };
    // Horizontal: 1 right, 2 centre, else left. Vertical: 1 bottom, 2 centre,
    // else top.
    enum Alignment : std::uint8_t {
        AlignStart = 0,
        AlignEnd = 1,
        AlignCenter = 2,
    };

    std::uint8_t fillMode = Stretch;
    std::uint8_t horizontalAlignment = AlignStart;
    std::uint8_t verticalAlignment = AlignStart;
    // A colourised image takes the item's colour in place of the image's.
    bool colorized = false;
    PlatformInterface::Rgba32 color;
    // Border image: left, right, top, bottom.
    int border[4] = {0, 0, 0, 0};
};

struct ItemStyleAccess {
    bool (*rectangle)(const Items::ItemBase *item, RectangleStyle *style) = nullptr;
    bool (*image)(const Items::ItemBase *item, ImageStyle *style) = nullptr;
    // The raster buffer of an Image item's source.
    const RasterBuffer *(*imageSource)(const Items::ItemBase *item) = nullptr;
    // The ready raster buffer of an item buffer's image; null while it is
    // being drawn.
    const RasterBuffer *(*itemBufferImage)(const Items::ItemBase *item) = nullptr;
    // The folded transform of an image node's item (kinds 1 and 6); null
    // without one.
    const PlatformInterface::Transform *(*transform)(const Items::ItemBase *item) = nullptr;
    // The same for a painted item.
    const PlatformInterface::Transform *(*paintedItemTransform)(const Items::ItemBase *item) = nullptr;

    // Drawing of the kinds whose items arrive with the text and painted-item
    // code: they install their routines here.
    void (*renderText)(GraphicsDevice *device, TextNode *node, PlatformInterface::Point position) = nullptr;
    void (*renderStaticText)(Renderer &renderer, StaticTextNode *node, PlatformInterface::Point position) = nullptr;
    // Hands a painted item's delegate the device, the clip, the transform
    // from item to device, the item size and the opacity (0 to 1).
    void (*paintDelegate)(PaintedItemDelegate *delegate, PlatformInterface::DrawingDevice *device,
                          const PlatformInterface::Rect &clip, const PlatformInterface::Transform &transform,
                          PlatformInterface::Size size, float opacity) = nullptr;
    // Hands the node's cache entry to deferred clean-up.
    void (*freeTextCacheEntry)(TextNode *node) = nullptr;
};

extern ItemStyleAccess itemStyleAccess;

} // namespace RenderTree
} // namespace Oru::Private
