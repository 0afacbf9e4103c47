/*
 * Declares a probe service that can stand behind the ProbeService interface when there is no
 * hardware. Its operations need no connect or open call first, since their answers depend at most
 * on the probe index. The object carries just two pieces of state, the server CSW value and the
 * open capture file, and neither is tied to a probe. The inline methods answer on the spot, and
 * the rest mostly share the static checkIndex.
 */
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

    // Returns the number of rows read; the rows are not kept in this object.
    std::size_t loadProbeTable(const std::filesystem::path &file) override;
    // There are no probes to close. The capture file is left alone and stays open until a short
    // read or the destructor closes it.
    void closeAll() override {}

    // Returns an optional that holds 0, not an empty one, so a caller testing for a value finds
    // one for any pair of arguments.
    std::optional<std::uint32_t> bindingCsw(std::uint32_t, std::uint32_t) override { return 0u; }
    std::uint32_t serverCsw() const override { return serverCsw_; }
    // Stored as given, without a check or a mask, and handed back unchanged by serverCsw().
    void setServerCsw(std::uint32_t csw) override { serverCsw_ = csw; }

    // Parameters left unnamed in these declarations are mostly ignored by the definitions; the
    // named probe index is what normally decides the status.
    ProbeResult clearErrors(std::uint32_t probe, std::uint32_t, std::uint32_t &, std::uint32_t &) override;
    ProbeResult repeatRead(std::uint32_t probe, std::uint32_t, std::uint32_t, std::span<std::uint32_t>) override;
    ProbeResult repeatWrite(std::uint32_t probe, std::uint32_t, std::uint32_t, std::span<const std::uint32_t>) override;
    ProbeResult queueRead(std::uint32_t probe, std::uint32_t, std::uint32_t) override;
    ProbeResult queueWrite(std::uint32_t probe, std::uint32_t, std::uint32_t, std::uint32_t) override;
    // Both queue counts come back as 0 together with a failure status, whatever the index.
    ProbeResult queuedReads(std::uint32_t probe, std::uint32_t &count) override;
    ProbeResult queuedWrites(std::uint32_t probe, std::uint32_t &count) override;
    ProbeResult cancelTransfers(std::uint32_t probe) override;
    // The last argument is set to 0 even though the call fails.
    ProbeResult startTransfers(std::uint32_t probe, std::uint32_t, std::span<std::uint32_t>, std::uint32_t &) override;
    ProbeResult readDpAp(std::uint32_t probe, std::uint32_t, std::uint32_t, std::uint32_t &) override;
    ProbeResult writeDpAp(std::uint32_t probe, std::uint32_t, std::uint32_t, std::uint32_t) override;
    ProbeResult readIdCode(std::uint32_t probe, std::uint32_t, std::uint32_t &) override;

    ProbeResult wireGetSpeed(std::uint32_t probe, std::uint32_t &) override;
    ProbeResult wireSetSpeed(std::uint32_t probe, std::uint32_t) override;
    ProbeResult wireTimedReset(std::uint32_t probe, std::uint32_t, std::uint32_t &) override;
    ProbeResult wireHoldReset(std::uint32_t probe, std::uint32_t, std::uint32_t &) override;
    // Sets the protocol to 0 and reports that no probe was found, for any index.
    ProbeResult wireProtocol(std::uint32_t probe, std::uint32_t &) override;
    ProbeResult wireJtagConnect(std::uint32_t probe, std::uint32_t) override;
    ProbeResult countTaps(std::uint32_t probe, std::uint32_t &) override;
    ProbeResult configureCores(std::uint32_t probe, std::uint32_t) override;
    ProbeResult wireSwdConnect(std::uint32_t probe, std::uint32_t, std::uint32_t, std::uint32_t,
                               std::uint32_t &) override;
    ProbeResult wireDisconnect(std::uint32_t probe) override;

    ProbeResult write(std::uint32_t probe, std::uint32_t, std::uint32_t, std::uint32_t, unsigned) override;
    ProbeResult read(std::uint32_t probe, std::uint32_t, std::uint32_t, std::uint32_t &, unsigned) override;
    ProbeResult readMemoryBlock(std::uint32_t probe, std::uint32_t, std::uint32_t, std::span<std::uint8_t>) override;
    ProbeResult writeMemoryBlock(std::uint32_t probe, std::uint32_t, std::uint32_t,
                                 std::span<const std::uint8_t>) override;

    // Index 0 is treated apart from the others and gives its own status.
    ProbeResult connectProbeCore(std::uint32_t probe, std::uint32_t, std::uint8_t) override;
    // Ignores both arguments: a release fails in the same way whether or not a connect was tried
    // before.
    ProbeResult disconnectProbeCore(std::uint32_t probe, std::uint32_t) override;
    ProbeResult firstProbeIndex(std::uint32_t &probe) override;
    ProbeResult dwtRequest(std::uint32_t probe, std::uint32_t, std::uint32_t) override;
    ProbeResult dwtRelease(std::uint32_t probe, std::uint32_t, std::uint32_t) override;
    ProbeResult cmInitApDp(std::uint32_t probe, std::uint32_t, std::uint32_t &) override;
    ProbeResult cmUninitApDp(std::uint32_t probe, std::uint32_t) override;
    ProbeResult describe(std::uint32_t probe, ProbeListing &) override;
    // Succeeds with an emptied list, unlike the lookups of a single probe, which fail.
    ProbeResult enumerate(std::vector<ProbeListing> &probes) override;
    // The serial is not compared with anything. The 0 matches the index that firstProbeIndex
    // stores when it finds nothing.
    std::uint32_t indexBySerial(const std::u16string &) override { return 0; }
    ProbeResult readDiagnostics(std::uint32_t probe, std::span<std::uint8_t, 44>) override;
    ProbeResult probeInfo(std::uint32_t probe, std::uint32_t, std::span<std::uint8_t>, std::uint32_t &) override;
    ProbeResult debugMailboxRequest(std::uint32_t probe, std::uint32_t, std::uint32_t, std::uint32_t &) override;

    ProbeResult bootConfigGet(std::uint32_t probe, std::uint8_t &) override;
    ProbeResult bootConfigSet(std::uint32_t probe, std::uint8_t) override;
    ProbeResult bootConfigReadPins(std::uint32_t probe, std::uint8_t &) override;
    ProbeResult bootConfigApply(std::uint32_t probe, bool, std::uint8_t &) override;

    ProbeResult swoTransport(std::uint32_t probe, std::uint32_t) override;
    ProbeResult swoMode(std::uint32_t probe, std::uint32_t) override;
    ProbeResult swoBaudrate(std::uint32_t probe, std::uint32_t, std::uint32_t &) override;
    ProbeResult swoControl(std::uint32_t probe, std::uint32_t) override;
    ProbeResult swoStatus(std::uint32_t probe, std::uint32_t &, std::uint32_t &) override;
    ProbeResult swoData(std::uint32_t probe, std::span<std::uint8_t>, SwoDataHeader &, std::uint32_t &) override;
    // Takes no probe index, so all callers share one read position in the file.
    ProbeResult swoFileRead(std::span<std::uint8_t> buffer, std::uint32_t &bytes) override;

    // The status an operation on this index gives when no probe is known.
    static ProbeResult checkIndex(std::uint32_t probe);

private:
    // Starts at 0 and changes only through setServerCsw.
    std::uint32_t serverCsw_ = 0;
    // Owned by this object; null means that the next read has to open the file and begin at its
    // start.
    std::FILE *captureFile_ = nullptr;
};

} // namespace quiver::server
