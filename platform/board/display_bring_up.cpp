/*
 * Starts the display path from the source end to the far end: clock roots, DSI host, panel or
 * bridge, and last the display controller with its vertical blank interrupt. The two entry points
 * differ in where their clocks come from and in what the DSI link feeds. Both fill the shared
 * clocks record step by step, and later steps read it, so the pixel and D-PHY reference clocks
 * must be set before startDsi, and the pixel clock before timingOf.
 */
#include "platform/board/display_bring_up.h"

#include "platform/board/board_variant.h"
#include "platform/board/morvay_platform.h"
#include "platform/board/panel_access.h"
#include "runtime/platforminterface/log.h"
#include "standins/mcu/mcu_board.h"
#include "standins/mcu/mcu_display.h"
#include "standins/mcu/mcu_irq.h"
#include "standins/mcu/mcu_video.h"

namespace Oru::Platform::Private {

namespace {

using PlatformInterface::error;

constexpr OruError DisplayBringUpFailed = 100015;
constexpr std::uint32_t kSyscallPriority = 0x20;
constexpr std::uint32_t kEscapeRootDivider = 11;
constexpr std::uint32_t kDphyReferenceDivider = 22; // 24 MHz from the system PLL
constexpr std::uint32_t kDsiLanes = 2;
// 24-bit pixels over two lanes: 12 bits per lane per pixel.
constexpr std::uint32_t kBitsPerLanePerPixel = 12;

DsiClocks clocks{};

void setEscapeClock()
{
    const std::uint32_t escape = Mcu::clock_root_from_default(Mcu::ClockRootDsiEscape, kEscapeRootDivider);
    // Recorded as a third of the escape root, rounded down.
    clocks.txEscapeHz = escape / 3;
}

void startDsi(const DisplayMode &mode)
{
    // The rate asked for is 12 bits per lane for each pixel clock: 74.25 MHz needs 891 MHz on each
    // of the two lanes. The rate the host answers, not the one asked for, is kept and passed on
    // below.
    clocks.bitClockHz = Mcu::dsi_host_start(kDsiLanes, clocks.dphyReferenceHz, kBitsPerLanePerPixel * clocks.dpiHz);
    // The height goes in less one: 960 lines become 959.
    const Mcu::DsiPixelInterface pixels{mode.width, 24,         24,       Mcu::DsiNonBurstSyncPulse,
                                        0,          mode.hsync, mode.hfp, mode.hbp,
                                        mode.vsync, mode.vfp,   mode.vbp, static_cast<std::uint16_t>(mode.height - 1)};
    Mcu::dsi_set_pixel_interface(&pixels, clocks.dpiHz, clocks.bitClockHz);
}

Mcu::DisplayTiming timingOf(const DisplayMode &mode)
{
    // The back porch comes before the front porch here, the reverse of DisplayMode, so the fields
    // cannot be copied across in order.
    return {mode.width, mode.height, mode.hsync, mode.hbp,     mode.hfp,
            mode.vsync, mode.vbp,    mode.vfp,   clocks.dpiHz, kDisplayPolarityFlags};
}

void startDisplayController(const DisplayMode &mode)
{
    // An interrupt left pending from before would otherwise run the handler as soon as it is
    // enabled.
    Mcu::irq_clear_pending(Mcu::kDisplayIrq);
    Mcu::irq_set_handler(Mcu::kDisplayIrq, DisplayController_IRQHandler);
    // A BASEPRI of 0x20 masks this level, so code that raises the mask to the system call priority
    // also holds this interrupt off.
    Mcu::irq_set_priority(Mcu::kDisplayIrq, kSyscallPriority);
    Mcu::irq_enable(Mcu::kDisplayIrq);
    const Mcu::DisplayTiming timing = timingOf(mode);
    if (Mcu::display_driver_init(&timing) != 0)
        error(626, DisplayBringUpFailed);
    // The vertical blank source is turned on only once the driver has been initialized.
    Mcu::display_enable_interrupts(Mcu::kStatusVerticalBlank);
}

} // namespace

const DsiClocks &dsiClocks()
{
    return clocks;
}

void bringUpPanelDisplay()
{
    const BoardVariant &board = boardVariant();
    // Clears the frequencies of an earlier bring-up before the new ones are filled in.
    clocks = DsiClocks{};
    clocks.dpiHz = Mcu::clock_root_from_default(Mcu::ClockRootDisplayPixel, board.panelPixelClockDivider);
    setEscapeClock();
    clocks.dphyReferenceHz = Mcu::clock_root_from_default(Mcu::ClockRootDphyReference, kDphyReferenceDivider);
    startDsi(board.mode);
    // A panel model other than the RM68200 gets the RM68191 resources.
    const PanelResource &resource = board.panel == Mcu::PanelRm68200 ? rm68200Resource : rm68191Resource;
    const Mcu::PanelDriverResource panel{resource.dsiDevice->virtualChannel, resource.dsiDevice->transfer,
                                         resource.pullResetPin, resource.pullPowerPin};
    const Mcu::DisplayTiming timing = timingOf(board.mode);
    // The panel driver is handed the DSI device's transfer function, so the DSI host has to be
    // started first.
    if (Mcu::panel_init(board.panel, &panel, &timing) != 0)
        error(614, DisplayBringUpFailed);
    startDisplayController(board.mode);
}

void prepareDisplayController()
{
    const BoardVariant &board = boardVariant();
    clocks = DsiClocks{};
    // The PLL comes first because both roots below divide it. For 1024 x 768, 260 MHz / 4 gives
    // the 65 MHz pixel clock and 260 MHz / 10 a 26 MHz D-PHY reference.
    Mcu::video_pll_init(&board.clocks.pll);
    clocks.dpiHz = Mcu::clock_root_from_video_pll(Mcu::ClockRootDisplayPixel, board.clocks.pixelClockDivider);
    setEscapeClock();
    clocks.dphyReferenceHz = Mcu::clock_root_from_video_pll(Mcu::ClockRootDphyReference,
                                                            board.clocks.dphyReferenceDivider);
    startDsi(board.mode);
    const DisplayMode &m = board.mode;
    const Mcu::BridgeMode bridge{m.width, m.height, m.hsync, m.hfp, m.hbp, m.vsync, m.vfp, m.vbp};
    if (Mcu::bridge_init(&bridge, 0, kDsiLanes) != 0)
        error(614, DisplayBringUpFailed);
    startDisplayController(m);
}

} // namespace Oru::Platform::Private
