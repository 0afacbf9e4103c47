#pragma once

#include "probeserver/common/probe_status.h"
#include "probeserver/transports/hid_backend.h"
#include "probeserver/transports/hid_transport.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace quiver::probes {

using probe::Status;

enum class TransportType : std::uint32_t { None = 0, Ftdi = 1, Hid = 2, WinUsb = 3, CmsisDap = 4, Quiver = 5 };

enum class WireProtocol : std::uint32_t { None = 0, Jtag = 1, Swd = 2 };

const char* transportTypeName(TransportType type);

inline constexpr std::size_t kMaxProbes = 8;
inline constexpr std::size_t kTextCells = 128; // wide texts, terminator included
inline constexpr std::size_t kPathCells = 260;
inline constexpr std::size_t kTaps = 8;
inline constexpr std::size_t kCoresPerTap = 4;
inline constexpr std::uint8_t kUnclaimed = 255;

struct CoreRecord
{
    std::uint32_t coreReferenceCount = 0;
    std::uint8_t highestPriority = kUnclaimed;
    std::uint8_t apIndex = 0;
    std::uint32_t apId = 0;
    std::uint32_t dpId = 0;
    std::uint32_t corePartNo = 0;
    std::uint32_t addrInc = 0; // auto-increment wrap in bytes; 0 = not set
    std::uint32_t csw = 0;     // 0 = not configured
    std::uint32_t romTableBase = 0;
    std::uint32_t claimMask = 0;
    std::uint32_t breakpointUnitKnown = 0;
    std::uint32_t breakpointUnitRevision = 0;
    std::uint32_t comparatorCount = 0;
    std::uint32_t comparatorsInUse = 0;
    std::uint32_t spare = 0;
};

// Auto-increment wrap size of a core part: 1 KB for the small cores, else 4 KB.
std::uint32_t addrIncForPart(std::uint32_t partNumber);
// The short name of a core part number ("M7"), or nullptr.
const char* corePartName(std::uint32_t partNumber);

// The transport's write and read of one command report (packet buffers of
// the record).
struct ReportIoPair
{
    // Writes packet size + 1 bytes of `command` (report ID 0 first).
    Status (*write)(struct ProbeRecord& record) = nullptr;
    // Reads one answer of packet size bytes into `answer`.
    Status (*read)(struct ProbeRecord& record) = nullptr;
};

ReportIoPair hidReportIo();

struct ProbeRecord
{
    std::unique_ptr<transports::HidTransport> transport; // null when closed
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    std::uint16_t usagePage = 0;
    std::int32_t interfaceNumber = -1;
    std::u16string manufacturer; // at most kTextCells - 1 characters each
    std::u16string description;
    std::u16string serialNumber;
    std::string devicePath; // at most kPathCells - 1 characters
    std::uint32_t location = 0;
    std::optional<transports::HidDeviceEntry> deviceEntry; // the device source of HID probes
    std::uint32_t packetSize = 0;
    std::uint8_t wireInitialized = 0;
    WireProtocol wireProtocol = WireProtocol::None;
    std::uint8_t coresConfigured = 0;
    std::uint8_t coresFound = 0;
    std::uint8_t namedCores = 0;
    std::uint8_t tapCount = 0;
    std::uint8_t isOpen = 0;
    std::uint32_t index = 0;
    std::uint8_t deviceSlot = 0;
    std::uint8_t hasSwv = 0;
    std::uint8_t hasEtm = 0;
    std::uint8_t hasJtag = 0;
    std::uint8_t hasSwd = 0;
    std::uint8_t hasBootCtrl = 0;
    std::uint8_t present = 0;
    std::uint32_t referenceCount = 0;
    std::uint32_t apLimit = 0;
    std::array<CoreRecord, kTaps * kCoresPerTap> cores{};
    std::uint16_t lastCoreIndex = 0;
    TransportType transportType = TransportType::None;
    std::uint8_t bulk = 0;
    ReportIoPair io;
    std::array<std::uint8_t, transports::kMaxPacketSize + 1> command{};
    std::array<std::uint8_t, transports::kMaxPacketSize + 1> answer{};

    void clearCores()
    {
        cores = {};
    }
};

} // namespace quiver::probes
