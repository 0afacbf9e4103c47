// What the renderer reads from the items that own drawing nodes, through the
// items' own answers (Items::ItemBase::rectangleStyle and imageStyle).
#pragma once

#include <cstdint>

#include "runtime/platforminterface/rgba32.h"

namespace Oru::Private::RenderTree {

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

} // namespace Oru::Private::RenderTree
