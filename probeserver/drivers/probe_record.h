#pragma once

#include "probeserver/common/probe_result.h"
#include "probeserver/drivers/report_io_pair.h"
#include "probeserver/transports/hid_backend.h"
#include "probeserver/transports/hid_transport.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace quiver::drivers {

struct DriverLibrary;

inline constexpr std::size_t kPacketBufferSize = transports::kMaxPacketSize + 1; // report-ID byte + 1,024
inline constexpr std::uint32_t kMaxPacketSize = transports::kMaxPacketSize;
// Smallest packet that holds a batched transfer with one read.
inline constexpr std::uint32_t kMinPacketSize = 16;

// JTAG TAP controller states the driver moves between.
enum class TapState : std::uint8_t {
    TestLogicReset = 0,
    RunTestIdle,
    ShiftDr,
    Exit1Dr,
    PauseDr,
    ShiftIr,
    Exit1Ir,
    PauseIr,
    UpdateDr,
    UpdateIr
};
inline constexpr std::size_t kTapStateCount = 10;

// What the driver last wrote to SELECT, CSW and TAR, with TAR moved on by
// DRW accesses: enough to name the AP, the register and the address of an
// access that fails. (TAR's wrap at the AP's boundary is not followed.)
struct AccessContext {
    std::uint32_t select = 0;
    std::uint32_t tar = 0;
    std::uint32_t csw = 0;
    bool tarKnown = false;
    bool cswKnown = false;

    // Takes in a transfer that went through.
    void apply(std::uint8_t request, std::uint32_t value);
    // Fills in the port, register and address of `request` as it would run now.
    void name(probe::ProbeError &error, std::uint8_t request) const;
};

} // namespace quiver::drivers

namespace quiver::probes {

using probe::ProbeResult;
using probe::Status;

enum class TransportType : std::uint32_t { None = 0, Ftdi = 1, Hid = 2, WinUsb = 3, CmsisDap = 4, Quiver = 5 };

enum class WireProtocol : std::uint32_t { None = 0, Jtag = 1, Swd = 2 };

const char *transportTypeName(TransportType type);

inline constexpr std::size_t kMaxProbes = 8;
inline constexpr std::size_t kTextCells = 128; // wide texts, terminator included
inline constexpr std::size_t kPathCells = 260;
inline constexpr std::size_t kTaps = 8;
inline constexpr std::size_t kCoresPerTap = 4;
inline constexpr std::uint8_t kUnclaimed = 255;
// ProbeRecord::lastCoreIndex when no core's AP is known to be selected.
inline constexpr std::uint16_t kNoCoreSelected = 0xFFFF;

struct CoreRecord {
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
const char *corePartName(std::uint32_t partNumber);

// One probe as the manager lists it and as its driver talks to it: drivers
// read and write the wire fields, the packet buffers and the TAP state here.
struct ProbeRecord {
    std::unique_ptr<transports::HidTransport> transport; // null when closed
    std::unique_ptr<drivers::PacketChannel> bulkDevice;  // an open bulk USB probe; null when closed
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
    // The device source of driver-library probes (types 1 to 3): shared,
    // one reference per record; the handle lives in slot deviceSlot.
    drivers::DriverLibrary *library = nullptr;
    std::uint32_t listNode = 0; // the library's device-list node
    std::uint32_t packetSize = 0;
    // CMSIS-DAP packets the probe takes before answering the first (DAP_Info
    // packet count); 0 until the driver has asked, again after a connect.
    std::uint8_t packetCount = 0;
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
    // The core whose AP SELECT holds, or kNoCoreSelected when it is not known.
    std::uint16_t lastCoreIndex = 0;
    TransportType transportType = TransportType::None;
    std::uint8_t bulk = 0;
    // How command packets go out and answers come back; set when the record
    // is made (the record owns it in ownIo) or by whoever drives the record.
    drivers::ReportIoPair *io = nullptr;
    std::unique_ptr<drivers::ReportIoPair> ownIo;
    std::array<std::uint8_t, drivers::kPacketBufferSize> command{}; // [0] is the report ID 0
    std::array<std::uint8_t, drivers::kPacketBufferSize> answer{};
    std::size_t answerLength = 0;
    // An answer did not come or did not match its command: a late one may
    // still be on its way, so the answers are put back in step before the
    // next command goes out.
    bool answersUncertain = false;
    // Each probe has its own TAP chain, so each keeps its own controller state.
    drivers::TapState tapState = drivers::TapState::TestLogicReset;
    drivers::AccessContext accessContext;

    bool swd() const { return wireProtocol == WireProtocol::Swd; }
    bool jtag() const { return wireProtocol == WireProtocol::Jtag; }

    void clearCores() { cores = {}; }
};

} // namespace quiver::probes

namespace quiver::drivers {

using probes::ProbeRecord;
using probes::WireProtocol;

// Sends the record's packets over its own HID device (ownIo, io).
void useHidReports(ProbeRecord &record);
// Sends the record's packets over its own bulk device (ownIo, io).
void useBulkReports(ProbeRecord &record);

} // namespace quiver::drivers
