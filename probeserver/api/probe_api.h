#pragma once

#include "probeserver/api/debug_port_api.h"
#include "probeserver/api/manager_probes.h"
#include "probeserver/probes/probe_manager.h"
#include "probeserver/common/no_probe_service.h"
#include "probeserver/common/probe_service.h"

namespace quiver::probes {

struct ProbeApiSettings
{
    std::uint32_t apQueryLimit = 0; // option apindex; 0 = not set
    bool apListDisplay = false;     // option aplist
};

// The probe API over the probe manager and the drivers: index, open and wire
// checks, then the driver of the probe's transport type. Every call is made
// under the server lock; the calling thread picks its transfer queue.
class ProbeApi final : public server::ProbeService
{
public:
    ProbeApi(ProbeManager& manager, ProbeApiSettings settings)
        : manager_(manager), settings_(settings), view_(manager), ops_(view_, env_)
    {
        env_.apQueryLimit = settings.apQueryLimit;
        env_.apListDisplay = settings.apListDisplay;
    }

    std::size_t loadProbeTable(const std::filesystem::path& file) override;
    void closeAll() override { manager_.closeAll(); }
    void sessionEnded() override;

    std::optional<std::uint32_t> bindingCsw(std::uint32_t probe, std::uint32_t core) override;
    std::uint32_t serverCsw() const override { return env_.serverCsw; }
    void setServerCsw(std::uint32_t csw) override { env_.serverCsw = csw; }

    Status clearErrors(std::uint32_t probe, std::uint32_t tap, std::uint32_t& before, std::uint32_t& after) override;
    Status repeatRead(std::uint32_t probe, std::uint32_t tap, std::uint32_t request,
                      std::span<std::uint32_t> words) override;
    Status repeatWrite(std::uint32_t probe, std::uint32_t tap, std::uint32_t request,
                       std::span<const std::uint32_t> words) override;
    Status queueRead(std::uint32_t probe, std::uint32_t tap, std::uint32_t request) override;
    Status queueWrite(std::uint32_t probe, std::uint32_t tap, std::uint32_t request, std::uint32_t value) override;
    Status queuedReads(std::uint32_t probe, std::uint32_t& count) override;
    Status queuedWrites(std::uint32_t probe, std::uint32_t& count) override;
    Status cancelTransfers(std::uint32_t probe) override;
    Status startTransfers(std::uint32_t probe, std::uint32_t core, std::span<std::uint32_t> reads,
                          std::uint32_t& wordsRead) override;
    Status readDpAp(std::uint32_t probe, std::uint32_t tap, std::uint32_t request, std::uint32_t& value) override;
    Status writeDpAp(std::uint32_t probe, std::uint32_t tap, std::uint32_t request, std::uint32_t value) override;
    Status readIdCode(std::uint32_t probe, std::uint32_t tap, std::uint32_t& id) override;

    Status wireGetSpeed(std::uint32_t probe, std::uint32_t& hz) override;
    Status wireSetSpeed(std::uint32_t probe, std::uint32_t hz) override;
    Status wireTimedReset(std::uint32_t probe, std::uint32_t milliseconds, std::uint32_t& level) override;
    Status wireProtocol(std::uint32_t probe, std::uint32_t& protocol) override;
    Status wireJtagConnect(std::uint32_t probe, std::uint32_t setting) override;
    Status countTaps(std::uint32_t probe, std::uint32_t& taps) override;
    Status configureCores(std::uint32_t probe, std::uint32_t maxTaps) override;
    Status wireSwdConnect(std::uint32_t probe, std::uint32_t setting1, std::uint32_t setting2, std::uint32_t setting3,
                          std::uint32_t& dpidr) override;
    Status wireDisconnect(std::uint32_t probe) override;

    Status write(std::uint32_t probe, std::uint32_t core, std::uint32_t address, std::uint32_t value,
                 unsigned bits) override;
    Status read(std::uint32_t probe, std::uint32_t core, std::uint32_t address, std::uint32_t& value,
                unsigned bits) override;
    Status readMemoryBlock(std::uint32_t probe, std::uint32_t core, std::uint32_t address,
                           std::span<std::uint8_t> bytes) override;
    Status writeMemoryBlock(std::uint32_t probe, std::uint32_t core, std::uint32_t address,
                            std::span<const std::uint8_t> bytes) override;

