/*
 * Keeps the list of connected probes, gives them indexes that stay stable across listings, and
 * opens and closes them. enumerate() collects candidates through driver libraries, bulk USB and
 * HID, makes fresh records and matches them against the previous and the unplugged ones, so that
 * indexes, open devices and client claims carry over. open() then picks the route from the record,
 * and closing undoes it. A table must be loaded before enumerate(), and a record must exist before
 * open(). Records and list entries hold references to the shared driver libraries, which have to
 * be given back when a record is dropped.
 */
#include "probeserver/probes/probe_manager.h"

#include "armdebug/debug_registers.h"

#include "probeserver/probes/bulk_devices.h"
#include "probeserver/transports/hid_transport.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace quiver::probes {

using namespace probe::status;

namespace {

// Folds the ASCII letters only; other characters compare as they are.
char16_t lower(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

bool containsIgnoringCase(const std::u16string &text, const std::u16string &part)
{
    // Needed for an empty text: there the search would return its end, which reads as not found.
    if (part.empty())
        return true;
    const auto found = std::search(text.begin(), text.end(), part.begin(), part.end(),
                                   [](char16_t a, char16_t b) { return lower(a) == lower(b); });
    return found != text.end();
}

bool contains(const std::u16string &text, std::u16string_view part)
{
    return text.find(part) != std::u16string::npos;
}

// An empty serial number only matches an empty one.
bool serialMatches(const std::u16string &recorded, const std::u16string &device)
{
    if (device.empty() || recorded.empty())
        return device.empty() && recorded.empty();
    // The match runs one way: a recorded "AB1234" matches a device reporting "ab12", but a
    // recorded "AB12" does not match "ab1234".
    return containsIgnoringCase(recorded, device);
}

bool isDriverLibraryType(const std::u16string &type)
{
    return type == u"HID" || type == u"WINUSB" || type == u"FTDI";
}

TransportType libraryTransport(const std::u16string &type)
{
    // Whatever is neither "HID" nor "WINUSB" comes out as Ftdi, so callers test
    // isDriverLibraryType() first.
    return type == u"HID" ? TransportType::Hid : type == u"WINUSB" ? TransportType::WinUsb : TransportType::Ftdi;
}

const char *libraryTypeName(TransportType type)
{
    return type == TransportType::Hid ? "HID" : type == TransportType::WinUsb ? "WinUSB" : "FTDI";
}

std::string narrow(const std::u16string &text)
{
    std::string out;
    // The driver library takes the serial number as single bytes; a character outside ASCII
    // becomes '?'.
    for (char16_t c : text)
        out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    return out;
}

// Whether an old record is the same probe as a new one.
bool sameProbe(const ProbeRecord &old, const ProbeRecord &fresh)
{
    // CMSIS-DAP records need the same path and the same serial number. For the others an equal
    // path is enough; failing that the serial numbers decide, and two records without one count as
    // the same probe. Library records get no path in makeRecord(), so they depend on the serial
    // number.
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

// A device found by listDevices(), before it has a record or an index. The row points into the
// loaded table and the library into libraries_, so a candidate must be used up before either
// changes.
struct ProbeManager::Candidate {
    transports::HidDeviceEntry entry;
    std::u16string product;
    const ProbeTableRow *row = nullptr;
    // Driver-library devices: the library's entry and the library.
    std::optional<drivers::LibraryEntry> libraryEntry;
    drivers::DriverLibrary *library = nullptr;
};

drivers::DriverLibrary *ProbeManager::library(TransportType type, bool &reported)
{
    // The library transport types are 1 to 3, which gives slots 0 to 2.
    std::unique_ptr<drivers::DriverLibrary> &slot = libraries_[static_cast<std::size_t>(type) - 1];
    if (slot)
        return slot.get();
    auto made = std::make_unique<drivers::DriverLibrary>();
    made->type = static_cast<drivers::LibraryType>(type);
    made->folder = settings_.libraryFolder;
    // On failure the slot stays empty, so a later row or listing tries the load again; `reported`
    // keeps the message from being repeated within one listing.
    if (const char *error = drivers::driver_library_load(*made, drivers::libraryFileName(made->type))) {
        if (!reported)
            std::printf("%s\n", error);
        std::fflush(stdout);
        reported = true;
        return nullptr;
    }
    slot = std::move(made);
    return slot.get();
}

void ProbeManager::releaseLibrary(ProbeRecord &record)
{
    // Without this test a null pointer would match an empty slot below. Together with the reset at
    // the end it also makes a second release of the same record do nothing, which enumerate()
    // relies on.
    if (!record.library)
        return;
    for (auto &slot : libraries_) {
        if (slot.get() == record.library)
            (void)drivers::driver_library_release(slot); // the answer only says whether it went
    }
    record.library = nullptr;
}

ProbeManager::ProbeManager(transports::HidBackend &hid, ProbeDrivers drivers, ProbeManagerSettings settings)
    : hid_(hid), drivers_(drivers), settings_(std::move(settings))
{
}

ProbeManager::~ProbeManager()
{
    closeAll();
}

std::size_t ProbeManager::loadTable(const std::filesystem::path &file, std::string &errors)
{
    table_ = loadProbeTable(file, errors);
    return table_.rows.size();
}

std::vector<ProbeManager::Candidate> ProbeManager::listDevices()
{
    std::vector<Candidate> candidates;
    // One flag for each library type, so that several rows of a type whose library does not load
    // print one message.
    std::array<bool, 3> loadReported{};
    const std::u16string *previousType = nullptr;
    for (std::size_t position = 0; position < table_.rows.size(); ++position) {
        const ProbeTableRow &row = table_.rows[position];
        // Rows of types FTDI, FTDI, HID, FTDI start runs at the first, third and fourth row. The
        // type is remembered before the branches below, so a row of another kind also ends a run.
        const bool runStarts = !previousType || *previousType != row.type;
        previousType = &row.type;
        if (isDriverLibraryType(row.type)) {
            const TransportType type = libraryTransport(row.type);
            drivers::DriverLibrary *lib = library(type, loadReported[static_cast<std::size_t>(type) - 1]);
            if (!lib)
                continue;
            // One listing per run of consecutive rows of the same type.
            if (runStarts)
                lib->listed = false;
            std::vector<drivers::LibraryEntry> entries;
            // Interface 1 selects 1; another number, or a row for any interface, selects 0.
            const std::uint32_t selector = row.interfaceNumber == 1 ? 1 : 0;
            const ProbeResult status = drivers::driver_library_enumerate(*lib, row.vendorId, row.productId, selector,
                                                                         entries);
            // No device at all is no failure.
            if (status != kOk && status.status() != FT_DEVICE_NOT_FOUND) {
                std::printf("Ws: quiver API - FTDI enumeration of entry [%d] %s (%X:%X) failed\n",
                            static_cast<int>(position), libraryTypeName(type), row.vendorId, row.productId);
                std::fflush(stdout);
            }
            for (drivers::LibraryEntry &entry : entries) {
                // Two rows can reach the same device. Within one library it is recognised by its
                // serial number or by its place in the library's list.
                const bool known = std::any_of(candidates.begin(), candidates.end(), [&](const Candidate &c) {
                    return c.library == lib &&
                           (serialMatches(c.libraryEntry->serial, entry.serial) || c.libraryEntry->node == entry.node);
                });
                if (known) {
                    // Its reference goes with it.
                    ProbeRecord holder;
                    // releaseLibrary() works on records, so a temporary one carries the pointer.
                    holder.library = lib;
                    releaseLibrary(holder);
                    continue;
                }
                Candidate candidate;
                candidate.row = &row;
                candidate.library = lib;
                candidate.libraryEntry = std::move(entry);
                candidates.push_back(std::move(candidate));
            }
            continue;
        }
        if (row.type == u"CMSIS-DAP#WINUSB") {
            for (transports::HidDeviceEntry &entry : listBulkDevices(row)) {
                const bool known = std::any_of(candidates.begin(), candidates.end(), [&](const Candidate &c) {
                    return c.entry.path == entry.path && serialMatches(c.entry.serialNumber, entry.serialNumber);
                });
                if (!known) {
                    // Copied first, because the entry itself is moved into the candidate on the
                    // next line.
                    std::u16string product = entry.product;
                    candidates.push_back(Candidate{std::move(entry), std::move(product), &row, std::nullopt, nullptr});
                }
            }
            continue;
        }
        // Rows of other types are looked up as HID devices. The usage page and release number must
        // fit, and the product text must contain the row's type in either case: a row "CMSIS-DAP"
        // accepts "Probe cmsis-dap v1".
        for (transports::HidDeviceEntry &entry : hid_.enumerate(row.vendorId, row.productId)) {
            if (entry.usagePage != row.usagePage)
                continue;
            if (!row.anyRelease() && entry.releaseNumber != row.releaseNumber)
                continue;
            std::u16string product = transports::productText(hid_, entry, settings_.makerVendorId);
            if (!containsIgnoringCase(product, row.type))
                continue;
            // One device reached through two rows is recorded once.
            const bool known = std::any_of(candidates.begin(), candidates.end(), [&](const Candidate &c) {
                return c.entry.path == entry.path && serialMatches(c.entry.serialNumber, entry.serialNumber);
            });
            if (!known)
                candidates.push_back(Candidate{std::move(entry), std::move(product), &row, std::nullopt, nullptr});
        }
    }
    return candidates;
}

// Builds a record from a candidate without giving it an index; enumerate() assigns that afterwards
// and treats 0 as not yet assigned. Texts and paths are cut to the record's cell limits, so later
// comparisons see the cut form.
std::unique_ptr<ProbeRecord> ProbeManager::makeRecord(const Candidate &candidate) const
{
    using transports::truncated;
    const transports::HidDeviceEntry &entry = candidate.entry;
    const ProbeTableRow &row = *candidate.row;
    auto record = std::make_unique<ProbeRecord>();
    if (candidate.libraryEntry) {
        const drivers::LibraryEntry &device = *candidate.libraryEntry;
        record->vendorId = device.vendorId;
        record->productId = device.productId;
        // The library's probe name serves as the description here, and its description fills the
        // manufacturer field.
        record->description = truncated(device.probeName, kTextCells);
        record->manufacturer = truncated(device.description, kTextCells);
        record->serialNumber = truncated(device.serial, kTextCells);
        record->interfaceNumber = device.interfaceNumber;
        record->transportType = libraryTransport(row.type);
        // The record takes over the reference that came with the library's list entry;
        // releaseLibrary() has to give it back.
        record->library = candidate.library;
        record->location = device.location;
        record->listNode = device.node;
        record->packetSize = row.packetSize;
        record->hasSwd = row.hasSwd;
        record->hasJtag = row.hasJtag;
        record->hasSwv = row.hasSwv;
        record->hasEtm = row.hasEtm;
        record->hasBootCtrl = row.hasBootCtrl;
        record->present = 1;
        return record;
    }
    record->vendorId = entry.vendorId;
    record->productId = entry.productId;
    record->devicePath = truncated(entry.path, kPathCells);
    record->manufacturer = truncated(entry.manufacturer, kTextCells);
    record->description = truncated(candidate.product, kTextCells);
    record->serialNumber = truncated(entry.serialNumber, kTextCells);
    record->usagePage = entry.usagePage;
    record->interfaceNumber = entry.interfaceNumber;
    // CMSIS-DAP is tested first, so a device whose texts name both kinds is driven as CMSIS-DAP.
    // These tests heed case, unlike the filter in listDevices(), but the row's type can decide
    // where the description does not.
    if (contains(record->description, u"CMSIS-DAP") || contains(row.type, u"CMSIS-DAP")) {
        record->transportType = TransportType::CmsisDap;
        record->bulk = contains(row.type, u"CMSIS-DAP#WINUSB") ? 1 : 0;
        if (record->bulk)
            drivers::useBulkReports(*record);
        else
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

// Hands the live state of an open probe to the record that replaces it. For a closed probe only
// the closed state is copied, and the rest of the new record stays as listed.
void ProbeManager::carryOver(ProbeRecord &to, ProbeRecord &from) const
{
    to.isOpen = from.isOpen;
    if (!from.isOpen)
        return;
    to.transport = std::move(from.transport);
    to.bulkDevice = std::move(from.bulkDevice);
    // The size measured when the device was opened replaces the one from the table row.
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
    // Still the old slot number; placeSlots() compares it with the new index and moves the
    // library's state if they differ.
    to.deviceSlot = from.deviceSlot;
    from.isOpen = 0;
}

// A probe that comes back while clients still hold it is opened again with
// their references and claims; its wire starts down.
void ProbeManager::restoreAfterReplug(ProbeRecord &record, Disconnected &gone)
{
    // The probe is opened before the counts are copied, because open() clears the cores of a
    // record without references. If it was closed before, or does not open now, the references are
    // not restored.
    if (!gone.wasOpen || open(record.index) != kOk)
        return;
    record.referenceCount = gone.references;
    for (std::size_t i = 0; i < record.cores.size(); ++i) {
        record.cores[i].coreReferenceCount = gone.claims[i].coreReferenceCount;
        record.cores[i].highestPriority = gone.claims[i].highestPriority;
        record.cores[i].claimMask = gone.claims[i].claimMask;
    }
}

void ProbeManager::placeSlots()
{
    for (auto &record : records_) {
        if (!record->library)
            continue;
        // A library keeps its device state by slot, and slot n belongs to index n + 1.
        const std::uint8_t slot = static_cast<std::uint8_t>(record->index - 1);
        // An open probe whose index changed takes its slot's state along.
        if (record->isOpen && record->deviceSlot != slot)
            drivers::device_slot_exchange(*record->library, record->deviceSlot, slot);
        record->deviceSlot = slot;
        drivers::DeviceSlot &state = record->library->slots[slot];
        // A handle already in the slot means the device is open, so the record is marked open with
        // one reference.
        if (!record->isOpen && state.handle) {
            record->isOpen = 1;
            record->referenceCount = 1;
        }
    }
}

// Indexes are given out in a fixed order: probes still present first, then returning ones, then
// new ones. Only after the list is complete are vanished probes closed and returning ones
// reopened, since open() finds its record through records_.
ProbeResult ProbeManager::enumerate(std::size_t *count)
{
    // Returns before anything is touched, so the existing records survive.
    if (table_.rows.empty())
        return kProbeTableNotFound;
    hid_.initialise();

    RecordList old = std::move(records_);
    records_.clear();
    std::uint32_t usedIndexes = 0; // bit i-1 for index i
    // Index 3 sets bit 2, the mask 4. An index of 0 must not get here, as the shift would be
    // negative.
    const auto take = [&usedIndexes](std::uint32_t index) { usedIndexes |= 1u << (index - 1); };
    const auto isFree = [&usedIndexes](std::uint32_t index) { return (usedIndexes & (1u << (index - 1))) == 0; };

    RecordList fresh;
    for (const Candidate &candidate : listDevices())
        fresh.push_back(makeRecord(candidate));

    // Probes still present keep their index and their open state.
    std::vector<bool> oldMatched(old.size(), false);
    for (auto &record : fresh) {
        for (std::size_t i = 0; i < old.size(); ++i) {
            // An old record passes its state on once. Without the flag, two probes without serial
            // numbers could both match the same old record and end up with one index.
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
    std::vector<std::pair<ProbeRecord *, Disconnected>> returned;
    for (auto &record : fresh) {
        if (record->index != 0)
            continue;
        for (auto it = disconnected_.begin(); it != disconnected_.end(); ++it) {
            const ProbeRecord &gone = *it->record;
            // A returning probe needs equal vendor and product IDs, and then an equal serial
            // number or path, so it may come back on another port.
            const bool same = gone.vendorId == record->vendorId && gone.productId == record->productId &&
                              (gone.serialNumber == record->serialNumber ||
                               (!gone.devicePath.empty() && gone.devicePath == record->devicePath));
            if (!same)
                continue;
            // If another probe holds the index by now, this one gets a new index below but still
            // has its references restored.
            if (isFree(gone.index)) {
                record->index = gone.index;
                take(record->index);
            }
            // Moved out before the erase, and the loop ends there because the iterator is no
            // longer valid. The raw pointer stays good when the record moves to records_, since
            // only its owner changes.
            returned.emplace_back(record.get(), std::move(*it));
            disconnected_.erase(it);
            break;
        }
    }

    // New probes take the lowest free index, passing over the indexes of
    // unplugged probes while others are free, so that clients still holding
    // such an index do not reach another probe; a ninth probe gets no record.
    std::uint32_t awayIndexes = 0;
    for (const Disconnected &gone : disconnected_)
        awayIndexes |= 1u << (gone.record->index - 1);
    // Probes that vanished in this very listing are not in disconnected_ yet, so their indexes are
    // added here.
    for (std::size_t i = 0; i < old.size(); ++i) {
        if (!oldMatched[i])
            awayIndexes |= 1u << (old[i]->index - 1);
    }
    for (auto &record : fresh) {
        if (record->index != 0)
            continue;
        // The first pass avoids the indexes of unplugged probes and the second allows them. With 1
        // in use and 2 unplugged a new probe gets 3; it gets 2 only when the others are taken.
        for (const bool avoidAway : {true, false}) {
            for (std::uint32_t index = 1; index <= kMaxProbes && record->index == 0; ++index) {
                if (isFree(index) && !(avoidAway && (awayIndexes & (1u << (index - 1))))) {
                    record->index = index;
                    take(index);
                }
            }
        }
    }
    for (auto &record : fresh) {
        if (record->index != 0) {
            record->present = 0;
            records_.push_back(std::move(record));
        } else {
            releaseLibrary(*record); // a ninth probe: no record, no reference
        }
    }
    // firstProbeIndex() takes the front record as the lowest index.
    std::sort(records_.begin(), records_.end(), [](const auto &a, const auto &b) { return a->index < b->index; });
    placeSlots();

    // Probes that vanished are closed and remembered until they return.
    for (std::size_t i = 0; i < old.size(); ++i) {
        if (oldMatched[i])
            continue;
        Disconnected gone;
        // The state is saved before closeRecord(), which clears the core claims and the wire
        // protocol.
        gone.wasOpen = old[i]->isOpen != 0;
        gone.references = old[i]->referenceCount;
        gone.claims = old[i]->cores;
        gone.protocol = old[i]->wireProtocol;
        if (old[i]->isOpen)
            (void)closeRecord(*old[i], false); // the device is gone: nothing to tell
        releaseLibrary(*old[i]);
        gone.record = std::move(old[i]);
        disconnected_.push_back(std::move(gone));
    }
    // Vanished records were moved out above and left null. The others drop their library reference
    // here, because the fresh record came with its own.
    for (auto &record : old) {
        if (record)
            releaseLibrary(*record); // carried over to its new record
    }

    for (auto &[record, gone] : returned) {
        // A returning probe that found no free index has no record in the list, so it is not
        // reopened.
        if (find(record->index) == record)
            restoreAfterReplug(*record, gone);
    }

    if (count)
        *count = records_.size();
    return kOk;
}

// Lets a client give up its hold on an unplugged probe, so that the probe does not come back with
// stale references. False means that the index belongs to no unplugged probe.
bool ProbeManager::releaseWhileAway(std::uint32_t index, std::uint32_t core)
{
    for (Disconnected &gone : disconnected_) {
        if (gone.record->index != index)
            continue;
        if (gone.references > 0)
            --gone.references;
        // Under JTAG `core` counts TAPs, and TAP 2 has its claim at slot 2 * kCoresPerTap.
        const std::size_t slot = gone.protocol == WireProtocol::Jtag ? kCoresPerTap * core : core;
        if (slot < gone.claims.size() && gone.claims[slot].coreReferenceCount > 0) {
            CoreRecord &claim = gone.claims[slot];
            // The last release also clears the claim's priority and mask.
            if (--claim.coreReferenceCount == 0)
                claim = CoreRecord{};
        }
        // With no client left, restoreAfterReplug() leaves the probe closed when it returns.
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
    // Current records are searched before unplugged ones, because a new probe may have taken an
    // unplugged probe's index.
    for (const auto &record : records_) {
        if (record->index == index)
            return kOk;
    }
    for (const Disconnected &gone : disconnected_) {
        if (gone.record->index == index)
            return kProbeDisconnected;
    }
    // An index in range that nobody holds is "not connected" while the list is empty, and invalid
    // once other probes are listed.
    if (records_.empty())
        return kProbeNotConnected;
    return kInvalidProbeIndex;
}

ProbeRecord *ProbeManager::find(std::uint32_t index)
{
    for (auto &record : records_) {
        if (record->index == index)
            return record.get();
    }
    return nullptr;
}

std::uint32_t ProbeManager::indexBySerial(const std::u16string &serial)
{
    const auto known = [this, &serial]() -> std::uint32_t {
        for (const auto &record : records_) {
            // The serial number must be equal here, including case; a part of it is not enough.
            if (record->serialNumber == serial)
                return record->index;
        }
        return 0;
    };
    if (const std::uint32_t index = known())
        return index;
    // Nobody may have listed the probes yet (a client's first request), or
    // the probe came after the last listing.
    (void)enumerate();
    return known();
}

ProbeResult ProbeManager::firstProbeIndex(std::uint32_t &index)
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

// Opens a probe by the route its record calls for: driver library, bulk USB or HID. The record is
// marked open only after the device is open and, for bulk and HID, has reported a packet size. A
// new opening starts with no wire protocol and empty queues.
ProbeResult ProbeManager::open(std::uint32_t index)
{
    if (const ProbeResult status = checkIndex(index); status != kOk)
        return status;
    // checkIndex() answers kOk only for an index in records_, so find() is not null here.
    ProbeRecord &record = *find(index);
    if (record.isOpen)
        return kProbeAlreadyOpen;
    if (record.library) {
        if (const ProbeResult status = openThroughLibrary(record); status != kOk)
            return status;
        record.isOpen = 1;
        record.wireProtocol = WireProtocol::None;
        queues(index).freeAll();
        // Claims are kept while the record still has references and cleared otherwise.
        if (record.referenceCount == 0)
            record.clearCores();
        return kOk;
    }
    if (record.transportType != TransportType::CmsisDap && record.transportType != TransportType::Quiver)
        return kProbeNotOpen;
    if (record.bulk) {
        std::uint32_t packetSize = 0;
        std::unique_ptr<drivers::PacketChannel> device = openBulkDevice(record.devicePath, packetSize);
        if (!device) {
            record.isOpen = 0;
            return kProbeNotOpen;
        }
        if (packetSize == 0)
            return kZeroPacketSize; // the device closes as it goes
        record.packetSize = packetSize;
        record.bulkDevice = std::move(device);
        record.isOpen = 1;
        record.wireProtocol = WireProtocol::None;
        queues(index).freeAll();
        if (record.referenceCount == 0)
            record.clearCores();
        return kOk;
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

// Opens the chip by serial number and prepares it. The slot is filled as the last step, so a
// failure on the way leaves it empty and the handle closed.
ProbeResult ProbeManager::openThroughLibrary(ProbeRecord &record)
{
    drivers::DriverLibrary &lib = *record.library;
    drivers::DeviceSlot &slot = lib.slots[record.deviceSlot];
    // Overwriting an occupied slot would lose the handle that is open there.
    if (slot.handle)
        return kProbeNotOpen;
    std::string serial = narrow(record.serialNumber);
    FT_HANDLE handle = nullptr;
    const FT_STATUS opened = lib.fn.openEx(serial.data(), FT_OPEN_BY_SERIAL_NUMBER, &handle);
    if (opened == FT_DEVICE_NOT_FOUND)
        return kProbeNotFound;
    if (opened != FT_OK || !handle)
        return kProbeNotOpen;
    // The chip starts clean in MPSSE mode: queues empty, short latency.
    const drivers::DriverFunctions &fn = lib.fn;
    // A function the library lacks is skipped, except setBitMode, without which there is no MPSSE
    // mode. The chain stops at the first call that fails, and the bit mode is reset before MPSSE
    // is chosen.
    const bool ready = (!fn.resetDevice || fn.resetDevice(handle) == FT_OK) &&
                       (!fn.purge || fn.purge(handle, FT_PURGE_RX | FT_PURGE_TX) == FT_OK) &&
                       (!fn.setUsbParameters || fn.setUsbParameters(handle, 65536, 65535) == FT_OK) &&
                       (!fn.setLatencyTimer || fn.setLatencyTimer(handle, 1) == FT_OK) &&
                       (!fn.setTimeouts || fn.setTimeouts(handle, 5000, 5000) == FT_OK) && fn.setBitMode &&
                       fn.setBitMode(handle, 0, FT_BITMODE_RESET) == FT_OK &&
                       fn.setBitMode(handle, 0, FT_BITMODE_MPSSE) == FT_OK;
    if (!ready) {
        (void)fn.close(handle); // the open failed already; that is the answer
        return kProbeFailure;
    }
    slot.handle = handle;
    slot.node = record.listNode;
    // A node number beyond the current list gives type 0 instead of reading past its end.
    slot.nodeType = record.listNode < lib.nodes.size() ? lib.nodes[record.listNode].Type : 0;
    return kOk;
}

void ProbeManager::powerDown(ProbeRecord &record)
{
    ProbeDriver *driver = driverFor(record);
    if (!driver || !record.wireInitialized)
        return;
    // JTAG has a debug port on each TAP, and one is tried even when the count is still 0; other
    // protocols use TAP 0 alone.
    const std::uint32_t taps = record.wireProtocol == WireProtocol::Jtag ? std::max<std::uint32_t>(record.tapCount, 1)
                                                                         : 1;
    for (std::uint32_t tap = 0; tap < taps; ++tap) {
        std::uint32_t ctrlStat = 0;
        // A port that does not answer is passed over, so the remaining TAPs still get their turn.
        if (driver->readDpAp(record, tap, armdebug::CtrlStat::kRead, ctrlStat) != kOk)
            continue;
        // A port that is not fully powered up is left as it is.
        if ((ctrlStat & armdebug::CtrlStat::kPowerCheckMask) != armdebug::CtrlStat::kPoweredUp)
            continue;
        // Power-down on close is best effort: the probe closes whatever the
        // port answers, and the read back only lets the request take effect.
        if (driver->writeDpAp(record, tap, armdebug::CtrlStat::kWrite, armdebug::CtrlStat::kPowerDown) == kOk)
            (void)driver->readDpAp(record, tap, armdebug::CtrlStat::kRead, ctrlStat);
    }
}

// Takes a probe down from the far end: target power, wire, device handle, then the record's state.
// Power-down and disconnect talk through the device, so they have to come before it closes.
// Callers pass false for the power-down when the device is gone or the manager is shutting down.
ProbeResult ProbeManager::closeRecord(ProbeRecord &record, bool powerDownFirst)
{
    if (powerDownFirst)
        powerDown(record);
    drivers::DeviceSlot *slot = record.library ? &record.library->slots[record.deviceSlot] : nullptr;
    // The device is closed next in any case.
    if (ProbeDriver *driver = driverFor(record);
        driver && (record.transport || record.bulkDevice || (slot && slot->handle)))
        (void)driver->wireDisconnect(record);
    ProbeResult closed = kOk;
    if (slot && slot->handle) {
        // A failed close changes the answer but not the outcome: the handle is forgotten and the
        // record ends up closed.
        if (record.library->fn.close(slot->handle) != FT_OK)
            closed = kProbeNotOpen;
        slot->handle = nullptr;
    }
    record.isOpen = 0;
    record.coresConfigured = 0;
    record.wireInitialized = 0;
    record.wireProtocol = WireProtocol::None;
    record.apLimit = 0;
    // queues() clamps its argument, so without this test a record with index 0 would empty the
    // queues of probe 1.
    if (record.index >= 1 && record.index <= kMaxProbes)
        queues(record.index).freeAll();
    record.transport.reset();
    // Destroying the channel closes the bulk device.
    record.bulkDevice.reset();
    record.coresFound = 0;
    record.clearCores();
    return closed;
}

ProbeResult ProbeManager::close(std::uint32_t index)
{
    if (const ProbeResult status = checkIndex(index); status != kOk)
        return status;
    ProbeRecord *record = find(index);
    if (!record)
        return kOk;
    if (!record->isOpen)
        return kProbeNotOpen;
    // Clients still holding the probe block this call; enumerate() and closeAll() go to
    // closeRecord() directly and are not held back.
    if (record->referenceCount > 0)
        return kProbeInUse;
    return closeRecord(*record, true);
}

bool ProbeManager::isOpen(std::uint32_t index)
{
    const ProbeRecord *record = find(index);
    return record && record->isOpen;
}

bool ProbeManager::coresConfigured(std::uint32_t index)
{
    const ProbeRecord *record = find(index);
    return record && record->coresConfigured;
}

TransferQueueArea &ProbeManager::queues(std::uint32_t index)
{
    // An index out of range lands on the nearest area: 0 gives that of probe 1, and one too large
    // gives the last.
    return queues_[std::clamp<std::uint32_t>(index, 1, kMaxProbes) - 1];
}

// Records are closed before the libraries are dropped, because closing calls through the library's
// functions and slots. Unplugged probes need no release here, since enumerate() gave back their
// library references when they vanished.
void ProbeManager::closeAll()
{
    for (auto &record : records_) {
        if (record->isOpen)
            (void)closeRecord(*record, false); // shutting down: closing goes on
        releaseLibrary(*record);
    }
    records_.clear();
    disconnected_.clear();
    for (auto &library : libraries_)
        library.reset();
    for (TransferQueueArea &area : queues_)
        area.freeAll();
}

} // namespace quiver::probes
