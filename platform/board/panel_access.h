// What the panel driver is given: the DSI transfer on the board's DSI host
// and the panel's reset and power lines on the I/O expander.
#pragma once

#include "standins/mcu/mcu_dsi.h"

namespace Oru::Platform::Private {

using DsiTransferFunction = int (*)(const Mcu::DsiTransfer *transfer);

struct DsiDevice {
    std::uint8_t virtualChannel;
    DsiTransferFunction transfer;
};

struct PanelResource {
    DsiDevice *dsiDevice;
    void (*pullResetPin)(bool high);
    void (*pullPowerPin)(bool high);
};

// One blocking transfer; the driver library's status, 0 on success.
int dsiTransfer(const Mcu::DsiTransfer *transfer);
void pullResetPin(bool high); // expander mask 0x4
void pullPowerPin(bool high); // expander mask 0x400

extern DsiDevice dsiDevice;
extern PanelResource rm68191Resource;
extern PanelResource rm68200Resource;
// The board's DSI host, as the driver library names it.
extern const char *const g_mipiDsi;

} // namespace Oru::Platform::Private
