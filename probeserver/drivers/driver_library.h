#pragma once

#include "probeserver/common/probe_result.h"
#include "standins/d2xx/ftd2xx_api.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace quiver::drivers {

inline constexpr std::size_t kDeviceSlots = 8;   // one per probe index
inline constexpr std::size_t kMaxListNodes = 16; // device-list nodes used
inline constexpr std::size_t kSlotRecordBytes = 98'304;

// Library transport types (the probe record's TransportType 1 to 3).
enum class LibraryType : std::uint32_t { Ftdi = 1, Hid = 2, WinUsb = 3 };

inline constexpr std::size_t kCommandBufferSize = 1024;
inline constexpr std::size_t kPendingReads = kSlotRecordBytes / 96; // 1,024

// One clock setting: MPSSE divisor, clock flag (1 full master clock, 5
// divide-by-5) and the frequency it gives.
struct SpeedEntry {
    std::uint8_t divisor = 0;
    std::uint8_t clock = 1;
    std::uint32_t kHz = 0;
};

// One response the MPSSE command buffer waits for.
struct PendingRead {
    enum class Kind : std::uint8_t { SwdRead, SwdWrite, JtagScan, Raw };
    Kind kind = Kind::Raw;
    std::uint8_t bytes = 0;   // response bytes
    std::uint8_t request = 0; // the DP/AP request byte it answers
};

// A response unpacked: its status and value.
struct ReadResult {
    probe::Status status = 0;
    std::uint32_t value = 0;
    std::vector<std::uint8_t> raw; // Raw responses
};

// The MPSSE driver's state of one probe.
struct MpsseState {
    std::uint8_t gpioLow = 0xF2;
    std::uint8_t gpioHigh = 0xFF;
    std::uint32_t masterKHz = 12'000;
    std::uint32_t requestedKHz = 0;
    std::size_t chosenIndex = 0;
    std::size_t speedIndex = 0;
    std::vector<SpeedEntry> speeds;
    std::uint32_t idleCycles = 0;
    std::uint32_t lastIr = 0xFFFFFFFF;
    std::uint32_t lastCtrlStat = 0;
    bool swdioDriven = false;
    std::vector<std::uint8_t> commands;
    std::vector<PendingRead> pending;
    std::vector<ReadResult> results; // of the pending reads collected so far, in order
    std::uint32_t mostAttempts = 0;  // diagnostics: the longest wait for a response
};

// Per-probe state of a driver-library probe; the record buffer stays with
// the slot when slots are exchanged.
struct DeviceSlot {
    FT_HANDLE handle = nullptr;
    std::uint32_t node = 0;     // device-list node number
    std::uint32_t nodeType = 0; // D2XX chip type of that node
    MpsseState mpsse;
    std::unique_ptr<std::uint8_t[]> records = std::make_unique<std::uint8_t[]>(kSlotRecordBytes);
};

struct DriverFunctions {
    FT_OpenEx_fn openEx = nullptr;
    FT_Close_fn close = nullptr;
    FT_Read_fn read = nullptr;
    FT_Write_fn write = nullptr;
    FT_ResetDevice_fn resetDevice = nullptr;
    FT_Purge_fn purge = nullptr;
    FT_SetTimeouts_fn setTimeouts = nullptr;
    FT_GetQueueStatus_fn getQueueStatus = nullptr;
    FT_GetStatus_fn getStatus = nullptr;
    FT_CreateDeviceInfoList_fn createDeviceInfoList = nullptr;
    FT_GetDeviceInfoList_fn getDeviceInfoList = nullptr;
    FT_SetLatencyTimer_fn setLatencyTimer = nullptr;
    FT_SetBitMode_fn setBitMode = nullptr;
    FT_GetBitMode_fn getBitMode = nullptr;
    FT_SetUSBParameters_fn setUsbParameters = nullptr;
};

// One loaded driver library (one per library transport type).
struct DriverLibrary {
    std::array<DeviceSlot, kDeviceSlots> slots;
    void *module = nullptr;
    bool loaded = false;
    std::vector<FT_DEVICE_LIST_INFO_NODE> nodes; // the device list, at most 16 nodes
    bool listed = false;                         // the device list is current
    std::uint32_t referenceCount = 0;            // probes the library serves
    LibraryType type = LibraryType::Ftdi;
    DriverFunctions fn;
    bool debugTrace = false;      // VYR_DEBUG_TRACE was set at load
    std::filesystem::path folder; // looked in first; empty = the program's own

    DriverLibrary() = default;
    DriverLibrary(const DriverLibrary &) = delete;
    DriverLibrary &operator=(const DriverLibrary &) = delete;
    ~DriverLibrary();
};

// One admitted device of a library listing.
struct LibraryEntry {
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    std::u16string probeName;   // from the probe-name table
    std::u16string serial;      // the node's
    std::u16string description; // the node's own
    std::uint32_t node = 0;
    std::uint32_t location = 0;
    std::int32_t interfaceNumber = -1; // the table's, else the channel (A 0, B 1), else -1
};

// The file name of each type: "libftd2xx.so", "libvyr_hid_probe.so", "libvyr_usb_probe.so".
const char *libraryFileName(LibraryType type);
// D2XX status name ("FT_DEVICE_NOT_FOUND"), "FT_UNKNOWN_ERROR" for others.
const char *d2xxStatusName(FT_STATUS status);

// Loads and binds `name` (nullptr: the type-1 library); nullptr on success,
// else the load error text.
const char *driver_library_load(DriverLibrary &library, const char *name);

// Lists the library's devices of vid:pid (listing the library first when
// its list is not current) and appends one entry per admitted channel;
// selector 0 takes A channels, any other B channels. The entries' number
// is added to the reference count.
probe::ProbeResult driver_library_enumerate(DriverLibrary &library, std::uint16_t vid, std::uint16_t pid,
                                            std::uint32_t selector, std::vector<LibraryEntry> &entries);

// Drops one reference; at the last (count below 2) unloads the library and
// destroys it. Answers whether it was destroyed.
bool driver_library_release(std::unique_ptr<DriverLibrary> &library);

// Exchanges two slots' state; each keeps its own record buffer.
void device_slot_exchange(DriverLibrary &library, std::size_t a, std::size_t b);

} // namespace quiver::drivers
