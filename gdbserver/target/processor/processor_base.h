// The base of the processor model above MEM-AP access: Cortex-M constants,
// the state every layer shares (connection, core identity, execution state,
// event catch, reset settings), and the status and execution-change callbacks.
#pragma once

#include "gdbserver/target/processor/mem_ap.h"
#include "gdbserver/target/processor/memory_type.h"
#include "gdbserver/target/processor/reset_method.h"

#include <cstdint>

// Execution changes reported to the session ("X%c:" with a letter of "clrswe").
enum EXEC_CHANGE : int {
    kExecNormal = 0,
    kExecLockedUp = 1,
    kExecInReset = 2,
    kExecSleeping = 3,
    kExecStalled = 4,
    kExecInError = 5,
};
inline constexpr const char kExecChangeLetters[] = "clrswe";

class Processor_CM
{
public:
    virtual ~Processor_CM() = default;
    static constexpr std::uint32_t MEMORYREMAP = 0x40000000, SYSTICKCAL = 0x40000040, CID_OFF = 0xFF0, CID_MARK = 3;
    static constexpr std::uint16_t T2_BRK = 0xBE00, T2_BRK_SH = 0xBEAB;
    static constexpr std::uint32_t CPUID_CM0 = 0xC20, CPUID_CM0X = 0xC60, CPUID_CM3 = 0xC23, CPUID_CM4 = 0xC24,
                                   CPUID_CM7 = 0xC27, CPUID_CM23 = 0xD20, CPUID_CM33 = 0xD21, CPUID_CMMSK = 0xFFF0,
                                   CPUID_PARTNO_SHIFT = 4;
};

class Processor_A7
{
public:
    virtual ~Processor_A7() = default;
    static constexpr unsigned A7_NUM_WATCH_UNITS = 2;
    static constexpr std::uint32_t A7_BRK = 0xDEEEDEEE;
    static constexpr std::uint16_t A7T1_BRK = 0xDEEE;
};

class Processor_A9
{
public:
    virtual ~Processor_A9() = default;
    static constexpr unsigned A9_NUM_WATCH_UNITS = 2;
    static constexpr std::uint32_t A9_BRK = 0xE1200070;
    static constexpr std::uint16_t A9T1_BRK = 0xBE00;
};

class Processor_base : public Mem_ap, public Processor_CM, public Processor_A7, public Processor_A9
{
public:
    using StatusCallback = int (*)(const char *text, int level);
    using ExecChangeCallback = void (*)(EXEC_CHANGE change, bool stepping);

    static constexpr unsigned kStopTextSize = 512;
    static constexpr unsigned kUnknownPc = 0xFFFFFFFF;

    Processor_base(Emu_if *emu, const Gdb_remote *config);
    ~Processor_base() override;

    // Slots 3 and 4.
    virtual const char *PrcStateVerify() { return nullptr; }
    // text: room for at least 128 characters.
    virtual void PrcStateGetResetCause(char *text, bool flag);

    StatusCallback PrcRegisterStatusCB(StatusCallback callback);
    void PrcRegisterExecChangeCB(ExecChangeCallback callback);
    // Reports through the execution-change callback when it differs from the last report.
    void PrcReportExecChange(EXEC_CHANGE change, bool stepping);
    std::uint32_t PrcGetScanNMask() const { return interface->scan_n_mask; }
    void PrcSetScanNMask(std::uint32_t mask) { interface->scan_n_mask = mask; }
    std::uint32_t PrcGetFeatures() const { return interface->feature_bits; }
    void PrcSetFeatures(std::uint32_t bits) { interface->feature_bits = bits; }

    // Packs the low bytes of the four component ID registers at base + 0xFF0..0xFFC.
    const char *PrcCMGetCid(std::uint32_t base, std::uint32_t *cid);
    // Null when the packed ID equals `expected`, else `text` (a read failure as is).
    const char *PrcCMReadCid(std::uint32_t base, std::uint32_t expected, const char *text);

    bool IsArmV6M() const { return part_number == CPUID_CM0 || part_number == CPUID_CM0X; }
    bool IsArmV8M() const { return part_number == CPUID_CM23 || part_number == CPUID_CM33; }

    // Connection.
    bool connected_to_processor = false;
    bool identified = false;
    int core_reset_support = 1; // 0 none, 1 unknown, 2 fake, 3 real

    // Core identity.
    std::uint32_t part_number = 0;
    const char *short_core_name = "<unknown>";
    const char *family = "Cortex-M";
    char compiler_name[16] = {};
    std::uint8_t core_number = 255;
    std::uint32_t cpu_id = 0; // the CPUID word read at connect
    std::uint8_t revision = 0;
    std::uint8_t variant = 0;
    std::uint32_t interrupt_lines = 0;
    std::uint32_t systick_calibration = 0;
    bool fpu_present = false;
    int endianness = 0; // 0 unknown, 1 big, 2 little

    // Execution state.
    bool state_known = false;
    bool halted = false;
    bool in_reset = false;
    // A DHCSR read showed S_RESET_ST since the flash engine last asked
    // (the bit clears when read, so the state reads keep it here).
    bool reset_seen_latch = false;
    bool sleeping = false;
    bool locked_up = false;
    bool debug_disabled = false;
    bool secure_mode = false;
    std::uint32_t state_word = 0;
    int semihosting_countdown = 0;
    char stop_text[kStopTextSize] = {};
    int stop_code = 0;
    int hit_id = 0;
    std::uint32_t vector_catch_pc = kUnknownPc;
    int execution_mode = 0; // 0 idle, 1 stepping, 2 running, 3 after a reset
    int post_reset_step = 0;
    int last_reset_kind = 0; // 0 failed, 1 core, 2 system

    bool mask_while_running = false;
    bool mask_while_stepping = true;
    bool halt_requested = false;
    std::uint64_t stop_request_time = 0; // ms, steady clock, of the last stop request
    // Non-zero: the session polls a running core at its own pace, not every millisecond.
    std::uint32_t polling_interval = 0;
    std::uint32_t last_start_pc = kUnknownPc; // where execution last started
    // Set by semihosting when the target's console read was interrupted (0x03):
    // the session stops the target and ends.
    bool semihosting_stop_request = false;

    // Event catch.
    std::uint16_t catch_mask = 0;
    bool reset_catch = true;
    std::uint8_t catchable = 0;

    // Boot-ROM stall and reset settings.
    std::uint32_t stall_address = 0;
    std::uint32_t stall_delay_ms = 0;
    bool core_reset_unsafe = false;
    ResetMethod connect_reset;
    ResetMethod flash_reset;
    ResetMethod ram_reset;
    ResetMethod flash_driver_reset;

    StatusCallback status_callback = nullptr;
    ExecChangeCallback exec_change_callback = nullptr;
    int last_exec_change = -1;

    Memory_type *memory_map = nullptr; // owned by chip support
};
