/*
 * Holds the constant descriptions of the board builds and one pointer to the build in use. Display
 * bring-up reads its mode, dividers and clocks through boardVariant, so a selection must be made
 * before that to have an effect there.
 */
#include "platform/board/board_variant.h"

namespace Oru::Platform {

namespace {

// 24 MHz x (49 + 0x8000000 / 0x0FFFFFFF) / 2 = 594 MHz.
constexpr Mcu::VideoPllConfig kPll594MHz{49, 0x8000000, 0x0FFFFFFF, 1};
// 24 MHz x (43 + 0x5555558 / 0x0FFFFFFF) / 4 = 260 MHz.
constexpr Mcu::VideoPllConfig kPll260MHz{43, 0x5555558, 0x0FFFFFFF, 2};

// Null until a build is selected; boardVariant then answers the RM68191 build.
const BoardVariant *selected = nullptr;

} // namespace

// The porches follow the sync width, front before back: a line is 540 + 2 + 32 + 30 = 604 pixel
// clocks and a frame 960 + 2 + 16 + 14 = 992 lines.
const BoardVariant rm68191Board{"rm68191", BoardKind::Panel, {540, 960, 2, 32, 30, 2, 16, 14}, Mcu::PanelRm68191, 15,
                                {}};
const BoardVariant rm68200Board{"rm68200", BoardKind::Panel, {720, 1280, 8, 32, 32, 2, 16, 14}, Mcu::PanelRm68200, 9,
                                {}};
// 27 MHz pixel clock.
const BoardVariant hdmi720x480Board{
    "hdmi-720x480", BoardKind::Hdmi, {720, 480, 62, 16, 60, 6, 9, 30}, Mcu::PanelRm68191, 0, {kPll594MHz, 22, 22}};
// 74.25 MHz pixel clock.
const BoardVariant hdmi1280x720Board{
    "hdmi-1280x720", BoardKind::Hdmi, {1280, 720, 40, 110, 220, 5, 5, 20}, Mcu::PanelRm68191, 0, {kPll594MHz, 8, 22}};
// 65 MHz pixel clock.
const BoardVariant hdmi1024x768Board{
    "hdmi-1024x768", BoardKind::Hdmi, {1024, 768, 136, 24, 160, 6, 3, 29}, Mcu::PanelRm68191, 0, {kPll260MHz, 4, 10}};

const BoardVariant &boardVariant()
{
    return selected ? *selected : rm68191Board;
}

void selectBoardVariant(const BoardVariant &variant)
{
    // Only the address is kept, so the variant must outlive every later boardVariant call.
    selected = &variant;
}

} // namespace Oru::Platform
