// The main program's own option records, beside the program-wide
// configuration record they are parsed together with.
#pragma once

#include <cstdint>

#include "gdbserver/common/gdb_remote.h"

namespace gdbstub {

// Run-method names as given on the command line (canonical names).
struct RunMethods {
    const char *connect_reset = nullptr;
    const char *flash_run = nullptr;
    const char *ram_run = nullptr;
    const char *flash_driver_run = nullptr;
};

struct StubOptions {
    const char *error_file = nullptr;
    const char *log_file = nullptr;
    int debug_level = 0;
    bool help = false;
    bool args = false;
    bool version_only = false;
    bool info_paths = false;
    bool list_rom_devices = true;
    bool list_rom_tables_full = false;
    bool part_dir_given = false;
    bool no_part_default = false;
    bool flash_dir_given = false;
    bool no_flash_default = false;
    bool local_io = false;
    bool reset_hard = false;
    bool packed = true;
    const char *preconnect_script = nullptr;
    const char *connect_script = nullptr;
    const char *reset_script = nullptr;
    RunMethods methods;
    int io_wait_s = -1; // -1: until the core halts
    FdMapping fd_mappings[kFdMappingCount];
};

struct SessionOptions {
    bool progress = false;
    int log_progress = -1; // -1: not given
    bool mi_mode = false;
    bool kill_server = false;
    bool cache = false;
    const char *probe_match = nullptr;
    int probe_index = -1;
    bool swv = false;
    int clock_khz = 0;
    int clock2 = 0;
    int reset_hold_ms = 50;
    int reset_delay_ms = 0;
    bool vector_catch = false;
    std::uint32_t flash_protect[kFlashProtectCount] = {kNotGiven, kNotGiven, kNotGiven, kNotGiven, kNotGiven,
                                                       kNotGiven, kNotGiven, kNotGiven, kNotGiven, kNotGiven};
};

struct RegionSpec {
    char name[kRegionNameLimit] = {};
    char driver_path[1024] = {};  // filled by session control
    const char *driver = nullptr; // none, or empty for the default driver
    std::uint32_t start = 0;
    std::uint32_t length = 0;
};

struct RegionList {
    bool clear = false;
    int count = 0;
    RegionSpec regions[kMaxRegions];
};

struct FlashOperation {
    FlashOpCode operation = kOpGdbServer;
    const char *file = nullptr;
    std::uint32_t base = kNotGiven;
    std::uint32_t size = kNotGiven;
    // Whether --size (or an --area) gave the size: every value, 0xFFFFFFFF
    // included, is a size once given.
    bool size_given = false;
    const char *area = nullptr;
    bool reset_first = false;
    RegionList *regions = nullptr;
};

} // namespace gdbstub
