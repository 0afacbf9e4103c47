/*
 * Supplies the lookups and the plumbing behind a probe record: names for transports and core
 * parts, the packet path to its open device, and the running picture of SELECT, CSW and TAR. A
 * report pair goes through a channel that holds a reference to the record and looks up the device
 * on each call, so the device can be opened or closed after the pair is made. AccessContext is fed
 * by apply with transfers that succeeded, and name then describes a failed one from that state;
 * applying the failed one first would shift the reported address.
 */
#include "probeserver/drivers/probe_record.h"

#include "armdebug/debug_registers.h"

#include <algorithm>

namespace quiver::probes {

using namespace probe::status;

const char *transportTypeName(TransportType type)
{
    switch (type) {
    case TransportType::Ftdi:
        return "FTDI";
    case TransportType::Hid:
        return "HID";
    case TransportType::WinUsb:
        return "WINUSB";
    case TransportType::CmsisDap:
        return "CMSIS-DAP";
    case TransportType::Quiver:
        return "QUIVER";
    default:
        return "UNKNOWN";
    }
}

// Part numbers not listed, 0 included, get 4096. The M7 (0xC27) belongs to the 1024 group although
// the M3 and M4 do not.
std::uint32_t addrIncForPart(std::uint32_t partNumber)
{
    switch (partNumber) {
    case 0xC20:
    case 0xC60:
    case 0xC27:
    case 0xD20:
    case 0xD21:
        return 1024;
    default:
        return 4096;
    }
}

// Unlike transportTypeName, this has no fallback text: callers must check for nullptr before using
// the name.
const char *corePartName(std::uint32_t partNumber)
{
    switch (partNumber) {
    case 0xC05:
        return "A5";
    case 0xC07:
        return "A7";
    case 0xC08:
        return "A8";
    case 0xC09:
        return "A9";
    case 0xC0E:
        return "A17";
    case 0xC0F:
        return "A15";
    case 0xC20:
        return "M0";
    case 0xC21:
        return "M1";
    case 0xC23:
        return "M3";
    case 0xC24:
        return "M4";
    case 0xC27:
        return "M7";
    case 0xC60:
        return "M0+";
    case 0xD03:
        return "A53";
    case 0xD07:
        return "A57";
    case 0xD08:
        return "A72";
    case 0xD20:
        return "M23";
    case 0xD21:
        return "M33";
    default:
        return nullptr;
    }
}

} // namespace quiver::probes

namespace quiver::drivers {

namespace {

// The open HID device of a probe record as a packet channel.
class RecordChannel final : public PacketChannel
{
public:
    explicit RecordChannel(ProbeRecord &record) : record_(record) {}
    int write(std::span<const std::uint8_t> bytes) override
    {
        // A closed device gives -1, the same for write and read, instead of a null dereference.
        return record_.transport ? record_.transport->write(bytes) : -1;
    }
    int read(std::span<std::uint8_t> buffer, int milliseconds) override
    {
        return record_.transport ? record_.transport->read(buffer, milliseconds) : -1;
    }

private:
    // Bound to this one object: a record moved elsewhere takes ownIo along, but the channel inside
    // still refers to the old place.
    ProbeRecord &record_;
};

class RecordHidReports final : public ReportIoPair
{
public:
    explicit RecordHidReports(ProbeRecord &record) : channel_(record), pair_(channel_) {}
    bool write(std::span<const std::uint8_t> command, std::size_t packetSize) override
    {
        return pair_.write(command, packetSize);
    }
    std::size_t read(std::span<std::uint8_t> answer, std::size_t packetSize) override
    {
        return pair_.read(answer, packetSize);
    }

private:
    // Must stay declared ahead of pair_, which is constructed from it; members are initialised in
    // declaration order.
    RecordChannel channel_;
    HidReportIoPair pair_;
};

// The open bulk device of a probe record as a packet channel.
class RecordBulkChannel final : public PacketChannel
{
public:
    explicit RecordBulkChannel(ProbeRecord &record) : record_(record) {}
    int write(std::span<const std::uint8_t> bytes) override
    {
        return record_.bulkDevice ? record_.bulkDevice->write(bytes) : -1;
    }
    int read(std::span<std::uint8_t> buffer, int milliseconds) override
    {
        return record_.bulkDevice ? record_.bulkDevice->read(buffer, milliseconds) : -1;
    }

private:
    ProbeRecord &record_;
};

class RecordBulkReports final : public ReportIoPair
{
public:
    explicit RecordBulkReports(ProbeRecord &record) : channel_(record), pair_(channel_) {}
    bool write(std::span<const std::uint8_t> command, std::size_t packetSize) override
    {
        return pair_.write(command, packetSize);
    }
    std::size_t read(std::span<std::uint8_t> answer, std::size_t packetSize) override
    {
        return pair_.read(answer, packetSize);
    }

private:
    RecordBulkChannel channel_;
    BulkReportIoPair pair_;
};

} // namespace

// Follows one transfer. DP accesses other than a SELECT write change nothing, and reading TAR or
// CSW teaches nothing either; DRW moves TAR on for reads and writes alike.
void AccessContext::apply(std::uint8_t request, std::uint32_t value)
{
    using namespace armdebug;
    const bool write = !request::isRead(request);
    if (!request::isAp(request)) {
        if (write && request::offsetOf(request) == Select::kAddress) {
            // Compared before select is overwritten. A change of bank within the same AP keeps TAR
            // and CSW.
            if (Select::apOf(value) != Select::apOf(select))
                tarKnown = cswKnown = false; // TAR and CSW belong to the AP
            select = value;
        }
        return;
    }
    // The request carries only the offset within a bank, so the bank last written to SELECT is
    // needed to tell which AP register is meant.
    const std::uint8_t address = apAddressOf(request, Select::apBankOf(select));
    if (write && address == Tar::kAddress) {
        tar = value;
        tarKnown = true;
    } else if (write && address == Csw::kAddress) {
        csw = value;
        cswKnown = true;
    } else if (address == Drw::kAddress && tarKnown) {
        // With an increment of 4, a DRW access takes TAR from 0x20000000 to 0x20000004. Without a
        // known CSW the step is unknown, so TAR is given up until it is written again.
        if (cswKnown)
            tar += Csw::increment(csw);
        else
            tarKnown = false;
    }
}

// Changes only the error, not the context. A register without a name gives nullptr, and a DP
// access has -1 as its AP.
void AccessContext::name(probe::ProbeError &error, std::uint8_t request) const
{
    using namespace armdebug;
    const bool ap = request::isAp(request);
    const std::uint32_t bank = ap ? Select::apBankOf(select) : 0;
    const char *name = registerName(request, bank);
    error.registerName = *name != '\0' ? name : nullptr;
    error.ap = ap ? static_cast<std::int16_t>(Select::apOf(select)) : std::int16_t{-1};
    error.read = request::isRead(request);
    const std::uint8_t address = apAddressOf(request, bank);
    // Otherwise hasAddress and address keep what the caller had in them.
    if (ap && tarKnown && isDataRegister(address)) {
        error.hasAddress = true;
        error.address = dataAddress(tar, address);
    }
}

void useHidReports(ProbeRecord &record)
{
    // Replacing ownIo destroys the pair held before, so io has to be set again right after; other
    // copies of the old pointer dangle.
    record.ownIo = std::make_unique<RecordHidReports>(record);
    record.io = record.ownIo.get();
}

void useBulkReports(ProbeRecord &record)
{
    record.ownIo = std::make_unique<RecordBulkReports>(record);
    record.io = record.ownIo.get();
}

} // namespace quiver::drivers
