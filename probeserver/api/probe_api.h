#pragma once

#include "probeserver/api/debug_port_api.h"
#include "probeserver/api/manager_probes.h"
#include "probeserver/drivers/cmsis_dap_driver.h"
#include "probeserver/drivers/quiver_driver.h"
#include "probeserver/probes/probe_manager.h"
#include "probeserver/common/no_probe_service.h"
#include "probeserver/common/probe_service.h"

namespace quiver::probes {

struct ProbeApiSettings {
    std::uint32_t apQueryLimit = 0; // option apindex; 0 = not set
    bool apListDisplay = false;     // option aplist
};

// The probe API over the probe manager and the drivers: index, open and wire
// checks, then the driver of the probe's transport type. Every call is made
// under the server lock; the calling thread picks its transfer queue.
class ProbeApi final : public server::ProbeService
{
public:
    ProbeApi(ProbeManager &manager, ProbeApiSettings settings)
        : manager_(manager), settings_(settings), view_(manager), ops_(view_, env_)
    {
        env_.apQueryLimit = settings.apQueryLimit;
        env_.apListDisplay = settings.apListDisplay;
    }

    std::size_t loadProbeTable(const std::filesystem::path &file) override;
    void closeAll() override { manager_.closeAll(); }
    void sessionEnded() override;

    std::optional<std::uint32_t> bindingCsw(std::uint32_t probe, std::uint32_t core) override;
    std::uint32_t serverCsw() const override { return env_.serverCsw; }
    void setServerCsw(std::uint32_t csw) override { env_.serverCsw = csw; }

    ProbeResult clearErrors(std::uint32_t probe, std::uint32_t tap, std::uint32_t &before,
                            std::uint32_t &after) override;
    ProbeResult repeatRead(std::uint32_t probe, std::uint32_t tap, std::uint32_t request,
                           std::span<std::uint32_t> words) override;
    ProbeResult repeatWrite(std::uint32_t probe, std::uint32_t tap, std::uint32_t request,
                            std::span<const std::uint32_t> words) override;
    ProbeResult queueRead(std::uint32_t probe, std::uint32_t tap, std::uint32_t request) override;
    ProbeResult queueWrite(std::uint32_t probe, std::uint32_t tap, std::uint32_t request, std::uint32_t value) override;
    ProbeResult queuedReads(std::uint32_t probe, std::uint32_t &count) override;
    ProbeResult queuedWrites(std::uint32_t probe, std::uint32_t &count) override;
    ProbeResult cancelTransfers(std::uint32_t probe) override;
    ProbeResult startTransfers(std::uint32_t probe, std::uint32_t core, std::span<std::uint32_t> reads,
                               std::uint32_t &wordsRead) override;
    ProbeResult readDpAp(std::uint32_t probe, std::uint32_t tap, std::uint32_t request, std::uint32_t &value) override;
    ProbeResult writeDpAp(std::uint32_t probe, std::uint32_t tap, std::uint32_t request, std::uint32_t value) override;
    ProbeResult readIdCode(std::uint32_t probe, std::uint32_t tap, std::uint32_t &id) override;

    ProbeResult wireGetSpeed(std::uint32_t probe, std::uint32_t &hz) override;
    ProbeResult wireSetSpeed(std::uint32_t probe, std::uint32_t hz) override;
    ProbeResult wireTimedReset(std::uint32_t probe, std::uint32_t milliseconds, std::uint32_t &level) override;
    ProbeResult wireProtocol(std::uint32_t probe, std::uint32_t &protocol) override;
    ProbeResult wireJtagConnect(std::uint32_t probe, std::uint32_t setting) override;
    ProbeResult countTaps(std::uint32_t probe, std::uint32_t &taps) override;
    ProbeResult configureCores(std::uint32_t probe, std::uint32_t maxTaps) override;
    ProbeResult wireSwdConnect(std::uint32_t probe, std::uint32_t setting1, std::uint32_t setting2,
                               std::uint32_t setting3, std::uint32_t &dpidr) override;
    ProbeResult wireDisconnect(std::uint32_t probe) override;

