#pragma once

#include "probeserver/common/probe_result.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quiver::server {

using probe::ProbeResult;
using probe::Status;

// What RPC code 41 describes and code 60 lists of one probe.
struct ProbeListing {
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    std::uint16_t usagePage = 0;
    std::int32_t interfaceNumber = -1;
    std::u16string manufacturer;
    std::u16string product;
    std::u16string serialNumber;
    std::string devicePath;
    std::uint32_t location = 0;
    std::uint32_t index = 0;
    std::uint32_t transportType = 0;
};

// The 4-byte answer header of a SWO data read.
struct SwoDataHeader {
    std::uint8_t command = 0;
    std::uint8_t traceStatus = 0;
    std::uint16_t byteCount = 0;
};

// The probe manager and probe API as the server core uses them. Every call is
// made under the server lock. Arguments are passed as the client gave them;
// buffers are sized by the caller and never written past their span.
class ProbeService
{
public:
    virtual ~ProbeService() = default;

    // Start-up and shutdown.
    virtual std::size_t loadProbeTable(const std::filesystem::path &file) = 0;
    virtual void closeAll() = 0;
    // The calling thread's session has ended: what the probes keep for that
    // thread (its transfer queues) goes, as the thread id may come back.
    virtual void sessionEnded() {}

    // Session binding: the CSW base of the session's core, running the core
    // configuration first when the probe's SWD wire is up and the core has
    // none yet. 0 when nothing applies; nullopt when configuration failed.
    virtual std::optional<std::uint32_t> bindingCsw(std::uint32_t probe, std::uint32_t core) = 0;
    virtual std::uint32_t serverCsw() const = 0;
    virtual void setServerCsw(std::uint32_t csw) = 0;

    // Debug-port and access-port transfers.
    virtual ProbeResult clearErrors(std::uint32_t probe, std::uint32_t tap, std::uint32_t &before,
                                    std::uint32_t &after) = 0;
    virtual ProbeResult repeatRead(std::uint32_t probe, std::uint32_t tap, std::uint32_t request,
                                   std::span<std::uint32_t> words) = 0;
    virtual ProbeResult repeatWrite(std::uint32_t probe, std::uint32_t tap, std::uint32_t request,
                                    std::span<const std::uint32_t> words) = 0;
    virtual ProbeResult queueRead(std::uint32_t probe, std::uint32_t tap, std::uint32_t request) = 0;
    virtual ProbeResult queueWrite(std::uint32_t probe, std::uint32_t tap, std::uint32_t request,
                                   std::uint32_t value) = 0;
    virtual ProbeResult queuedReads(std::uint32_t probe, std::uint32_t &count) = 0;
    virtual ProbeResult queuedWrites(std::uint32_t probe, std::uint32_t &count) = 0;
    virtual ProbeResult cancelTransfers(std::uint32_t probe) = 0;
    virtual ProbeResult startTransfers(std::uint32_t probe, std::uint32_t core, std::span<std::uint32_t> reads,
                                       std::uint32_t &wordsRead) = 0;
    virtual ProbeResult readDpAp(std::uint32_t probe, std::uint32_t tap, std::uint32_t request,
                                 std::uint32_t &value) = 0;
    virtual ProbeResult writeDpAp(std::uint32_t probe, std::uint32_t tap, std::uint32_t request,
                                  std::uint32_t value) = 0;
    virtual ProbeResult readIdCode(std::uint32_t probe, std::uint32_t tap, std::uint32_t &id) = 0;

    // Wire.
    virtual ProbeResult wireGetSpeed(std::uint32_t probe, std::uint32_t &hz) = 0;
    virtual ProbeResult wireSetSpeed(std::uint32_t probe, std::uint32_t hz) = 0;
    virtual ProbeResult wireTimedReset(std::uint32_t probe, std::uint32_t milliseconds, std::uint32_t &level) = 0;
    // Drives the reset line to `level` (0 asserts it); `readBack` gets the line as read.
    virtual ProbeResult wireHoldReset(std::uint32_t probe, std::uint32_t level, std::uint32_t &readBack) = 0;
    virtual ProbeResult wireProtocol(std::uint32_t probe, std::uint32_t &protocol) = 0;
    virtual ProbeResult wireJtagConnect(std::uint32_t probe, std::uint32_t setting) = 0;
    virtual ProbeResult countTaps(std::uint32_t probe, std::uint32_t &taps) = 0;
    virtual ProbeResult configureCores(std::uint32_t probe, std::uint32_t maxTaps) = 0;
    virtual ProbeResult wireSwdConnect(std::uint32_t probe, std::uint32_t setting1, std::uint32_t setting2,
                                       std::uint32_t setting3, std::uint32_t &dpidr) = 0;
    virtual ProbeResult wireDisconnect(std::uint32_t probe) = 0;