    Status connectProbeCore(std::uint32_t probe, std::uint32_t core, std::uint8_t priority) override;
    Status disconnectProbeCore(std::uint32_t probe, std::uint32_t core) override;
    Status firstProbeIndex(std::uint32_t& probe) override { return manager_.firstProbeIndex(probe); }
    Status dwtRequest(std::uint32_t probe, std::uint32_t core, std::uint32_t bit) override;
    Status dwtRelease(std::uint32_t probe, std::uint32_t core, std::uint32_t bit) override;
    Status cmInitApDp(std::uint32_t probe, std::uint32_t core, std::uint32_t& apId) override;
    Status cmUninitApDp(std::uint32_t probe, std::uint32_t core) override;
    Status describe(std::uint32_t probe, server::ProbeListing& listing) override;
    Status enumerate(std::vector<server::ProbeListing>& probes) override;
    std::uint32_t indexBySerial(const std::u16string& serial) override { return manager_.indexBySerial(serial); }
    Status readDiagnostics(std::uint32_t probe, std::span<std::uint8_t, 44> block) override;
    Status probeInfo(std::uint32_t probe, std::uint32_t id, std::span<std::uint8_t> buffer,
                     std::uint32_t& bytes) override;
    Status debugMailboxRequest(std::uint32_t probe, std::uint32_t ap, std::uint32_t request,
                               std::uint32_t& answer) override;

    Status bootConfigGet(std::uint32_t probe, std::uint8_t& config) override;
    Status bootConfigSet(std::uint32_t probe, std::uint8_t config) override;
    Status bootConfigReadPins(std::uint32_t probe, std::uint8_t& pins) override;
    Status bootConfigApply(std::uint32_t probe, bool drive, std::uint8_t& answer) override;

    Status swoTransport(std::uint32_t probe, std::uint32_t transport) override;
    Status swoMode(std::uint32_t probe, std::uint32_t mode) override;
    Status swoBaudrate(std::uint32_t probe, std::uint32_t requested, std::uint32_t& set) override;
    Status swoControl(std::uint32_t probe, std::uint32_t control) override;
    Status swoStatus(std::uint32_t probe, std::uint32_t& traceStatus, std::uint32_t& waiting) override;
    Status swoData(std::uint32_t probe, std::span<std::uint8_t> buffer, server::SwoDataHeader& header,
                   std::uint32_t& bytes) override;
    Status swoFileRead(std::span<std::uint8_t> buffer, std::uint32_t& bytes) override
    {
        return captureFile_.swoFileRead(buffer, bytes);
    }

    const ProbeApiSettings& settings() const { return settings_; }

private:
    // The record and driver of an open probe, its wire up when `needWire`;
    // else the status that stops the operation.
    struct Target
    {
        ProbeRecord* record = nullptr;
        ProbeDriver* driver = nullptr;
    };
    Status reach(std::uint32_t probe, bool needWire, Target& target);
    // The index, IsOpen and WireInitialized checks alone.
    Status checkOpenWired(std::uint32_t probe);
    Status reachWired(std::uint32_t probe, Target& target) { return reach(probe, true, target); }
    // The TAP handed to the driver: the caller's under JTAG, 0 under SWD.
    static std::uint32_t driverTap(const ProbeRecord& record, std::uint32_t tap);
    static CoreRecord* coreRecord(ProbeRecord& record, std::uint32_t core);
    // Operations whose drivers this build does not have yet: the usual checks,
    // then "Unsupported with current settings".
    Status notBuilt(std::uint32_t probe, bool needWire);

    ProbeManager& manager_;
    ProbeApiSettings settings_;
    // The wire and debug-port operations with the server-wide CSW value.
    api::ApiEnvironment env_;
    api::ManagerProbes view_;
    api::DebugPortApi<api::ManagerProbes> ops_;
    server::NoProbeService captureFile_; // reads the SWO capture file back
};

} // namespace quiver::probes
