#pragma once

#include "probeserver/common/probe_service.h"

#include <cstdio>

namespace quiver::server {

// The probe service of a server without probes: it reads the probe table,
// knows no probe, and
// answers every probe operation with the status for "no probe" or "not open".
class NoProbeService : public ProbeService
{
public:
    NoProbeService() = default;
    ~NoProbeService() override;

    std::size_t loadProbeTable(const std::filesystem::path& file) override;
    void closeAll() override {}

    std::optional<std::uint32_t> bindingCsw(std::uint32_t, std::uint32_t) override { return 0u; }
    std::uint32_t serverCsw() const override { return serverCsw_; }
    void setServerCsw(std::uint32_t csw) override { serverCsw_ = csw; }

    Status clearErrors(std::uint32_t probe, std::uint32_t, std::uint32_t&, std::uint32_t&) override;
    Status repeatRead(std::uint32_t probe, std::uint32_t, std::uint32_t, std::span<std::uint32_t>) override;
    Status repeatWrite(std::uint32_t probe, std::uint32_t, std::uint32_t, std::span<const std::uint32_t>) override;
    Status queueRead(std::uint32_t probe, std::uint32_t, std::uint32_t) override;
    Status queueWrite(std::uint32_t probe, std::uint32_t, std::uint32_t, std::uint32_t) override;
    Status queuedReads(std::uint32_t probe, std::uint32_t& count) override;
    Status queuedWrites(std::uint32_t probe, std::uint32_t& count) override;
    Status cancelTransfers(std::uint32_t probe) override;
    Status startTransfers(std::uint32_t probe, std::uint32_t, std::span<std::uint32_t>, std::uint32_t&) override;
    Status readDpAp(std::uint32_t probe, std::uint32_t, std::uint32_t, std::uint32_t&) override;
    Status writeDpAp(std::uint32_t probe, std::uint32_t, std::uint32_t, std::uint32_t) override;
    Status readIdCode(std::uint32_t probe, std::uint32_t, std::uint32_t&) override;

    Status wireGetSpeed(std::uint32_t probe, std::uint32_t&) override;
    Status wireSetSpeed(std::uint32_t probe, std::uint32_t) override;
    Status wireTimedReset(std::uint32_t probe, std::uint32_t, std::uint32_t&) override;
    Status wireProtocol(std::uint32_t probe, std::uint32_t&) override;
    Status wireJtagConnect(std::uint32_t probe, std::uint32_t) override;
    Status countTaps(std::uint32_t probe, std::uint32_t&) override;
    Status configureCores(std::uint32_t probe, std::uint32_t) override;
    Status wireSwdConnect(std::uint32_t probe, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t&) override;
    Status wireDisconnect(std::uint32_t probe) override;

    Status write(std::uint32_t probe, std::uint32_t, std::uint32_t, std::uint32_t, unsigned) override;
    Status read(std::uint32_t probe, std::uint32_t, std::uint32_t, std::uint32_t&, unsigned) override;
    Status readMemoryBlock(std::uint32_t probe, std::uint32_t, std::uint32_t, std::span<std::uint8_t>) override;
    Status writeMemoryBlock(std::uint32_t probe, std::uint32_t, std::uint32_t, std::span<const std::uint8_t>) override;

    Status connectProbeCore(std::uint32_t probe, std::uint32_t, std::uint8_t) override;
    Status disconnectProbeCore(std::uint32_t probe, std::uint32_t) override;
    Status firstProbeIndex(std::uint32_t& probe) override;
    Status dwtRequest(std::uint32_t probe, std::uint32_t, std::uint32_t) override;
    Status dwtRelease(std::uint32_t probe, std::uint32_t, std::uint32_t) override;
    Status cmInitApDp(std::uint32_t probe, std::uint32_t, std::uint32_t&) override;
    Status cmUninitApDp(std::uint32_t probe, std::uint32_t) override;
    Status describe(std::uint32_t probe, ProbeListing&) override;
    Status enumerate(std::vector<ProbeListing>& probes) override;
    std::uint32_t indexBySerial(const std::u16string&) override { return 0; }
    Status readDiagnostics(std::uint32_t probe, std::span<std::uint8_t, 44>) override;
    Status probeInfo(std::uint32_t probe, std::uint32_t, std::span<std::uint8_t>, std::uint32_t&) override;
    Status debugMailboxRequest(std::uint32_t probe, std::uint32_t, std::uint32_t, std::uint32_t&) override;

    Status bootConfigGet(std::uint32_t probe, std::uint8_t&) override;
    Status bootConfigSet(std::uint32_t probe, std::uint8_t) override;
    Status bootConfigReadPins(std::uint32_t probe, std::uint8_t&) override;
    Status bootConfigApply(std::uint32_t probe, bool, std::uint8_t&) override;

    Status swoTransport(std::uint32_t probe, std::uint32_t) override;
    Status swoMode(std::uint32_t probe, std::uint32_t) override;
    Status swoBaudrate(std::uint32_t probe, std::uint32_t, std::uint32_t&) override;
    Status swoControl(std::uint32_t probe, std::uint32_t) override;
    Status swoStatus(std::uint32_t probe, std::uint32_t&, std::uint32_t&) override;
    Status swoData(std::uint32_t probe, std::span<std::uint8_t>, SwoDataHeader&, std::uint32_t&) override;
    Status swoFileRead(std::span<std::uint8_t> buffer, std::uint32_t& bytes) override;

    // The status an operation on this index gives when no probe is known.
    static Status checkIndex(std::uint32_t probe);

private:
    std::uint32_t serverCsw_ = 0;
    std::FILE* captureFile_ = nullptr;
};

} // namespace quiver::server
