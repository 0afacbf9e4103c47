#pragma once

#include "probeserver/drivers/driver_library.h"
#include "probeserver/drivers/probe_driver.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace quiver::drivers {

// FTDI MPSSE chips reached through a driver library (transport types 1 to
// 3): SWD requests and JTAG scans as MPSSE commands, batched in the slot's
// command buffer and answered through the library's Read.
class FtdiDriver final : public ProbeDriver
{
public:
    ProbeResult clearErrors(ProbeRecord &record, std::uint32_t tap, std::uint32_t &before,
                            std::uint32_t &after) override;
    ProbeResult readDpAp(ProbeRecord &record, std::uint32_t tap, std::uint8_t request, std::uint32_t &value) override;
    ProbeResult writeDpAp(ProbeRecord &record, std::uint32_t tap, std::uint8_t request, std::uint32_t value) override;
    ProbeResult repeatRead(ProbeRecord &record, std::uint32_t tap, std::uint8_t request,
                           std::span<std::uint32_t> words) override;
    ProbeResult repeatWrite(ProbeRecord &record, std::uint32_t tap, std::uint8_t request,
                            std::span<const std::uint32_t> words) override;
    ProbeResult startTransfers(ProbeRecord &record, std::uint32_t core, TransferSource &source,
                               std::span<std::uint32_t> out, std::uint32_t &wordsRead) override;
    ProbeResult countTaps(ProbeRecord &record, std::uint32_t &taps) override;
    ProbeResult scanIds(ProbeRecord &record, std::uint32_t &taps, std::vector<std::uint32_t> &ids) override;
    ProbeResult readId(ProbeRecord &record, std::uint32_t tap, std::uint32_t &id) override;
    ProbeResult wireDisconnect(ProbeRecord &record) override;
    ProbeResult jtagConnect(ProbeRecord &record, std::uint32_t setting) override;
    ProbeResult swdConnect(ProbeRecord &record, std::uint32_t setting1, std::uint32_t setting2, std::uint32_t setting3,
                           std::uint32_t &dpidr) override;
    ProbeResult setSpeed(ProbeRecord &record, std::uint32_t hz) override;
    ProbeResult getSpeed(ProbeRecord &record, std::uint32_t &hz) override;
    ProbeResult setIdleCycles(ProbeRecord &record, std::uint32_t cycles) override;
    ProbeResult holdReset(ProbeRecord &record, std::uint32_t level, std::uint32_t &readBack) override;
    ProbeResult timedReset(ProbeRecord &record, std::uint32_t milliseconds, std::uint32_t &level) override;
    ProbeResult version(ProbeRecord &record, std::string &text, std::vector<std::uint32_t> &numbers) override;
};

namespace mpsse {

// The speed table of a master clock: multiples of 50 kHz, the H chips
// going on with the divide-by-5 clock below 150 kHz.
std::vector<SpeedEntry> speedTable(std::uint32_t masterKHz, bool highSpeedChip);

// SWD request byte as sent MSB first: start, APnDP, RnW, A2, A3, parity, stop, park.
std::uint8_t swdRequest(std::uint8_t request);

// Writes `out` completely and reads exactly `count` bytes into `in`; null
// on success, else the error text ("Ee(A0). Timed out waiting for device.",
// or a D2XX status name).
const char *exchange(DriverLibrary &library, DeviceSlot &slot, const std::vector<std::uint8_t> &out,
                     std::vector<std::uint8_t> &in, std::size_t count);

} // namespace mpsse

} // namespace quiver::drivers
