/*
 * Checks a probe's state, then hands the operation to the shared debug-port layer ops_ or to the
 * driver matching the probe's transport. Plain wire, register and memory calls go straight to
 * ops_, while queue, SWO, boot and version calls do their checks here first. Queued transfers
 * belong to the calling thread: queueRead, queueWrite and queueMemoryWrite add entries,
 * startTransfers runs them, and cancelTransfers or sessionEnded discards them. They must therefore
 * be filled and started from the same thread. Probe and core records owned by the manager hold the
 * state shared between calls, and env_ carries the CSW default and listing switch that ops_ also
 * works with.
 */
#include "probeserver/api/probe_api.h"

#include "probeserver/drivers/dap_transfer.h"

#include <cstdio>
#include <thread>

namespace quiver::probes {

using namespace probe::status;

namespace {

// Passed as the core number to disconnectProbeCore when the release concerns the probe's open
// rather than one core.
constexpr std::uint32_t kOpenOnly = 0xFFFFFFFF;
constexpr int kSwdConnectAttempts = 3;
constexpr std::uint32_t kRetryResetMs = 50;
// Highest core number accepted under SWD, inclusive, so cores 0 to 3 are valid.
constexpr std::uint32_t kMaxSwdCore = 3;

// The thread id is the key of the transfer queues. Two threads working on one probe see separate
// queues, and a queue filled on one thread can't be started from another.
std::thread::id caller()
{
    return std::this_thread::get_id();
}

} // namespace

// Problems found while loading are collected into one text and printed to stderr; the caller gets
// only the row count and must not read it as proof of a load without errors.
std::size_t ProbeApi::loadProbeTable(const std::filesystem::path &file)
{
    std::string errors;
    const std::size_t rows = manager_.loadTable(file, errors);
    std::fputs(errors.c_str(), stderr);
    return rows;
}

// A session's thread id may be given to a later session: its queues go with it.
void ProbeApi::sessionEnded()
{
    // This must run on the thread of the ending session, because the queues below are dropped by
    // the id of the calling thread.
    ops_.sessionEnded();
    // Probe indexes start at 1 and include kMaxProbes, so index 0 is never looked up.
    for (std::uint32_t index = 1; index <= kMaxProbes; ++index)
        manager_.queues(index).drop(caller());
}

// The checks run in a fixed order: index, open, wire, driver. The caller gets the first one that
// fails. On a failure after the index check target.record is already filled in, so only kOk means
// that both pointers may be used.
ProbeResult ProbeApi::reach(std::uint32_t probe, bool needWire, Target &target)
{
    if (const ProbeResult status = manager_.checkIndex(probe); status != kOk)
        return status;
    // The record is dereferenced without a null test, which relies on checkIndex having accepted
    // the index just before.
    target.record = manager_.find(probe);
    if (!target.record->isOpen)
        return kProbeNotOpen;
    if (needWire && !target.record->wireInitialized)
        return kWireNotConnected;
    target.driver = manager_.driverFor(*target.record);
    return target.driver ? kOk : kUnsupported;
}

std::uint32_t ProbeApi::driverTap(const ProbeRecord &record, std::uint32_t tap)
{
    return record.wireProtocol == WireProtocol::Jtag ? tap : 0;
}

// Maps a core number to its slot in record.cores, or null when out of range. Under JTAG the number
// counts TAPs and selects the first slot of that TAP: with kCoresPerTap slots each, TAP 2 starts
// at 2 * kCoresPerTap. Under SWD the number is the slot itself.
CoreRecord *ProbeApi::coreRecord(ProbeRecord &record, std::uint32_t core)
{
    if (record.wireProtocol == WireProtocol::Jtag)
        return core < kTaps ? &record.cores[kCoresPerTap * core] : nullptr;
    return core <= kMaxSwdCore ? &record.cores[core] : nullptr;
}

// Does the same checks as reach with needWire set, but without looking for a driver. The queue
// calls use it because adding or counting entries touches no device.
ProbeResult ProbeApi::checkOpenWired(std::uint32_t probe)
{
    if (const ProbeResult status = manager_.checkIndex(probe); status != kOk)
        return status;
    const ProbeRecord &record = *manager_.find(probe);
    if (!record.isOpen)
        return kProbeNotOpen;
    return record.wireInitialized ? kOk : kWireNotConnected;
}

// Gives the CSW value of a core on a connected SWD probe. The result has three meanings: 0 when
// there is no such record, wire, SWD link or core slot; nullopt when configuring the cores failed;
// otherwise the value held in the core's record.
std::optional<std::uint32_t> ProbeApi::bindingCsw(std::uint32_t probe, std::uint32_t core)
{
    ProbeRecord *record = manager_.find(probe);
    if (!record || !record->wireInitialized || record->wireProtocol != WireProtocol::Swd)
        return 0u;
    CoreRecord *coreState = coreRecord(*record, core);
    if (!coreState)
        return 0u;
    // Zero means the core has no CSW recorded yet, so the cores are configured once to fill it in.
    // Later calls find a nonzero value and skip that work. If configuring succeeds but leaves
    // zero, zero is returned and the next call tries again.
    if (coreState->csw == 0) {
        // The AP listing is switched off for this implicit configuration and restored before the
        // status is tested, so a failure can't leave the option changed for later calls.
        const bool listing = env_.apListDisplay;
        env_.apListDisplay = false;
        const ProbeResult status = configureCores(probe, kTaps);
        env_.apListDisplay = listing;
        if (status != kOk)
            return std::nullopt;
    }
    // coreState points into the manager's record, so this reads the value that configureCores has
    // just written there.
    return coreState->csw;
}

ProbeResult ProbeApi::clearErrors(std::uint32_t probe, std::uint32_t tap, std::uint32_t &before, std::uint32_t &after)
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

// The TAP argument is ignored; the queue is chosen by probe and calling thread alone. A read has
// no data to send, so kQueuedReadValue fills the entry's value field. The result arrives later
// through startTransfers.
ProbeResult ProbeApi::queueRead(std::uint32_t probe, std::uint32_t, std::uint32_t request)
{
    if (const ProbeResult status = checkOpenWired(probe); status != kOk)
        return status;
    const auto put = manager_.queues(probe).put(caller(), request, false, kQueuedReadValue);
    // Whatever prevents the entry from being added is reported as a full queue; the caller can't
    // tell the reasons apart.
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

// The count covers the calling thread's queue only, and is 0 whenever the call fails.
ProbeResult ProbeApi::queuedReads(std::uint32_t probe, std::uint32_t &count)
{
    count = 0;
    // The range is tested here because the queue is looked up before the probe is checked. A
    // thread without a queue gets kInvalidApIndex even if the probe is also closed, and so does an
    // index of 0 or one above kMaxProbes.
    TransferQueue *queue = probe >= 1 && probe <= kMaxProbes ? manager_.queues(probe).find(caller()) : nullptr;
    if (!queue)
        return kInvalidApIndex;
    if (const ProbeResult status = checkOpenWired(probe); status != kOk)
        return status;
    count = queue->queuedReads;
    return kOk;
}

// Follows the same order as queuedReads: a missing queue is reported before the state of the probe
// is looked at.
ProbeResult ProbeApi::queuedWrites(std::uint32_t probe, std::uint32_t &count)
{
    count = 0;
    TransferQueue *queue = probe >= 1 && probe <= kMaxProbes ? manager_.queues(probe).find(caller()) : nullptr;
    if (!queue)
        return kInvalidApIndex;
    if (const ProbeResult status = checkOpenWired(probe); status != kOk)
        return status;
    count = queue->queuedWrites;
    return kOk;
}

// Resets the calling thread's queue and leaves those of other threads on the same probe alone.
ProbeResult ProbeApi::cancelTransfers(std::uint32_t probe)
{
    if (const ProbeResult status = checkOpenWired(probe); status != kOk)
        return status;
    manager_.queues(probe).reset(caller());
    return kOk;
}

// Runs the calling thread's queue through the driver. Read results go into reads and their number
// into wordsRead, which is set to 0 first so that a refused call reports no words.
ProbeResult ProbeApi::startTransfers(std::uint32_t probe, std::uint32_t core, std::span<std::uint32_t> reads,
                                     std::uint32_t &wordsRead)
{
    wordsRead = 0;
    if (const ProbeResult status = manager_.checkIndex(probe); status != kOk)
        return status;
    ProbeRecord &record = *manager_.find(probe);
    if (!record.wireInitialized)
        return kWireNotConnected;
    ProbeDriver *driver = manager_.driverFor(record);
    if (!driver)
        return kUnsupported;
    TransferQueueArea &queues = manager_.queues(probe);
    // A thread that never had a queue on this probe is refused here, before the driver is called.
    if (queues.find(caller()) == nullptr)
        return kInvalidApIndex;
    // The adapter lets the driver draw entries without knowing about threads or the queue area. It
    // is a local object, so the driver must not keep a reference to it after the call.
    QueueTransferSource source(queues, caller());
    return driver->startTransfers(record, core, source, reads, wordsRead);
}

ProbeResult ProbeApi::readDpAp(std::uint32_t probe, std::uint32_t tap, std::uint32_t request, std::uint32_t &value)
{
    return ops_.readDpAp(probe, tap, request, value);
}

ProbeResult ProbeApi::writeDpAp(std::uint32_t probe, std::uint32_t tap, std::uint32_t request, std::uint32_t value)
{
    return ops_.writeDpAp(probe, tap, request, value);
}

ProbeResult ProbeApi::readIdCode(std::uint32_t probe, std::uint32_t tap, std::uint32_t &id)
{
    return ops_.readIdCode(probe, tap, id);
}

ProbeResult ProbeApi::wireGetSpeed(std::uint32_t probe, std::uint32_t &hz)
{
    return ops_.wireGetSpeed(probe, hz);
}

ProbeResult ProbeApi::wireSetSpeed(std::uint32_t probe, std::uint32_t hz)
{
    return ops_.wireSetSpeed(probe, hz);
}

ProbeResult ProbeApi::wireTimedReset(std::uint32_t probe, std::uint32_t milliseconds, std::uint32_t &level)
{
    return ops_.wireTimedReset(probe, milliseconds, level);
}

ProbeResult ProbeApi::wireProtocol(std::uint32_t probe, std::uint32_t &protocol)
{
    return ops_.wireProtocol(probe, protocol);
}

ProbeResult ProbeApi::wireJtagConnect(std::uint32_t probe, std::uint32_t setting)
{
    return ops_.wireJtagConnect(probe, setting);
}

ProbeResult ProbeApi::countTaps(std::uint32_t probe, std::uint32_t &taps)
{
    return ops_.countTaps(probe, taps);
}

// The TAP count and the listing text are dropped here. A caller that needs them uses coreListing,
// which runs the same operation.
ProbeResult ProbeApi::configureCores(std::uint32_t probe, std::uint32_t maxTaps)
{
    std::uint32_t taps = 0;
    std::string text;
    return ops_.configureCores(probe, maxTaps, taps, text);
}

ProbeResult ProbeApi::wireSwdConnect(std::uint32_t probe, std::uint32_t setting1, std::uint32_t setting2,
                                     std::uint32_t setting3, std::uint32_t &dpidr)
{
    return ops_.wireSwdConnect(probe, setting1, setting2, setting3, dpidr);
}

ProbeResult ProbeApi::wireDisconnect(std::uint32_t probe)
{
    return ops_.wireDisconnect(probe);
}

ProbeResult ProbeApi::write(std::uint32_t probe, std::uint32_t core, std::uint32_t address, std::uint32_t value,
                            unsigned bits)
{
    return ops_.write(probe, core, address, value, bits);
}

ProbeResult ProbeApi::read(std::uint32_t probe, std::uint32_t core, std::uint32_t address, std::uint32_t &value,
                           unsigned bits)
{
    return ops_.read(probe, core, address, value, bits);
}

ProbeResult ProbeApi::readMemoryBlock(std::uint32_t probe, std::uint32_t core, std::uint32_t address,
                                      std::span<std::uint8_t> bytes)
{
    return ops_.readMemoryBlock(probe, core, address, bytes);
}

ProbeResult ProbeApi::writeMemoryBlock(std::uint32_t probe, std::uint32_t core, std::uint32_t address,
                                       std::span<const std::uint8_t> bytes)
{
    return ops_.writeMemoryBlock(probe, core, address, bytes);
}

// Builds one memory write from four register writes and queues them; nothing reaches the target
// until startTransfers. The core is checked first, because its number is used to index
// record.cores.
ProbeResult ProbeApi::queueMemoryWrite(std::uint32_t probe, std::uint32_t core, std::uint32_t address,
                                       std::uint32_t value, unsigned bits)
{
    if (const ProbeResult status = manager_.checkIndex(probe); status != kOk)
        return status;
    ProbeRecord &record = *manager_.find(probe);
    if (!record.wireInitialized)
        return kWireNotConnected;
    if (const ProbeResult status = api::checkCore(record, core); status != kOk)
        return status;
    const std::uint32_t own = record.cores[api::recordOf(record, core)].csw;
    // The core's own CSW wins when it is nonzero. Otherwise the server-wide value is used, and the
    // mask applies to that value only, since & binds tighter than the conditional.
    const std::uint32_t csw = own != 0 ? own : env_.serverCsw & api::kCswBaseMask;
    // The order matters: SELECT picks the AP, CSW sets the access size and TAR the address, and
    // the DRW write then triggers the memory access with those settings. A 16-bit write clears
    // address bit 0, so 0x20000003 becomes 0x20000002 in TAR, while toLanes still receives the
    // address as it was passed.
    const std::array<std::pair<std::uint8_t, std::uint32_t>, 4> entries = {{
        {armdebug::Select::kWrite, armdebug::Select::value(api::apOf(record, core))},
        {armdebug::Csw::kWrite, csw | api::cswSize(bits)},
        {armdebug::Tar::kWrite, bits == 16 ? address & ~1u : address},
        {armdebug::Drw::kWrite, api::toLanes(address, value, bits)},
    }};
    TransferQueueArea &queues = manager_.queues(probe);
    for (const auto &[request, word] : entries)
        if (queues.put(caller(), request, true, word) != TransferQueueArea::Put::Ok)
            return kTransferQueueFull;
    // The last core is recorded only when all four entries are queued; a full queue returns
    // earlier and leaves it unchanged.
    record.lastCoreIndex = static_cast<std::uint16_t>(core);
    return kOk;
}

ProbeResult ProbeApi::setBreakpoint(std::uint32_t probe, std::uint32_t core, std::uint32_t address,
                                    std::uint32_t &number)
{
    return ops_.setBreakpoint(probe, core, address, number);
}

ProbeResult ProbeApi::clearBreakpoint(std::uint32_t probe, std::uint32_t core, std::uint32_t address)
{
    return ops_.clearBreakpoint(probe, core, address);
}

ProbeResult ProbeApi::clearComparator(std::uint32_t probe, std::uint32_t core, std::uint32_t number)
{
    return ops_.clearComparator(probe, core, number);
}

ProbeResult ProbeApi::breakpointList(std::uint32_t probe, std::uint32_t core, std::string &text)
{
    return ops_.breakpointList(probe, core, text);
}

ProbeResult ProbeApi::connectProbeCore(std::uint32_t probe, std::uint32_t core, std::uint8_t priority)
{
    return ops_.connectProbeCore(probe, core, priority);
}

// kProbeDisconnected gets its own path, because the holdings of an absent probe must still be
// given back although the caller is told the probe is gone. Any other index error goes on to ops_.
ProbeResult ProbeApi::disconnectProbeCore(std::uint32_t probe, std::uint32_t core)
{
    // A probe that went away keeps what its clients held, less this release.
    if (manager_.checkIndex(probe) == kProbeDisconnected) {
        // The manager's table takes the open itself as the slot just past the last core, so
        // kOpenOnly is translated to kTaps * kCoresPerTap. The next call passes the number on
        // untranslated.
        manager_.releaseWhileAway(probe, core == kOpenOnly ? kTaps * kCoresPerTap : core);
        ops_.releaseWhileAway(probe, core);
        return kProbeDisconnected;
    }
    return ops_.disconnectProbeCore(probe, core);
}

// Claims one bit of a core's claim mask so that clients don't use the same resource twice. This is
// bookkeeping in the record and writes nothing to the target. The core must be held by at least
// one client.
ProbeResult ProbeApi::dwtRequest(std::uint32_t probe, std::uint32_t core, std::uint32_t bit)
{
    if (const ProbeResult status = manager_.checkIndex(probe); status != kOk)
        return status;
    CoreRecord *coreState = coreRecord(*manager_.find(probe), core);
    if (!coreState || coreState->coreReferenceCount == 0)
        return kCoreNotConnected;
    // Only the low five bits of the number count, which keeps the shift within 32 bits: 33 & 31 is
    // 1, giving mask 0x2, the same claim as bit 1.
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
    CoreRecord *coreState = coreRecord(*manager_.find(probe), core);
    if (!coreState || coreState->coreReferenceCount == 0)
        return kCoreNotConnected;
    // Clearing is unconditional, so releasing a bit that was not claimed also returns kOk. The
    // mask doesn't record who made the claim.
    coreState->claimMask &= ~(1u << (bit & 31));
    return kOk;
}

ProbeResult ProbeApi::cmInitApDp(std::uint32_t probe, std::uint32_t core, std::uint32_t &apId)
{
    return ops_.cmInitApDp(probe, core, apId);
}

ProbeResult ProbeApi::cmUninitApDp(std::uint32_t probe, std::uint32_t core)
{
    return ops_.cmUninitApDp(probe, core);
}

namespace {

// Copies the record's fields into the form sent to clients. The names differ in one place: the
// record's description becomes the listing's product. The transport type is passed as its plain
// number.
server::ProbeListing listingOf(const ProbeRecord &record)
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

// Needs neither an open probe nor a connected wire. The range is tested before the lookup, and on
// failure the caller's listing is left untouched.
ProbeResult ProbeApi::describe(std::uint32_t probe, server::ProbeListing &listing)
{
    const ProbeRecord *record = probe >= 1 && probe <= kMaxProbes ? manager_.find(probe) : nullptr;
    if (!record)
        return kInvalidProbeIndex;
    listing = listingOf(*record);
    return kOk;
}

ProbeResult ProbeApi::enumerate(std::vector<server::ProbeListing> &probes)
{
    probes.clear();
    // The list is filled from the manager's records whatever the status is, so a failed
    // enumeration can still return probes that are known.
    const ProbeResult status = manager_.enumerate();
    for (const auto &record : manager_.probes())
        probes.push_back(listingOf(*record));
    return status;
}

// Both outputs are cleared first. The wire need not be connected, since the callers ask the probe
// about itself rather than about its target. record may be set although the result is
// kUnsupported, so test the status and not the pointer.
ProbeResult ProbeApi::quiverProbe(std::uint32_t probe, ProbeRecord *&record, drivers::QuiverDriver *&driver)
{
    record = nullptr;
    driver = nullptr;
    Target target;
    if (const ProbeResult status = reach(probe, false, target); status != kOk)
        return status;
    if (target.record->transportType != TransportType::Quiver)
        return kUnsupported;
    record = target.record;
    // The manager returns the general driver type. The cast gives access to the calls that only
    // this driver has, and a mismatch yields null instead of a bad pointer.
    driver = dynamic_cast<drivers::QuiverDriver *>(target.driver);
    return driver != nullptr ? kOk : kUnsupported;
}

ProbeResult ProbeApi::readDiagnostics(std::uint32_t probe, std::span<std::uint8_t, 44> block)
{
    // Cleared before the checks, so a refused probe gives 44 zero bytes and not the caller's old
    // contents.
    std::fill(block.begin(), block.end(), std::uint8_t{0});
    ProbeRecord *record = nullptr;
    drivers::QuiverDriver *driver = nullptr;
    if (const ProbeResult status = quiverProbe(probe, record, driver); status != kOk)
        return status;
    return driver->diagnostics(*record, block);
}

ProbeResult ProbeApi::wireGetIdleCycles(std::uint32_t probe, std::uint32_t &cycles)
{
    cycles = 0;
    ProbeRecord *record = nullptr;
    drivers::QuiverDriver *driver = nullptr;
    if (const ProbeResult status = quiverProbe(probe, record, driver); status != kOk)
        return status;
    return driver->getIdleCycles(*record, cycles);
}

// The caller chooses the status for other transport types: probeInfo and the SWO calls pass
// kProbeNotFound, bootConfig passes kUnsupported. The open check comes before the type check, so a
// closed probe of another type gives kProbeNotOpen.
ProbeResult ProbeApi::cmsisDap(std::uint32_t probe, ProbeResult notDap, ProbeRecord *&record,
                               drivers::CmsisDapDriver *&driver)
{
    record = nullptr;
    driver = nullptr;
    if (const ProbeResult status = manager_.checkIndex(probe); status != kOk)
        return status;
    record = manager_.find(probe);
    if (!record->isOpen)
        return kProbeNotOpen;
    if (record->transportType != TransportType::CmsisDap)
        return notDap;
    driver = dynamic_cast<drivers::CmsisDapDriver *>(manager_.driverFor(*record));
    return driver != nullptr ? kOk : notDap;
}

ProbeResult ProbeApi::probeInfo(std::uint32_t probe, std::uint32_t id, std::span<std::uint8_t> buffer,
                                std::uint32_t &bytes)
{
    bytes = 0;
    // At most the first 12 bytes are cleared, fewer for a shorter buffer. Bytes beyond that keep
    // the caller's contents, so only the returned count tells what is valid.
    std::fill_n(buffer.begin(), std::min<std::size_t>(buffer.size(), 12), std::uint8_t{0});
    ProbeRecord *record = nullptr;
    drivers::CmsisDapDriver *driver = nullptr;
    if (const ProbeResult status = cmsisDap(probe, kProbeNotFound, record, driver); status != kOk)
        return status;
    std::vector<std::uint8_t> answer;
    // The id is cut to its low byte: 0x104 asks for the same item as 0x04.
    const ProbeResult status = driver->information(*record, static_cast<std::uint8_t>(id), answer);
    if (status != kOk)
        return status;
    // A longer answer is truncated without an error. With 20 bytes of answer and a buffer of 16,
    // 16 are copied and bytes is 16.
    const std::size_t count = std::min(answer.size(), buffer.size());
    std::copy_n(answer.begin(), count, buffer.begin());
    bytes = static_cast<std::uint32_t>(count);
    return kOk;
}

ProbeResult ProbeApi::probeVersion(std::uint32_t probe, std::string &text, std::vector<std::uint32_t> &numbers,
                                   std::string &time, std::string &date)
{
    text.clear();
    numbers.clear();
    time.clear();
    date.clear();
    Target target;
    if (const ProbeResult status = reach(probe, false, target); status != kOk)
        return status;
    // Both the driver class and the record's transport type must match before the detailed version
    // is used. Probes that don't match take the general version call below, and time and date stay
    // empty for them.
    if (auto *quiver = dynamic_cast<drivers::QuiverDriver *>(target.driver);
        quiver != nullptr && target.record->transportType == TransportType::Quiver) {
        drivers::QuiverVersion version;
        const ProbeResult status = quiver->versionDetails(*target.record, version);
        // The details are copied before the status goes back, so the outputs are overwritten even
        // when the driver reports a failure.
        text = version.text;
        numbers.assign(1, version.number);
        time = version.time;
        date = version.date;
        return status;
    }
    // The driver needs no null test, because reach returns kOk only with a driver present.
    return target.driver->version(*target.record, text, numbers);
}

ProbeResult ProbeApi::probeTime(std::uint32_t probe, std::uint32_t &time)
{
    time = 0;
    ProbeRecord *record = nullptr;
    drivers::QuiverDriver *driver = nullptr;
    if (const ProbeResult status = quiverProbe(probe, record, driver); status != kOk)
        return status;
    return driver->probeTime(*record, time);
}

ProbeResult ProbeApi::debugMailboxRequest(std::uint32_t probe, std::uint32_t ap, std::uint32_t request,
                                          std::uint32_t &answer)
{
    return ops_.debugMailboxRequest(probe, ap, request, answer);
}

// The common path of the four boot calls below. Being a CMSIS-DAP probe is not enough: the record
// must also have hasBootCtrl set, or the driver isn't called. value is not cleared here, so the
// callers give it a starting value.
ProbeResult ProbeApi::bootConfig(std::uint32_t probe, drivers::dap::BootOperation operation, std::uint8_t argument,
                                 std::uint8_t &value)
{
    ProbeRecord *record = nullptr;
    drivers::CmsisDapDriver *driver = nullptr;
    if (const ProbeResult status = cmsisDap(probe, kUnsupported, record, driver); status != kOk)
        return status;
    if (!record->hasBootCtrl)
        return kUnsupported;
    return driver->bootConfig(*record, operation, argument, value);
}

ProbeResult ProbeApi::bootConfigGet(std::uint32_t probe, std::uint8_t &config)
{
    config = 0;
    return bootConfig(probe, drivers::dap::BootOperation::Get, 0, config);
}

ProbeResult ProbeApi::bootConfigSet(std::uint32_t probe, std::uint8_t config)
{
    // The driver call needs somewhere to put an answer; it is discarded, and the caller sees only
    // the status.
    std::uint8_t answer = 0;
    return bootConfig(probe, drivers::dap::BootOperation::Set, config, answer);
}

ProbeResult ProbeApi::bootConfigReadPins(std::uint32_t probe, std::uint8_t &pins)
{
    pins = 0;
    return bootConfig(probe, drivers::dap::BootOperation::ReadPins, 0, pins);
}

// The on and off cases are separate operations, not one operation with an argument, which is why
// the argument is 0 in both.
ProbeResult ProbeApi::bootConfigApply(std::uint32_t probe, bool drive, std::uint8_t &answer)
{
    answer = 0;
    return bootConfig(probe, drive ? drivers::dap::BootOperation::ApplyOn : drivers::dap::BootOperation::ApplyOff, 0,
                      answer);
}

// SWO runs on CMSIS-DAP probes only; a closed probe is refused before its
// device is touched.
ProbeResult ProbeApi::swoTransport(std::uint32_t probe, std::uint32_t transport)
{
    ProbeRecord *record = nullptr;
    drivers::CmsisDapDriver *driver = nullptr;
    if (const ProbeResult status = cmsisDap(probe, kProbeNotFound, record, driver); status != kOk)
        return status;
    // The drivers take one byte, so only the low 8 bits of transport are sent on: 0x101 acts as 1.
    // swoMode and swoControl narrow their arguments in the same way.
    return driver->swoTransport(*record, static_cast<std::uint8_t>(transport));
}

ProbeResult ProbeApi::swoMode(std::uint32_t probe, std::uint32_t mode)
{
    ProbeRecord *record = nullptr;
    drivers::CmsisDapDriver *driver = nullptr;
    if (const ProbeResult status = cmsisDap(probe, kProbeNotFound, record, driver); status != kOk)
        return status;
    return driver->swoMode(*record, static_cast<std::uint8_t>(mode));
}

// set is kept apart from requested so that the driver can report a rate other than the one asked
// for. It is 0 when the probe is refused.
ProbeResult ProbeApi::swoBaudrate(std::uint32_t probe, std::uint32_t requested, std::uint32_t &set)
{
    set = 0;
    ProbeRecord *record = nullptr;
    drivers::CmsisDapDriver *driver = nullptr;
    if (const ProbeResult status = cmsisDap(probe, kProbeNotFound, record, driver); status != kOk)
        return status;
    return driver->swoBaudrate(*record, requested, set);
}

ProbeResult ProbeApi::swoControl(std::uint32_t probe, std::uint32_t control)
{
    ProbeRecord *record = nullptr;
    drivers::CmsisDapDriver *driver = nullptr;
    if (const ProbeResult status = cmsisDap(probe, kProbeNotFound, record, driver); status != kOk)
        return status;
    return driver->swoControl(*record, static_cast<std::uint8_t>(control));
}

ProbeResult ProbeApi::swoStatus(std::uint32_t probe, std::uint32_t &traceStatus, std::uint32_t &waiting)
{
    traceStatus = 0;
    waiting = 0;
    ProbeRecord *record = nullptr;
    drivers::CmsisDapDriver *driver = nullptr;
    if (const ProbeResult status = cmsisDap(probe, kProbeNotFound, record, driver); status != kOk)
        return status;
    // The driver fills a single byte, which is widened for the caller after the call. It is copied
    // whatever the status, so check the result before using it.
    std::uint8_t statusByte = 0;
    const ProbeResult status = driver->swoStatus(*record, statusByte, waiting);
    traceStatus = statusByte;
    return status;
}

// The trace bytes go directly from the driver into the caller's buffer, while the head of the
// answer comes back separately. bytes and header are cleared first, so a refused probe leaves both
// at zero.
ProbeResult ProbeApi::swoData(std::uint32_t probe, std::span<std::uint8_t> buffer, server::SwoDataHeader &header,
                              std::uint32_t &bytes)
{
    bytes = 0;
    header = {};
    ProbeRecord *record = nullptr;
    drivers::CmsisDapDriver *driver = nullptr;
    if (const ProbeResult status = cmsisDap(probe, kProbeNotFound, record, driver); status != kOk)
        return status;
    drivers::dap::SwoDataHead head;
    const ProbeResult status = driver->swoData(*record, buffer, head, bytes);
    // The driver's head is copied field by field, so the header type given to clients doesn't
    // depend on the driver's type. This happens before the status is returned, on failure too.
    header.command = head.command;
    header.traceStatus = head.traceStatus;
    header.byteCount = head.count;
    return status;
}

} // namespace quiver::probes
