// The program-wide configuration record (Gdb_remote) and the descriptor
// mappings: what the target code, the transport and the main program share.
#pragma once

#include <cstdint>
#include <memory>

class DirPath;

namespace gdbstub {

enum FlashOpCode : int {
    kOpGdbServer = 0,
    kOpMassErase = 1,
    kOpErase = 2,
    kOpLoad = 3,
    kOpLoadExec = 4,
    kOpLoadPartial = 5,
    kOpMassLoad = 6,
    kOpMassLoadExec = 7,
    kOpBlankCheck = 8,
    kOpVerify = 9,
    kOpConnect = 10,
    kOpListRegions = 11,
};

inline constexpr int kDirPathCapacity = 16;
inline constexpr int kFdMappingCount = 16;
inline constexpr int kFlashProtectCount = 10;
inline constexpr int kMaxRegions = 32;
inline constexpr int kRegionNameLimit = 32;
inline constexpr std::uint32_t kNotGiven = 0xFFFFFFFF;
inline constexpr std::uint32_t kDefaultRomStallAddress = 0x40000040; // SYSTCKCAL

} // namespace gdbstub

// The program-wide configuration record, passed to every probe-interface and
// processor constructor.
struct Gdb_remote {
    const char *package = nullptr;
    const char *vendor = nullptr;
    const char *probe_driver = nullptr;
    const char *flash_driver = nullptr;
    const char *cache_library = nullptr;
    DirPath *flash_directories = nullptr;
    DirPath *part_directories = nullptr;
    const char *preconnect_script = nullptr;
    const char *connect_script = nullptr;
    const char *reset_script = nullptr;
    int dap_stride = 1; // 1 auto, 2 standard, 3 long, 4 short
    int core_index = -2;
    int probe_handle = 0;
    const char *probe_serial = nullptr;
    gdbstub::FlashOpCode operation = gdbstub::kOpGdbServer;
    const char *connect_reset_method = nullptr;
    const char *flash_run_method = nullptr;
    const char *ram_run_method = nullptr;
    const char *flash_driver_run_method = nullptr;
    bool vector_catch = false;
    const char *wire = nullptr;
    bool attach = false;
    bool connect_only = false;
    bool vtref_tracking = false;
    bool rtos_given = false;
    bool rtos_on = false;
    bool packed_transfers = true;
    bool flash_hashing = true;
    std::uint32_t romstall_address = 0;
    std::uint32_t romstall_delay_ms = 0;
    int speed_khz = 0;
    int reset_hold_ms = 0;
    int reset_delay_ms = 0;
    int quiver_port = -1;
    std::uint32_t ap_index_limit = 0;
    // Chip support: the plug-in library's name (none when null or empty), the
    // part ID, and the crystal and PLL values handed to the plug-in (no
    // command-line option sets them yet).
    const char *chip_plugin = nullptr;
    std::uint32_t part_id = 0;
    std::uint32_t crystal = 0;
    std::uint32_t pll = 0;
};

namespace gdbstub {

// Access flags of a descriptor mapping.
inline constexpr std::uint8_t kAccessRead = 0x01;
inline constexpr std::uint8_t kAccessWrite = 0x02;
inline constexpr std::uint8_t kAccessAppend = 0x04;
inline constexpr std::uint8_t kAccessPlus = 0x08;
inline constexpr std::uint8_t kAccessBinary = 0x10;

enum FdMappingKind : int { kFdEmpty = 0, kFdFile = 1, kFdTelnet = 2 };

// A target file descriptor of semihosting mapped to a file, a standard stream ("-")
// or a telnet port.
struct FdMapping {
    int kind = kFdEmpty;
    const char *text = nullptr;
    std::uint8_t access = 0;
};

// The fopen mode for access flags: r, w, a, then b, then +. Empty without r, w or a.
void fd_mode_text(std::uint8_t access, char out[8]);

// Debug-level flags read by the processor and protocol code.
struct DebugLevelFlags {
    bool comms = true;
    bool target = false;
    bool parse_errors = false;
    bool commands = false;
};
DebugLevelFlags &debug_level_flags();

} // namespace gdbstub
