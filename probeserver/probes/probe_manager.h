#pragma once

#include "probeserver/drivers/driver_library.h"
#include "probeserver/probes/probe_drivers.h"
#include "probeserver/drivers/probe_record.h"
#include "probeserver/common/probe_table.h"
#include "probeserver/probes/transfer_queue.h"
#include "probeserver/transports/hid_backend.h"

#include <array>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace quiver::probes {

struct ProbeManagerSettings {
    // Devices of this vendor ID take their product text from string
    // descriptor 2; 0 = no such vendor.
    std::uint16_t makerVendorId = 0;
    // Where driver libraries are looked for first; empty = the program's folder.
    std::filesystem::path libraryFolder;
};

// Which probes exist: the probe table, one record per probe under a stable
// index 1 to 8, re-listing while keeping open probes open, open and close.
// Every call is made under the server lock.
class ProbeManager
{
public:
    using RecordList = std::vector<std::unique_ptr<ProbeRecord>>;

    ProbeManager(transports::HidBackend &hid, ProbeDrivers drivers, ProbeManagerSettings settings = {});
    ~ProbeManager();

    // Row count; bad lines are reported on `errors`.
    std::size_t loadTable(const std::filesystem::path &file, std::string &errors);
    const ProbeTable &table() const { return table_; }

    // Lists the devices and updates the records; `count` gets the number of records.
    ProbeResult enumerate(std::size_t *count = nullptr);

    // 0 for a known probe; 174 for index 0 or no probe known at all; 173 for
    // a probe that was unplugged; 163 otherwise.
    ProbeResult checkIndex(std::uint32_t index) const;
    ProbeRecord *find(std::uint32_t index);
    const RecordList &probes() const { return records_; }
    // The index of the probe with this serial, listing the probes again when
    // none known has it; 0 when none has it.
    std::uint32_t indexBySerial(const std::u16string &serial);
    // The first probe's index, enumerating when none is known; 160 when there is none.
    ProbeResult firstProbeIndex(std::uint32_t &index);

    ProbeResult open(std::uint32_t index);
    ProbeResult close(std::uint32_t index);
    bool isOpen(std::uint32_t index);
    bool coresConfigured(std::uint32_t index);

    // The transfer queues of a probe index (1 to 8).
    TransferQueueArea &queues(std::uint32_t index);
    ProbeDriver *driverFor(const ProbeRecord &record) const { return drivers_.forType(record.transportType); }

    // Closes and forgets every probe (shutdown).
    void closeAll();

    std::size_t disconnectedCount() const { return disconnected_.size(); }
    // A client lets go of a probe that is unplugged: it is not held for that
    // client when it comes back. False when no unplugged probe has the index.
    bool releaseWhileAway(std::uint32_t index, std::uint32_t core);

private:
    struct Candidate;
    struct Disconnected {
        std::unique_ptr<ProbeRecord> record;
        bool wasOpen = false;
        std::uint32_t references = 0;
        WireProtocol protocol = WireProtocol::None;
        std::array<CoreRecord, kTaps * kCoresPerTap> claims{};
    };

    std::vector<Candidate> listDevices();
    std::unique_ptr<ProbeRecord> makeRecord(const Candidate &candidate) const;
    void carryOver(ProbeRecord &to, ProbeRecord &from) const;
    void restoreAfterReplug(ProbeRecord &record, Disconnected &gone);
    // Powers down (when asked), disconnects the wire and closes the transport;
    // 162 when the driver library fails to close the device.
    ProbeResult closeRecord(ProbeRecord &record, bool powerDown);
    ProbeResult openThroughLibrary(ProbeRecord &record);
    // The library of a driver-library row type, loaded on first use; null
    // (with the load error printed once per enumeration) when it cannot load.
    drivers::DriverLibrary *library(TransportType type, bool &reported);
    // Drops a record's library reference (the library goes at the last).
    void releaseLibrary(ProbeRecord &record);
    // Gives driver-library records the slot of their index.
    void placeSlots();
    void powerDown(ProbeRecord &record);

    transports::HidBackend &hid_;
    ProbeDrivers drivers_;
    ProbeManagerSettings settings_;
    ProbeTable table_;
    RecordList records_;
    std::vector<Disconnected> disconnected_;
    std::array<TransferQueueArea, kMaxProbes> queues_;
    std::array<std::unique_ptr<drivers::DriverLibrary>, 3> libraries_; // types 1 to 3
};

} // namespace quiver::probes
