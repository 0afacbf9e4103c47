#include "probeserver/probes/probe_manager.h"

#include "armdebug/debug_registers.h"

#include "probeserver/transports/hid_transport.h"

#include <algorithm>

namespace quiver::probes {

using namespace probe::status;

namespace {


char16_t lower(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

bool containsIgnoringCase(const std::u16string& text, const std::u16string& part)
{
    if (part.empty())
        return true;
    const auto found = std::search(text.begin(), text.end(), part.begin(), part.end(),
                                   [](char16_t a, char16_t b) { return lower(a) == lower(b); });
    return found != text.end();
}

bool contains(const std::u16string& text, std::u16string_view part)
{
    return text.find(part) != std::u16string::npos;
}

// An empty serial number only matches an empty one.
bool serialMatches(const std::u16string& recorded, const std::u16string& device)
{
    if (device.empty() || recorded.empty())
        return device.empty() && recorded.empty();
    return containsIgnoringCase(recorded, device);
}

bool isDriverLibraryType(const std::u16string& type)
{
    return type == u"HID" || type == u"WINUSB" || type == u"FTDI";
}

// Whether an old record is the same probe as a new one.
bool sameProbe(const ProbeRecord& old, const ProbeRecord& fresh)
{
    const bool samePath = !old.devicePath.empty() && old.devicePath == fresh.devicePath;
    if (old.transportType == TransportType::CmsisDap)
        return samePath && old.serialNumber == fresh.serialNumber;
    if (samePath)
        return true;
    if (!old.serialNumber.empty() && !fresh.serialNumber.empty())
        return old.serialNumber == fresh.serialNumber;
    return old.serialNumber.empty() && fresh.serialNumber.empty();
}

} // namespace

struct ProbeManager::Candidate
{
    transports::HidDeviceEntry entry;
    std::u16string product;
    const ProbeTableRow* row = nullptr;
};

ProbeManager::ProbeManager(transports::HidBackend& hid, ProbeDrivers drivers, ProbeManagerSettings settings)
    : hid_(hid), drivers_(drivers), settings_(settings)
{
}

ProbeManager::~ProbeManager()
{
    closeAll();
}

std::size_t ProbeManager::loadTable(const std::filesystem::path& file, std::string& errors)
{
    table_ = loadProbeTable(file, errors);
    return table_.rows.size();
}

std::vector<ProbeManager::Candidate> ProbeManager::listDevices()
{
    std::vector<Candidate> candidates;
    for (const ProbeTableRow& row : table_.rows) {
        // Driver-library and bulk-USB probes have no backend in this build.
        if (isDriverLibraryType(row.type) || row.type == u"CMSIS-DAP#WINUSB")
            continue;
        for (transports::HidDeviceEntry& entry : hid_.enumerate(row.vendorId, row.productId)) {
            if (entry.usagePage != row.usagePage)
                continue;
            if (!row.anyRelease() && entry.releaseNumber != row.releaseNumber)
                continue;
            std::u16string product = transports::productText(hid_, entry, settings_.makerVendorId);
            if (!containsIgnoringCase(product, row.type))
                continue;
            // One device reached through two rows is recorded once.
            const bool known = std::any_of(candidates.begin(), candidates.end(), [&](const Candidate& c) {
                return c.entry.path == entry.path && serialMatches(c.entry.serialNumber, entry.serialNumber);
            });
            if (!known)
                candidates.push_back(Candidate{std::move(entry), std::move(product), &row});
        }
    }
    return candidates;
}

std::unique_ptr<ProbeRecord> ProbeManager::makeRecord(const Candidate& candidate) const
{
    using transports::truncated;
    const transports::HidDeviceEntry& entry = candidate.entry;
    const ProbeTableRow& row = *candidate.row;
    auto record = std::make_unique<ProbeRecord>();
    record->vendorId = entry.vendorId;
    record->productId = entry.productId;
    record->devicePath = truncated(entry.path, kPathCells);
    record->manufacturer = truncated(entry.manufacturer, kTextCells);
    record->description = truncated(candidate.product, kTextCells);
    record->serialNumber = truncated(entry.serialNumber, kTextCells);
    record->usagePage = entry.usagePage;
    record->interfaceNumber = entry.interfaceNumber;
    if (contains(record->description, u"CMSIS-DAP") || contains(row.type, u"CMSIS-DAP")) {
        record->transportType = TransportType::CmsisDap;
        record->bulk = contains(row.type, u"CMSIS-DAP#WINUSB") ? 1 : 0;
        drivers::useHidReports(*record);
    } else if (contains(record->description, u"QUIVER") || contains(row.type, u"QUIVER")) {
        record->transportType = TransportType::Quiver;
        drivers::useHidReports(*record);
    }
    record->deviceEntry = entry;
    record->packetSize = row.packetSize;
    record->hasSwd = row.hasSwd;
    record->hasJtag = row.hasJtag;
    record->hasSwv = row.hasSwv;
    record->hasEtm = row.hasEtm;
    record->hasBootCtrl = row.hasBootCtrl;
    record->present = 1;
    return record;
}

void ProbeManager::carryOver(ProbeRecord& to, ProbeRecord& from) const
{
    to.isOpen = from.isOpen;
    if (!from.isOpen)
        return;
    to.transport = std::move(from.transport);
    to.packetSize = from.packetSize;
    to.wireInitialized = from.wireInitialized;
    to.wireProtocol = from.wireProtocol;
    to.coresConfigured = from.coresConfigured;
    to.coresFound = from.coresFound;
    to.namedCores = from.namedCores;
    to.tapCount = from.tapCount;
    to.referenceCount = from.referenceCount;
    to.cores = from.cores;
    to.lastCoreIndex = from.lastCoreIndex;
    to.command = from.command;
    to.answer = from.answer;
    to.deviceSlot = from.deviceSlot;
    from.isOpen = 0;
}

// A probe that comes back while clients still hold it is opened again with
// their references and claims; its wire starts down.
void ProbeManager::restoreAfterReplug(ProbeRecord& record, Disconnected& gone)
{
    if (!gone.wasOpen || open(record.index) != kOk)
        return;
    record.referenceCount = gone.references;
    for (std::size_t i = 0; i < record.cores.size(); ++i) {
        record.cores[i].coreReferenceCount = gone.claims[i].coreReferenceCount;
        record.cores[i].highestPriority = gone.claims[i].highestPriority;
        record.cores[i].claimMask = gone.claims[i].claimMask;
    }
}

ProbeResult ProbeManager::enumerate(std::size_t* count)
{
    if (table_.rows.empty())
        return kProbeTableNotFound;
    hid_.initialise();

    RecordList old = std::move(records_);
    records_.clear();
    std::uint32_t usedIndexes = 0; // bit i-1 for index i
    const auto take = [&usedIndexes](std::uint32_t index) { usedIndexes |= 1u << (index - 1); };
    const auto isFree = [&usedIndexes](std::uint32_t index) { return (usedIndexes & (1u << (index - 1))) == 0; };

    RecordList fresh;
    for (const Candidate& candidate : listDevices())
        fresh.push_back(makeRecord(candidate));

    // Probes still present keep their index and their open state.
    std::vector<bool> oldMatched(old.size(), false);
    for (auto& record : fresh) {
        for (std::size_t i = 0; i < old.size(); ++i) {
            if (oldMatched[i] || !sameProbe(*old[i], *record))
                continue;
            oldMatched[i] = true;
            carryOver(*record, *old[i]);
            record->index = old[i]->index;
            take(record->index);
            break;
        }
    }

    // Probes coming back take the index they had, when it is still free.
    std::vector<std::pair<ProbeRecord*, Disconnected>> returned;
    for (auto& record : fresh) {
        if (record->index != 0)
            continue;
        for (auto it = disconnected_.begin(); it != disconnected_.end(); ++it) {
            const ProbeRecord& gone = *it->record;
            const bool same = gone.vendorId == record->vendorId && gone.productId == record->productId &&
                              (gone.serialNumber == record->serialNumber ||
                               (!gone.devicePath.empty() && gone.devicePath == record->devicePath));
            if (!same)
                continue;
            if (isFree(gone.index)) {
                record->index = gone.index;
                take(record->index);
            }
            returned.emplace_back(record.get(), std::move(*it));
            disconnected_.erase(it);
            break;
        }
    }

    // New probes take the lowest free index, passing over the indexes of
    // unplugged probes while others are free, so that clients still holding
    // such an index do not reach another probe; a ninth probe gets no record.
    std::uint32_t awayIndexes = 0;
    for (const Disconnected& gone : disconnected_)
        awayIndexes |= 1u << (gone.record->index - 1);
    for (std::size_t i = 0; i < old.size(); ++i) {
        if (!oldMatched[i])
            awayIndexes |= 1u << (old[i]->index - 1);
    }
    for (auto& record : fresh) {
        if (record->index != 0)
            continue;
        for (const bool avoidAway : {true, false}) {
            for (std::uint32_t index = 1; index <= kMaxProbes && record->index == 0; ++index) {
                if (isFree(index) && !(avoidAway && (awayIndexes & (1u << (index - 1))))) {
                    record->index = index;
                    take(index);
                }
            }
        }
    }
    for (auto& record : fresh) {
        if (record->index != 0) {
            record->present = 0;
            records_.push_back(std::move(record));
        }
    }
    std::sort(records_.begin(), records_.end(),
              [](const auto& a, const auto& b) { return a->index < b->index; });

    // Probes that vanished are closed and remembered until they return.
    for (std::size_t i = 0; i < old.size(); ++i) {
        if (oldMatched[i])
            continue;
        Disconnected gone;
        gone.wasOpen = old[i]->isOpen != 0;
        gone.references = old[i]->referenceCount;
        gone.claims = old[i]->cores;
        gone.protocol = old[i]->wireProtocol;
        if (old[i]->isOpen)
            closeRecord(*old[i], false);
        gone.record = std::move(old[i]);
        disconnected_.push_back(std::move(gone));
    }

    for (auto& [record, gone] : returned) {
        if (find(record->index) == record)
            restoreAfterReplug(*record, gone);
    }

    if (count)
        *count = records_.size();
    return kOk;
}

bool ProbeManager::releaseWhileAway(std::uint32_t index, std::uint32_t core)
{
    for (Disconnected& gone : disconnected_) {
        if (gone.record->index != index)
            continue;
        if (gone.references > 0)
            --gone.references;
        const std::size_t slot = gone.protocol == WireProtocol::Jtag ? kCoresPerTap * core : core;
        if (slot < gone.claims.size() && gone.claims[slot].coreReferenceCount > 0) {
            CoreRecord& claim = gone.claims[slot];
            if (--claim.coreReferenceCount == 0)
                claim = CoreRecord{};
        }
        if (gone.references == 0)
            gone.wasOpen = false;
        return true;
    }
    return false;
}

ProbeResult ProbeManager::checkIndex(std::uint32_t index) const
{
    if (index > kMaxProbes)
        return kInvalidProbeIndex;
    if (index == 0)
        return kProbeNotConnected;
    for (const auto& record : records_) {
        if (record->index == index)
            return kOk;
    }
    for (const Disconnected& gone : disconnected_) {
        if (gone.record->index == index)
            return kProbeDisconnected;
    }
    if (records_.empty())
        return kProbeNotConnected;
    return kInvalidProbeIndex;
}

ProbeRecord* ProbeManager::find(std::uint32_t index)
{
    for (auto& record : records_) {
        if (record->index == index)
            return record.get();
    }
    return nullptr;
}

std::uint32_t ProbeManager::indexBySerial(const std::u16string& serial) const
{
    for (const auto& record : records_) {
        if (record->serialNumber == serial)
            return record->index;
    }
    return 0;
}

ProbeResult ProbeManager::firstProbeIndex(std::uint32_t& index)
{
    index = 0;
    // No records after enumerating is "not found", whatever enumeration said.
    if (records_.empty())
        (void)enumerate();
    if (records_.empty())
        return kProbeNotFound;
    index = records_.front()->index;
    return kOk;
}

ProbeResult ProbeManager::open(std::uint32_t index)
{
    if (const ProbeResult status = checkIndex(index); status != kOk)
        return status;
    ProbeRecord& record = *find(index);
    if (record.isOpen)
        return kProbeAlreadyOpen;
    if (record.transportType != TransportType::CmsisDap && record.transportType != TransportType::Quiver)
        return kProbeNotOpen; // driver-library probes have no backend in this build
    if (record.bulk) {
        record.isOpen = 0;
        return kProbeNotOpen; // bulk USB has no backend in this build
    }
    std::unique_ptr<transports::HidDevice> device = hid_.open(record.devicePath);
    if (!device) {
        record.isOpen = 0;
        return kProbeNotOpen;
    }
    auto transport = std::make_unique<transports::HidTransport>(std::move(device));
    const std::uint32_t packetSize = transport->packetSize();
    if (packetSize == 0)
        return kZeroPacketSize; // the transport closes the device as it goes
    record.packetSize = packetSize;
    record.transport = std::move(transport);
    record.isOpen = 1;
    record.wireProtocol = WireProtocol::None;
    queues(index).freeAll();
    if (record.referenceCount == 0)
        record.clearCores();
    return kOk;
}

void ProbeManager::powerDown(ProbeRecord& record)
{
    ProbeDriver* driver = driverFor(record);
    if (!driver || !record.wireInitialized)
        return;
    const std::uint32_t taps = record.wireProtocol == WireProtocol::Jtag ? std::max<std::uint32_t>(record.tapCount, 1)
                                                                         : 1;
    for (std::uint32_t tap = 0; tap < taps; ++tap) {
        std::uint32_t ctrlStat = 0;
        if (driver->readDpAp(record, tap, armdebug::CtrlStat::kRead, ctrlStat) != kOk)
            continue;
        if ((ctrlStat & armdebug::CtrlStat::kPowerCheckMask) != armdebug::CtrlStat::kPoweredUp)
            continue;
        // Power-down on close is best effort: the probe closes whatever the
        // port answers, and the read back only lets the request take effect.
        if (driver->writeDpAp(record, tap, armdebug::CtrlStat::kWrite, armdebug::CtrlStat::kPowerDown) == kOk)
            (void)driver->readDpAp(record, tap, armdebug::CtrlStat::kRead, ctrlStat);
    }
}

void ProbeManager::closeRecord(ProbeRecord& record, bool powerDownFirst)
{
    if (powerDownFirst)
        powerDown(record);
    // The device is closed next in any case.
    if (ProbeDriver* driver = driverFor(record); driver && record.transport)
        (void)driver->wireDisconnect(record);
    record.isOpen = 0;
    record.coresConfigured = 0;
    record.wireInitialized = 0;
    record.wireProtocol = WireProtocol::None;
    record.apLimit = 0;
    if (record.index >= 1 && record.index <= kMaxProbes)
        queues(record.index).freeAll();
    record.transport.reset();
    record.coresFound = 0;
    record.clearCores();
}

ProbeResult ProbeManager::close(std::uint32_t index)
{
    if (const ProbeResult status = checkIndex(index); status != kOk)
        return status;
    ProbeRecord* record = find(index);
    if (!record)
        return kOk;
    if (!record->isOpen)
        return kProbeNotOpen;
    if (record->referenceCount > 0)
        return kProbeInUse;
    closeRecord(*record, true);
    return kOk;
}

bool ProbeManager::isOpen(std::uint32_t index)
{
    const ProbeRecord* record = find(index);
    return record && record->isOpen;
}

bool ProbeManager::coresConfigured(std::uint32_t index)
{
    const ProbeRecord* record = find(index);
    return record && record->coresConfigured;
}

TransferQueueArea& ProbeManager::queues(std::uint32_t index)
{
    return queues_[std::clamp<std::uint32_t>(index, 1, kMaxProbes) - 1];
}

void ProbeManager::closeAll()
{
    for (auto& record : records_) {
        if (record->isOpen)
            closeRecord(*record, false);
    }
    records_.clear();
    disconnected_.clear();
    for (TransferQueueArea& area : queues_)
        area.freeAll();
}

} // namespace quiver::probes
