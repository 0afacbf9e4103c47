/*
 * Maps transport and core part codes to names and wrap sizes, and moves one command report each
 * way over a record's HID transport. hidReportIo() hands out the write and read functions as a
 * pair, which callers reach through function pointers. Both work on the record's own buffers and
 * report failure, a closed transport included, as kTransferError.
 */
#include "probeserver/probes/probe_record.h"

#include <algorithm>

namespace quiver::probes {

using namespace probe::status;

const char* transportTypeName(TransportType type)
{
    switch (type) {
    case TransportType::Ftdi: return "FTDI";
    case TransportType::Hid: return "HID";
    case TransportType::WinUsb: return "WINUSB";
    case TransportType::CmsisDap: return "CMSIS-DAP";
    case TransportType::Quiver: return "QUIVER";
    default: return "UNKNOWN";
    }
}

std::uint32_t addrIncForPart(std::uint32_t partNumber)
{
    // Part 0xC27 gives 1024 while 0xC24 falls through to 4096, as does a part number not listed
    // here.
    switch (partNumber) {
    case 0xC20: case 0xC60: case 0xC27: case 0xD20: case 0xD21: return 1024;
    default: return 4096;
    }
}

const char* corePartName(std::uint32_t partNumber)
{
    switch (partNumber) {
    case 0xC05: return "A5";
    case 0xC07: return "A7";
    case 0xC08: return "A8";
    case 0xC09: return "A9";
    case 0xC0E: return "A17";
    case 0xC0F: return "A15";
    case 0xC20: return "M0";
    case 0xC21: return "M1";
    case 0xC23: return "M3";
    case 0xC24: return "M4";
    case 0xC27: return "M7";
    case 0xC60: return "M0+";
    case 0xD03: return "A53";
    case 0xD07: return "A57";
    case 0xD08: return "A72";
    case 0xD20: return "M23";
    case 0xD21: return "M33";
    default: return nullptr;
    }
}

namespace {

Status hidWrite(ProbeRecord& record)
{
    if (!record.transport)
        return kTransferError;
    // The clamp keeps the span inside `command`, which holds kMaxPacketSize + 1 bytes; a packet
    // size of 64 within that limit sends 65.
    const std::size_t length = std::min<std::size_t>(record.packetSize, transports::kMaxPacketSize) + 1;
    record.command[0] = 0;
    return record.transport->write(std::span<const std::uint8_t>(record.command.data(), length)) < 0 ? kTransferError
                                                                                                        : kOk;
}

Status hidRead(ProbeRecord& record)
{
    if (!record.transport)
        return kTransferError;
    const std::size_t length = std::min<std::size_t>(record.packetSize, transports::kMaxPacketSize);
    const int got = record.transport->read(std::span<std::uint8_t>(record.answer.data(), length),
                                           transports::kCommandReadTimeoutMs);
    // Zero bytes fails just like a negative result, so kOk means something arrived, but not how
    // much.
    return got <= 0 ? kTransferError : kOk;
}

} // namespace

ReportIoPair hidReportIo()
{
    return ReportIoPair{hidWrite, hidRead};
}

} // namespace quiver::probes
