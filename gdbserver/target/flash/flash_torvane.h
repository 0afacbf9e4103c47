// The flash driver object that programs flash by running a flash-driver image
// on the target: its header and flash information, settings, parameters and
// messages. The loader fills it (vendor_flash_init.h).
#pragma once

#include "gdbserver/target/flash/flash_channel.h"
#include "gdbserver/target/flash/flash_image.h"
#include "gdbserver/target/flash/flash_program.h"
#include "gdbserver/target/flash/flash_return_codes.h"
#include "gdbserver/target/flash/flash_settings.h"

#include <cstdarg>
#include <cstdint>
#include <vector>

class Flash_torvane : public Flash_program
{
public:
    static constexpr std::size_t kMaxMessage = 2047;
    static constexpr std::size_t kSectorTextSize = 128;

    Flash_torvane(uint32_t base, uint32_t size, uint32_t buffer_size, FlashEnvFn env = gdbstub::flash_getenv);
    ~Flash_torvane() override;

    bool FlashSetup(FlashChip *chip) override;
    const char *FlashStart(FlashChip *chip, bool already_resident) override;
    const char *FlashEraseAll(FlashChip *chip, bool mass) override;
    const char *FlashErase(FlashChip *chip, uint32_t address, uint32_t length, bool allow_mass) override;
    const char *FlashProgram(FlashChip *chip, uint32_t address, uint32_t length, const void *data, bool verify,
                             int unused, bool no_erase) override;
    const char *FlashRead(FlashChip *chip, uint32_t address, uint32_t length, void *buffer) override;
    const char *FlashBlankCheck(FlashChip *chip, uint32_t address, uint32_t length) override;
    const char *FlashVerify(FlashChip *chip, const void *data, uint32_t address, uint32_t length, bool *failed,
                            uint32_t *first_failing) override;
    const char *FlashEnd(FlashChip *chip) override;
    const char *FlashParameters(FlashDriverParams *out) override;

    // The five-line parameter summary.
    void PrintParameterSummary(const FlashDriverParams &p);
    // "64KB = 16*4K at 0x0": the flash runs and their sectors, cut to 127 characters.
    void SectorDescription(char *text, std::size_t size);
    // Sectors from the one at address up to address + length.
    bool CountSectors(uint32_t address, uint32_t length, uint32_t *first_start, uint32_t *end, uint32_t *count);
    // Steps over up to *count sectors from start, stopping before limit; the
    // count becomes the sectors stepped over. Returns the end address.
    uint32_t AdvanceSectors(uint32_t start, uint32_t limit, uint32_t *count);

    // Messages: shown when mask is -1 or shares a bit with the trace setting.
    void Message(uint32_t mask, int level, const char *format, ...) __attribute__((format(printf, 4, 5)));
    void VMessage(uint32_t mask, int level, const char *format, std::va_list args);

    // Helpers of the operations.
    const char *EraseSectors(FlashChip *chip, std::uint32_t address, std::uint32_t count);
    const char *BlankCheckOrErase(FlashChip *chip, std::uint32_t address, std::uint32_t count, bool known_blank);
    const char *EraseRange(FlashChip *chip, std::uint32_t address, std::uint32_t length);
    const char *ManualVerify(FlashChip *chip, std::uint32_t region_base, std::uint32_t address, const void *data,
                             std::uint32_t length, bool *failed, std::uint32_t *first_failing);
    bool started() const { return started_; }

    // The two virtual functions beyond the base class, in this order (chip
    // plug-ins are built against it): slot 13 FlashIdle, slot 14
    // FlashProgramRange.

    // Slot 13: one poll interval. With work, one step of the transfer channel
    // (true when it did something); without, sleeps the interval.
    virtual bool FlashIdle(std::uint32_t interval_ms, bool work, const char **error);

    // Slot 14: erases and programs a range through a transfer channel.
    virtual const char *FlashProgramRange(FlashChip *chip, std::uint32_t address, std::uint32_t length,
                                          const void *data, FlashProgress *progress, bool verify, int unused,
                                          bool no_erase);

    // Sends one command under the driver's protocol (null: success).
    const char *FlashCommand(FlashChip *chip, DriverMessageBlock *block);
    // Compares the downloaded code with the code copy; *differs (may be null).
    const char *FlashCodeCheck(FlashChip *chip, const char *label, bool *differs);
    // The register post-mortem of registers 0-20.
    void FlashPostMortem(FlashChip *chip, const std::uint32_t *regs, bool addresses, bool stacked, int level);
    std::uint32_t mailbox_address() const { return header.buffer_address + header.buffer_size; }
    const char *timeout_text() const { return timeout_text_; }

