// Chip support: the most-derived processor object. It finds the chip in the
// description files, loads an optional chip plug-in, sets the chip up after
// connect, builds the memory-region list, owns the flash-area registry and
// its drivers, and starts loaded images.
#pragma once

#include "gdbserver/target/chip/chip_messages.h"
#include "gdbserver/target/chip/coresight.h"
#include "gdbserver/target/flash/flash_chip.h"
#include "gdbserver/target/flash/prog_mem_cache.h"
#include "gdbserver/target/processor/processor.h"

#include <cstdint>
#include <memory>
#include <string>

class XML_InfoListParse;
class Flash_torvane;

// The text a plug-in entry point returns to decline a call; compared by identity.
extern "C" const char *ChipNoPluginSupport();
inline constexpr const char kNoPluginSupport[] = "Ec(03). No plugin support.";

// The plug-in: the address of its `chip` export, the module handle and the
// fourteen entry points in binding order; a missing one stays null.
struct ChipPlugin {
    using ChipSetupFn = const char *(*)(bool flag);
    using VoidFn = void (*)();
    using XtalSetFn = const char *(*)(std::uint32_t crystal, std::uint32_t pll);
    using TextFn = const char *(*)(char *text);
    using SwvFn = int (*)(std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t);
    using PairFn = const char *(*)(std::uintptr_t a, std::uintptr_t b);
    using ResetCauseFn = const char *(*)(char *text, bool flag);
    using FaultFn = const char *(*)(std::uint32_t code);

    void **chip = nullptr;
    void *module = nullptr;
    ChipSetupFn ChipSetup = nullptr;
    VoidFn ChipGetClockFreq = nullptr;
    XtalSetFn ChipSetXtalPll = nullptr;
    TextFn ChipGetXtalPll = nullptr;
    SwvFn ChipSwvSupport = nullptr;
    void *PrcConnect = nullptr; // bound, never called
    PairFn PrcGetState = nullptr;
    void *PrcResetExecution = nullptr; // bound, never called
    PairFn PrcStartExecution = nullptr;
    PairFn PrcPostResetHandling = nullptr;
    ResetCauseFn PrcStateGetResetCause = nullptr;
    VoidFn PrcStateVerify = nullptr;
    FaultFn MemBFaultErr = nullptr;
    FaultFn MemDPFaultErr = nullptr;
};

// Memory-region callback: (user, name, start, size, driver) -> go on.
using ChipRegionFn = bool (*)(void *user, const char *name, std::uint32_t start, std::uint32_t size,
                              const char *driver);

// The file-name part of a path: after the last '\' or '/', else after the
// first ':', else the whole text; null for null or empty.
const char *PathFileName(const char *path);

class Chip_supp : public Processor, public FlashChip, public CoreSightMemory
{
public:
    using MessageFn = void (*)(const char *text, int level);
    using SleepFn = void (*)(unsigned ms);

    static constexpr std::size_t kNameSize = 64;
    static constexpr std::size_t kFullNameSize = 256;

    // semihoster: see Processor.
    Chip_supp(Emu_if *emu, const Gdb_remote *config, std::unique_ptr<SemihostingSeam> semihoster = nullptr);
    ~Chip_supp() override;

    // Slots 1-4 and 9, 11-16.
    const char *MemBFaultErr(unsigned address) override;
    const char *MemDPFaultErr(unsigned address) override;
    const char *PrcStateVerify() override;
    void PrcStateGetResetCause(char *text, bool flag) override;
    const char *PrcStartExecution(bool step, bool wait, std::uint32_t pc, bool skip_state_query) override;
    const char *PrcPostResetHandling(bool debug_was_disabled, bool skip) override;
    const char *PrcConnect(bool reset, bool halt, bool *halted_out, bool *was_in_reset, int required_core,
                           int unused) override;
    virtual int ChipSwvSupport(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d, std::uint32_t e,
                               std::uint32_t f);
    virtual const char *PrcRunMonitorPolls(bool *halted_out, char *text, bool halt_if_locked);
    virtual const char *PrcQueryState(bool *halted_out, char *text, bool halt_if_locked, bool quick);
    virtual const char *PrcStartLoadedImage(bool in_flash, bool halt_requested, std::uint32_t image_address,
                                            char *text);

    void ChipRegisterMessageCB(MessageFn callback) { message_callback_ = callback; }
    bool ChipInitialize();
    const char *ChipSetupTarget(XML_InfoListParse *parse, bool flag);
    const char *ChipTargetInit(XML_InfoListParse *parse);
    const char *ChipEnumMemoryRegions(XML_InfoListParse *parse, ChipRegionFn callback, void *user);
    void ChipGetClockFreq();
    const char *ChipGetXtalPll(char *text);
    const char *ChipSetXtalPll(std::uint32_t crystal, std::uint32_t pll);
    bool ChipCreateFlashDriver(Flash_program **out, const char *region_name, const char *driver_file,
                               std::uint32_t base, std::uint32_t size, std::uint32_t unused, std::uint32_t buffer_size,
                               std::uint32_t option1, std::uint32_t option2);
    // Part take-over: the first info record into the processor. Null or the failure text.
    const char *ChipTakeOverPart(XML_InfoListParse &parse);
    // Reads the peripheral file the part information links to and adds one
    // register block per peripheral instance; true once that has been done.
    bool ChipLoadPeripherals();

