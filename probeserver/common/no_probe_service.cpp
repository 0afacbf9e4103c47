/*
 * Gives the answers of a probe service that has no probe to talk to. Most operations pass their
 * index to checkIndex and return its status without touching hardware or their other arguments.
 * The exceptions are lookups and counts, which return a fixed status and zero their output, and
 * the capture file read, which does real work. That read keeps its open file in captureFile_ from
 * one call to the next, so successive calls continue where the last one stopped.
 */
#include "probeserver/common/no_probe_service.h"

#include "probeserver/common/probe_table.h"
#include "probeserver/common/error_text.h"

#include <cerrno>

namespace quiver::server {

using namespace probe::status;

// The capture file is still open here when the last read filled its buffer, because only a short
// read closes it.
NoProbeService::~NoProbeService()
{
    if (captureFile_)
        std::fclose(captureFile_);
}

// Two outcomes, split by range: index 9 gives kInvalidProbeIndex, while 0 and 8 both give
// kProbeNotConnected. It never returns kOk, so an operation that ends in this call always fails.
ProbeResult NoProbeService::checkIndex(std::uint32_t probe)
{
    if (probe > 8)
        return kInvalidProbeIndex;
    return kProbeNotConnected; // index 0, or no probe known at all
}

std::size_t NoProbeService::loadProbeTable(const std::filesystem::path &file)
{
    // The loader collects its messages in this string; they go to stderr here and do not change
    // the return value. The table itself is dropped on return, and only its row count reaches the
    // caller.
    std::string errors;
    const probes::ProbeTable table = probes::loadProbeTable(file, errors);
    std::fputs(errors.c_str(), stderr);
    return table.rows.size();
}

// The two output references stay as the caller left them. The same holds for the other register,
// wire and memory calls that only return checkIndex, so a caller must look at the status before
// using an output.
ProbeResult NoProbeService::clearErrors(std::uint32_t probe, std::uint32_t, std::uint32_t &, std::uint32_t &)
{
    return checkIndex(probe);
}
ProbeResult NoProbeService::repeatRead(std::uint32_t probe, std::uint32_t, std::uint32_t, std::span<std::uint32_t>)
{
    return checkIndex(probe);
}
ProbeResult NoProbeService::repeatWrite(std::uint32_t probe, std::uint32_t, std::uint32_t,
                                        std::span<const std::uint32_t>)
{
    return checkIndex(probe);
}
ProbeResult NoProbeService::queueRead(std::uint32_t probe, std::uint32_t, std::uint32_t)
{
    return checkIndex(probe);
}
ProbeResult NoProbeService::queueWrite(std::uint32_t probe, std::uint32_t, std::uint32_t, std::uint32_t)
{
    return checkIndex(probe);
}
// No session ever connects a core here, so no thread has a transfer queue.
ProbeResult NoProbeService::queuedReads(std::uint32_t, std::uint32_t &count)
{
    // The count is zeroed although the call fails, so a caller that reads it anyway sees an empty
    // queue. The probe index is not looked at: even index 9 gives kInvalidApIndex here.
    count = 0;
    return kInvalidApIndex;
}
ProbeResult NoProbeService::queuedWrites(std::uint32_t, std::uint32_t &count)
{
    count = 0;
    return kInvalidApIndex;
}
ProbeResult NoProbeService::cancelTransfers(std::uint32_t probe)
{
    return checkIndex(probe);
}
ProbeResult NoProbeService::startTransfers(std::uint32_t probe, std::uint32_t, std::span<std::uint32_t>,
                                           std::uint32_t &words)
{
    // No words were transferred, and the count says so whatever status follows; the buffer is not
    // written.
    words = 0;
    return checkIndex(probe);
}
ProbeResult NoProbeService::readDpAp(std::uint32_t probe, std::uint32_t, std::uint32_t, std::uint32_t &)
{
    return checkIndex(probe);
}
ProbeResult NoProbeService::writeDpAp(std::uint32_t probe, std::uint32_t, std::uint32_t, std::uint32_t)
{
    return checkIndex(probe);
}
ProbeResult NoProbeService::readIdCode(std::uint32_t probe, std::uint32_t, std::uint32_t &)
{
    return checkIndex(probe);
}
ProbeResult NoProbeService::wireGetSpeed(std::uint32_t probe, std::uint32_t &)
{
    return checkIndex(probe);
}
ProbeResult NoProbeService::wireSetSpeed(std::uint32_t probe, std::uint32_t)
{
    return checkIndex(probe);
}
ProbeResult NoProbeService::wireTimedReset(std::uint32_t probe, std::uint32_t, std::uint32_t &)
{
    return checkIndex(probe);
}
ProbeResult NoProbeService::wireHoldReset(std::uint32_t probe, std::uint32_t, std::uint32_t &)
{
    return checkIndex(probe);
}
// Unlike most operations this one does not tell an index out of range from an unused one: 3 and 9
// both give kProbeNotFound.
ProbeResult NoProbeService::wireProtocol(std::uint32_t, std::uint32_t &protocol)
{
    protocol = 0;
    return kProbeNotFound; // no record for any index
}
ProbeResult NoProbeService::wireJtagConnect(std::uint32_t probe, std::uint32_t)
{
    return checkIndex(probe);
}
ProbeResult NoProbeService::countTaps(std::uint32_t, std::uint32_t &taps)
{
    taps = 0;
    // Fixed status for any index, so even 1 to 8 count as invalid here, where checkIndex would
    // answer kProbeNotConnected.
    return kInvalidProbeIndex;
}
ProbeResult NoProbeService::configureCores(std::uint32_t probe, std::uint32_t)
{
    return checkIndex(probe);
}
ProbeResult NoProbeService::wireSwdConnect(std::uint32_t probe, std::uint32_t, std::uint32_t, std::uint32_t,
                                           std::uint32_t &)
{
    return checkIndex(probe);
}
ProbeResult NoProbeService::wireDisconnect(std::uint32_t probe)
{
    return checkIndex(probe);
}
ProbeResult NoProbeService::write(std::uint32_t probe, std::uint32_t, std::uint32_t, std::uint32_t, unsigned)
{
    return checkIndex(probe);
}
ProbeResult NoProbeService::read(std::uint32_t probe, std::uint32_t, std::uint32_t, std::uint32_t &, unsigned)
{
    return checkIndex(probe);
}
ProbeResult NoProbeService::readMemoryBlock(std::uint32_t probe, std::uint32_t, std::uint32_t, std::span<std::uint8_t>)
{
    return checkIndex(probe);
}
ProbeResult NoProbeService::writeMemoryBlock(std::uint32_t probe, std::uint32_t, std::uint32_t,
                                             std::span<const std::uint8_t>)
{
    return checkIndex(probe);
}
ProbeResult NoProbeService::connectProbeCore(std::uint32_t probe, std::uint32_t, std::uint8_t)
{
    // This test has to come before checkIndex, which would answer kProbeNotConnected for 0. So 0
    // gives kProbeNotFound, 3 gives kProbeNotConnected and 9 gives kInvalidProbeIndex.
    if (probe == 0)
        return kProbeNotFound; // enumeration finds no first probe
    return checkIndex(probe);
}
// No probe is ever open, so the release reports a closed probe.
ProbeResult NoProbeService::disconnectProbeCore(std::uint32_t, std::uint32_t)
{
    return kProbeNotOpen;
}
ProbeResult NoProbeService::firstProbeIndex(std::uint32_t &probe)
{
    probe = 0;
    return kProbeNotFound;
}
ProbeResult NoProbeService::dwtRequest(std::uint32_t probe, std::uint32_t, std::uint32_t)
{
    return checkIndex(probe);
}
ProbeResult NoProbeService::dwtRelease(std::uint32_t probe, std::uint32_t, std::uint32_t)
{
    return checkIndex(probe);
}
ProbeResult NoProbeService::cmInitApDp(std::uint32_t probe, std::uint32_t, std::uint32_t &)
{
    return checkIndex(probe);
}
ProbeResult NoProbeService::cmUninitApDp(std::uint32_t probe, std::uint32_t)
{
    return checkIndex(probe);
}
// The listing is not filled in, and the status is the same for any index.
ProbeResult NoProbeService::describe(std::uint32_t, ProbeListing &)
{
    return kInvalidProbeIndex;
}
ProbeResult NoProbeService::enumerate(std::vector<ProbeListing> &probes)
{
    // Entries from an earlier call must not survive. Finding no probes is a success, so callers
    // have to test the list for being empty, not the status.
    probes.clear();
    return kOk;
}
ProbeResult NoProbeService::readDiagnostics(std::uint32_t probe, std::span<std::uint8_t, 44>)
{
    return checkIndex(probe);
}
ProbeResult NoProbeService::probeInfo(std::uint32_t probe, std::uint32_t, std::span<std::uint8_t>, std::uint32_t &bytes)
{
    bytes = 0;
    return checkIndex(probe);
}
ProbeResult NoProbeService::debugMailboxRequest(std::uint32_t probe, std::uint32_t, std::uint32_t, std::uint32_t &)
{
    return checkIndex(probe);
}
ProbeResult NoProbeService::bootConfigGet(std::uint32_t probe, std::uint8_t &)
{
    return checkIndex(probe);
}
ProbeResult NoProbeService::bootConfigSet(std::uint32_t probe, std::uint8_t)
{
    return checkIndex(probe);
}
ProbeResult NoProbeService::bootConfigReadPins(std::uint32_t probe, std::uint8_t &)
{
    return checkIndex(probe);
}
ProbeResult NoProbeService::bootConfigApply(std::uint32_t probe, bool, std::uint8_t &)
{
    return checkIndex(probe);
}
ProbeResult NoProbeService::swoTransport(std::uint32_t probe, std::uint32_t)
{
    return checkIndex(probe);
}
ProbeResult NoProbeService::swoMode(std::uint32_t probe, std::uint32_t)
{
    return checkIndex(probe);
}
ProbeResult NoProbeService::swoBaudrate(std::uint32_t probe, std::uint32_t, std::uint32_t &)
{
    return checkIndex(probe);
}
ProbeResult NoProbeService::swoControl(std::uint32_t probe, std::uint32_t)
{
    return checkIndex(probe);
}
ProbeResult NoProbeService::swoStatus(std::uint32_t probe, std::uint32_t &, std::uint32_t &)
{
    return checkIndex(probe);
}
ProbeResult NoProbeService::swoData(std::uint32_t probe, std::span<std::uint8_t>, SwoDataHeader &, std::uint32_t &bytes)
{
    // Only the byte count is set; the data buffer and the header keep their old contents.
    bytes = 0;
    return checkIndex(probe);
}

// One capture file for the whole server, read from its start again once a
// read comes up short.
ProbeResult NoProbeService::swoFileRead(std::span<std::uint8_t> buffer, std::uint32_t &bytes)
{
    static constexpr const char *kCaptureFile = "swvdata.bin";
    bytes = 0;
    // Opened on first use and again after a short read closed it. A failed open leaves the pointer
    // null, so the next call tries again.
    if (!captureFile_) {
        captureFile_ = std::fopen(kCaptureFile, "rb");
        if (!captureFile_) {
            // Saved at once, because the calls that follow may change errno before it is printed.
            const int error = errno;
            std::printf("Ws: quiver API - could not open swv data file '%s' to read - %s (rc %d)\n", kCaptureFile,
                        errorText(error).c_str(), error);
            std::fflush(stdout);
            return kProbeFailure;
        }
    }
    const std::size_t got = std::fread(buffer.data(), 1, buffer.size(), captureFile_);
    // With a 100-byte file and a 64-byte buffer the calls return 64 and 36 bytes, and the third
    // starts over with 64. A 128-byte file returns 64, 64 and then 0, since only the empty read
    // comes up short and closes the file.
    if (got < buffer.size()) {
        std::fclose(captureFile_);
        captureFile_ = nullptr;
    }
    bytes = static_cast<std::uint32_t>(got);
    return kOk;
}

} // namespace quiver::server