    // Clock (ms) and sleep: replaced by tests, which count polls.
    using ClockFn = std::uint64_t (*)(void *user);
    using SleepFn = void (*)(void *user, std::uint32_t ms);
    ClockFn clock = nullptr;
    SleepFn sleep = nullptr;
    void *clock_user = nullptr;
    std::uint64_t NowMs();
    void SleepMs(std::uint32_t ms);
    // One poll interval's wait (µs waited). While a mailbox command is polled
    // the real sleep backs off from a short first pause up to the interval, so
    // a driver that answers within a fraction of it is seen at once; start-up
    // and the call protocol, whose time limits count polls, and a replaced
    // sleep take whole intervals.
    std::uint32_t PollSleep(std::uint32_t interval_ms);

    // Takes a new flash information copy (owned); null drops it.
    void SetFlashInfo(unsigned char *info, uint32_t length);
    const unsigned char *flash_info() const { return flash_info_; }
    uint32_t flash_info_length() const { return flash_info_length_; }
    FlashInfoLayout info_layout() const;

    FlashDriverHeader header;
    bool header_valid = false;
    char variant_name[64] = {};
    unsigned char part_id[16] = {};
    uint32_t part_id_length = 0;
    bool programmed_since_start = false;
    uint32_t first_words[2] = {};
    uint32_t total_sectors_minus_1 = 0;
    uint32_t transfer_limit = 4096;
    FlashMessageFn message_callback = nullptr;
    void *message_user = nullptr;
    uint32_t poll_ms_v1 = FlashSettings::kDefaultPollMs;
    uint32_t poll_ms_v2 = FlashSettings::kDefaultPollMs;
    bool hashing_allowed = false;
    uint32_t ram_base = 0;
    uint32_t ram_footprint = 0;
    FlashSettings settings;
    std::uint32_t driver_result = 0; // return code of the last failed command
    std::uint32_t driver_xpsr = 0x01000000;
    std::uint32_t chip_clock_khz = 0; // chip clock x 1000 for Init

private:
    const char *command_v1(FlashChip *chip, DriverMessageBlock *block, const FlashDriverParams &p);
    struct V1Call {
        std::uint32_t entry, r0, r1, r2, limit_ms;
    };
    V1Call v1_call(const DriverMessageBlock &block, const FlashDriverParams &p) const;
    const char *run_v1_call(FlashChip *chip, const V1Call &call, std::uint32_t regs[21]);
    const char *command_v2(FlashChip *chip, DriverMessageBlock *block, const FlashDriverParams &p);
    const char *status_decode(FlashChip *chip, DriverMessageBlock *block, const FlashDriverParams &p);
    const char *timeout_report(FlashChip *chip, std::uint32_t command, std::uint32_t limit_ms,
                               const std::uint32_t *regs, bool timed_out);

    const char *reset_for_driver(FlashChip *chip);
    const char *aligned_program(FlashChip *chip, std::uint32_t address, struct FlashChannel &channel,
                                FlashProgress *progress);
    const char *verify_sent(FlashChip *chip, const FlashDriverParams &p, std::uint32_t address,
                            const unsigned char *data, std::uint32_t length, std::uint32_t slot,
                            std::uint32_t *failing);
    struct FlashChannel *active_channel_ = nullptr;
    std::uint32_t command_pause_us_ = 0; // the next back-off pause; 0 outside a command's poll
    // Words of flash; where erased flash faults when read, the faulting
    // blocks read as the erased value.
    const char *read_flash_words(FlashChip *chip, std::uint32_t address, std::uint32_t words, std::uint32_t *out);
    const char *read_around_erased(FlashChip *chip, std::uint32_t first, std::uint32_t words, std::uint32_t *data,
                                   const FlashDriverParams &p);
    const char *download_driver(FlashChip *chip);
    const char *startup_v1(FlashChip *chip);
    const char *startup_v2(FlashChip *chip);
    const char *startup_v2_steps(FlashChip *chip);
    const char *seed_v2_mailbox(FlashChip *chip, std::uint32_t flash_base_word);
    const char *check_v2_init(FlashChip *chip, std::uint32_t status);
    const char *check_driver_geometry(const FlashDriverParams &p);
    std::uint32_t command_limit_v2(DriverMessageBlock *block, const FlashDriverParams &p, const char **refusal);