    // Sends a message to the callback, else "Nc: %s\n" on standard error.
    void ChipMessage(int level, const char *format, ...) __attribute__((format(printf, 3, 4)));
    ChipMessageSink MessageSink(const char *fallback_prefix);

    // FlashChip.
    FlashMessageFn FlashMessageCallback(void **user) override;
    DirPath_Impl *FlashDriverDirs() override { return flash_dirs_; }
    void FlashBaseKnown() override { flash_base_unknown = false; }
    bool FlashAttachMode() override;
    bool FlashHashingAllowed() override { return flash_hashing; }
    void FlashClearCompareForced() override;

    const char *FlashReadWords(std::uint32_t address, std::uint32_t count, std::uint32_t *words) override;
    const char *FlashWriteWords(std::uint32_t address, std::uint32_t count, const std::uint32_t *words) override;
    const char *FlashQueueReadWords(std::uint32_t address, std::uint32_t count, std::uint32_t *words) override;
    const char *FlashCompleteReads() override;
    const char *FlashReadCoreRegs(int first, int last, std::uint32_t *values) override;
    const char *FlashWriteCoreRegs(int first, int last, const std::uint32_t *values) override;
    const char *FlashRunCore() override;
    const char *FlashHaltCore() override;
    const char *FlashCoreHalted(bool *halted) override;
    const char *FlashClearInterrupts() override;
    const char *FlashWaitForHalt() override;
    const char *FlashResetSeen(bool *seen) override;
    const char *FlashProbeError() override;
    std::uint32_t FlashClockKHz() override;
    const char *FlashSetBreakpoint(std::uint32_t address, int *id) override;
    void FlashClearBreakpoint(int id) override;
    FlashCoreInfo *FlashCore() override;
    bool FlashProgressLines() override { return progress; }
    bool FlashPercentLines() override { return log_progress; }

    // CoreSightMemory over the MEM-AP.
    bool CoreSightReadWords(std::uint32_t *words, std::uint32_t address, std::uint32_t count) override;

    ProgMem_cache &flash_areas_registry() { return registry_; }
    const ChipPlugin *plugin() const { return plugin_; }
    const char *chip_name() const { return chip_name_.empty() ? nullptr : chip_name_.c_str(); }
    // Whether the chip was named on the command line (else it was detected).
    bool chip_specified() const { return config_ != nullptr && config_->package != nullptr; }
    const std::string &part_file() const { return part_file_; }
    const std::string &lookup_file() const { return lookup_file_; }
    const std::string &peripheral_file() const { return peripheral_file_; }
    DirPath_Impl *part_dirs() { return part_dirs_; }

    // Test seams: the 100 ms wait after halting, and the program's own path.
    SleepFn sleep = nullptr;
    std::string executable_path;

    const char *flash_driver = nullptr;
    const char *plugin_name = nullptr;
    char vendor[kNameSize + 1] = {};
    char family_name[kNameSize] = {};
    char version[kNameSize] = {};
    char part_name[kNameSize] = {};
    char full_chip_name[kFullNameSize] = {};
    // A description of the chip, shown by the information report; none in
    // the part information read so far.
    std::string description;
    std::uint32_t part_id = 0;
    std::uint32_t clock_freq[2] = {};
    // Flash protection values from the command line (0xFFFFFFFF: not given).
    std::uint32_t flash_protect[10] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF,
                                       0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
    bool clock_accurate = false;
    bool clock_changeable = false;
    std::uint32_t crystal = 0;
    std::uint32_t pll = 0;
    int system_reset_kind = 1;
    int core_reset_kind = 1;
    const char *reset_script = nullptr;
    const char *connect_script = nullptr;
    const char *preconnect_script = nullptr;
    bool rtos_given = false;
    bool rtos_on = true;
    bool flash_hashing = true;
    bool reset_script_ran = false;
    bool peripherals_loaded = false;
    bool has_flash = false;
    bool flash_programmable = false;
    bool flash_base_unknown = true;
    // Consulted by the flash-download packets.
    bool download_flags[3] = {true, true, true};
    std::uint32_t download_count = 0;
    std::uint64_t unknown_addresses[2] = {~0ull, ~0ull};
    std::uint32_t unknown_word = 0xFFFFFFFFu;
    std::uint32_t trace_mask = 0;
    // Set by session control: progress lines and percentage lines while programming.
    bool progress = false;
    bool log_progress = false;

private:
    const char *start_by_reset_script(bool in_flash, std::uint32_t image_address);
    bool load_plugin();
    const char *append_diagnostics(char *buffer, std::size_t size);
    const char *soft_start(std::uint32_t image_address, const char *what, bool thumb_only);
    const char *read_vtor(std::uint32_t *value, bool *has_vtor);
    static const char *progress_callback(void *context);

    std::string chip_name_;
    std::string part_file_;
    std::string peripheral_file_;
    std::string lookup_file_;
    ChipPlugin *plugin_ = nullptr;
    MessageFn message_callback_ = nullptr;
    DirPath_Impl *part_dirs_ = nullptr;
    DirPath_Impl *flash_dirs_ = nullptr;
    ProgMem_cache registry_;
    FlashCoreInfo flash_core_;
    const Gdb_remote *config_;
    // A read FlashQueueReadWords left waiting: its address names a failure.
    bool flash_read_queued_ = false;
    std::uint32_t flash_queued_address_ = 0;
};