    // Memory.
    virtual ProbeResult write(std::uint32_t probe, std::uint32_t core, std::uint32_t address, std::uint32_t value,
                              unsigned bits) = 0;
    virtual ProbeResult read(std::uint32_t probe, std::uint32_t core, std::uint32_t address, std::uint32_t &value,
                             unsigned bits) = 0;
    virtual ProbeResult readMemoryBlock(std::uint32_t probe, std::uint32_t core, std::uint32_t address,
                                        std::span<std::uint8_t> bytes) = 0;
    virtual ProbeResult writeMemoryBlock(std::uint32_t probe, std::uint32_t core, std::uint32_t address,
                                         std::span<const std::uint8_t> bytes) = 0;

    // Probes, cores and claims.
    virtual ProbeResult connectProbeCore(std::uint32_t probe, std::uint32_t core, std::uint8_t priority) = 0;
    virtual ProbeResult disconnectProbeCore(std::uint32_t probe, std::uint32_t core) = 0;
    virtual ProbeResult firstProbeIndex(std::uint32_t &probe) = 0;
    virtual ProbeResult dwtRequest(std::uint32_t probe, std::uint32_t core, std::uint32_t bit) = 0;
    virtual ProbeResult dwtRelease(std::uint32_t probe, std::uint32_t core, std::uint32_t bit) = 0;
    virtual ProbeResult cmInitApDp(std::uint32_t probe, std::uint32_t core, std::uint32_t &apId) = 0;
    virtual ProbeResult cmUninitApDp(std::uint32_t probe, std::uint32_t core) = 0;
    virtual ProbeResult describe(std::uint32_t probe, ProbeListing &listing) = 0;
    virtual ProbeResult enumerate(std::vector<ProbeListing> &probes) = 0;
    virtual std::uint32_t indexBySerial(const std::u16string &serial) = 0;
    virtual ProbeResult readDiagnostics(std::uint32_t probe, std::span<std::uint8_t, 44> block) = 0;
    virtual ProbeResult probeInfo(std::uint32_t probe, std::uint32_t id, std::span<std::uint8_t> buffer,
                                  std::uint32_t &bytes) = 0;
    virtual ProbeResult debugMailboxRequest(std::uint32_t probe, std::uint32_t ap, std::uint32_t request,
                                            std::uint32_t &answer) = 0;

    // Boot-configuration pins.
    virtual ProbeResult bootConfigGet(std::uint32_t probe, std::uint8_t &config) = 0;
    virtual ProbeResult bootConfigSet(std::uint32_t probe, std::uint8_t config) = 0;
    virtual ProbeResult bootConfigReadPins(std::uint32_t probe, std::uint8_t &pins) = 0;
    virtual ProbeResult bootConfigApply(std::uint32_t probe, bool drive, std::uint8_t &answer) = 0;

    // SWO trace.
    virtual ProbeResult swoTransport(std::uint32_t probe, std::uint32_t transport) = 0;
    virtual ProbeResult swoMode(std::uint32_t probe, std::uint32_t mode) = 0;
    virtual ProbeResult swoBaudrate(std::uint32_t probe, std::uint32_t requested, std::uint32_t &set) = 0;
    virtual ProbeResult swoControl(std::uint32_t probe, std::uint32_t control) = 0;
    virtual ProbeResult swoStatus(std::uint32_t probe, std::uint32_t &traceStatus, std::uint32_t &waiting) = 0;
    virtual ProbeResult swoData(std::uint32_t probe, std::span<std::uint8_t> buffer, SwoDataHeader &header,
                                std::uint32_t &bytes) = 0;
    // Reads the server's capture file "swvdata.bin" back.
    virtual ProbeResult swoFileRead(std::span<std::uint8_t> buffer, std::uint32_t &bytes) = 0;
};

} // namespace quiver::server
