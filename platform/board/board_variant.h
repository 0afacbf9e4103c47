// The board builds: the RM68191 panel (540 x 960, the default), the RM68200
// panel (720 x 1280) and the DSI-to-HDMI bridge with one display mode per
// image. An image picks its build before main (oru_add_board_image BOARD).
#pragma once

#include <cstdint>

#include "standins/mcu/mcu_board.h"
#include "standins/mcu/mcu_video.h"

namespace Oru::Platform {

struct DisplayMode {
    std::uint16_t width, height;
    std::uint16_t hsync, hfp, hbp;
    std::uint16_t vsync, vfp, vbp;
};

// The HDMI modes' clocks: the video PLL and the dividers fed from it.
struct VideoClocks {
    Mcu::VideoPllConfig pll;
    std::uint32_t pixelClockDivider;
    std::uint32_t dphyReferenceDivider;
};

enum class BoardKind : std::uint8_t { Panel, Hdmi };

struct BoardVariant {
    const char *name;
    BoardKind kind;
    DisplayMode mode;
    // Panel builds: the driver and the pixel clock root's divider.
    Mcu::PanelModel panel;
    std::uint32_t panelPixelClockDivider;
    // HDMI builds.
    VideoClocks clocks;
};

// The display controller's polarity flags in every build.
constexpr std::uint8_t kDisplayPolarityFlags = 0xB;

extern const BoardVariant rm68191Board;
extern const BoardVariant rm68200Board;
extern const BoardVariant hdmi720x480Board;
extern const BoardVariant hdmi1280x720Board;
extern const BoardVariant hdmi1024x768Board;

// The build in use; the RM68191 panel unless one was selected.
const BoardVariant &boardVariant();
void selectBoardVariant(const BoardVariant &variant);

} // namespace Oru::Platform