    ProbeResult write(std::uint32_t probe, std::uint32_t core, std::uint32_t address, std::uint32_t value,
                      unsigned bits) override;
    ProbeResult read(std::uint32_t probe, std::uint32_t core, std::uint32_t address, std::uint32_t &value,
                     unsigned bits) override;
    ProbeResult readMemoryBlock(std::uint32_t probe, std::uint32_t core, std::uint32_t address,
                                std::span<std::uint8_t> bytes) override;
    ProbeResult writeMemoryBlock(std::uint32_t probe, std::uint32_t core, std::uint32_t address,
                                 std::span<const std::uint8_t> bytes) override;

    ProbeResult connectProbeCore(std::uint32_t probe, std::uint32_t core, std::uint8_t priority) override;
    ProbeResult disconnectProbeCore(std::uint32_t probe, std::uint32_t core) override;
    ProbeResult firstProbeIndex(std::uint32_t &probe) override { return manager_.firstProbeIndex(probe); }
    ProbeResult dwtRequest(std::uint32_t probe, std::uint32_t core, std::uint32_t bit) override;
    ProbeResult dwtRelease(std::uint32_t probe, std::uint32_t core, std::uint32_t bit) override;
    ProbeResult cmInitApDp(std::uint32_t probe, std::uint32_t core, std::uint32_t &apId) override;
    ProbeResult cmUninitApDp(std::uint32_t probe, std::uint32_t core) override;
    ProbeResult describe(std::uint32_t probe, server::ProbeListing &listing) override;
    ProbeResult enumerate(std::vector<server::ProbeListing> &probes) override;
    std::uint32_t indexBySerial(const std::u16string &serial) override { return manager_.indexBySerial(serial); }
    ProbeResult readDiagnostics(std::uint32_t probe, std::span<std::uint8_t, 44> block) override;
    ProbeResult probeInfo(std::uint32_t probe, std::uint32_t id, std::span<std::uint8_t> buffer,
                          std::uint32_t &bytes) override;
    ProbeResult debugMailboxRequest(std::uint32_t probe, std::uint32_t ap, std::uint32_t request,
                                    std::uint32_t &answer) override;

    ProbeResult bootConfigGet(std::uint32_t probe, std::uint8_t &config) override;
    ProbeResult bootConfigSet(std::uint32_t probe, std::uint8_t config) override;
    ProbeResult bootConfigReadPins(std::uint32_t probe, std::uint8_t &pins) override;
    ProbeResult bootConfigApply(std::uint32_t probe, bool drive, std::uint8_t &answer) override;

    ProbeResult swoTransport(std::uint32_t probe, std::uint32_t transport) override;
    ProbeResult swoMode(std::uint32_t probe, std::uint32_t mode) override;
    ProbeResult swoBaudrate(std::uint32_t probe, std::uint32_t requested, std::uint32_t &set) override;
    ProbeResult swoControl(std::uint32_t probe, std::uint32_t control) override;
    ProbeResult swoStatus(std::uint32_t probe, std::uint32_t &traceStatus, std::uint32_t &waiting) override;
    ProbeResult swoData(std::uint32_t probe, std::span<std::uint8_t> buffer, server::SwoDataHeader &header,
                        std::uint32_t &bytes) override;
    ProbeResult swoFileRead(std::span<std::uint8_t> buffer, std::uint32_t &bytes) override
    {
        return captureFile_.swoFileRead(buffer, bytes);
    }

