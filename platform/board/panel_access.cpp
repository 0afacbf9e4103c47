/*
 * Connects the panel driver to the board: transfers go to the DSI host and pin changes to the I/O
 * expander, with both panel resources sharing one device and the same two lines.
 */
#include "platform/board/panel_access.h"

namespace Oru::Platform::Private {

namespace {
constexpr std::uint32_t kResetPinMask = 0x4;
constexpr std::uint32_t kPowerPinMask = 0x400;
} // namespace

int dsiTransfer(const Mcu::DsiTransfer *transfer)
{
    return Mcu::dsi_transfer_blocking(transfer);
}

void pullResetPin(bool high)
{
    Mcu::expander_write_pins(kResetPinMask, high);
}

void pullPowerPin(bool high)
{
    Mcu::expander_write_pins(kPowerPinMask, high);
}

DsiDevice dsiDevice{0, dsiTransfer};
PanelResource rm68191Resource{&dsiDevice, pullResetPin, pullPowerPin};
PanelResource rm68200Resource{&dsiDevice, pullResetPin, pullPowerPin};
const char *const g_mipiDsi = "MIPI_DSI";

} // namespace Oru::Platform::Private
