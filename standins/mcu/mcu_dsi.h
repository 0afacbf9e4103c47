// The MIPI DSI host's blocking transfer and the board's I/O expander pins.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Mcu {

struct DsiTransfer {
    std::uint8_t virtualChannel;
    std::uint8_t dataType;
    const std::uint8_t *txData;
    std::size_t txSize;
    std::uint8_t *rxData; // optional read-back
    std::size_t rxSize;
};

// 0 on success, a driver status otherwise.
int dsi_transfer_blocking(const DsiTransfer *transfer);

// Sets (high) or clears the expander pins in mask.
void expander_write_pins(std::uint32_t mask, bool high);
std::uint32_t expander_pins();

} // namespace Mcu
