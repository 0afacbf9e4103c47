#pragma once

#include "probeserver/drivers/dap_swo.h"
#include "probeserver/drivers/dap_vendor.h"
#include "probeserver/drivers/probe_driver.h"

#include <array>
#include <chrono>
#include <functional>
#include <vector>

namespace quiver::drivers {

inline constexpr std::uint32_t kDefaultWireClockHz = 10'000'000;

// The driver of CMSIS-DAP probes (transport type 4). One instance serves
// every probe of a server; the per-probe wire clocks live here.
class CmsisDapDriver final : public ProbeDriver
{
public:
    Status clearErrors(DriverRecord& record, std::uint32_t tap, std::uint32_t& before, std::uint32_t& after) override;
    Status readDpAp(DriverRecord& record, std::uint32_t tap, std::uint8_t request, std::uint32_t& value) override;
    Status writeDpAp(DriverRecord& record, std::uint32_t tap, std::uint8_t request, std::uint32_t value) override;
    Status repeatRead(DriverRecord& record, std::uint32_t tap, std::uint8_t request,
                      std::span<std::uint32_t> words) override;
    Status repeatWrite(DriverRecord& record, std::uint32_t tap, std::uint8_t request,
                       std::span<const std::uint32_t> words) override;
    Status startTransfers(DriverRecord& record, std::uint32_t core, TransferSource& source,
                          std::span<std::uint32_t> out, std::uint32_t& wordsRead) override;
    Status startTransfers(DriverRecord& record, std::uint32_t core, std::span<const QueuedTransfer> entries,
                          std::span<std::uint32_t> out, std::uint32_t& wordsRead)
    {
        ListTransferSource source(entries);
        return startTransfers(record, core, source, out, wordsRead);
    }
    Status countTaps(DriverRecord& record, std::uint32_t& taps) override;
    Status scanIds(DriverRecord& record, std::uint32_t& taps, std::vector<std::uint32_t>& ids) override;
    Status readId(DriverRecord& record, std::uint32_t tap, std::uint32_t& id) override;
    Status wireDisconnect(DriverRecord& record) override;
    Status jtagConnect(DriverRecord& record, std::uint32_t setting) override;
    Status swdConnect(DriverRecord& record, std::uint32_t setting1, std::uint32_t setting2, std::uint32_t setting3,
                      std::uint32_t& dpidr) override;
    Status setSpeed(DriverRecord& record, std::uint32_t hz) override;
    Status getSpeed(DriverRecord& record, std::uint32_t& hz) override;
    Status setIdleCycles(DriverRecord& record, std::uint32_t cycles) override;
    Status holdReset(DriverRecord& record, std::uint32_t level, std::uint32_t& readBack) override;
    Status timedReset(DriverRecord& record, std::uint32_t milliseconds, std::uint32_t& level) override;
    Status version(DriverRecord& record, std::string& text, std::vector<std::uint32_t>& numbers) override;
    Status resetTarget(DriverRecord& record) override;

    // Trace, information and boot configuration.
    // The DAP_Info answer as the RPC passes it on: command byte, length byte
    // and data for the identifiers that carry data, nothing for the others.
    Status information(DriverRecord& record, std::uint8_t id, std::vector<std::uint8_t>& bytes);
    Status swoTransport(DriverRecord& record, std::uint8_t transport);
    Status swoMode(DriverRecord& record, std::uint8_t mode);
    Status swoBaudrate(DriverRecord& record, std::uint32_t requested, std::uint32_t& set);
    Status swoControl(DriverRecord& record, std::uint8_t control);
    Status swoStatus(DriverRecord& record, std::uint8_t& traceStatus, std::uint32_t& waiting);
    Status swoData(DriverRecord& record, std::span<std::uint8_t> buffer, dap::SwoDataHead& head,
                   std::uint32_t& delivered);
    Status bootConfig(DriverRecord& record, dap::BootOperation operation, std::uint8_t argument,
                      std::uint8_t& value);

    // The wire clock stored for a probe index; 0 when none.
    std::uint32_t storedClock(std::uint32_t index) const;
    void forgetClock(std::uint32_t index);

    // Sleeps of the timed reset; tests may replace it.
    std::function<void(std::chrono::milliseconds)> sleep;

    CmsisDapDriver();

private:
    Status connectCommon(DriverRecord& record, std::uint8_t port);
    Status shiftIdCodes(DriverRecord& record, std::array<std::uint32_t, kMaxTaps>& ids, std::uint32_t& found);

    std::array<std::uint32_t, 9> clocks_{}; // by probe index 1 to 8
};

} // namespace quiver::drivers
