// Images: a compiled-in or provider image with a fill mode and alignment,
// the colorized variant painted in one colour, and the nine-patch
// BorderImage.
#pragma once

#include <cstdint>

#include "runtime/core/changeevent.h"
#include "runtime/core/property.h"
#include "runtime/images/sharedimage.h"
#include "runtime/items/itembase.h"
#include "runtime/items/transformproperty.h"
#include "runtime/platforminterface/rgba32.h"
#include "runtime/platforminterface/transform.h"
#include "runtime/items/rendernodes.h"

namespace Oru::Private::Items {

class Image : public ItemBase
{
public:
    enum FillMode : std::uint8_t {
        Stretch = 0,
        PreserveAspectFit = 1,
        PreserveAspectCrop = 2,
        Tile = 3,
        TileVertically = 4,
        TileHorizontally = 5,
        Pad = 6,
    };
    enum HorizontalAlignment : std::uint8_t {
        AlignLeft = 0,
        AlignRight = 1,
        AlignHCenter = 2,
    };
    enum VerticalAlignment : std::uint8_t {
        AlignTop = 0,
        AlignBottom = 1,
        AlignVCenter = 2,
    };

    // Bit of the extra flags: the image is painted in the colour of a ColorizedImage.
    static constexpr std::uint16_t ColorizedFlag = 0x0001;

    Image();
    ~Image() override;

    // The area the image covers in the item, transformed.
    RenderTree::Node *renderNode(RenderNodeUpdate update, PlatformInterface::Rect *boundingRect) override;
    bool imageStyle(RenderTree::ImageStyle *style) const override;
    const RasterBuffer *nodeImage() const override;
    const PlatformInterface::Transform *nodeTransform() const override;

    RenderTree::ImageNode &node() { return m_node; }
    bool isColorized() const { return (extraFlags & ColorizedFlag) != 0; }

    Oru::Property<SharedImage> source;

protected:
    RenderTree::ImageNode m_node{this};

public:
    Oru::Property<FillMode> fillMode{Stretch};
    Oru::Property<HorizontalAlignment> horizontalAlignment{AlignHCenter};
    Oru::Property<VerticalAlignment> verticalAlignment{AlignVCenter};
    // The item's transform elements (inline transforms, rotations), drawn
    // folded from the first.
    TransformProperty transform{this};
    // The fold of transform as of the last node refresh; what the renderer draws with.
    PlatformInterface::Transform foldedTransform;

private:
    void onImageChanged();

    DirtyEventStaticDependency<Image> m_imageChangedEvent;
};

class ColorizedImage : public Image
{
public:
    ColorizedImage();
    ~ColorizedImage() override;

    // The paint; the image's pixels give the coverage.
    Oru::Property<PlatformInterface::Rgba32> color;
};

class BorderImage : public ItemBase
{
public:
    // Bit of the node's extra flags: draw as nine patches.
    static constexpr std::uint8_t BorderNodeFlag = 0x01;

    BorderImage();
    ~BorderImage() override;

    // The item rectangle less the image's transparent margins.
    RenderTree::Node *renderNode(RenderNodeUpdate update, PlatformInterface::Rect *boundingRect) override;
    bool imageStyle(RenderTree::ImageStyle *style) const override;
    const RasterBuffer *nodeImage() const override;
    const PlatformInterface::Transform *nodeTransform() const override;

    Oru::Property<SharedImage> source;
    // Widths of the nine-patch margins, in image pixels.
    Oru::Property<int> borderLeft{0};
    Oru::Property<int> borderRight{0};
    Oru::Property<int> borderTop{0};
    Oru::Property<int> borderBottom{0};

private:
    RenderTree::ImageNode m_node{this};
};

} // namespace Oru::Private::Items
