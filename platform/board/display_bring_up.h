// The display path's bring-up of the board builds: the panel builds' DSI,
// panel and display controller, and the HDMI builds' video PLL, DSI and
// bridge. Both end with the display controller running the build's mode.
#pragma once

#include <cstdint>

namespace Oru::Platform::Private {

// The clocks of the DSI host, kept from the last bring-up.
struct DsiClocks {
    std::uint32_t dpiHz;
    std::uint32_t txEscapeHz;
    std::uint32_t dphyReferenceHz;
    std::uint32_t bitClockHz;
};
const DsiClocks &dsiClocks();

// The panel builds' DSI, panel and display-controller bring-up; fatal
// errors 100015 at lines 614 (panel) and 626 (display controller).
void bringUpPanelDisplay();

// The HDMI builds' display path through the video PLL, the DSI host and the
// bridge; fatal errors 100015 at lines 614 (bridge) and 626 (display
// controller). Application #2 of the app switch image runs it on its own.
void prepareDisplayController();

} // namespace Oru::Platform::Private