    // Operations the script commands use beyond the RPC's.
    // Queues SELECT, CSW, TAR and DRW of one memory write on the caller's queue.
    ProbeResult queueMemoryWrite(std::uint32_t probe, std::uint32_t core, std::uint32_t address, std::uint32_t value,
                                 unsigned bits);
    ProbeResult setBreakpoint(std::uint32_t probe, std::uint32_t core, std::uint32_t address, std::uint32_t &number);
    ProbeResult clearBreakpoint(std::uint32_t probe, std::uint32_t core, std::uint32_t address);
    ProbeResult clearComparator(std::uint32_t probe, std::uint32_t core, std::uint32_t number);
    ProbeResult breakpointList(std::uint32_t probe, std::uint32_t core, std::string &text);
    // The firmware version; `time` and `date` are the build's when the probe tells them.
    ProbeResult probeVersion(std::uint32_t probe, std::string &text, std::vector<std::uint32_t> &numbers,
                             std::string &time, std::string &date);
    // Only Quiver-protocol probes keep a time: 240 on every other.
    ProbeResult probeTime(std::uint32_t probe, std::uint32_t &time);
    ProbeResult wireHoldReset(std::uint32_t probe, std::uint32_t level, std::uint32_t &readBack) override
    {
        return ops_.wireHoldReset(probe, level, readBack);
    }
    ProbeResult wireSetIdleCycles(std::uint32_t probe, std::uint32_t cycles)
    {
        return ops_.wireSetIdleCycles(probe, cycles);
    }
    // Only Quiver-protocol probes report their idle cycles: 240 on every other.
    ProbeResult wireGetIdleCycles(std::uint32_t probe, std::uint32_t &cycles);
    ProbeResult wireState(std::uint32_t probe, std::uint32_t &initialized)
    {
        return ops_.wireState(probe, initialized);
    }
    ProbeResult resetTarget(std::uint32_t probe) { return ops_.resetTarget(probe); }
    ProbeResult setApLimit(std::uint32_t probe, std::uint32_t limit) { return ops_.setApLimit(probe, limit); }
    // The core configuration with its listing text; `apDetail` lists the
    // APs without a core too, for this call only.
    ProbeResult coreListing(std::uint32_t probe, std::uint32_t maxTaps, bool apDetail, std::uint32_t &taps,
                            std::string &text)
    {
        const bool listing = env_.apListDisplay;
        env_.apListDisplay = apDetail;
        const ProbeResult status = ops_.configureCores(probe, maxTaps, taps, text);
        env_.apListDisplay = listing;
        return status;
    }
    // Creates the calling thread's transfer queue on a probe when it has none.
    void ensureQueue(std::uint32_t probe)
    {
        if (probe >= 1 && probe <= kMaxProbes)
            (void)manager_.queues(probe).create(std::this_thread::get_id());
    }
    ProbeManager &manager() { return manager_; }

    const ProbeApiSettings &settings() const { return settings_; }

private:
    // The record and driver of an open probe, its wire up when `needWire`;
    // else the status that stops the operation.
    struct Target {
        ProbeRecord *record = nullptr;
        ProbeDriver *driver = nullptr;
    };
    ProbeResult reach(std::uint32_t probe, bool needWire, Target &target);
    // The index, IsOpen and WireInitialized checks alone.
    ProbeResult checkOpenWired(std::uint32_t probe);
    ProbeResult reachWired(std::uint32_t probe, Target &target) { return reach(probe, true, target); }
    // The TAP handed to the driver: the caller's under JTAG, 0 under SWD.
    static std::uint32_t driverTap(const ProbeRecord &record, std::uint32_t tap);
    static CoreRecord *coreRecord(ProbeRecord &record, std::uint32_t core);
    // The record and CMSIS-DAP driver of an open CMSIS-DAP probe; `notDap` for other types.
    ProbeResult cmsisDap(std::uint32_t probe, ProbeResult notDap, ProbeRecord *&record,
                         drivers::CmsisDapDriver *&driver);
    // The record and driver of an open Quiver-protocol probe; 240 for other types.
    ProbeResult quiverProbe(std::uint32_t probe, ProbeRecord *&record, drivers::QuiverDriver *&driver);
    ProbeResult bootConfig(std::uint32_t probe, drivers::dap::BootOperation operation, std::uint8_t argument,
                           std::uint8_t &value);

    ProbeManager &manager_;
    ProbeApiSettings settings_;
    // The wire and debug-port operations with the server-wide CSW value.
    api::ApiEnvironment env_;
    api::ManagerProbes view_;
    api::DebugPortApi<api::ManagerProbes> ops_;
    server::NoProbeService captureFile_; // reads the SWO capture file back
};

} // namespace quiver::probes
