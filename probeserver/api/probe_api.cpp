#include "probeserver/api/probe_api.h"

#include <cstdio>
#include <thread>

namespace quiver::probes {

using namespace probe::status;

namespace {

constexpr std::uint32_t kOpenOnly = 0xFFFFFFFF;
constexpr int kSwdConnectAttempts = 3;
constexpr std::uint32_t kRetryResetMs = 50;
constexpr std::uint32_t kMaxSwdCore = 3;

std::thread::id caller()
{
    return std::this_thread::get_id();
}

} // namespace

std::size_t ProbeApi::loadProbeTable(const std::filesystem::path& file)
{
    std::string errors;
    const std::size_t rows = manager_.loadTable(file, errors);
    std::fputs(errors.c_str(), stderr);
    return rows;
}

// A session's thread id may be given to a later session: its queues go with it.
void ProbeApi::sessionEnded()
{
    ops_.sessionEnded();
    for (std::uint32_t index = 1; index <= kMaxProbes; ++index)
        manager_.queues(index).drop(caller());
}

ProbeResult ProbeApi::reach(std::uint32_t probe, bool needWire, Target& target)
{
    if (const ProbeResult status = manager_.checkIndex(probe); status != kOk)
        return status;
    target.record = manager_.find(probe);
    if (!target.record->isOpen)
        return kProbeNotOpen;
    if (needWire && !target.record->wireInitialized)
        return kWireNotConnected;
    target.driver = manager_.driverFor(*target.record);
    return target.driver ? kOk : kUnsupported;
}

std::uint32_t ProbeApi::driverTap(const ProbeRecord& record, std::uint32_t tap)
{
    return record.wireProtocol == WireProtocol::Jtag ? tap : 0;
}

CoreRecord* ProbeApi::coreRecord(ProbeRecord& record, std::uint32_t core)
{
    if (record.wireProtocol == WireProtocol::Jtag)
        return core < kTaps ? &record.cores[kCoresPerTap * core] : nullptr;
    return core <= kMaxSwdCore ? &record.cores[core] : nullptr;
}

ProbeResult ProbeApi::checkOpenWired(std::uint32_t probe)
{
    if (const ProbeResult status = manager_.checkIndex(probe); status != kOk)
        return status;
    const ProbeRecord& record = *manager_.find(probe);
    if (!record.isOpen)
        return kProbeNotOpen;
    return record.wireInitialized ? kOk : kWireNotConnected;
}

ProbeResult ProbeApi::notBuilt(std::uint32_t probe, bool needWire)
{
    Target target;
    const ProbeResult status = reach(probe, needWire, target);
    return status == kOk ? kUnsupported : status;
}

std::optional<std::uint32_t> ProbeApi::bindingCsw(std::uint32_t probe, std::uint32_t core)
{
    ProbeRecord* record = manager_.find(probe);
    if (!record || !record->wireInitialized || record->wireProtocol != WireProtocol::Swd)
        return 0u;
    CoreRecord* coreState = coreRecord(*record, core);
    if (!coreState)
        return 0u;
    if (coreState->csw == 0) {
        const bool listing = env_.apListDisplay;
        env_.apListDisplay = false;
        const ProbeResult status = configureCores(probe, kTaps);
        env_.apListDisplay = listing;
        if (status != kOk)
            return std::nullopt;
    }
    return coreState->csw;
}

ProbeResult ProbeApi::clearErrors(std::uint32_t probe, std::uint32_t tap, std::uint32_t& before, std::uint32_t& after)
{
    return ops_.clearErrors(probe, tap, before, after);
}

ProbeResult ProbeApi::repeatRead(std::uint32_t probe, std::uint32_t tap, std::uint32_t request,
                            std::span<std::uint32_t> words)
{
    return ops_.repeatRead(probe, tap, request, words);
}

ProbeResult ProbeApi::repeatWrite(std::uint32_t probe, std::uint32_t tap, std::uint32_t request,
                             std::span<const std::uint32_t> words)
{
    return ops_.repeatWrite(probe, tap, request, words);
}

ProbeResult ProbeApi::queueRead(std::uint32_t probe, std::uint32_t, std::uint32_t request)
{
    if (const ProbeResult status = checkOpenWired(probe); status != kOk)
        return status;
    const auto put = manager_.queues(probe).put(caller(), request, false, kQueuedReadValue);
    return put == TransferQueueArea::Put::Ok ? kOk : kTransferQueueFull;
}

ProbeResult ProbeApi::queueWrite(std::uint32_t probe, std::uint32_t, std::uint32_t request, std::uint32_t value)
{
    if (const ProbeResult status = manager_.checkIndex(probe); status != kOk)
        return status;
    if (!manager_.find(probe)->wireInitialized)
        return kWireNotConnected;
    const auto put = manager_.queues(probe).put(caller(), request, true, value);
    return put == TransferQueueArea::Put::Ok ? kOk : kTransferQueueFull;
}

ProbeResult ProbeApi::queuedReads(std::uint32_t probe, std::uint32_t& count)
{
    count = 0;
    TransferQueue* queue = probe >= 1 && probe <= kMaxProbes ? manager_.queues(probe).find(caller()) : nullptr;
    if (!queue)
        return kInvalidApIndex;
    if (const ProbeResult status = checkOpenWired(probe); status != kOk)
        return status;
    count = queue->queuedReads;
    return kOk;
}

ProbeResult ProbeApi::queuedWrites(std::uint32_t probe, std::uint32_t& count)
{
    count = 0;
    TransferQueue* queue = probe >= 1 && probe <= kMaxProbes ? manager_.queues(probe).find(caller()) : nullptr;
    if (!queue)
        return kInvalidApIndex;
    if (const ProbeResult status = checkOpenWired(probe); status != kOk)
        return status;
    count = queue->queuedWrites;
    return kOk;
}

ProbeResult ProbeApi::cancelTransfers(std::uint32_t probe)
{
    if (const ProbeResult status = checkOpenWired(probe); status != kOk)
        return status;
    manager_.queues(probe).reset(caller());
    return kOk;
}

ProbeResult ProbeApi::startTransfers(std::uint32_t probe, std::uint32_t core, std::span<std::uint32_t> reads,
                                std::uint32_t& wordsRead)
{
    wordsRead = 0;
    if (const ProbeResult status = manager_.checkIndex(probe); status != kOk)
        return status;
    ProbeRecord& record = *manager_.find(probe);
    if (!record.wireInitialized)
        return kWireNotConnected;
    ProbeDriver* driver = manager_.driverFor(record);
    if (!driver)
        return kUnsupported;
    TransferQueueArea& queues = manager_.queues(probe);
    if (queues.find(caller()) == nullptr)
        return kInvalidApIndex;
    QueueTransferSource source(queues, caller());
    return driver->startTransfers(record, core, source, reads, wordsRead);
}

ProbeResult ProbeApi::readDpAp(std::uint32_t probe, std::uint32_t tap, std::uint32_t request, std::uint32_t& value)
{
    return ops_.readDpAp(probe, tap, request, value);
}

ProbeResult ProbeApi::writeDpAp(std::uint32_t probe, std::uint32_t tap, std::uint32_t request, std::uint32_t value)
{
    return ops_.writeDpAp(probe, tap, request, value);
}

ProbeResult ProbeApi::readIdCode(std::uint32_t probe, std::uint32_t tap, std::uint32_t& id)
{
    return ops_.readIdCode(probe, tap, id);
}

ProbeResult ProbeApi::wireGetSpeed(std::uint32_t probe, std::uint32_t& hz)
{
    return ops_.wireGetSpeed(probe, hz);
}

ProbeResult ProbeApi::wireSetSpeed(std::uint32_t probe, std::uint32_t hz)
{
    return ops_.wireSetSpeed(probe, hz);
}

ProbeResult ProbeApi::wireTimedReset(std::uint32_t probe, std::uint32_t milliseconds, std::uint32_t& level)
{
    return ops_.wireTimedReset(probe, milliseconds, level);
}

ProbeResult ProbeApi::wireProtocol(std::uint32_t probe, std::uint32_t& protocol)
{
    return ops_.wireProtocol(probe, protocol);
}

ProbeResult ProbeApi::wireJtagConnect(std::uint32_t probe, std::uint32_t setting)
{
    return ops_.wireJtagConnect(probe, setting);
}

ProbeResult ProbeApi::countTaps(std::uint32_t probe, std::uint32_t& taps)
{
    return ops_.countTaps(probe, taps);
}

ProbeResult ProbeApi::configureCores(std::uint32_t probe, std::uint32_t maxTaps)
{
    std::uint32_t taps = 0;
    std::string text;
    return ops_.configureCores(probe, maxTaps, taps, text);
}

ProbeResult ProbeApi::wireSwdConnect(std::uint32_t probe, std::uint32_t setting1, std::uint32_t setting2,
                                std::uint32_t setting3, std::uint32_t& dpidr)
{
    return ops_.wireSwdConnect(probe, setting1, setting2, setting3, dpidr);
}

ProbeResult ProbeApi::wireDisconnect(std::uint32_t probe)
{
    return ops_.wireDisconnect(probe);
}

ProbeResult ProbeApi::write(std::uint32_t probe, std::uint32_t, std::uint32_t, std::uint32_t, unsigned)
{
    return notBuilt(probe, true);
}

ProbeResult ProbeApi::read(std::uint32_t probe, std::uint32_t, std::uint32_t, std::uint32_t&, unsigned)
{
    return notBuilt(probe, true);
}

ProbeResult ProbeApi::readMemoryBlock(std::uint32_t probe, std::uint32_t, std::uint32_t, std::span<std::uint8_t>)
{
    return notBuilt(probe, true);
}

ProbeResult ProbeApi::writeMemoryBlock(std::uint32_t probe, std::uint32_t, std::uint32_t, std::span<const std::uint8_t>)
{
    return notBuilt(probe, true);
}

ProbeResult ProbeApi::connectProbeCore(std::uint32_t probe, std::uint32_t core, std::uint8_t priority)
{
    return ops_.connectProbeCore(probe, core, priority);
}

ProbeResult ProbeApi::disconnectProbeCore(std::uint32_t probe, std::uint32_t core)
{
    // A probe that went away keeps what its clients held, less this release.
    if (manager_.checkIndex(probe) == kProbeDisconnected) {
        manager_.releaseWhileAway(probe, core == kOpenOnly ? kTaps * kCoresPerTap : core);
        ops_.releaseWhileAway(probe, core);
        return kProbeDisconnected;
    }
    return ops_.disconnectProbeCore(probe, core);
}

ProbeResult ProbeApi::dwtRequest(std::uint32_t probe, std::uint32_t core, std::uint32_t bit)
{
    if (const ProbeResult status = manager_.checkIndex(probe); status != kOk)
        return status;
    CoreRecord* coreState = coreRecord(*manager_.find(probe), core);
    if (!coreState || coreState->coreReferenceCount == 0)
        return kCoreNotConnected;
    const std::uint32_t mask = 1u << (bit & 31);
    if (coreState->claimMask & mask)
        return kClaimBitAlreadySet;
    coreState->claimMask |= mask;
    return kOk;
}

ProbeResult ProbeApi::dwtRelease(std::uint32_t probe, std::uint32_t core, std::uint32_t bit)
{
    if (const ProbeResult status = manager_.checkIndex(probe); status != kOk)
        return status;
    CoreRecord* coreState = coreRecord(*manager_.find(probe), core);
    if (!coreState || coreState->coreReferenceCount == 0)
        return kCoreNotConnected;
    coreState->claimMask &= ~(1u << (bit & 31));
    return kOk;
}

ProbeResult ProbeApi::cmInitApDp(std::uint32_t probe, std::uint32_t core, std::uint32_t& apId)
{
    return ops_.cmInitApDp(probe, core, apId);
}

ProbeResult ProbeApi::cmUninitApDp(std::uint32_t probe, std::uint32_t core)
{
    return ops_.cmUninitApDp(probe, core);
}

namespace {

server::ProbeListing listingOf(const ProbeRecord& record)
{
    server::ProbeListing listing;
    listing.vendorId = record.vendorId;
    listing.productId = record.productId;
    listing.usagePage = record.usagePage;
    listing.interfaceNumber = record.interfaceNumber;
    listing.manufacturer = record.manufacturer;
    listing.product = record.description;
    listing.serialNumber = record.serialNumber;
    listing.devicePath = record.devicePath;
    listing.location = record.location;
    listing.index = record.index;
    listing.transportType = static_cast<std::uint32_t>(record.transportType);
    return listing;
}

} // namespace

ProbeResult ProbeApi::describe(std::uint32_t probe, server::ProbeListing& listing)
{
    const ProbeRecord* record = probe >= 1 && probe <= kMaxProbes ? manager_.find(probe) : nullptr;
    if (!record)
        return kInvalidProbeIndex;
    listing = listingOf(*record);
    return kOk;
}

ProbeResult ProbeApi::enumerate(std::vector<server::ProbeListing>& probes)
{
    probes.clear();
    const ProbeResult status = manager_.enumerate();
    for (const auto& record : manager_.probes())
        probes.push_back(listingOf(*record));
    return status;
}

ProbeResult ProbeApi::readDiagnostics(std::uint32_t probe, std::span<std::uint8_t, 44>)
{
    return notBuilt(probe, false);
}

ProbeResult ProbeApi::probeInfo(std::uint32_t probe, std::uint32_t, std::span<std::uint8_t>, std::uint32_t& bytes)
{
    bytes = 0;
    return notBuilt(probe, false);
}

ProbeResult ProbeApi::debugMailboxRequest(std::uint32_t probe, std::uint32_t ap, std::uint32_t request, std::uint32_t& answer)
{
    return ops_.debugMailboxRequest(probe, ap, request, answer);
}

ProbeResult ProbeApi::bootConfigGet(std::uint32_t probe, std::uint8_t&)
{
    return notBuilt(probe, false);
}

ProbeResult ProbeApi::bootConfigSet(std::uint32_t probe, std::uint8_t)
{
    return notBuilt(probe, false);
}

ProbeResult ProbeApi::bootConfigReadPins(std::uint32_t probe, std::uint8_t&)
{
    return notBuilt(probe, false);
}

ProbeResult ProbeApi::bootConfigApply(std::uint32_t probe, bool, std::uint8_t&)
{
    return notBuilt(probe, false);
}

ProbeResult ProbeApi::swoTransport(std::uint32_t probe, std::uint32_t)
{
    return notBuilt(probe, false);
}

ProbeResult ProbeApi::swoMode(std::uint32_t probe, std::uint32_t)
{
    return notBuilt(probe, false);
}

ProbeResult ProbeApi::swoBaudrate(std::uint32_t probe, std::uint32_t, std::uint32_t&)
{
    return notBuilt(probe, false);
}

ProbeResult ProbeApi::swoControl(std::uint32_t probe, std::uint32_t)
{
    return notBuilt(probe, false);
}

ProbeResult ProbeApi::swoStatus(std::uint32_t probe, std::uint32_t&, std::uint32_t&)
{
    return notBuilt(probe, false);
}

ProbeResult ProbeApi::swoData(std::uint32_t probe, std::span<std::uint8_t>, server::SwoDataHeader&, std::uint32_t& bytes)
{
    bytes = 0;
    return notBuilt(probe, false);
}

} // namespace quiver::probes