    // One wait for a version 2 driver's answer. At start-up the driver
    // clears COMMAND once Init is done; a command is taken once COMMAND
    // changes.
    struct DriverWait {
        const char *name;       // the operation, for the trace lines
        std::uint32_t awaited;  // start-up: the COMMAND that ends the wait; else the COMMAND sent
        std::uint32_t limit_ms; // the driver's time
        bool startup;
    };
    // Polls the mailbox's STATUS and COMMAND into state until the driver
    // answers; a driver that never does is halted and reported.
    const char *run_driver(FlashChip *chip, const DriverWait &wait, std::uint32_t state[2]);
    const char *poll_startup(FlashChip *chip, const DriverWait &wait, std::uint32_t state[2], bool *answered,
                             std::uint32_t *polls_out);
    const char *read_startup_state(FlashChip *chip, std::uint32_t state[2], std::uint32_t poll, std::uint32_t polls);
    const char *poll_command(FlashChip *chip, const DriverWait &wait, std::uint32_t state[2], bool *answered);
    const char *driver_timeout(FlashChip *chip, const DriverWait &wait, std::uint32_t polls);
    const char *load_dynamic(FlashChip *chip, const std::uint32_t *description);
    const char *read_dynamic_info(FlashChip *chip, std::uint32_t info_address, FlashInfoLayout *layout,
                                  std::vector<std::uint32_t> &words, std::uint32_t *entries);
    const char *take_dynamic_sectors(FlashChip *chip, const FlashInfoLayout &layout, std::uint32_t entries);
    const char *read_dynamic_part_id(FlashChip *chip, std::uint32_t id_length, std::uint32_t id_address);

    // A FlashProgram in progress: where its current run began and how far
    // its pages are programmed and verified, so that a failure can name the
    // sector it happened in before any post-mortem.
    struct ProgramWatch {
        bool active = false;
        bool reported = false;
        bool in_run = false; // inside FlashProgramRange
        std::uint32_t run_start = 0;
        std::uint32_t programmed_end = 0;
        int completed = 0; // sectors completed by this call
        FlashProgramLog *log = nullptr;
    };
    // Notes the complete sectors of the current run up to programmed_end.
    void note_completed(std::uint32_t end);
    // The one line naming the failed sector, its cause and the sectors
    // already written; once per FlashProgram.
    void announce_failure(const char *cause);
    const char *failure_cause(FlashChip *chip, const char *error, char *text, std::size_t capacity) const;
    // FlashProgramRange over the whole range, its sectors noted.
    const char *program_whole(FlashChip *chip, std::uint32_t address, std::uint32_t length, const void *data,
                              FlashProgress *progress, bool verify, bool no_erase);
    // Announces a failure not yet announced; returns the error.
    const char *program_failed(FlashChip *chip, const char *error);

    // The sector-checksum path of FlashProgram: which sectors the new data
    // changes, then the runs of changed sectors programmed in order.
    struct SectorCheck {
        std::uint32_t start, size;
        bool changed;
    };
    struct ProgramRequest {
        std::uint32_t address, length;
        const unsigned char *bytes;
        bool verify, no_erase;
    };
    const char *erase_chip_before_first_program(FlashChip *chip, const FlashDriverParams &p, bool *no_erase,
                                                bool *chip_erased);
    bool target_sector_sums(FlashChip *chip, const FlashDriverParams &p, std::uint32_t first, std::uint32_t n,
                            std::vector<std::uint32_t> &sums);
    const char *check_sectors(FlashChip *chip, const FlashDriverParams &p, const ProgramRequest &request,
                              const std::vector<std::uint32_t> &sums, std::uint32_t first,
                              std::vector<SectorCheck> &sectors);
    std::uint32_t host_sector_sum(std::uint32_t algorithm, std::uint32_t index, const SectorCheck &sector,
                                  const ProgramRequest &request, std::vector<unsigned char> &image,
                                  std::uint32_t target_sum);
    const char *program_changed_runs(FlashChip *chip, const ProgramRequest &request,
                                     const std::vector<SectorCheck> &sectors, FlashProgress &progress,
                                     std::uint32_t *failed_at);
    ProgramWatch watch_;
    bool reset_at_failure_ = false; // the core was reset when the last command failed

    char timeout_text_[256] = {};
    std::uint32_t saved_regs_[21] = {};
    std::uint32_t saved_primask_ = 0;
    std::uint32_t start_xpsr_ = 0;
    int breakpoint_id_ = -1;
    bool started_ = false;
    FlashEnvFn env_;
    unsigned char *flash_info_ = nullptr;
    uint32_t flash_info_length_ = 0;
};
