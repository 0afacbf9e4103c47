#pragma once

#include "probeserver/drivers/cmsis_dap_driver.h"
#include "probeserver/probes/probe_driver.h"

#include <array>
#include <memory>

namespace quiver::drivers {

// The CMSIS-DAP driver as the probe manager's driver of transport type 4.
// It keeps the driver's own per-probe state (TAP state, packet buffers) and
// carries the wire fields between it and the probe record on every call.
class CmsisDapProbeDriver final : public probes::ProbeDriver
{
public:
    CmsisDapProbeDriver();
    ~CmsisDapProbeDriver() override;

    using Status = probe::Status;
    using Record = probes::ProbeRecord;

    Status clearErrors(Record& probe, std::uint32_t tap, std::uint32_t& before, std::uint32_t& after) override;
    Status readDpAp(Record& probe, std::uint32_t tap, std::uint32_t request, std::uint32_t& value) override;
    Status writeDpAp(Record& probe, std::uint32_t tap, std::uint32_t request, std::uint32_t value) override;
    Status repeatRead(Record& probe, std::uint32_t tap, std::uint32_t request, std::span<std::uint32_t> words) override;
    Status repeatWrite(Record& probe, std::uint32_t tap, std::uint32_t request,
                       std::span<const std::uint32_t> words) override;
    Status startTransfers(Record& probe, std::uint32_t core, probes::TransferQueueArea& queues, std::thread::id thread,
                          std::span<std::uint32_t> reads, std::uint32_t& wordsRead) override;
    Status countTaps(Record& probe, std::uint32_t& taps) override;
    Status scanIds(Record& probe, std::uint32_t& taps, std::vector<std::uint32_t>& ids) override;
    Status readId(Record& probe, std::uint32_t tap, std::uint32_t& id) override;
    Status wireDisconnect(Record& probe) override;
    Status jtagConnect(Record& probe, std::uint32_t setting) override;
    Status swdConnect(Record& probe, std::uint32_t setting1, std::uint32_t setting2, std::uint32_t setting3,
                      std::uint32_t& dpidr) override;
    Status setSpeed(Record& probe, std::uint32_t hz) override;
    Status getSpeed(Record& probe, std::uint32_t& hz) override;
    Status setIdleCycles(Record& probe, std::uint32_t cycles) override;
    Status holdReset(Record& probe, std::uint32_t level, std::uint32_t& readBack) override;
    Status timedReset(Record& probe, std::uint32_t milliseconds, std::uint32_t& level) override;
    Status version(Record& probe, std::string& text, std::vector<std::uint32_t>& numbers) override;
    Status resetTarget(Record& probe) override;

    // Information, trace and boot-configuration commands of CMSIS-DAP probes.
    Status information(Record& probe, std::uint8_t id, std::vector<std::uint8_t>& bytes);
    Status swoTransport(Record& probe, std::uint8_t transport);
    Status swoMode(Record& probe, std::uint8_t mode);
    Status swoBaudrate(Record& probe, std::uint32_t requested, std::uint32_t& set);
    Status swoControl(Record& probe, std::uint8_t control);
    Status swoStatus(Record& probe, std::uint8_t& traceStatus, std::uint32_t& waiting);
    Status swoData(Record& probe, std::span<std::uint8_t> buffer, dap::SwoDataHead& head, std::uint32_t& delivered);
    Status bootConfig(Record& probe, dap::BootOperation operation, std::uint8_t argument, std::uint8_t& value);

    CmsisDapDriver& driver() { return driver_; }
    // The driver-side record of a probe, its wire fields taken from `probe`.
    DriverRecord& enter(Record& probe);
    // Puts the wire fields the driver changed back into `probe`.
    void leave(Record& probe, const DriverRecord& record);

private:
    struct Slot;
    template <class Operation>
    Status run(Record& probe, Operation operation);

    CmsisDapDriver driver_;
    std::array<std::unique_ptr<Slot>, probes::kMaxProbes + 1> slots_;
};

} // namespace quiver::drivers
